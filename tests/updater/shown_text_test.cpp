// Text from outside reaches the terminal as text: what an instrument reports,
// what the update history holds and what --all's workers say is shown with
// its control characters escaped, by the console view, --history (table and
// CSV) and the fleet screen.
#include <gtest/gtest.h>

#include <sstream>

#include "history/history_file.h"
#include "hostile_texts.h"
#include "run/run_log.h"
#include "scoped_data_home.h"
#include "temp_installation.h"
#include "ui/console/console_view.h"
#include "ui/console/fleet_screen.h"
#include "ui/console/history_commands.h"

namespace console {
namespace {

std::string ShownByConsoleView(const std::string& text) {
  std::ostringstream out;
  std::istringstream in;
  ConsoleView view({out, in, false, false}, Answers::No);
  view.AddLogLine(text);
  view.SetIdentityField(updater::IdentityField::Serial, text);
  view.MessageBox(text, "Info", updater::BoxIcon::Information, updater::BoxButtons::Ok);
  return out.str();
}

// --history and --history --csv on a history whose record carries `text`.
std::pair<std::string, std::string> ShownByHistory(const std::string& text) {
  const updater::testing::TempInstallation dataHome;
  const ScopedDataHome historyThere(dataHome.Path());
  history::HistoryRecord record;
  record.instrument = text;
  record.serial = text;
  record.message = text + "\n" + text;
  EXPECT_EQ(history::AppendRecord(history::DefaultHistoryPath(), record).reason, "");
  std::ostringstream table, csv, err;
  EXPECT_EQ(PrintHistory(false, table, err), 0) << err.str();
  EXPECT_EQ(PrintHistory(true, csv, err), 0) << err.str();
  return {table.str(), csv.str()};
}

std::string ShownByFleetScreen(const std::string& text) {
  FleetPort port;
  port.com = 3;
  port.path = "/dev/ttyUSB0";
  port.instrument = text;
  port.serial = text;
  port.outcome = PortOutcome::Failed;
  port.lastWords = {text, text};
  return StatusLine(port) + "\n" + PrefixedLine(port, text) + "\n" +
         SummaryTable({port}, FleetPort::Clock::now());
}

// The run log's lines: a note (a result, a failure text) and a reply line.
std::string ShownByRunLog(const std::string& text) {
  updater::RunLog log;
  log.Note(text);
  log.Received("/dev/ttyUSB0", text + "\r\n");
  std::string lines;
  for (const std::string& line : log.Lines()) lines += line + "\n";
  return lines;
}

TEST(ShownAsText, HostileTextsReachTheTerminalEscaped) {
  for (const HostileText& hostile : HostileTexts()) {
    const auto [table, csv] = ShownByHistory(hostile.text);
    const std::pair<const char*, std::string> shown[] = {
        {"console view", ShownByConsoleView(hostile.text)},
        {"--history", table},
        {"--all", ShownByFleetScreen(hostile.text)},
        {"run log", ShownByRunLog(hostile.text)},
    };
    for (const auto& [where, text] : shown) {
      EXPECT_EQ(ActingCharacter(text), "") << where << ", " << hostile.what << ":\n" << text;
      EXPECT_NE(text.find(hostile.visible), std::string::npos) << where << ", " << hostile.what;
    }
    // A CSV cell may hold line breaks; nothing else acts.
    EXPECT_EQ(ActingCharacter(csv, true), "") << "--history --csv, " << hostile.what << ":\n" << csv;
  }
}

// A line of the history that is not a record is named with the reason,
// which may quote the line's own text (here an unknown key).
TEST(ShownAsText, ReasonsQuotingTheHistoryAreEscaped) {
  const updater::testing::TempInstallation dataHome;
  const ScopedDataHome historyThere(dataHome.Path());
  dataHome.Write("instrument-updater/history.jsonl", "{\"\\u001b]0;OWNED\\u0007\":1}\n");
  std::ostringstream table, verdict, err;
  EXPECT_EQ(PrintHistory(false, table, err), 1);
  EXPECT_EQ(VerifyHistory(verdict, err), 1);
  for (const std::string& text : {err.str(), verdict.str()}) {
    EXPECT_NE(text.find("OWNED"), std::string::npos) << text;
    EXPECT_EQ(ActingCharacter(text), "") << text;
  }
}

}  // namespace
}  // namespace console
