// What the console shows in a terminal beyond the window's own texts: the
// progress line's end, passes and wait after the transfer, the terminal's
// form of the window's instructions.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "ui/console/console_view.h"
#include "ui/console/terminal_wording.h"

namespace console {
namespace {

// The sample installations' texts and the run's own, in both languages:
// each window instruction becomes what to do in a terminal.
TEST(TerminalWording, WindowInstructionsBecomeWhatToDoInATerminal) {
  const struct {
    const char* window;
    const char* terminal;
  } cases[] = {
      {"Connect the NAME to the PC, switch it on and press OK.",
       "Connect the NAME to the PC, switch it on; the search starts by itself."},
      {"Verbinden Sie NAME mit dem PC, schalten Sie es ein und drücken Sie OK.",
       "Verbinden Sie NAME mit dem PC, schalten Sie es ein; die Suche beginnt von selbst."},
      {"Then press OK to start again.", "Then start the update again."},
      {"Starten Sie dann mit OK erneut.", "Starten Sie dann das Update erneut."},
      {"Confirm with the Ok-button!", "The search goes on by itself."},
      {"Bestätigen Sie dies danach mit dem Ok-Button!", "Danach sucht das Programm von selbst weiter."},
      {"Exit the Windows program under File/Exit.", "instrument-updater ends by itself."},
      {"Beenden Sie das Windows-Programm unter Datei/Beenden.", "instrument-updater beendet sich von selbst."},
      {"Close the window program with File/Exit.", "instrument-updater ends by itself."},
      {"Close the window program with File/Exit and start the program for a new download",
       "Start the update again for a new download."},
      {"Beenden Sie das Windows-Programm unter Datei/Beenden und starten Sie das Programm erneut für eine "
       "Neuprogrammierung.",
       "Starten Sie das Update erneut für eine Neuprogrammierung."},
      {"Press OK to continue", "Press OK to continue"},  // not one of the window's instructions
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TerminalWording(c.window), c.terminal) << c.window;
}

class ConsoleRendering : public ::testing::Test {
 protected:
  ConsoleView View(bool terminal) { return ConsoleView({out_, in_, terminal, terminal}, Answers::No); }
  std::ostringstream out_;
  std::istringstream in_;
};

// The log area's texts (Windows-1252) reach the terminal in its form.
TEST_F(ConsoleRendering, LogLinesAndBoxesShowTheTerminalForm) {
  ConsoleView view = View(false);
  view.AddLogLine("Download successfully completed !\r\n\r\nExit the Windows program under File/Exit.");
  view.MessageBox("Best\xE4tigen Sie dies danach mit dem Ok-Button!", "Info", updater::BoxIcon::Information,
                  updater::BoxButtons::Ok);
  EXPECT_EQ(out_.str(),
            "Download successfully completed !\n\ninstrument-updater ends by itself.\n"
            "[Info] Danach sucht das Programm von selbst weiter.\n");
}

// The shell's prompt must not follow the last progress text on its line.
TEST_F(ConsoleRendering, TheLastProgressTextEndsWithALineEnd) {
  ConsoleView view = View(true);
  view.SetStatusPanel(4, "Update [ready]");
  view.EndOutput();
  EXPECT_EQ(out_.str(), "\r\033[KUpdate [ready]\n");
  view.EndOutput();  // nothing in place any more: nothing added
  EXPECT_EQ(out_.str(), "\r\033[KUpdate [ready]\n");
}

// A figure that goes down is the family's next pass, and says so; after the
// last block the line tells what the run still waits for; both languages.
TEST_F(ConsoleRendering, PassesAreNamedAndTheWaitAfterTheTransferIsShown) {
  const struct {
    const char* dialogFile;
    const char* pass;
    const char* waiting;
  } languages[] = {{"Update.Eng", "pass 2  ", "waiting for the instrument"},
                   {"Update.Deu", "Durchgang 2  ", "warte auf das Ger\xC3\xA4t"}};
  for (const auto& language : languages) {
    out_.str("");
    ConsoleView view = View(true);
    view.Translate(language.dialogFile);
    const auto shownAfter = [&](const char* panel) {
      const std::size_t before = out_.str().size();
      view.SetStatusPanel(4, panel);
      const std::string added = out_.str().substr(before);
      return added.substr(added.rfind("\033[K") + 3);
    };
    EXPECT_EQ(shownAfter("A   5.9 %"), "A   5.9 %");
    EXPECT_EQ(shownAfter("B   1.9 %"), std::string(language.pass) + "B   1.9 %");
    EXPECT_EQ(shownAfter("B 100.0 %"), std::string(language.pass) + "B 100.0 %  " + language.waiting);
    EXPECT_EQ(shownAfter("Update [ready]"), "Update [ready]");
    EXPECT_EQ(shownAfter("A   0.5 %"), "A   0.5 %") << "the next run starts at pass 1";
  }
}

}  // namespace
}  // namespace console
