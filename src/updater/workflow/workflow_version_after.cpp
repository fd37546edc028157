// TWorkflow: the version the instrument runs after programming. The new
// firmware names its version when it starts ("Firmware 1.20"); when nobody
// heard that (a tool still held the port, the line was disturbed), the finish
// asks for it. That version, not the offer, is what the run reports, and a
// version other than the offered one means the programming did not take.
#include <string>

#include "core/text_helpers.h"
#include "updater/workflow/version_value.h"
#include "updater/workflow/workflow.h"
#include "updater/workflow/workflow_codes.h"
#include "updater/workflow/workflow_texts.h"

namespace updater {
namespace {

constexpr std::string_view kVersionCommand = "A.2001\r\n";

// The version goes to the screen, the log and the history: a control
// character from a disturbed line must not reach a terminal.
std::string Shown(std::string_view version) {
  std::string text(version);
  for (char& c : text) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 0x20 || code == 0x7F || (code >= 0x80 && code < 0xA0)) c = '?';
  }
  return text;
}

}  // namespace

void TWorkflow::ForgetVersionAfter() {
  mainProgrammed_ = false;
  reportedVersion_.Clear();
  versionAsked_ = false;
  askingVersionAfter_ = false;
}

void TWorkflow::OnFirmwareReport(const char* text) {
  // A firmware that starts before anything was programmed reports what the
  // instrument had all along.
  if (!programmingBegun_ || text == nullptr) return;
  reportedVersion_ = Shown(text);
  form_.History().VersionReported(reportedVersion_.view());
}

bool TWorkflow::TakeVersionAfter(const char* text) {
  if (!askingVersionAfter_) return false;
  askingVersionAfter_ = false;
  std::string_view version = text != nullptr ? text : "";
  // Instruments that answer with a prefix put the value after the comma.
  if (StartCmdIndex() == 2 || StartCmdIndex() == 3) {
    if (const std::size_t comma = version.find(','); comma != std::string_view::npos)
      version.remove_prefix(comma + 1);
  }
  reportedVersion_ = Shown(version);
  form_.History().VersionReported(reportedVersion_.view());
  Finish(finishU606_);
  return true;
}

bool TWorkflow::NewVersionConfirmed(bool sendU606) {
  if (!mainProgrammed_) return true;
  if (reportedVersion_.empty() && !versionAsked_) {
    versionAsked_ = true;
    askingVersionAfter_ = true;
    finishU606_ = sendU606;
    Send(kVersionCommand);
    return false;
  }
  const DeviceRecord& record = Record();
  if (!reportedVersion_.empty() && VersionValue(reportedVersion_.view()) == record.OfferedVersion)
    return true;
  const std::string_view reported =
      reportedVersion_.empty() ? std::string_view("?") : reportedVersion_.view();
  LogText(core::ReplaceAll(
      core::ReplaceAll(Output().Pick(texts::kWrongVersionAfter), "REPORTED", reported), "OFFERED",
      record.OfferedVersionText.view()));
  Post(EV_PROGRAM_FAILED);
  return false;
}

std::string_view TWorkflow::VersionShownAfter() {
  return reportedVersion_.empty() ? Record().OfferedVersionText.view() : reportedVersion_.view();
}

}  // namespace updater
