// The user does what the abort text says, and nothing else: a sample
// installation's run fails in its data phase, the instrument is switched off
// and on again as the text shown asks (with PRG held only when the text says
// so), and a second start of the program must update it, judged by the
// simulator's state. The M16 and PIC32 boot loaders are reached by the
// session that found the instrument ("press OK to start again", the fault
// matrix's restart), not by a new program start's search, so they are not in
// this table. Both languages of every sample's text must ask for the same thing.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../updater/simulator_process.h"
#include "../updater/temp_installation.h"
#include "updater_process.h"

namespace {

using console::testing::UpdaterProcess;
using updater::testing::Simulator;
using updater::testing::TempInstallation;

struct Sample {
  const char* name;
  const char* preset;   ///< the simulator's preset and the sample installation's folder
  const char* fault;    ///< a fault that ends the first run in its data phase
  const char* version;  ///< what state.json reports once the new firmware runs
};

bool Holds(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// The operator's action for what the run told the user.
std::string ActionAsked(const std::string& shown) {
  return Holds(shown, "hold the PRG key") ? "power-cycle boot-key" : "power-cycle";
}

bool AwaitState(const TempInstallation& dump, const std::string& text) {
  for (int i = 0; i < UpdaterProcess::kPollSteps / 10; ++i) {
    if (Holds(dump.Read("state.json"), text.c_str())) return true;
    std::this_thread::sleep_for(UpdaterProcess::kPollStep);
  }
  return false;
}

class DoingWhatTheAbortTextSays : public ::testing::TestWithParam<Sample> {
 protected:
  void SetUp() override {
    ASSERT_EQ(::setenv("UPDATER_TIME_SCALE", "20", 1), 0);
    std::filesystem::copy(std::string(EXAMPLES_DIR) + "/" + GetParam().preset, install_.Path(),
                          std::filesystem::copy_options::recursive);
  }
  TempInstallation install_, dump_, first_, second_;
};

TEST_P(DoingWhatTheAbortTextSays, LetsTheNextRunUpdateTheInstrument) {
  Simulator sim(dump_.Path(), {}, {GetParam().fault}, GetParam().preset);
  ASSERT_FALSE(sim.Pty().empty());
  UpdaterProcess failing(install_.Path(), sim.Pty(), first_);
  ASSERT_NE(failing.Wait(), 0) << failing.Out();
  const std::string shown = failing.Out();
  ASSERT_TRUE(Holds(shown, "Programming was aborted.") || Holds(shown, "Programming abort !")) << shown;
  ASSERT_TRUE(sim.Act("clear-faults") && sim.Act(ActionAsked(shown)));
  UpdaterProcess next(install_.Path(), sim.Pty(), second_);
  EXPECT_EQ(next.Wait(), 0) << "asked: " << ActionAsked(shown) << "\n" << next.Out();
  EXPECT_TRUE(AwaitState(dump_, GetParam().version)) << dump_.Read("state.json");
}

INSTANTIATE_TEST_SUITE_P(
    Samples, DoingWhatTheAbortTextSays,
    ::testing::Values(Sample{"Classic", "msp430-classic", "nak:rx@3+", "\"firmware_version\": \"1.20\""},
                      Sample{"Bsl5xx", "msp430-5xx", "nak:rx@3+", "\"firmware_version\": \"2.10\""},
                      Sample{"Lab", "lab", "nak:rx@3+", "\"firmware_version\": \"3.10\""},
                      Sample{"Emf", "emf", "nak:xmodem@3+", "\"firmware_version\": \"1.10\""},
                      Sample{"BasicLoader", "basic-loader", "nak:record@40+", "\"second_version\": \"1.30\""},
                      Sample{"WinCE", "wince", "nak:frame@2+", "\"firmware_version\": \"4.20\""}),
    [](const auto& info) { return std::string(info.param.name); });

// Every sample, also those a new start cannot reach in their boot loader.
TEST(AbortText, AsksTheSameInBothLanguages) {
  for (const char* sample :
       {"msp430-classic", "msp430-5xx", "lab", "emf", "basic-loader", "wince", "m16", "pic32"}) {
    const std::string profiles = console::testing::Slurp(std::string(EXAMPLES_DIR) + "/" + sample + "/ProgDevice.ini");
    const std::size_t german = profiles.find("AbbruchtextD=");
    const std::size_t english = profiles.find("AbbruchtextE=");
    ASSERT_NE(german, std::string::npos) << sample;
    ASSERT_NE(english, std::string::npos) << sample;
    const std::string d = profiles.substr(german, profiles.find('\n', german) - german);
    const std::string e = profiles.substr(english, profiles.find('\n', english) - english);
    EXPECT_EQ(Holds(d, "Taste PRG"), Holds(e, "PRG key")) << sample << "\n" << d << "\n" << e;
  }
}

}  // namespace
