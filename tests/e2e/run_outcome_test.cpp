// Whole console runs against the simulator on a pty that end the way the
// instrument behaves: an answer that never comes ends the run as failed
// (instead of waiting for good), the version the new firmware reports is the
// version after the update, and the update history holds one true record
// per run, retries included.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <istream>
#include <optional>
#include <regex>
#include <streambuf>
#include <string>
#include <vector>

#include "console_sim_run.h"
#include "fast_clock.h"
#include "history/history_file.h"
#include "history/history_record.h"
#include "scoped_data_home.h"

namespace console {
namespace {

using history::HistoryRecord;
using history::Outcome;
using updater::testing::Simulator;
using updater::testing::TempInstallation;

bool Holds(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// --- every wait ends ------------------------------------------------------------------

struct Silence {
  const char* name;
  const char* preset;
  const char* fault;
  const char* command;    ///< the command left unanswered
  const char* abortText;  ///< the family's failure text
  const char* memory;     ///< what the instrument's state still says afterwards
};

class UnansweredCommand : public ::testing::TestWithParam<Silence> {};

// Before the fix these runs waited for good after the command. Now the run
// ends as failed within the limit, says which command went unanswered and
// shows the family's failure text; the instrument keeps what it had.
TEST_P(UnansweredCommand, EndsTheRunAsFailedWithTheFamilysText) {
  ASSERT_TRUE(kFastClock);
  const Silence& c = GetParam();
  testing::ConsoleSimRun run;
  const auto started = std::chrono::steady_clock::now();
  testing::UpdateFromExample(run, c.preset, {c.fault}, "A.1000");
  const auto seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_EQ(run.code, kExitFailed) << run.out;
  EXPECT_TRUE(
      Holds(run.out, std::string("The instrument did not answer ") + c.command + " within 10 s."))
      << run.out;
  EXPECT_TRUE(Holds(run.out, c.abortText)) << run.out;
  EXPECT_LT(seconds, 30.0)
      << "the limit is 10 s of the instrument's time, 0.5 s at the test's time scale";
  EXPECT_TRUE(Holds(run.state, c.memory)) << run.state;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, UnansweredCommand,
    ::testing::Values(Silence{"TerminalSilentAtErase", "basic-loader", "silence:1220", "A.1220",
                              "Programming abort !", "\"second_version\": \"1.20\""},
                      Silence{"TerminalRefusesErase", "basic-loader", "refuse:1220", "A.1220",
                              "Programming abort !", "\"second_version\": \"1.20\""},
                      Silence{"PowerLostAtErase", "basic-loader", "power:1220", "A.1220",
                              "Programming abort !", "\"second_version\": \"1.20\""},
                      Silence{"SilentAtTerminalUpdate", "basic-loader", "silence:2005", "A.2005",
                              "Programming abort !", "\"second_version\": \"1.20\""},
                      Silence{"AirPressureResumeUnanswered", "msp430-classic", "silence:A.1121",
                              "A.1121", "Programming was aborted.", "\"air_pressure\": \"952.3\""}),
    [](const auto& info) { return std::string(info.param.name); });

// An instrument that garbles its serial number every time: --yes answers
// "search again" only so often, then no, and the unattended run ends.
TEST(AnsweringYes, GivesUpOnAQuestionAskedAgainAndAgain) {
  ASSERT_TRUE(kFastClock);
  testing::ConsoleSimRun run;
  const auto started = std::chrono::steady_clock::now();
  testing::UpdateFromExample(run, "m16", {"garbage:4001@1+"}, "A.1000");
  const auto seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_NE(run.code, kExitSuccess) << run.out;
  EXPECT_TRUE(Holds(run.out, "-> No (answered yes 3 times already)")) << run.out;
  EXPECT_LT(seconds, 60.0);
  EXPECT_TRUE(Holds(run.state, "\"firmware_version\": \"1.00")) << run.state;
}

// --- the outcome and the history --------------------------------------------------------

// A terminal that, asked whether to start again, first lets the user do what
// the failure text asked (`act`), then answers yes once.
class UserAtTheTerminal : public std::streambuf {
 public:
  explicit UserAtTheTerminal(std::function<void()> act) : act_(std::move(act)) {}

 protected:
  int_type underflow() override {
    if (answered_) return traits_type::eof();
    answered_ = true;
    act_();
    setg(answer_.data(), answer_.data(), answer_.data() + answer_.size());
    return traits_type::to_int_type(*gptr());
  }

 private:
  std::function<void()> act_;
  std::string answer_ = "y\n";
  bool answered_ = false;
};

class OutcomeRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kFastClock);
    std::filesystem::copy(std::string(EXAMPLES_DIR) + "/msp430-classic", install_.Path(),
                          std::filesystem::copy_options::recursive);
  }

