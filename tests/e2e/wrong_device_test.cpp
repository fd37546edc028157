// The classic installation against the 5xx instrument: the run refuses it,
// and the user is shown what is on the line (device number, serial number,
// version, as the instrument told them) in the console, with --identify and
// in the --all table, in the run's language; the update run leaves a
// declined record in the history.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../updater/simulator_process.h"
#include "../updater/temp_installation.h"
#include "history/history_file.h"
#include "history/history_record.h"
#include "scoped_data_home.h"
#include "updater_process.h"

namespace {

using console::testing::UpdaterProcess;
using updater::testing::Simulator;
using updater::testing::TempInstallation;

constexpr int kExitNotProgrammed = 2;

struct Case {
  const char* name;
  int language;                    ///< Update.ini's Language
  std::vector<std::string> extra;  ///< options behind the single run's
  const char* wrong;               ///< the system's own text
  const char* found;               ///< what the run adds: the instrument on the line
};

class WrongDevice : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    ASSERT_EQ(::setenv("UPDATER_TIME_SCALE", "20", 1), 0);
    std::filesystem::copy(std::string(EXAMPLES_DIR) + "/msp430-classic", install_.Path(),
                          std::filesystem::copy_options::recursive);
    const std::string settings = GetParam().language == 0 ? "Language=0" : "Language=1";
    install_.Write("Update.ini", "[Update]\r\n" + settings + "\r\nVersion=1.00\r\nBaud=3,2,4,1,0\r\n");
  }

  std::vector<history::HistoryRecord> Records() const {
    std::vector<history::HistoryRecord> records;
    const std::string path = dataHome_.Path() + "/instrument-updater/history.jsonl";
    for (const std::string& line : history::ReadHistoryLines(path).lines) {
      std::string error;
      if (auto record = history::ParseRecordLine(line, error)) records.push_back(std::move(*record));
    }
    return records;
  }

  TempInstallation install_, dump_, out_, dataHome_;
  const ScopedDataHome historyInDataHome_{dataHome_.Path()};
};

TEST_P(WrongDevice, IsNamedWithWhatTheInstrumentTold) {
  Simulator sim(dump_.Path(), {}, {}, "msp430-5xx");
  ASSERT_FALSE(sim.Pty().empty());
  UpdaterProcess run(install_.Path(), sim.Pty(), out_, GetParam().extra);
  EXPECT_EQ(run.Wait(), kExitNotProgrammed) << run.Out();
  const std::string shown = run.Out();
  const std::size_t wrong = shown.find(GetParam().wrong);
  ASSERT_NE(wrong, std::string::npos) << shown;
  EXPECT_NE(shown.find(GetParam().found, wrong), std::string::npos) << shown;
  if (!GetParam().extra.empty()) return;  // identifying only leaves no record
  const std::vector<history::HistoryRecord> records = Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].outcome, history::Outcome::Declined);
  EXPECT_EQ(records[0].deviceNumber.rfind("61005", 0), 0u) << records[0].deviceNumber;
  EXPECT_FALSE(records[0].serial.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Runs, WrongDevice,
    ::testing::Values(Case{"English", 1, {}, "Wrong device connected !!", "Found: device number 61005.000, serial number 22050017, version 2.00"},
                      Case{"German", 0, {}, "Falsches Ger\xC3\xA4t angeschlossen !!",
                           "Gefunden: Ger\xC3\xA4tenummer 61005.000, Seriennummer 22050017, Version 2.00"},
                      Case{"Identify", 1, {"--identify"}, "Wrong device connected !!", "Found: device number 61005"}),
    [](const auto& info) { return std::string(info.param.name); });

// --all shows the refused instrument in its table, not "-".
TEST(WrongDeviceInFleet, ItsRowNamesTheInstrument) {
  ASSERT_EQ(::setenv("UPDATER_TIME_SCALE", "20", 1), 0);
  TempInstallation install, dump, out, dataHome;
  const ScopedDataHome historyInDataHome{dataHome.Path()};
  std::filesystem::copy(std::string(EXAMPLES_DIR) + "/msp430-classic", install.Path(),
                        std::filesystem::copy_options::recursive);
  Simulator sim(dump.Path(), {}, {}, "msp430-5xx");
  ASSERT_FALSE(sim.Pty().empty());
  UpdaterProcess fleet(std::vector<std::string>{"--console", "--all", "--yes", "--dir", install.Path(), "--ports",
                                                sim.Pty(), "--log", out.Path() + "/run.log"},
                       out.Path() + "/out.txt");
  fleet.Wait();
  const std::string shown = fleet.Out();
  EXPECT_NE(shown.find("61005"), std::string::npos) << shown;
  EXPECT_NE(shown.find("2.00"), std::string::npos) << shown;
}

}  // namespace
