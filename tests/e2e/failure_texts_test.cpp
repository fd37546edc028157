// What a run says about what it met, judged against what the simulated
// instrument did: an EMF boot loader that took some blocks and then fell
// silent is not "not available", and an instrument found in its boot loader,
// which tells no PCB number, is not shown with the profile's number as its;
// --dir on a folder that is not there says so.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../updater/simulator_process.h"
#include "../updater/temp_installation.h"
#include "updater_process.h"

namespace {

using console::testing::UpdaterProcess;
using updater::testing::Simulator;
using updater::testing::TempInstallation;

class RunText : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(::setenv("UPDATER_TIME_SCALE", "20", 1), 0); }

  /// A console run of sample `preset` against its instrument; its output.
  std::string Run(const std::string& preset, const std::vector<std::string>& settings,
                  const std::vector<std::string>& faults, int language, int& code) {
    std::filesystem::copy(std::string(EXAMPLES_DIR) + "/" + preset, install_.Path(),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    install_.Write("Update.ini", "[Update]\r\nLanguage=" + std::to_string(language) +
                                     "\r\nVersion=1.00\r\nBaud=3,2,4,1,0\r\n");
    Simulator sim(dump_.Path(), settings, faults, preset);
    EXPECT_FALSE(sim.Pty().empty());
    UpdaterProcess run(install_.Path(), sim.Pty(), out_);
    code = run.Wait();
    return run.Out();
  }

  TempInstallation install_, dump_, out_;
};

TEST_F(RunText, EmfBootLoaderThatFellSilentIsToldWithTheBlocksItTook) {
  const struct {
    int language;
    const char* own;     // the system's text
    const char* detail;  // what the run adds
  } cases[] = {
      {1, "Error in bootloader !!  Programming abort.", "The boot loader took 4 of "},
      {0, "Fehler im Bootloader !!  Programmierung wurde abgebrochen.", "Der Bootloader hat 4 von "},
  };
  for (const auto& c : cases) {
    int code = 0;
    const std::string shown = Run("emf", {}, {"silence:xmodem@5"}, c.language, code);
    EXPECT_EQ(code, 1) << shown;
    EXPECT_NE(shown.find(c.own), std::string::npos) << shown;
    EXPECT_NE(shown.find(c.detail), std::string::npos) << shown;
    EXPECT_EQ(shown.find("not available"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("nicht verf"), std::string::npos) << shown;
  }
}

TEST_F(RunText, EmfWithoutAnyAnswerIsStillNotAvailable) {
  int code = 0;
  const std::string shown = Run("emf", {}, {"silence:2051+"}, 1, code);
  EXPECT_NE(code, 0) << shown;
  EXPECT_EQ(shown.find("The boot loader took"), std::string::npos) << shown;
}

TEST_F(RunText, InstrumentInItsBootLoaderShowsNoPcbNumberItDidNotTell) {
  int code = 0;
  const std::string shown = Run("msp430-classic", {"running=bootloader"}, {}, 1, code);
  EXPECT_EQ(code, 0) << shown;
  EXPECT_EQ(shown.find("28101.000", shown.find("PCB")), std::string::npos) << shown;
}

TEST_F(RunText, DirOnAMissingFolderSaysWhy) {
  const std::string gone = install_.Path() + "/gone";
  UpdaterProcess run(std::vector<std::string>{"--console", "--dir", gone}, out_);
  EXPECT_EQ(run.Wait(), 5);
  EXPECT_NE(run.Out().find(gone + ": the folder does not exist"), std::string::npos) << run.Out();
}

// A WinCE instrument switched on with PRG held answers only in its boot
// loader, which this family cannot use: the run says so and what to do, and
// doing it lets the next run update the instrument.
TEST_F(RunText, BootLoaderTheFamilyCannotUseIsNamedWithWhatToDo) {
  std::filesystem::copy(std::string(EXAMPLES_DIR) + "/wince", install_.Path(),
                        std::filesystem::copy_options::recursive);
  Simulator sim(dump_.Path(), {}, {}, "wince");
  ASSERT_FALSE(sim.Pty().empty());
  ASSERT_TRUE(sim.Act("power-cycle boot-key"));
  UpdaterProcess first(install_.Path(), sim.Pty(), out_);
  EXPECT_EQ(first.Wait(), 3) << first.Out();
  EXPECT_NE(first.Out().find("An instrument answers in its boot loader, but Meter W1 is not programmed through a "
                             "boot loader."),
            std::string::npos)
      << first.Out();
  EXPECT_NE(first.Out().find("Switch the meter off and on again without holding any key"), std::string::npos);
  ASSERT_TRUE(sim.Act("power-cycle"));
  const TempInstallation again;
  UpdaterProcess second(install_.Path(), sim.Pty(), again);
  EXPECT_EQ(second.Wait(), 0) << second.Out();
  EXPECT_EQ(dump_.Read("wince/WINCEAPP.EXE"), console::testing::Slurp(install_.Path() + "/WINCEAPP.EXE"));
}

}  // namespace