  /// One console session against `sim`; with `terminal`, asked to start
  /// again, it answers from there. The exit code; the output in out_.
  int Run(Simulator& sim, const ConsoleOptions& options = testing::AnsweringYes(),
          std::istream* terminal = nullptr) {
    EXPECT_FALSE(sim.Pty().empty());
    return testing::RunConsoleOn(sim.Pty(), install_.Path(), out_, terminal, options);
  }

  std::vector<HistoryRecord> Records() const {
    std::vector<HistoryRecord> records;
    for (const std::string& line :
         history::ReadHistoryLines(dataHome_.Path() + "/instrument-updater/history.jsonl").lines) {
      std::string error;
      std::optional<HistoryRecord> record = history::ParseRecordLine(line, error);
      EXPECT_TRUE(record) << error;
      if (record) records.push_back(std::move(*record));
    }
    return records;
  }

  TempInstallation install_, dataHome_, dump_;
  const ScopedDataHome historyInDataHome_{dataHome_.Path()};
  std::string out_;
};

// The version after an update is the one the new firmware names when it
// starts, in the history as on the screen; that decides even when the
// acknowledgement of load PC was lost.
TEST_F(OutcomeRun, VersionAfterIsWhatTheNewFirmwareReports) {
  std::size_t runs = 0;
  for (const std::vector<std::string>& faults : {std::vector<std::string>{}, {"noack:loadpc@1"}}) {
    ++runs;
    SCOPED_TRACE(faults.empty() ? "ordinary update" : faults[0]);
    TempInstallation dump;
    Simulator sim(dump.Path(), {}, faults);
    ASSERT_EQ(Run(sim), kExitSuccess) << out_;
    sim.Stop();
    EXPECT_TRUE(Holds(dump.Read("state.json"), "\"firmware_version\": \"1.20\""));
    const std::vector<HistoryRecord> records = Records();
    ASSERT_EQ(records.size(), runs) << "one record per run";
    EXPECT_EQ(records.back().outcome, Outcome::Updated);
    EXPECT_EQ(records.back().versionBefore, "1.10");
    EXPECT_EQ(records.back().versionAfter, "1.20");
  }
}

// A firmware that starts after programming and names another version than the
// one offered did not take the new software: the run fails, says so, and the
// history keeps what the instrument reported.
TEST_F(OutcomeRun, AnotherVersionAfterProgrammingIsAFailure) {
  // The firmware reads its version one byte further on than the image puts it.
  Simulator sim(dump_.Path(), {"version_address=0x1081"});
  ASSERT_EQ(Run(sim), kExitFailed) << out_;
  sim.Stop();
  EXPECT_TRUE(Holds(dump_.Read("state.json"), "\"firmware_version\": \".20\""));
  EXPECT_TRUE(Holds(
      out_,
      "After programming the instrument reports version .20 instead of the offered version 1.20"))
      << out_;
  EXPECT_TRUE(Holds(out_, "Programming was aborted.")) << out_;
  const std::vector<HistoryRecord> records = Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].outcome, Outcome::Failed);
  EXPECT_EQ(records[0].versionAfter, ".20");
}

