#pragma once

namespace kestrova::ui {

class MerchantClientApp;

// The start-up clean-up of old invoice PDFs (the window's start_pdf_cleanup hook): on a
// background thread, with the stored retention, then one line in the tasks log.
void start_startup_pdf_cleanup(MerchantClientApp& app);

}  // namespace kestrova::ui
