#include "ui/console/progress_view.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/text_encoding.h"

namespace console {
namespace {

constexpr int kFoundPortPanel = 1;
constexpr int kOfferedPanel = 3;

const char* IdentityKey(updater::IdentityField field) {
  switch (field) {
    case updater::IdentityField::Name: return "instrument";
    case updater::IdentityField::Serial: return "serial";
    case updater::IdentityField::Version: return "version";
    case updater::IdentityField::Pcb: break;
  }
  return nullptr;
}

// "Version 1.20" (or "Version 1.20 / 2.00") as the window's panel shows it:
// the versions alone.
std::string_view OfferedOfPanel(std::string_view text) {
  constexpr std::string_view kPrefix = "Version ";
  if (text.substr(0, kPrefix.size()) == kPrefix) text.remove_prefix(kPrefix.size());
  return text;
}

}  // namespace

const char* PhaseName(RunPhase phase) {
  switch (phase) {
    case RunPhase::Search: return "search";
    case RunPhase::Identify: return "identify";
    case RunPhase::Program: return "program";
    case RunPhase::Finish: break;
  }
  return "finish";
}

ProgressView::ProgressView(updater::UpdateView& inner, int fd) : ForwardingView(inner), fd_(fd) {
  Write(ProgressLine("phase").Set("phase", PhaseName(phase_)));
}

std::unique_ptr<ProgressView> ProgressView::Attach(int fd, updater::UpdateView& inner) {
  if (fd < 0) return nullptr;
  ::signal(SIGPIPE, SIG_IGN);
  // The tools a run starts have no business with the channel.
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  return std::make_unique<ProgressView>(inner, fd);
}

void ProgressView::Write(const ProgressLine& line) {
  if (fd_ < 0) return;
  const std::string text = line.ToJson() + "\n";
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd_, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      fd_ = -1;  // the reader has gone: the run goes on without it
      return;
    }
    written += static_cast<std::size_t>(n);
  }
}

void ProgressView::End(const SessionEnd& end) {
  ProgressLine line("end");
  line.Set("exit", end.exitCode);
  const std::pair<const char*, const std::string*> texts[] = {{"outcome", &end.outcome},
                                                              {"version_before", &end.versionBefore},
                                                              {"version_after", &end.versionAfter},
                                                              {"version_offered", &end.versionOffered}};
  for (const auto& [key, text] : texts) {
    if (!text->empty()) line.Set(key, *text);
  }
  Write(line);
}

void ProgressView::EnterPhase(RunPhase phase) {
  if (phase <= phase_) return;
  phase_ = phase;
  ProgressLine line("phase");
  line.Set("phase", PhaseName(phase));
  if (phase == RunPhase::Program) AddEstimate(line);
  Write(line);
}

void ProgressView::ReportLog(std::string_view text) {
  Write(ProgressLine("log").Set("text", core::Cp1252ToUtf8(text)));
}

void ProgressView::AddLogLine(std::string_view text) {
  ForwardingView::AddLogLine(text);
  ReportLog(text);
}

void ProgressView::ClearLog() {
  ForwardingView::ClearLog();
  Write(ProgressLine("clear"));
}

void ProgressView::SetIdentityField(updater::IdentityField field, std::string_view text) {
  ForwardingView::SetIdentityField(field, text);
  const char* key = IdentityKey(field);
  if (key == nullptr || text.empty()) return;
  EnterPhase(RunPhase::Identify);
  // The version shown after programming is the one the instrument has now.
  if (field == updater::IdentityField::Version && phase_ == RunPhase::Program) EnterPhase(RunPhase::Finish);
  Write(ProgressLine("identity").Set(key, core::Cp1252ToUtf8(text)));
}

void ProgressView::SetStatusPanel(int panel, std::string_view text) {
  ForwardingView::SetStatusPanel(panel, text);
  if (panel == kFoundPortPanel && !text.empty()) EnterPhase(RunPhase::Identify);
  // Later the panel shows a second component's version while it is programmed.
  if (panel != kOfferedPanel || text.empty() || phase_ > RunPhase::Identify) return;
  offered_ = OfferedOfPanel(text);
  ReportOffered();
}

// What is on offer decides how long the download may take: the estimate goes with it.
void ProgressView::ReportOffered() {
  ProgressLine line("identity");
  line.Set("offered", core::Cp1252ToUtf8(offered_));
  AddEstimate(line);
  Write(line);
}

void ProgressView::AddEstimate(ProgressLine& line) const {
  if (downloadMinutes_) line.Set("minutes", downloadMinutes_());
}

void ProgressView::AppendStatusPanel(int panel, std::string_view text) {
  ForwardingView::AppendStatusPanel(panel, text);
  if (panel != kOfferedPanel || text.empty() || phase_ > RunPhase::Identify) return;
  offered_ += text;  // the second component's version: "1.20 / 2.00"
  ReportOffered();
}

void ProgressView::SetProgressMax(int maximum) {
  ForwardingView::SetProgressMax(maximum);
  progressMax_ = maximum;
  // Once the instrument is identified, a bar with a length is a transfer.
  if (phase_ == RunPhase::Identify) EnterPhase(RunPhase::Program);
}

void ProgressView::SetProgress(int position) {
  ForwardingView::SetProgress(position);
  ReportPercent();
}

void ProgressView::ReportPercent() {
  if (phase_ != RunPhase::Program || progressMax_ <= 0) return;
  const int position = std::min(std::max(Progress(), 0), progressMax_);
  const int percent = position * 100 / progressMax_;
  if (percent == percent_) return;
  percent_ = percent;
  Write(ProgressLine("progress").Set("percent", percent));
  if (percent == 100) EnterPhase(RunPhase::Finish);
}

updater::BoxAnswer ProgressView::MessageBox(std::string_view text, std::string_view caption, updater::BoxIcon icon,
                                            updater::BoxButtons buttons) {
  ReportLog(text);
  return ForwardingView::MessageBox(text, caption, icon, buttons);
}

void ProgressView::SimpleMessage(std::string_view text) {
  ForwardingView::SimpleMessage(text);
  ReportLog(text);
}

}  // namespace console
