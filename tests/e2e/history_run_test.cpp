// The update history of real console runs: instrument-updater runs as its
// own process against the simulator with XDG_DATA_HOME in a scratch folder;
// each run that identified the instrument leaves one chained record whose
// outcome, versions and files are those of the run (the file's SHA-256 as
// the system's sha256sum sees it), and --history / --verify-history read
// the file back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../updater/simulator_process.h"
#include "../updater/temp_installation.h"
#include "history/history_file.h"
#include "history/history_record.h"
#include "history/sha256.h"
#include "scoped_data_home.h"
#include "updater_process.h"

namespace {

using console::testing::UpdaterProcess;
using history::HistoryRecord;
using history::Outcome;
using updater::testing::Simulator;
using updater::testing::TempInstallation;

// What the system's own tool says the file's SHA-256 is.
std::string Sha256Sum(const std::string& path) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(("sha256sum '" + path + "'").c_str(), "r"), ::pclose);
  char digest[65] = {};
  if (!pipe || std::fread(digest, 1, 64, pipe.get()) != 64) return "sha256sum failed";
  return digest;
}

class HistoryRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::setenv("UPDATER_TIME_SCALE", "20", 1), 0);
    std::filesystem::copy(std::string(EXAMPLES_DIR) + "/msp430-classic", install_.Path(),
                          std::filesystem::copy_options::recursive);
  }

  std::string HistoryPath() const { return dataHome_.Path() + "/instrument-updater/history.jsonl"; }

  /// A console run against a fresh classic instrument with `settings` and `faults`;
  /// with `interrupt`, SIGINT once a data block is on the line. The exit code.
  int Run(const std::vector<std::string>& settings, const std::vector<std::string>& faults,
          const std::vector<std::string>& extra = {}, bool interrupt = false) {
    const TempInstallation dump, dir;
    Simulator sim(dump.Path(), settings, faults);
    EXPECT_FALSE(sim.Pty().empty());
    UpdaterProcess run(install_.Path(), sim.Pty(), dir, extra);
    if (interrupt) {
      EXPECT_TRUE(run.AwaitInLog("RX data block")) << run.Out();
      run.Signal(SIGINT);
    }
    const int code = run.Wait();
    lastOut_ = run.Out();
    return code;
  }

  /// `args` run without installation or port; its output in `out`.
  int Command(const std::vector<std::string>& args, std::string& out) {
    const TempInstallation dir;
    UpdaterProcess command(args, dir);
    const int code = command.Wait();
    out = command.Out();
    return code;
  }

  std::vector<HistoryRecord> Records() {
    std::vector<HistoryRecord> records;
    for (const std::string& line : history::ReadHistoryLines(HistoryPath()).lines) {
      std::string error;
      std::optional<HistoryRecord> record = history::ParseRecordLine(line, error);
      EXPECT_TRUE(record) << error << ": " << line;
      if (record) records.push_back(std::move(*record));
    }
    return records;
  }

  TempInstallation install_, dataHome_;
  const ScopedDataHome historyInDataHome_{dataHome_.Path()};
  std::string lastOut_;
};

// An update and a failed update: two chained records that say what happened,
// shown by --history and accepted by --verify-history until a value of the
// first record is changed.
TEST_F(HistoryRun, UpdateAndFailedUpdateLeaveTwoChainedRecords) {
  ASSERT_EQ(Run({}, {}), 0) << lastOut_;
  ASSERT_EQ(Run({}, {"silence:rx@3"}), 1) << lastOut_;

  const std::vector<HistoryRecord> records = Records();
  ASSERT_EQ(records.size(), 2u);
  const HistoryRecord& updated = records[0];
  EXPECT_EQ(updated.outcome, Outcome::Updated);
  EXPECT_EQ(updated.instrument, "Meter C1");
  EXPECT_EQ(updated.deviceNumber.rfind("28101", 0), 0u) << updated.deviceNumber;
  EXPECT_EQ(updated.serial, "14120331");
  EXPECT_EQ(updated.versionBefore, "1.10");
  EXPECT_EQ(updated.versionOffered, "1.20");
  EXPECT_EQ(updated.family, "MSP430 classic boot loader");
  EXPECT_EQ(updated.installation, install_.Path());
  EXPECT_FALSE(updated.port.empty());
  EXPECT_EQ(updated.prev, "");
  EXPECT_EQ(updated.message, "");
  ASSERT_EQ(updated.files.size(), 1u);
  EXPECT_EQ(updated.files[0].name, "MC1.TXT");
  EXPECT_EQ(updated.files[0].bytes, std::filesystem::file_size(install_ / "MC1.TXT"));
  EXPECT_EQ(updated.files[0].sha256, Sha256Sum(install_ / "MC1.TXT"));
  EXPECT_EQ(updated.time.size(), 25u) << updated.time;  // 2024-05-06T14:03:11+02:00

  const HistoryRecord& failed = records[1];
  EXPECT_EQ(failed.outcome, Outcome::Failed);
  EXPECT_EQ(failed.versionBefore, "1.10");
  EXPECT_EQ(failed.versionAfter, "");
  EXPECT_NE(failed.message.find("Programming was aborted."), std::string::npos) << failed.message;
  const std::vector<std::string> lines = history::ReadHistoryLines(HistoryPath()).lines;
  EXPECT_EQ(failed.prev, history::Sha256Hex(lines[0]));

  std::string out;
  EXPECT_EQ(Command({"--history"}, out), 0);
  EXPECT_NE(out.find("updated"), std::string::npos) << out;
  EXPECT_NE(out.find("failed"), std::string::npos) << out;
  EXPECT_LT(out.find("updated"), out.find("failed")) << "oldest first: " << out;
  EXPECT_EQ(Command({"--history", "--csv"}, out), 0);
  EXPECT_EQ(out.rfind("time,user,host,", 0), 0u) << out;
  EXPECT_NE(out.find(",updated,"), std::string::npos) << out;
  EXPECT_NE(out.find(",failed,"), std::string::npos) << out;
  EXPECT_EQ(Command({"--verify-history"}, out), 0) << out;

  std::string changed = lines[0];
  changed.replace(changed.find("14120331"), 8, "14120332");
  updater::testing::TempInstallation scratch;
  std::filesystem::copy_file(HistoryPath(), scratch / "kept");
  std::ofstream(HistoryPath(), std::ios::trunc | std::ios::binary) << changed << "\n" << lines[1] << "\n";
  EXPECT_EQ(Command({"--verify-history"}, out), 1);
  EXPECT_NE(out.find("line 2: prev does not match line 1"), std::string::npos) << out;
}

