#include "updater/shown_texts.h"

namespace updater {

void ShownTexts::AddLogLine(std::string_view text) {
  logLines_.emplace_back(text);
  if (logLines_.size() > kMaxLines) logLines_.pop_front();
  ForwardingView::AddLogLine(text);
}

void ShownTexts::ClearLog() {
  logLines_.clear();
  ForwardingView::ClearLog();
}

BoxAnswer ShownTexts::MessageBox(std::string_view text, std::string_view caption, BoxIcon icon,
                                 BoxButtons buttons) {
  if (icon == BoxIcon::Error) errorBoxes_.emplace_back(text);
  return ForwardingView::MessageBox(text, caption, icon, buttons);
}

}  // namespace updater
