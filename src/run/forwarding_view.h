#pragma once
// ForwardingView: an UpdateView that passes every call on to the view it
// stands in front of. A view that watches a run (its progress channel, the
// texts the user saw) derives from it and overrides only what it watches.
#include "run/update_view.h"

namespace updater {

class ForwardingView : public UpdateView {
 public:
  explicit ForwardingView(UpdateView& inner) : inner_(inner) {}

  void AddLogLine(std::string_view text) override { inner_.AddLogLine(text); }
  void ClearLog() override { inner_.ClearLog(); }
  void SetIdentityField(IdentityField field, std::string_view text) override { inner_.SetIdentityField(field, text); }
  void SetStatusPanel(int panel, std::string_view text) override { inner_.SetStatusPanel(panel, text); }
  void AppendStatusPanel(int panel, std::string_view text) override { inner_.AppendStatusPanel(panel, text); }
  void RepaintStatusBar() override { inner_.RepaintStatusBar(); }
  void SetProgress(int position) override { inner_.SetProgress(position); }
  int Progress() const override { return inner_.Progress(); }
  void SetProgressMax(int maximum) override { inner_.SetProgressMax(maximum); }
  void ShowPanel(Panel panel, bool visible) override { inner_.ShowPanel(panel, visible); }
  void EnableOk(bool enabled) override { inner_.EnableOk(enabled); }
  void EnableMenuItem(MenuItem item, bool enabled) override { inner_.EnableMenuItem(item, enabled); }
  void ShowMenuItem(MenuItem item, bool visible) override { inner_.ShowMenuItem(item, visible); }
  void CheckMenuItem(MenuItem item, bool checked) override { inner_.CheckMenuItem(item, checked); }
  void SetInfoLabel(std::string_view text, bool visible) override { inner_.SetInfoLabel(text, visible); }
  void AddDownloadListItem(std::string_view name) override { inner_.AddDownloadListItem(name); }
  BoxAnswer MessageBox(std::string_view text, std::string_view caption, BoxIcon icon, BoxButtons buttons) override {
    return inner_.MessageBox(text, caption, icon, buttons);
  }
  void SimpleMessage(std::string_view text) override { inner_.SimpleMessage(text); }
  void Beep() override { inner_.Beep(); }
  void SetApplicationTitle(std::string_view text) override { inner_.SetApplicationTitle(text); }
  void Translate(std::string_view dialogFile) override { inner_.Translate(dialogFile); }
  bool OpenDocument(std::string_view path) override { return inner_.OpenDocument(path); }
  void CloseWindow() override { inner_.CloseWindow(); }

 private:
  UpdateView& inner_;
};

}  // namespace updater
