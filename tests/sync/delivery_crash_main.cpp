// The client side of the killed-client test: records an issued invoice with its delivery as the
// run does, says "issued", then either waits to be killed ("before_send") or starts sending it
// to a mail server that never answers and is killed mid-exchange ("mid_send").
//   kestrova_delivery_crash DB TASK_ID PDF RECIPIENT before_send|mid_send
#include <chrono>
#include <iostream>
#include <string>
#include <thread>

#include "store/client_store.h"
#include "sync/delivery_sender.h"

int main(int argc, char** argv) {
    using namespace kestrova;
    if (argc != 6) return 2;
    const store::ClientStore store(argv[1]);
    const std::string task_id = argv[2];
    const std::string pdf = argv[3];
    store.mark_task_success(
        task_id, "26340000000000000001", pdf,
        model::NewDelivery{task_id, argv[4], model::DeliveryChannel::own_mailbox,
                           model::DeliveryPurpose::issue, pdf});
    std::cout << "issued" << std::endl;
    if (std::string(argv[5]) == "mid_send") {
        sync::UiQueue queue;
        sync::SendingGates gates;
        core::SystemClock clock;
        sync::send_due_deliveries({store, api::MerchantClientApi{}, queue, gates},
                                  {clock, sync::system_invoice_mail_attempt()});
    }
    std::this_thread::sleep_for(std::chrono::hours(1));
    return 0;
}
