#pragma once
// ShownTexts: an UpdateView in front of the window that passes everything on
// and remembers what a run told the user: the lines it added to the log area
// (since the area was last cleared), and the texts of its error boxes. The
// update history takes a failed run's message from it, exactly as the user
// saw it, without every failure path having to report its text twice.
// Main thread only, as every UpdateView.
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "run/forwarding_view.h"

namespace updater {

class ShownTexts final : public ForwardingView {
 public:
  static constexpr std::size_t kMaxLines = 40;

  explicit ShownTexts(UpdateView& window) : ForwardingView(window) {}

  /// A run begins: what earlier runs showed is not its text.
  void NewRun() {
    logLines_.clear();
    errorBoxes_.clear();
  }
  /// The lines added since NewRun and the area's last clearing (the newest kMaxLines).
  const std::deque<std::string>& LogLines() const { return logLines_; }
  /// The error boxes' texts since NewRun, oldest first.
  const std::vector<std::string>& ErrorBoxes() const { return errorBoxes_; }

  void AddLogLine(std::string_view text) override;
  void ClearLog() override;
  BoxAnswer MessageBox(std::string_view text, std::string_view caption, BoxIcon icon, BoxButtons buttons) override;

 private:
  std::deque<std::string> logLines_;
  std::vector<std::string> errorBoxes_;
};

}  // namespace updater
