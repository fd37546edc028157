#include "updater/shown_texts.h"

namespace updater {

void ShownTexts::AddLogLine(std::string_view text) {
  logLines_.emplace_back(text);
  if (logLines_.size() > kMaxLines) logLines_.pop_front();
  window_.AddLogLine(text);
}

void ShownTexts::ClearLog() {
  logLines_.clear();
  window_.ClearLog();
}

BoxAnswer ShownTexts::MessageBox(std::string_view text, std::string_view caption, BoxIcon icon,
                                 BoxButtons buttons) {
  if (icon == BoxIcon::Error) errorBoxes_.emplace_back(text);
  return window_.MessageBox(text, caption, icon, buttons);
}

}  // namespace updater
