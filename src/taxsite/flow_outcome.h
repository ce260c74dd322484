#pragma once

#include <stdexcept>
#include <string>

// What run_tax_site_flow answers besides its result. Catch InvoiceMayHaveBeenIssued before
// anything else: it is deliberately not a TaxSiteFlowError, so that a handler that puts a failed
// task back for the next run never catches it by accident.
namespace kestrova::taxsite {

inline constexpr const char* USER_STOP_REASON = "用户手动停止";
inline constexpr const char* TAX_SITE_LOGIN_EXPIRED_REASON =
    "税局登录已失效，请在浏览器中重新登录后再开始";

// The invoice was not submitted; the message (Chinese) is the task's failure reason and the task
// may be tried again.
class TaxSiteFlowError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The run's stop was seen before the form was submitted.
class TaxSiteStopped : public TaxSiteFlowError {
  public:
    TaxSiteStopped() : TaxSiteFlowError(USER_STOP_REASON) {}
};

// The tab is on the tax site's login page: the merchant's session ran out. Nothing was
// submitted; every further task would meet the same page, so a run stops here.
class TaxSiteLoginExpired : public TaxSiteFlowError {
  public:
    TaxSiteLoginExpired() : TaxSiteFlowError(TAX_SITE_LOGIN_EXPIRED_REASON) {}
};

// The form was submitted ("发票开具" was pressed) and then something failed: the invoice may exist
// on the tax site. The task must be held for the merchant to check, never tried again by itself.
class InvoiceMayHaveBeenIssued : public std::runtime_error {
  public:
    InvoiceMayHaveBeenIssued(std::string reason, std::string invoice_number, bool login_expired);

    // Why the attempt did not complete ("发票文件下载失败", ...).
    const std::string& reason() const { return reason_; }
    // The number read from the result page; empty when none was read.
    const std::string& invoice_number() const { return invoice_number_; }
    // The tab fell onto the login page after the submission: the run must stop as well.
    bool login_expired() const { return login_expired_; }

  private:
    std::string reason_;
    std::string invoice_number_;
    bool login_expired_;
};

}  // namespace kestrova::taxsite
