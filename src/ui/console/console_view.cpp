#include "ui/console/console_view.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "core/text_encoding.h"
#include "language/language.h"
#include "platform/documents.h"
#include "ui/console/terminal_wording.h"

namespace console {
namespace {

constexpr int kProgressPanel = 4;
constexpr int kBarWidth = 20;
// How often --yes answers the same question yes before it answers no.
constexpr int kMostYesToOneQuestion = 3;

struct IdentityLabel {
  updater::IdentityField field;
  const char* control;  // the window's label, by which the dialog-text file names it
  const char* caption;  // its caption before translation
};

constexpr IdentityLabel kIdentityLabels[] = {
    {updater::IdentityField::Name, "NameLabel", "Name:"},
    {updater::IdentityField::Serial, "SerLabel", "Seriennummer:"},
    {updater::IdentityField::Pcb, "PCBLabel", "PCB Nummer :"},
    {updater::IdentityField::Version, "SWLabel", "Version:"},
};

// Splits at CR LF, LF or a lone CR, as the log area shows the text.
template <typename Emit>
void ForEachLine(std::string_view text, Emit emit) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    emit(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size() || text.empty()) emit(text.substr(start));
}

// The figure of a progress text that ends in a percentage ("A   12.5 %"),
// or nothing when the text is no percentage (empty, "Update [ready]").
std::optional<float> TrailingPercent(std::string_view text) {
  constexpr std::string_view kSign = " %";
  if (text.size() <= kSign.size() || text.substr(text.size() - kSign.size()) != kSign) return std::nullopt;
  const std::string_view rest = text.substr(0, text.size() - kSign.size());
  const std::size_t start = rest.find_last_not_of("-.0123456789") + 1;  // npos + 1 is 0
  float percent = 0.0f;
  const auto [end, error] = std::from_chars(rest.data() + start, rest.data() + rest.size(), percent);
  if (error != std::errc{} || end != rest.data() + rest.size()) return std::nullopt;
  return percent;
}

// A Windows-1252 text as the terminal gets it: UTF-8, and what an
// instrument's text holds in control characters escaped instead of acting on
// the terminal.
std::string Shown(std::string_view text) {
  return core::EscapeControls(core::Cp1252ToUtf8(text), core::LineEnds::Keep);
}

}  // namespace

std::string ConsoleView::LabelOf(updater::IdentityField field) const {
  if (const auto found = labels_.find(field); found != labels_.end()) return found->second;
  for (const IdentityLabel& label : kIdentityLabels) {
    if (label.field == field) return label.caption;
  }
  return "";
}

void ConsoleView::Translate(std::string_view dialogFile) {
  labels_.clear();
  german_ = dialogFile.size() >= 4 && dialogFile.substr(dialogFile.size() - 4) == ".Deu";
  language::TLanguage language;
  language.SetDirectory(workDir_);
  language.SetDialogfile(std::string(dialogFile));
  if (!language.LoadTranslateText()) return;  // no file: the captions stay
  for (const IdentityLabel& label : kIdentityLabels) {
    labels_[label.field] = language.TranslateText(label.control, label.caption);
  }
}

bool ConsoleView::MenuEnabled(updater::MenuItem item) const {
  const auto it = enabled_.find(item);
  return it != enabled_.end() && it->second;
}

bool ConsoleView::MenuVisible(updater::MenuItem item) const {
  const auto it = visible_.find(item);
  return it != visible_.end() && it->second;
}

void ConsoleView::ClearProgressLine() {
  if (!progressShown_) return;
  io_.out << "\r\033[K";
  progressShown_ = false;
}

void ConsoleView::PrintLines(std::string_view text, std::string_view prefix) {
  ClearProgressLine();
  ForEachLine(text,
              [&](std::string_view line) { io_.out << Shown(prefix) << TerminalWording(Shown(line)) << '\n'; });
  ShowProgress();
  io_.out.flush();
}

void ConsoleView::AddLogLine(std::string_view text) { PrintLines(text); }

void ConsoleView::SetIdentityField(updater::IdentityField field, std::string_view text) {
  if (!text.empty()) PrintLines(LabelOf(field) + " " + std::string(text));
}

// A family that programs in several passes starts each at 0 %: the pass is
// named, so the figure going down reads as the next pass, not as lost progress.
std::string ConsoleView::PassText() const {
  if (pass_ <= 1) return {};
  return (german_ ? "Durchgang " : "pass ") + std::to_string(pass_);
}

// After the last block the run still finishes with the instrument (its
// clock, the confirming identification) for some seconds.
std::string ConsoleView::AfterTransferText() const {
  return german_ ? "warte auf das Ger\xE4t" : "waiting for the instrument";
}

void ConsoleView::TakePercent(std::optional<float> percent) {
  if (!percent) {
    lastPercent_ = -1.0f;
    pass_ = 1;
    return;
  }
  if (lastPercent_ >= 0.0f && *percent < lastPercent_) ++pass_;
  lastPercent_ = *percent;
}

