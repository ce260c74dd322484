// One side of the two-process store test: opens the store in its own process, says "ready", waits
// for the go file, runs its load and prints how many operations failed.
//   kestrova_store_load merge DB COUNT GO_FILE     merges COUNT service tasks in one call
//   kestrova_store_load approve DB COUNT GO_FILE   queues approvals of requests req-0..COUNT-1
#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "store/client_store.h"

namespace {

using kestrova::model::InvoiceTask;
using kestrova::store::ClientStore;
using kestrova::store::StoreError;

std::vector<InvoiceTask> service_tasks(int count) {
    std::vector<InvoiceTask> tasks;
    tasks.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        tasks.push_back(InvoiceTask{
            .task_id = "task-" + std::to_string(i),
            .buyer_name = "购方" + std::to_string(i),
            .buyer_tax_id = "91340100MA2XXXXX" + std::to_string(i % 100),
            .total_amount = "100.00",
            .status = "pending",
            .invoice_subject_id = "subject-" + std::to_string(i % 3),
            .items = {{.product_name = "服务费", .quantity = "1", .amount = "100.00"}},
            .note = std::string(200, 'n'),
            .created_at = "2026-01-01T00:00:00+00:00",
        });
    }
    return tasks;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    const std::string mode = argv[1];
    const int count = std::stoi(argv[3]);
    const std::filesystem::path go_file = argv[4];
    const ClientStore store(argv[2]);
    const std::vector<InvoiceTask> tasks =
        mode == "merge" ? service_tasks(count) : std::vector<InvoiceTask>{};
    std::cout << "ready" << std::endl;
    while (!std::filesystem::exists(go_file))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    int failures = 0;
    if (mode == "merge") {
        try {
            store.upsert_invoice_tasks(tasks);
        } catch (const StoreError& error) {
            std::cerr << error.what() << '\n';
            ++failures;
        }
    } else {
        for (int i = 0; i < count; ++i) {
            try {
                store.queue_approval("req-" + std::to_string(i), {.buyer_name = "购方"});
            } catch (const StoreError& error) {
                std::cerr << error.what() << '\n';
                ++failures;
            }
        }
    }
    std::cout << "failures " << failures << std::endl;
    return 0;
}
