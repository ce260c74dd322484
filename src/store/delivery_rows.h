#pragma once

#include <cstdint>

#include "model/invoice_delivery.h"
#include "store/store_connection.h"

// Writing deliveries inside an operation of another table (the task's success mark).
namespace kestrova::store {

// Inserts the delivery in the connection's transaction and answers its id. An issue's delivery to
// an address that already has one is not made twice: the id of the existing one is answered.
std::int64_t insert_delivery(StoreConnection& connection, const model::NewDelivery& delivery);

}  // namespace kestrova::store