std::string ConsoleView::ProgressText() const {
  std::string text = panels_[kProgressPanel];
  if (!PassText().empty() && !text.empty()) text = PassText() + "  " + text;
  if (progressMax_ > 0 && progress_ > 0) {
    const int filled = std::min(progress_, progressMax_) * kBarWidth / progressMax_;
    text += (text.empty() ? "[" : "  [") + std::string(static_cast<std::size_t>(filled), '#') +
            std::string(static_cast<std::size_t>(kBarWidth - filled), ' ') + "]";
  }
  if (lastPercent_ >= 100.0f) text += "  " + AfterTransferText();
  return text;
}

void ConsoleView::ShowProgress() {
  const std::string text = ProgressText();
  if (!io_.outIsTerminal || text.empty()) return;
  io_.out << "\r\033[K" << Shown(text) << std::flush;
  progressShown_ = true;
}

void ConsoleView::ShowPlainProgress() {
  const std::optional<float> percent = TrailingPercent(panels_[kProgressPanel]);
  // No percentage: the panel was cleared or says the update is over (the log
  // says so too); what follows starts from 0 %.
  if (!percent) {
    tenthsPrinted_ = 0;
    return;
  }
  const int tenths = std::clamp(static_cast<int>(*percent / 10.0f), 0, 10);
  if (tenths <= tenthsPrinted_) {
    tenthsPrinted_ = tenths;  // lower: a new pass (a retried data phase, the next run)
    return;
  }
  const std::string pass = PassText().empty() ? std::string() : PassText() + ": ";
  while (tenthsPrinted_ < tenths) io_.out << pass << ++tenthsPrinted_ * 10 << " %\n";
  if (tenthsPrinted_ == 10) io_.out << Shown(AfterTransferText()) << '\n';
  io_.out.flush();
}

void ConsoleView::SetStatusPanel(int panel, std::string_view text) {
  if (panel < 0 || panel >= kStatusPanels) return;
  panels_[panel] = text;
  if (panel != kProgressPanel) return;
  TakePercent(TrailingPercent(panels_[kProgressPanel]));
  if (!io_.outIsTerminal) {
    ShowPlainProgress();
    return;
  }
  ClearProgressLine();
  ShowProgress();
}

void ConsoleView::AppendStatusPanel(int panel, std::string_view text) {
  if (panel < 0 || panel >= kStatusPanels) return;
  SetStatusPanel(panel, panels_[panel] + std::string(text));
}

void ConsoleView::SetProgress(int position) {
  progress_ = position;
  if (io_.outIsTerminal) ShowProgress();
}

void ConsoleView::SetInfoLabel(std::string_view text, bool visible) {
  if (visible) PrintLines("[" + std::string(text) + "]");
}

void ConsoleView::Beep() {
  if (io_.outIsTerminal) io_.out << '\a' << std::flush;
}

bool ConsoleView::ReadYesNo() {
  std::string answer;
  if (!std::getline(io_.in, answer)) return false;
  return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y' || answer[0] == 'j' || answer[0] == 'J');
}

void ConsoleView::EndOutput() {
  if (!progressShown_) return;
  io_.out << '\n' << std::flush;
  progressShown_ = false;
}

bool ConsoleView::AskOnTerminal(std::string_view question) {
  if (!io_.inIsTerminal) return false;
  ClearProgressLine();
  io_.out << Shown(question) << " [y/n] " << std::flush;
  return ReadYesNo();
}

updater::BoxAnswer ConsoleView::MessageBox(std::string_view text, std::string_view caption, updater::BoxIcon,
                                           updater::BoxButtons buttons) {
  PrintLines(text, "[" + std::string(caption) + "] ");
  if (buttons == updater::BoxButtons::Ok) return updater::BoxAnswer::Ok;
  bool yes = false;
  if (answers_ != Answers::Ask) {
    yes = GivenAnswer(text);
  } else if (io_.inIsTerminal) {
    io_.out << "[y/n] " << std::flush;
    yes = ReadYesNo();
  } else {
    io_.out << "-> No (no terminal)\n";
  }
  io_.out.flush();
  return yes ? updater::BoxAnswer::Yes : updater::BoxAnswer::No;
}

// --yes gives the same question the same answer only so often: an instrument
// that fails the same way each time would otherwise keep an unattended run
// asking and searching for good.
bool ConsoleView::GivenAnswer(std::string_view text) {
  if (answers_ == Answers::No) {
    io_.out << "-> No\n";
    return false;
  }
  int& given = yesGiven_.try_emplace(std::string(text), 0).first->second;
  if (given >= kMostYesToOneQuestion) {
    io_.out << "-> No (answered yes " << kMostYesToOneQuestion << " times already)\n";
    return false;
  }
  ++given;
  io_.out << "-> Yes\n";
  return true;
}

bool ConsoleView::OpenDocument(std::string_view path) { return platform::OpenDocument(std::string(path)); }

}  // namespace console
