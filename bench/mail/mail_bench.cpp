// One iteration sends a batch of invoice mails to a local SMTP server, one connection per mail as
// the runner does. Run through compare_smtplib.py, which starts the server and sets:
//   KESTROVA_BENCH_SMTP_PORT  the server's port on 127.0.0.1
//   KESTROVA_BENCH_SMTP_MODE  "tls" (implicit TLS) or "starttls"
//   KESTROVA_BENCH_PDF        the PDF to attach
//   SSL_CERT_FILE             the CA that signed the server's certificate
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "core/clock.h"
#include "core/environment.h"
#include "core/paths.h"
#include "mail/curl_smtp_transport.h"
#include "mail/smtp_sender.h"

namespace {

using namespace kestrova;

constexpr int MAILS = 50;

std::string required(const char* name) {
    const auto value = core::environment_value(name);
    if (!value || value->empty()) throw std::runtime_error(std::string(name) + " is not set");
    return *value;
}

void BM_SendInvoiceMails(benchmark::State& state) {
    const mail::SmtpParameters parameters{
        "127.0.0.1", std::stoi(required("KESTROVA_BENCH_SMTP_PORT")), "merchant@example.com",
        "bench-code", required("KESTROVA_BENCH_SMTP_MODE") == "tls"};
    const auto pdf = core::path_from_utf8(required("KESTROVA_BENCH_PDF"));
    mail::CurlSmtpTransport transport;
    core::SystemClock clock;
    const mail::SmtpSender sender(transport, clock);
    const std::string subject = "发票请查收-咨询服务、维护费-发票金额(88.5元)";
    for (auto _ : state) {
        for (int i = 0; i < MAILS; ++i) {
            const auto result =
                sender.send_email("buyer@example.net", pdf, parameters, subject, subject);
            if (!result.sent) {
                state.SkipWithError(result.message.c_str());
                return;
            }
        }
    }
    state.counters["mails"] = benchmark::Counter(MAILS * static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}

BENCHMARK(BM_SendInvoiceMails)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
