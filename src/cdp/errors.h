#pragma once

#include <stdexcept>
#include <string>

namespace kestrova::cdp {

// Every failure of the browser-control library; the message is fit for a log line or a step's
// failure reason.
class CdpError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The browser answered a command with an error: "Protocol error (Runtime.evaluate): message".
class ProtocolError : public CdpError {
  public:
    ProtocolError(const std::string& method, const std::string& message)
        : CdpError("Protocol error (" + method + "): " + message), protocol_message_(message) {}
    const std::string& protocol_message() const { return protocol_message_; }

  private:
    std::string protocol_message_;
};

// The connection to the tab or browser is gone; pending and later commands fail with this.
class TargetClosedError : public CdpError {
  public:
    explicit TargetClosedError(const std::string& method)
        : CdpError("Protocol error (" + method + "): Target closed") {}
};

// No answer in time: a command without a reply, or a wait whose element never came.
class TimeoutError : public CdpError {
  public:
    using CdpError::CdpError;
};

// A page script threw; the message carries the script's exception text.
class ScriptError : public CdpError {
  public:
    using CdpError::CdpError;
};

// The element handle refers to an element that left the document (or a document that is gone).
class ElementDetachedError : public CdpError {
  public:
    ElementDetachedError() : CdpError("element is no longer attached to the page") {}
};

// A click would not reach the element: another element sits on top of it at its click point.
class ElementCoveredError : public CdpError {
  public:
    explicit ElementCoveredError(const std::string& covered_by)
        : CdpError("点击位置被 " + covered_by + " 遮挡"), covered_by_(covered_by) {}
    const std::string& covered_by() const { return covered_by_; }

  private:
    std::string covered_by_;
};

}  // namespace kestrova::cdp
