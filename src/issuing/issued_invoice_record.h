#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "issuing/run_events.h"
#include "model/email_config.h"
#include "model/invoice_task.h"
#include "store/client_store.h"

// The one way an invoice issued on the tax site enters the store, whether a run issued it or a
// look-up found it there: the success mark together with the delivery of its PDF to the buyer,
// then the task's change, the run log and the delivery sender's wake.
namespace kestrova::issuing {

// Creates the folder the invoices' PDFs go to; a failure is only logged, since the download step
// reports the folder itself when it cannot write there.
void prepare_pdf_dir(const std::filesystem::path& pdf_dir);

class IssuedInvoiceRecord {
  public:
    IssuedInvoiceRecord(store::ClientStore store, model::EmailConfig email_config, RunEvents events,
                        std::function<void()> delivery_recorded);

    // Marks the task issued with the number and PDF (which may be empty), logs `line` (when not
    // empty) once the mark is written, and hands a recorded delivery to the sender.
    void record(const model::InvoiceTask& task, const std::string& invoice_number,
                const std::string& pdf_path, const std::string& line) const;

  private:
    // The delivery of the issued invoice, when the buyer has an address and a mailbox is set; it
    // is written with the success mark.
    std::optional<model::NewDelivery> delivery_of(const model::InvoiceTask& task,
                                                  const std::string& pdf_path) const;
    void log(const std::string& line) const;

    store::ClientStore store_;
    model::EmailConfig email_config_;
    RunEvents events_;
    std::function<void()> delivery_recorded_;
};

}  // namespace kestrova::issuing
