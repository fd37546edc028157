// What the viewers read from the history: blank lines, every break of the
// chain with its kind, and the three states a file can be in.
#include "history/history_reading.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "../updater/temp_installation.h"
#include "history/sha256.h"

namespace history {
namespace {

using updater::testing::TempInstallation;
using Break = ChainVerdict::Break;

// Four records chained as AppendRecord chains them.
std::vector<std::string> GoodLines() {
  std::vector<std::string> lines;
  for (const char* serial : {"1", "2", "3", "4"}) {
    HistoryRecord record;
    record.time = "2024-05-06T14:03:11+02:00";
    record.serial = serial;
    record.outcome = Outcome::Updated;
    record.prev = lines.empty() ? std::string() : Sha256Hex(lines.back());
    lines.push_back(RecordLine(record));
  }
  return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

struct Expected {
  std::size_t line;
  Break kind;
};

TEST(HistoryChain, NamesEveryBreakWithItsKindAndPassesOverBlankLines) {
  const std::vector<std::string> good = GoodLines();
  std::vector<std::string> blankBetween = good;
  blankBetween.insert(blankBetween.begin() + 2, "");
  std::vector<std::string> blankAtEnd = good;
  blankAtEnd.push_back("  \r");
  // A blank line that was there when the next record was written is part of
  // the chain: that record names it.
  std::vector<std::string> blankChained = good;
  blankChained.push_back("");
  HistoryRecord after;
  after.time = "2024-05-07T09:00:00+02:00";
  after.prev = Sha256Hex("");
  blankChained.push_back(RecordLine(after));
  std::vector<std::string> notRecord = good;
  notRecord[1] = "not json";
  // Two changes far apart: the check goes on after the first.
  std::vector<std::string> twoChanges = good;
  twoChanges[0].replace(twoChanges[0].find("\"serial\":\"1\""), 12, "\"serial\":\"9\"");
  twoChanges.erase(twoChanges.begin() + 2);
  std::vector<std::string> firstRemoved(good.begin() + 1, good.end());

  const struct {
    const char* what;
    std::vector<std::string> lines;
    std::vector<Expected> breaks;
  } cases[] = {
      {"whole", good, {}},
      {"blank line between two records", blankBetween, {{4, Break::PrevMismatch}}},
      {"blank last line", blankAtEnd, {}},
      {"record written after a blank line", blankChained, {}},
      {"second line no longer a record",
       notRecord,
       {{2, Break::NotRecord}, {3, Break::PrevMismatch}}},
      {"first record changed, third removed",
       twoChanges,
       {{2, Break::PrevMismatch}, {3, Break::PrevMismatch}}},
      {"first record removed", firstRemoved, {{1, Break::FirstHasPrev}}},
  };
  for (const auto& c : cases) {
    const std::vector<ChainVerdict> breaks = ChainBreaks(c.lines);
    ASSERT_EQ(breaks.size(), c.breaks.size()) << c.what;
    for (std::size_t i = 0; i < breaks.size(); ++i) {
      EXPECT_EQ(breaks[i].line, c.breaks[i].line) << c.what;
      EXPECT_EQ(breaks[i].kind, c.breaks[i].kind) << c.what;
      EXPECT_FALSE(breaks[i].reason.empty()) << c.what;
    }
    EXPECT_EQ(VerifyChain(c.lines).line, c.breaks.empty() ? 0u : c.breaks.front().line) << c.what;
  }
}

TEST(HistoryChain, ABlankLineIsNotCalledMalformed) {
  std::vector<std::string> lines = GoodLines();
  lines.insert(lines.begin() + 1, "");
  const std::vector<ChainVerdict> breaks = ChainBreaks(lines);
  ASSERT_EQ(breaks.size(), 1u);
  EXPECT_EQ(breaks[0].reason.find("expected"), std::string::npos) << breaks[0].reason;
  EXPECT_NE(breaks[0].reason.find("prev does not match line 2"), std::string::npos)
      << breaks[0].reason;
}

TEST(HistoryReading, TellsNoHistoryFromUnreadableFromRead) {
  const TempInstallation dir;
  std::vector<std::string> lines = GoodLines();
  lines.insert(lines.begin() + 1, "");
  dir.Write("blank-in-between.jsonl", Joined(lines));
  dir.Write("blank-only.jsonl", "\n \n");
  ASSERT_EQ(::mkdir((dir / "folder.jsonl").c_str(), 0700), 0);  // opens, but cannot be read

  EXPECT_EQ(ReadHistory(dir / "missing.jsonl").state, HistoryReading::State::NoHistory);
  EXPECT_EQ(ReadHistory(dir / "blank-only.jsonl").state, HistoryReading::State::NoHistory);

  const HistoryReading unreadable = ReadHistory(dir / "folder.jsonl");
  EXPECT_EQ(unreadable.state, HistoryReading::State::Unreadable);
  EXPECT_FALSE(unreadable.cause.empty());
  EXPECT_NE(unreadable.error.find(dir / "folder.jsonl"), std::string::npos) << unreadable.error;

  const HistoryReading read = ReadHistory(dir / "blank-in-between.jsonl");
  EXPECT_EQ(read.state, HistoryReading::State::Read);
  ASSERT_EQ(read.records.size(), 4u);
  EXPECT_EQ(read.recordLines, (std::vector<std::size_t>{1, 3, 4, 5}));
  EXPECT_EQ(read.records[1].serial, "2");
  EXPECT_EQ(BreakLinesText(read.breaks), "3");
}

}  // namespace
}  // namespace history