struct OutcomeCase {
  const char* name;
  std::vector<std::string> settings;  ///< the simulator's --set values
  std::vector<std::string> extra;     ///< options after --console --yes
  bool interrupt;
  int exitCode;
  Outcome outcome;
  bool filesSent;
  const char* message;  ///< part of the record's message; "" for none
};

class HistoryOutcome : public HistoryRun, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(HistoryOutcome, RecordSaysHowTheRunEnded) {
  const OutcomeCase& c = GetParam();
  ASSERT_EQ(Run(c.settings, {}, c.extra, c.interrupt), c.exitCode) << lastOut_;
  const std::vector<HistoryRecord> records = Records();
  ASSERT_EQ(records.size(), 1u);
  const HistoryRecord& record = records[0];
  EXPECT_EQ(record.outcome, c.outcome);
  EXPECT_EQ(record.serial, "14120331");
  EXPECT_FALSE(record.versionBefore.empty());
  EXPECT_EQ(record.versionOffered, "1.20");
  EXPECT_EQ(record.versionAfter, "");
  EXPECT_EQ(!record.files.empty(), c.filesSent);
  if (c.message[0] == '\0') EXPECT_EQ(record.message, "");
  else EXPECT_NE(record.message.find(c.message), std::string::npos) << record.message;
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, HistoryOutcome,
    ::testing::Values(
        OutcomeCase{"SameVersionKept", {"version=1.20"}, {"--no"}, false, 2, Outcome::Current, false, ""},
        OutcomeCase{"NewerRefused", {"version=1.30"}, {}, false, 2, Outcome::Declined, false, ""},
        OutcomeCase{"Interrupted", {}, {}, true, 130, Outcome::Interrupted, true,
                    "The run was interrupted by the user."}),
    [](const auto& info) { return std::string(info.param.name); });

// A history that cannot be written (a file where its folder belongs): the
// update still ends as updated, with a warning line.
TEST_F(HistoryRun, UnwritableHistoryWarnsAndKeepsTheOutcome) {
  std::filesystem::create_directories(dataHome_.Path());
  std::ofstream(dataHome_ / "instrument-updater") << "a file where the folder belongs";
  ASSERT_EQ(Run({}, {}), 0) << lastOut_;
  EXPECT_NE(lastOut_.find("Warning: the update history could not be written: "), std::string::npos) << lastOut_;
}

// A history whose sync fails once the line is in it (a pipe takes the line
// but cannot be synced): the warning says it was written, not that it was
// lost, and the update still ends as updated.
TEST_F(HistoryRun, AFailedSyncWarnsThatTheRecordIsWrittenButNotKnownToBeOnDisk) {
  std::filesystem::create_directories(dataHome_ / "instrument-updater");
  ASSERT_EQ(::mkfifo((dataHome_ / "instrument-updater/history.jsonl").c_str(), 0600), 0);
  ASSERT_EQ(Run({}, {}), 0) << lastOut_;
  EXPECT_NE(lastOut_.find("Warning: the update history was written but may not be on disk yet: cannot sync "),
            std::string::npos)
      << lastOut_;
  EXPECT_EQ(lastOut_.find("could not be written"), std::string::npos) << lastOut_;
}

}  // namespace
