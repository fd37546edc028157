#include "history/last_record.h"

#include <gtest/gtest.h>

#include "../updater/temp_installation.h"
#include "history/history_file.h"

namespace history {
namespace {

std::string Line(const std::string& serial, Outcome outcome) {
  HistoryRecord record;
  record.time = "2024-05-06T14:03:11+02:00";
  record.serial = serial;
  record.outcome = outcome;
  return RecordLine(record);
}

TEST(LastRecordOf, TheNewestRecordOfThatSerialNumberCounts) {
  const std::vector<std::string> lines = {
      Line("14120331", Outcome::Failed),   Line("14120331", Outcome::Updated),
      Line("22", Outcome::Updated),        Line("22", Outcome::Interrupted),
      Line(" ", Outcome::Failed),
      "{\"time\": \"cut short by a crash",  // reads as no record: skipped
  };
  struct Case {
    const char* serial;
    std::optional<Outcome> outcome;
  };
  const Case cases[] = {
      {"14120331", Outcome::Updated}, {"22", Outcome::Interrupted}, {"2", std::nullopt},
      {"1412033", std::nullopt},      {" ", std::nullopt},          {"", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<HistoryRecord> last = LastRecordOf(lines, c.serial);
    EXPECT_EQ(last ? std::optional(last->outcome) : std::nullopt, c.outcome)
        << "serial '" << c.serial << "'";
  }
}

TEST(LastUpdateUnfinished, FailedAndInterruptedAreUnfinished) {
  const updater::testing::TempInstallation dir;
  const std::string path = dir.Path() + "/history.jsonl";
  EXPECT_FALSE(LastUpdateUnfinished(path, "7")) << "no history yet";
  const std::pair<Outcome, bool> cases[] = {{Outcome::Failed, true},
                                            {Outcome::Interrupted, true},
                                            {Outcome::Updated, false},
                                            {Outcome::Current, false},
                                            {Outcome::Declined, false}};
  for (const auto& [outcome, unfinished] : cases) {
    HistoryRecord record;
    record.serial = "7";
    record.outcome = outcome;
    ASSERT_EQ(AppendRecord(path, record).reason, "");
    EXPECT_EQ(LastUpdateUnfinished(path, "7"), unfinished) << OutcomeName(outcome);
  }
}

}  // namespace
}  // namespace history