// After a failed update the instrument may report the offered version from a
// flash that is not whole. The next run does not call it current: it says why
// and programs it, even where the user would have answered No.
TEST_F(OutcomeRun, InstrumentWhoseLastUpdateFailedIsProgrammedAgain) {
  {
    Simulator broken(dump_.Path(), {}, {"silence:rx@3"});
    ASSERT_EQ(Run(broken), kExitFailed) << out_;
  }
  ConsoleOptions no = testing::AnsweringYes();
  no.answers = Answers::No;
  const TempInstallation dump;
  Simulator sim(dump.Path(), {"version=1.20"});
  ASSERT_EQ(Run(sim, no), kExitSuccess) << out_;
  sim.Stop();
  EXPECT_TRUE(
      Holds(out_, "The last update of this instrument (serial number 14120331) did not complete"))
      << out_;
  EXPECT_FALSE(Holds(out_, "is already in device")) << "no same-version question\n" << out_;
  const std::string state = dump.Read("state.json");
  EXPECT_TRUE(Holds(state, "\"A.5588")) << "the boot loader was started\n" << state;
  EXPECT_FALSE(Holds(state, "\"programs\": 0,")) << state;
  const std::vector<HistoryRecord> records = Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].outcome, Outcome::Failed);
  EXPECT_EQ(records[1].outcome, Outcome::Updated);
  EXPECT_EQ(records[1].versionBefore, "1.20");
  EXPECT_EQ(records[1].versionAfter, "1.20");
}

// OK after a failure retries in the same session (the window's way): the
// retry is a run of its own, with its own record, after the failed one.
TEST_F(OutcomeRun, RetryAfterAFailureLeavesARecordOfItsOwn) {
  Simulator sim(dump_.Path(), {}, {"silence:rx@3"});
  UserAtTheTerminal user([&sim] {
    EXPECT_TRUE(sim.Act("clear-faults"));
    EXPECT_TRUE(sim.Act("power-cycle boot-key"));
  });
  std::istream terminal(&user);
  ASSERT_EQ(Run(sim, testing::AnsweringYes(), &terminal), kExitSuccess) << out_;
  sim.Stop();
  EXPECT_TRUE(Holds(dump_.Read("state.json"), "\"firmware_version\": \"1.20\""));
  const std::vector<HistoryRecord> records = Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].outcome, Outcome::Failed);
  EXPECT_EQ(records[1].outcome, Outcome::Updated);
  EXPECT_EQ(records[1].serial, "14120331");
  EXPECT_EQ(records[1].versionBefore, "") << "nobody asked the instrument what the failed run left";
  EXPECT_EQ(records[1].versionAfter, "1.20");
  ASSERT_EQ(records[1].files.size(), 1u);
  EXPECT_EQ(records[1].files[0].name, "MC1.TXT");
}

// After the boot loader has programmed the sensor, the firmware starts again
// and acknowledges: the run finishes instead of waiting for good.
TEST_F(OutcomeRun, SensorProgrammedThroughTheBootLoaderEndsTheRun) {
  std::string profile = install_.Read("ProgDevice.ini");
  profile = std::regex_replace(profile, std::regex("ProgFile3=[^\r\n]*"), "ProgFile3=MC1.TXT");
  profile = std::regex_replace(profile, std::regex("SWKenn3=[^\r\n]*"), "SWKenn3=@1080\\r\\n");
  install_.Write("ProgDevice.ini", profile);
  // A sensor whose software is old (0.10): the classic boot loader updates it.
  Simulator sim(dump_.Path(), {"sensor=f149", "sensor_version=0.10"});
  ASSERT_EQ(Run(sim), kExitSuccess) << out_;
  sim.Stop();
  const std::string state = dump_.Read("state.json");
  EXPECT_TRUE(Holds(state, "\"firmware_version\": \"1.20\"")) << state;
  EXPECT_TRUE(Holds(state, "\"second_version\": \"1.20\"")) << state;
}


}  // namespace
}  // namespace console
