// --history and --verify-history on the states a history file can be in: the
// exit code tells a broken chain from an unreadable file and from no history,
// and both commands name a bad line by its line in the file.
#include "ui/console/history_commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "history/history_record.h"
#include "history/sha256.h"
#include "scoped_data_home.h"
#include "temp_installation.h"

namespace console {
namespace {

using updater::testing::TempInstallation;

// Three records chained as an append chains them.
std::vector<std::string> ChainedLines() {
  std::vector<std::string> lines;
  for (const char* serial : {"1", "2", "3"}) {
    history::HistoryRecord record;
    record.time = "2024-05-06T14:03:11+02:00";
    record.serial = serial;
    record.outcome = history::Outcome::Updated;
    record.prev = lines.empty() ? std::string() : history::Sha256Hex(lines.back());
    lines.push_back(history::RecordLine(record));
  }
  return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

struct Outputs {
  int code;
  std::string out;
  std::string err;
};

Outputs RunCommand(int (*command)(std::ostream&, std::ostream&)) {
  std::ostringstream out, err;
  const int code = command(out, err);
  return {code, out.str(), err.str()};
}

int Table(std::ostream& out, std::ostream& err) { return PrintHistory(false, out, err); }

class HistoryCommands : public ::testing::Test {
 protected:
  // Writes the history (nullptr: none); a folder where it should be cannot be read.
  void Prepare(const char* content) {
    if (content == nullptr) return;
    if (std::string(content) == "<folder>") {
      ASSERT_EQ(::mkdir(path_.c_str(), 0700), 0);
      return;
    }
    dir_.Write("instrument-updater/history.jsonl", content);
  }

  const TempInstallation dir_;
  const ScopedDataHome home_{dir_.Path()};
  const std::string path_ = dir_ / "instrument-updater/history.jsonl";
};

TEST_F(HistoryCommands, ExitCodesAndMessagesTellTheStateOfTheHistory) {
  const std::vector<std::string> lines = ChainedLines();
  const std::string good = Joined(lines);
  const std::string cutShort = Joined({lines[0], lines[1], lines[2].substr(0, 20)});
  const std::string removed = Joined({lines[0], lines[2]});
  const std::string blankBetween = Joined({lines[0], "", lines[1], lines[2]});
  const std::string blankAtEnd = good + "\n";

  const struct {
    const char* what;
    const char* content;
    int history, verify;
    const char* verifySays;
  } cases[] = {
      {"no file", nullptr, 0, kNoHistoryYet, "No update history yet"},
      {"empty file", "", 0, kNoHistoryYet, "No update history yet"},
      {"whole", good.c_str(), 0, 0, "3 records, the chain is whole"},
      {"blank last line", blankAtEnd.c_str(), 0, 0, "3 records, the chain is whole"},
      {"last line cut short", cutShort.c_str(), kHistoryBroken, kHistoryBroken,
       "line 3: not a record"},
      {"second record removed", removed.c_str(), kHistoryBroken, kHistoryBroken,
       "line 2: prev does not match line 1"},
      {"blank line inserted", blankBetween.c_str(), kHistoryBroken, kHistoryBroken,
       "line 3: prev does not match line 2"},
      {"unreadable", "<folder>", kHistoryUnreadable, kHistoryUnreadable, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(path_);
    Prepare(c.content);
    const Outputs history = RunCommand(Table);
    const Outputs verify = RunCommand(VerifyHistory);
    EXPECT_EQ(history.code, c.history) << history.err;
    EXPECT_EQ(verify.code, c.verify) << verify.out << verify.err;
    EXPECT_NE((verify.out + verify.err).find(c.verifySays), std::string::npos)
        << verify.out << verify.err;
    // --history names the same lines, on its error stream, and says where the chain breaks.
    if (c.history == kHistoryBroken) {
      EXPECT_NE(history.err.find(c.verifySays), std::string::npos) << history.err;
      EXPECT_NE(history.err.find("the chain is broken at line"), std::string::npos) << history.err;
    }
    if (c.history == kHistoryUnreadable) {
      EXPECT_NE(history.err.find(path_), std::string::npos) << history.err;
      EXPECT_EQ(history.out, "");
    }
  }
}

// A line named on the error stream is found in the table by its first column.
TEST_F(HistoryCommands, TableRowsBeginWithTheirLineInTheFile) {
  const std::vector<std::string> lines = ChainedLines();
  Prepare(Joined({lines[0], "", lines[1], lines[2]}).c_str());
  const Outputs history = RunCommand(Table);
  EXPECT_NE(history.err.find("line 3: prev does not match line 2"), std::string::npos)
      << history.err;
  std::vector<std::string> firstCells;
  std::istringstream table(history.out);
  for (std::string row; std::getline(table, row);)
    firstCells.push_back(row.substr(0, row.find(' ')));
  EXPECT_EQ(firstCells, (std::vector<std::string>{"Line", "1", "3", "4"})) << history.out;
}

}  // namespace
}  // namespace console
