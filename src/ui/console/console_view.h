#pragma once
// ConsoleView: the window as a terminal sees it.
//
// Log lines and message boxes (with their caption) go to the output in UTF-8,
// one line per line break. Questions are answered by the preset (--yes/--no),
// else asked on the terminal, else answered No. Progress (status panel 4 and
// the wait progress bar) is one line rewritten in place on a terminal;
// otherwise a whole line at each tenth the percentage reaches ("10 %" ..
// "100 %"), as a log reader expects, and nothing else. A family's second
// and later transfer pass is named ("pass 2"), and after 100 % the line says
// the run is waiting for the instrument, in the run's language.
// Main thread only.
#include <istream>
#include <map>
#include <optional>
#include <ostream>
#include <string>

#include "ui/console/console_options.h"
#include "run/update_view.h"

namespace console {

struct ConsoleIo {
  std::ostream& out;
  std::istream& in;
  bool outIsTerminal = false;  ///< progress is rewritten in place
  bool inIsTerminal = false;   ///< questions can be asked
};

class ConsoleView final : public updater::UpdateView {
 public:
  /// `workDir` is where the dialog-text files of the languages are.
  ConsoleView(ConsoleIo io, Answers answers, std::string workDir = {})
      : io_(io), answers_(answers), workDir_(std::move(workDir)) {}

  /// Asks `question` on the terminal (presets do not apply); false without one.
  bool AskOnTerminal(std::string_view question);

  /// Ends the progress line rewritten in place with a line end, so that
  /// what follows the session (the shell's prompt) starts on a line of its own.
  void EndOutput();

  bool OkEnabled() const { return okEnabled_; }
  bool MenuEnabled(updater::MenuItem item) const;
  bool MenuVisible(updater::MenuItem item) const;
  bool WindowClosed() const { return closed_; }

  void AddLogLine(std::string_view text) override;
  void ClearLog() override {}
  void SetIdentityField(updater::IdentityField field, std::string_view text) override;
  void SetStatusPanel(int panel, std::string_view text) override;
  void AppendStatusPanel(int panel, std::string_view text) override;
  void RepaintStatusBar() override {}
  void SetProgress(int position) override;
  int Progress() const override { return progress_; }
  void SetProgressMax(int maximum) override { progressMax_ = maximum; }
  void ShowPanel(updater::Panel, bool) override {}
  void EnableOk(bool enabled) override { okEnabled_ = enabled; }
  void EnableMenuItem(updater::MenuItem item, bool enabled) override { enabled_[item] = enabled; }
  void ShowMenuItem(updater::MenuItem item, bool visible) override { visible_[item] = visible; }
  void CheckMenuItem(updater::MenuItem, bool) override {}
  void SetInfoLabel(std::string_view text, bool visible) override;
  void AddDownloadListItem(std::string_view) override {}
  updater::BoxAnswer MessageBox(std::string_view text, std::string_view caption, updater::BoxIcon icon,
                                updater::BoxButtons buttons) override;
  void SimpleMessage(std::string_view text) override { PrintLines(text); }
  /// The terminal bell, only when the output is a terminal.
  void Beep() override;
  void SetApplicationTitle(std::string_view) override {}
  /// Takes the identity labels from the dialog-text file, as the window does;
  /// the file is only read.
  void Translate(std::string_view dialogFile) override;
  bool OpenDocument(std::string_view path) override;
  void CloseWindow() override { closed_ = true; }

 private:
  std::string LabelOf(updater::IdentityField field) const;
  void PrintLines(std::string_view text, std::string_view prefix = {});
  void ClearProgressLine();
  void ShowProgress();
  void ShowPlainProgress();
  std::string ProgressText() const;
  bool ReadYesNo();
  /// The answer --yes or --no gives to `text`, written after it.
  bool GivenAnswer(std::string_view text);
  void TakePercent(std::optional<float> percent);
  std::string PassText() const;
  std::string AfterTransferText() const;

  ConsoleIo io_;
  Answers answers_;
  std::string workDir_;
  std::map<updater::IdentityField, std::string> labels_;
  std::string panels_[kStatusPanels];
  int progress_ = 0;
  int progressMax_ = 0;
  bool progressShown_ = false;
  float lastPercent_ = -1.0f;  ///< the last percentage of this run's transfer, -1 before one
  int pass_ = 1;              ///< transfers of this run so far: each starts again at 0 %
  bool german_ = false;       ///< the run's language, as its dialog-text file tells it
  int tenthsPrinted_ = 0;  ///< without a terminal: "10 %" .. this many tenths printed
  bool okEnabled_ = true;
  bool closed_ = false;
  std::map<updater::MenuItem, bool> enabled_;
  std::map<std::string, int, std::less<>> yesGiven_;  ///< question text -> automatic yes answers
  std::map<updater::MenuItem, bool> visible_;
};

}  // namespace console
