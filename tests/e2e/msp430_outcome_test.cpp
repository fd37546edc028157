// What an MSP430 instrument holds after a console run with a fault on the
// line, judged by the simulator's memory and state: a data phase cut short
// leaves nothing that starts or claims the new version; a lost
// acknowledgement of load PC, a block the flash did not take, and an old
// firmware whose vectors none of the password guesses knows still end with
// the instrument running the file's firmware.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "console_sim_run.h"
#include "fast_clock.h"
#include "image_compare.h"

namespace console {
namespace {

struct Family {
  const char* name;
  const char* preset;
  const char* file;
  const char* version;  ///< the version the file offers, as state.json quotes it
};

const Family kFamilies[] = {
    {"Classic", "msp430-classic", "MC1.TXT", "\"firmware_version\": \"1.20\""},
    {"Bsl5xx", "msp430-5xx", "MF5.TXT", "\"firmware_version\": \"2.10\""},
};

bool SrecCatMissing() { return std::system("srec_cat -version >/dev/null 2>&1") != 0; }

// The run succeeded, and the instrument runs the file's firmware, byte for byte.
void ExpectUpdated(const testing::ConsoleSimRun& run, const Family& family) {
  EXPECT_EQ(run.code, kExitSuccess) << run.out;
  const std::string state = run.dump.Read("state.json");
  EXPECT_NE(state.find(family.version), std::string::npos) << state;
  EXPECT_NE(state.find("\"running\": \"firmware\""), std::string::npos) << state;
  EXPECT_EQ(testing::CompareWithImage(run.dump.Read("flash.bin"), run.install.Path() + "/" + family.file, "-ti-txt",
                                      run.dump.Path()),
            "");
}

/// A console run of the family's sample installation against the simulator
/// with `settings` and `faults`; `afterwards` acts on the simulator before it stops.
testing::ConsoleSimRun& RunWith(testing::ConsoleSimRun& run, const Family& family,
                                const std::vector<std::string>& settings, const std::vector<std::string>& faults,
                                const std::vector<std::string>& afterwards = {}) {
  std::filesystem::copy(std::string(EXAMPLES_DIR) + "/" + family.preset, run.install.Path(),
                        std::filesystem::copy_options::recursive);
  updater::testing::Simulator sim(run.dump.Path(), settings, faults, family.preset);
  if (sim.Pty().empty()) return run;
  run.code = testing::RunConsoleOn(sim.Pty(), run.install.Path(), run.out);
  for (const std::string& action : afterwards) EXPECT_TRUE(sim.Act(action)) << action;
  sim.Stop();
  return run;
}

class Msp430Outcome : public ::testing::TestWithParam<Family> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kFastClock);
    if (SrecCatMissing()) GTEST_SKIP() << "srec_cat is not installed";
  }
};

// The line falls silent in the data phase; the user switches the instrument
// off and on. It must not come up with the half-written image, nor with the
// new version text.
TEST_P(Msp430Outcome, ACutShortDataPhaseLeavesNoNewVersion) {
  testing::ConsoleSimRun run;
  RunWith(run, GetParam(), {}, {"silence:rx@5"}, {"clear-faults", "power-cycle"});
  EXPECT_EQ(run.code, kExitFailed) << run.out;
  const std::string state = run.dump.Read("state.json");
  EXPECT_EQ(state.find(GetParam().version), std::string::npos) << state;
  EXPECT_NE(state.find("\"running\": \"bootloader\""), std::string::npos) << state;
}

// The acknowledgement of load PC is lost; the verified image runs all the same.
TEST_P(Msp430Outcome, ALostLoadPcAnswerIsNoFailure) {
  testing::ConsoleSimRun run;
  ExpectUpdated(RunWith(run, GetParam(), {}, {"noack:loadpc@1"}), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Families, Msp430Outcome, ::testing::ValuesIn(kFamilies),
                         [](const auto& info) { return std::string(info.param.name); });

// A block the flash did not take, on an instrument found in its boot loader
// (where the loader has further passwords to guess): written again with the
// same password; another password would make the boot loader mass-erase.
TEST(Msp430Outcome5xx, AFlashWriteFailureIsWrittenAgain) {
  ASSERT_TRUE(kFastClock);
  if (SrecCatMissing()) GTEST_SKIP() << "srec_cat is not installed";
  const Family lab{"Lab", "lab", "LABXXX.TXT", "\"firmware_version\": \"3.10\""};
  testing::ConsoleSimRun run;
  ExpectUpdated(RunWith(run, lab, {}, {"flash:rx@5"}), lab);
  EXPECT_EQ(run.out.find("Error in bootloader"), std::string::npos) << run.out;
}

// Waiting in its boot loader with an intact old firmware whose reset vector
// is not the one the passwords are guessed from.
TEST(Msp430OutcomeClassic, VectorsNoGuessKnowsAreMassErased) {
  ASSERT_TRUE(kFastClock);
  if (SrecCatMissing()) GTEST_SKIP() << "srec_cat is not installed";
  testing::ConsoleSimRun run;
  ExpectUpdated(RunWith(run, kFamilies[0], {"running=bootloader", "entry=0x4100"}, {}), kFamilies[0]);
}

}  // namespace
}  // namespace console
