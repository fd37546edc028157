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

#include "run/update_view.h"

namespace updater {

class ShownTexts final : public UpdateView {
 public:
  static constexpr std::size_t kMaxLines = 40;

  explicit ShownTexts(UpdateView& window) : window_(window) {}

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

  void SetIdentityField(IdentityField field, std::string_view text) override { window_.SetIdentityField(field, text); }
  void SetStatusPanel(int panel, std::string_view text) override { window_.SetStatusPanel(panel, text); }
  void AppendStatusPanel(int panel, std::string_view text) override { window_.AppendStatusPanel(panel, text); }
  void RepaintStatusBar() override { window_.RepaintStatusBar(); }
  void SetProgress(int position) override { window_.SetProgress(position); }
  int Progress() const override { return window_.Progress(); }
  void SetProgressMax(int maximum) override { window_.SetProgressMax(maximum); }
  void ShowPanel(Panel panel, bool visible) override { window_.ShowPanel(panel, visible); }
  void EnableOk(bool enabled) override { window_.EnableOk(enabled); }
  void EnableMenuItem(MenuItem item, bool enabled) override { window_.EnableMenuItem(item, enabled); }
  void ShowMenuItem(MenuItem item, bool visible) override { window_.ShowMenuItem(item, visible); }
  void CheckMenuItem(MenuItem item, bool checked) override { window_.CheckMenuItem(item, checked); }
  void SetInfoLabel(std::string_view text, bool visible) override { window_.SetInfoLabel(text, visible); }
  void AddDownloadListItem(std::string_view name) override { window_.AddDownloadListItem(name); }
  void SimpleMessage(std::string_view text) override { window_.SimpleMessage(text); }
  void Beep() override { window_.Beep(); }
  void SetApplicationTitle(std::string_view text) override { window_.SetApplicationTitle(text); }
  void Translate(std::string_view dialogFile) override { window_.Translate(dialogFile); }
  bool OpenDocument(std::string_view path) override { return window_.OpenDocument(path); }
  void CloseWindow() override { window_.CloseWindow(); }

 private:
  UpdateView& window_;
  std::deque<std::string> logLines_;
  std::vector<std::string> errorBoxes_;
};

}  // namespace updater
