// --all through the program itself, for an instrument whose last update broke
// off: it reports the offered version, and --no must neither keep it nor call
// it current.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "../updater/simulator_process.h"
#include "../updater/temp_installation.h"
#include "history/history_file.h"
#include "updater_process.h"

namespace {

TEST(FleetAfterAFailedUpdate, NoStillProgramsTheInstrumentAndCallsItUpdated) {
  ASSERT_EQ(::setenv("UPDATER_TIME_SCALE", "20", 1), 0);
  const updater::testing::TempInstallation install, dump, out;
  std::filesystem::copy(std::string(EXAMPLES_DIR) + "/msp430-classic", install.Path(),
                        std::filesystem::copy_options::recursive);
  history::HistoryRecord failed;
  failed.serial = "14120331";
  failed.outcome = history::Outcome::Failed;
  ASSERT_EQ(history::AppendRecord(history::DefaultHistoryPath(), failed).reason, "");
  // What a broken-off programming may leave: the new version text, reported.
  updater::testing::Simulator sim(dump.Path(), {"version=1.20"});
  ASSERT_FALSE(sim.Pty().empty());
  console::testing::UpdaterProcess run({"--console", "--all", "--no", "--dir", install.Path(),
                                        "--ports", sim.Pty(), "--log", out.Path() + "/run.log"},
                                       out.Path() + "/out.txt");
  EXPECT_EQ(run.Wait(), 0) << run.Out();
  sim.Stop();
  const std::string summary = run.Out().substr(run.Out().rfind("\nport "));
  EXPECT_NE(summary.find("updated"), std::string::npos) << run.Out();
  EXPECT_EQ(summary.find("current"), std::string::npos) << run.Out();
  const std::string state = dump.Read("state.json");
  EXPECT_NE(state.find("\"A.5588"), std::string::npos) << "the boot loader was started\n" << state;
  EXPECT_NE(state.find("\"firmware_version\": \"1.20\""), std::string::npos) << state;
}

}  // namespace
