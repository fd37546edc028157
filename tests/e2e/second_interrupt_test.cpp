// Ctrl+C twice in the middle of an MSP430 data phase: the second one ends
// the program at once, before it could set the boot loader back to its own
// 9600 bit/s. The boot loader stays at the raised rate; the next run, with
// nothing done to the instrument, must find it there and update it (judged
// on the simulator's memory by an independent reader of the firmware file).
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "../updater/simulator_process.h"
#include "../updater/temp_installation.h"
#include "image_compare.h"
#include "updater_process.h"

namespace {

using console::testing::UpdaterProcess;
using updater::testing::Simulator;
using updater::testing::TempInstallation;

bool AwaitState(const TempInstallation& dump, const std::string& text) {
  for (int i = 0; i < UpdaterProcess::kPollSteps / 10; ++i) {
    if (dump.Read("state.json").find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(UpdaterProcess::kPollStep);
  }
  return false;
}

struct Case {
  const char* name;
  const char* preset;   ///< the simulator's preset and the sample installation
  const char* file;     ///< the firmware file of the sample
  const char* version;  ///< what state.json reports once the new firmware runs
};

class InterruptedTwice : public ::testing::TestWithParam<Case> {};

TEST_P(InterruptedTwice, TheNextPlainRunFindsTheBootLoaderAtItsRaisedRate) {
  ASSERT_EQ(::setenv("UPDATER_TIME_SCALE", "20", 1), 0);
  TempInstallation install, dump, first, second;
  std::filesystem::copy(std::string(EXAMPLES_DIR) + "/" + GetParam().preset, install.Path(),
                        std::filesystem::copy_options::recursive);
  Simulator sim(dump.Path(), {}, {}, GetParam().preset);
  ASSERT_FALSE(sim.Pty().empty());
  {
    UpdaterProcess run(install.Path(), sim.Pty(), first);
    ASSERT_TRUE(run.AwaitInLog("RX data block")) << run.Out();
    // The second interruption follows at once, before the first could set
    // the rate back; a second SIGINT sent that fast would merge with the
    // first, so it is the service manager's SIGTERM, which counts alike.
    run.Signal(SIGINT);
    run.Signal(SIGTERM);
    EXPECT_EQ(run.Wait(), 128 + SIGTERM) << run.Out();
  }
  // What the second Ctrl+C leaves behind: the case this test is about. A slow
  // build may set the rate back before the second signal comes; the next run
  // must update the instrument all the same.
  const bool leftRaised = AwaitState(dump, "\"line_baud\": 38400,");
  UpdaterProcess next(install.Path(), sim.Pty(), second);
  EXPECT_EQ(next.Wait(), 0) << next.Out();
  EXPECT_TRUE(AwaitState(dump, GetParam().version)) << dump.Read("state.json");
  EXPECT_EQ(console::testing::CompareWithImage(dump.Read("flash.bin"), install.Path() + "/" + GetParam().file,
                                               "-ti-txt", dump.Path()),
            "");
  if (!leftRaised) GTEST_SKIP() << "the first interruption set the rate back before the second came";
}

INSTANTIATE_TEST_SUITE_P(
    Msp430, InterruptedTwice,
    // The 5xx sample's boot loader keeps its rate (the file's "@" mark).
    ::testing::Values(Case{"Classic", "msp430-classic", "MC1.TXT", "\"firmware_version\": \"1.20\""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
