// `--all` against several simulated instruments at once, through the program
// itself: each instrument's flash is judged by an independent reader
// (srec_cat), the summary by what it says about each port, and every failure
// by a second run after what its text tells the user to do.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../updater/port_holder.h"
#include "../updater/simulator_process.h"
#include "../updater/temp_installation.h"
#include "image_compare.h"
#include "updater_process.h"

namespace {

using console::testing::AwaitInFile;
using console::testing::UpdaterProcess;
using updater::testing::Simulator;
using updater::testing::TempInstallation;

constexpr const char* kPreset = "msp430-classic";
constexpr const char* kNewVersion = "\"firmware_version\": \"1.20\"";

// One simulated classic instrument with its dump folder.
struct SimulatedInstrument {
  explicit SimulatedInstrument(const std::vector<std::string>& faults = {})
      : sim(std::make_unique<Simulator>(dump.Path(), std::vector<std::string>{}, faults, kPreset)) {}
  TempInstallation dump;
  std::unique_ptr<Simulator> sim;
};

class FleetRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("srec_cat -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "srec_cat is not installed";
    ASSERT_EQ(::setenv("UPDATER_TIME_SCALE", "20", 1), 0);
    std::filesystem::copy(std::string(EXAMPLES_DIR) + "/" + kPreset, install_.Path(),
                          std::filesystem::copy_options::recursive);
  }

  void AddInstruments(int count, const std::vector<std::string>& faults = {}) {
    for (int i = 0; i < count; ++i) {
      instruments_.push_back(std::make_unique<SimulatedInstrument>(faults));
      ASSERT_FALSE(instruments_.back()->sim->Pty().empty());
    }
  }

  std::string PortList(const std::vector<std::string>& extra = {}) const {
    std::string list;
    for (const auto& instrument : instruments_) list += (list.empty() ? "" : ",") + instrument->sim->Pty();
    for (const std::string& port : extra) list += "," + port;
    return list;
  }

  /// `--console --all <answer> --dir INSTALL --ports LIST --log OUT/run.log`.
  std::unique_ptr<UpdaterProcess> StartFleet(const std::string& ports, const TempInstallation& out,
                                             const char* answer = "--yes") const {
    return std::make_unique<UpdaterProcess>(
        std::vector<std::string>{"--console", "--all", answer, "--dir", install_.Path(), "--ports", ports, "--log",
                                 out.Path() + "/run.log"},
        out.Path() + "/out.txt");
  }

  // Empty when instrument `i` holds the sample's firmware and runs it.
  std::string MemoryVerdict(std::size_t i) const {
    const TempInstallation& dump = instruments_[i]->dump;
    if (!AwaitInFile(dump.Path() + "/state.json", kNewVersion)) return "the new firmware does not run";
    return console::testing::CompareWithImage(dump.Read("flash.bin"), install_.Path() + "/MC1.TXT", "-ti-txt",
                                              dump.Path());
  }

  // Each worker of an interrupted fleet ended with `exitCode`, or had already
  // updated its instrument when the signal came (a small image under a slow
  // build), and left its line at 9600 bit/s; a new fleet then updates every
  // instrument.
  void ExpectStoppedSafelyAndUpdatedAgain(const TempInstallation& out, const std::string& exitCode) {
    for (const char* com : {"COM1", "COM2"}) {
      const std::string log = out.Read(std::string("run.") + com + ".log");
      EXPECT_TRUE(log.find("exit code " + exitCode) != std::string::npos ||
                  log.find("exit code 0") != std::string::npos)
          << com << "\n" << log;
    }
    for (const auto& instrument : instruments_) {
      EXPECT_TRUE(AwaitInFile(instrument->dump.Path() + "/state.json", "\"line_baud\": 9600,"));
    }
    TempInstallation again;
    const auto second = StartFleet(PortList(), again);
    EXPECT_EQ(second->Wait(), 0) << second->Out();
    for (std::size_t i = 0; i < instruments_.size(); ++i) EXPECT_EQ(MemoryVerdict(i), "") << "COM" << i + 1;
  }

  TempInstallation install_;
  std::vector<std::unique_ptr<SimulatedInstrument>> instruments_;
};

// The summary's row of `com` ("COM2  ..."), empty when there is none.
std::string SummaryRow(const std::string& out, const std::string& com) {
  const std::size_t table = out.rfind("\nport ");
  const std::size_t row = out.find("\n" + com + " ", table == std::string::npos ? 0 : table);
  if (row == std::string::npos) return "";
  return out.substr(row + 1, out.find('\n', row + 1) - row - 1);
}

// Processes still alive whose command line names `text` (every worker gets
// the installation folder with --dir).
std::vector<pid_t> ProcessesNaming(const std::string& text) {
  std::vector<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string line = console::testing::Slurp(entry.path() / "cmdline");
    std::replace(line.begin(), line.end(), '\0', ' ');
    if (line.find(text) != std::string::npos) found.push_back(std::stoi(name));
  }
  return found;
}

// True once (bounded: one minute) no process names `text`.
bool AwaitNoProcessNaming(const std::string& text) {
  for (int i = 0; i < UpdaterProcess::kPollSteps; ++i) {
    if (ProcessesNaming(text).empty()) return true;
    std::this_thread::sleep_for(UpdaterProcess::kPollStep);
  }
  return false;
}

// The program with its standard output read as `| head -1` reads it: the
// first line, then the pipe is closed. Its exit code; -1 when it was killed or
// did not end within two minutes.
int RunReadByHead(std::vector<std::string> args, const std::string& errFile, std::string& firstLine) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return -1;
  args.insert(args.begin(), INSTRUMENT_UPDATER);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, INSTRUMENT_UPDATER, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(ends[1]);
  for (char c = 0; spawned == 0 && ::read(ends[0], &c, 1) == 1 && c != '\n';) firstLine += c;
  ::close(ends[0]);
  if (spawned != 0) return -1;
  int status = 0;
  for (int i = 0; i < 2 * UpdaterProcess::kPollSteps; ++i) {
    if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(UpdaterProcess::kPollStep);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return -1;
}

TEST_F(FleetRun, UpdatesFourInstrumentsAtOnceWithALogEach) {
  AddInstruments(4);
  TempInstallation out;
  const auto run = StartFleet(PortList(), out);
  EXPECT_EQ(run->Wait(), 0) << run->Out();
  const std::string text = run->Out();
  for (std::size_t i = 0; i < instruments_.size(); ++i) {
    const std::string com = "COM" + std::to_string(i + 1);
    EXPECT_EQ(MemoryVerdict(i), "") << com;
    EXPECT_NE(SummaryRow(text, com).find("-> 1.20  updated"), std::string::npos) << text;
    EXPECT_NE(out.Read("run." + com + ".log").find("exit code 0"), std::string::npos) << com;
  }
}

TEST_F(FleetRun, OneInstrumentFailingForGoodFailsTheFleetAndTheOthersAreUpdated) {
  AddInstruments(3);
  AddInstruments(1, {"silence:rx@3"});
  TempInstallation out;
  const auto run = StartFleet(PortList(), out);
  EXPECT_EQ(run->Wait(), 1) << run->Out();
  const std::string text = run->Out();
  const std::string failedRow = SummaryRow(text, "COM4");
  EXPECT_NE(failedRow.find("failed"), std::string::npos) << text;
  // The family's failure text under the row tells the user what to do.
  EXPECT_NE(text.find("\n    Switch the meter off and hold the PRG key", text.find(failedRow)), std::string::npos)
      << text;
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(MemoryVerdict(i), "") << "COM" << i + 1;

  // What the text says: off, and on with PRG held; then a new run updates it.
  Simulator& failed = *instruments_[3]->sim;
  ASSERT_TRUE(failed.Act("clear-faults") && failed.Act("power-cycle boot-key"));
  TempInstallation again;
  const auto second = StartFleet(failed.Pty(), again);
  EXPECT_EQ(second->Wait(), 0) << second->Out();
  EXPECT_EQ(MemoryVerdict(3), "");
}

TEST_F(FleetRun, SkipsAPortHeldByAnotherProgram) {
  AddInstruments(1);
  SimulatedInstrument other;
  ASSERT_FALSE(other.sim->Pty().empty());
  const updater::testing::PortHolder holder(other.sim->Pty());
  ASSERT_TRUE(holder.Held());
  TempInstallation out;
  const auto run = StartFleet(PortList({other.sim->Pty()}), out);
  EXPECT_EQ(run->Wait(), 0) << run->Out();
  const std::string text = run->Out();
  EXPECT_NE(text.find("COM2  skipped: held by port-holder (pid " + std::to_string(holder.Pid()) + ")"),
            std::string::npos)
      << text;
  EXPECT_NE(SummaryRow(text, "COM2").find("skipped"), std::string::npos) << text;
  EXPECT_EQ(MemoryVerdict(0), "");
}

TEST_F(FleetRun, CtrlCStopsEveryWorkerSafelyAndTheNextRunUpdatesThem) {
  AddInstruments(2);
  TempInstallation out;
  const auto run = StartFleet(PortList(), out);
  for (const char* com : {"COM1", "COM2"}) {
    ASSERT_TRUE(AwaitInFile(out.Path() + "/run." + com + ".log", "RX data block")) << run->Out();
  }
  run->Signal(SIGINT);
  EXPECT_EQ(run->Wait(), 130) << run->Out();
  const std::string text = run->Out();
  for (const char* com : {"COM1", "COM2"}) {
    const std::string row = SummaryRow(text, com);
    EXPECT_TRUE(row.find("interrupted") != std::string::npos || row.find("updated") != std::string::npos) << text;
  }
  ExpectStoppedSafelyAndUpdatedAgain(out, "130");
}

// The simulator's count of erase commands ("erases" in its state), -1 when
// its state does not tell.
long Erases(const TempInstallation& dump) {
  const std::string state = dump.Read("state.json");
  constexpr std::string_view kKey = "\"erases\": ";
  const std::size_t at = state.find(kKey);
  if (at == std::string::npos) return -1;
  return std::strtol(state.c_str() + at + kKey.size(), nullptr, 10);
}

// An instrument that is current stays as it is, whether the fleet answers
// the questions with Yes or No: its flash is not erased again, and that ends
// the fleet well. Only --force writes it again.
TEST_F(FleetRun, LeavesTheCurrentWithYesOrNoAndWritesThemOnlyWithForce) {
  AddInstruments(2);
  TempInstallation first;
  ASSERT_EQ(StartFleet(instruments_[0]->sim->Pty(), first)->Wait(), 0);
  const long erasesOfFirstRun = Erases(instruments_[0]->dump);
  ASSERT_GT(erasesOfFirstRun, 0);
  for (const char* answer : {"--no", "--yes"}) {
    TempInstallation out;
    const auto run = StartFleet(PortList(), out, answer);
    EXPECT_EQ(run->Wait(), 0) << answer << run->Out();
    const std::string text = run->Out();
    const std::string current = SummaryRow(text, "COM1");
    EXPECT_TRUE(current.find(" 1.20 ") != std::string::npos && current.find("->") == std::string::npos &&
                current.find("current") != std::string::npos)
        << answer << text;
    EXPECT_EQ(Erases(instruments_[0]->dump), erasesOfFirstRun) << answer;
    // The outdated one is updated by the first of these fleets, and current for the second.
    const char* second = std::string(answer) == "--no" ? "1.10 -> 1.20  updated" : " 1.20     current";
    EXPECT_NE(SummaryRow(text, "COM2").find(second), std::string::npos) << answer << text;
  }
  for (std::size_t i = 0; i < instruments_.size(); ++i) EXPECT_EQ(MemoryVerdict(i), "") << "COM" << i + 1;
  TempInstallation forced;
  UpdaterProcess run({"--console", "--all", "--yes", "--force", "--dir", install_.Path(), "--ports",
                      instruments_[0]->sim->Pty()},
                     forced.Path() + "/out.txt");
  EXPECT_EQ(run.Wait(), 0) << run.Out();
  EXPECT_NE(SummaryRow(run.Out(), "COM1").find("1.20 -> 1.20  updated"), std::string::npos) << run.Out();
  EXPECT_GT(Erases(instruments_[0]->dump), erasesOfFirstRun);
  EXPECT_EQ(MemoryVerdict(0), "");
}

// Two fleets given the same --log name: the second finds the first writing
// run.COM1.log and starts no worker, instead of overwriting it.
TEST_F(FleetRun, ASecondFleetWithTheSameLogNameIsRefused) {
  AddInstruments(2);
  TempInstallation out;
  const auto first = StartFleet(instruments_[0]->sim->Pty(), out);
  ASSERT_TRUE(AwaitInFile(out.Path() + "/run.COM1.log", "RX data block")) << first->Out();
  TempInstallation secondOut;
  UpdaterProcess second({"--console", "--all", "--yes", "--dir", install_.Path(), "--ports",
                         instruments_[1]->sim->Pty(), "--log", out.Path() + "/run.log"},
                        secondOut.Path() + "/out.txt");
  EXPECT_EQ(second.Wait(), 5) << second.Out();
  EXPECT_EQ(instruments_[1]->dump.Read("state.json").find(kNewVersion), std::string::npos);
  EXPECT_NE(second.Out().find("run.COM1.log is being written by another running instrument-updater"),
            std::string::npos)
      << second.Out();
  EXPECT_EQ(first->Wait(), 0) << first->Out();
  EXPECT_NE(out.Read("run.COM1.log").find("exit code 0"), std::string::npos);
  EXPECT_EQ(MemoryVerdict(0), "");
}

TEST_F(FleetRun, RefusesToStartWithoutAnAnswerForTheQuestions) {
  AddInstruments(1);
  TempInstallation out;
  UpdaterProcess run({"--console", "--all", "--dir", install_.Path(), "--ports", PortList()},
                     out.Path() + "/out.txt");
  EXPECT_EQ(run.Wait(), 5);
  EXPECT_NE(run.Out().find("--all needs --yes or --no"), std::string::npos) << run.Out();
  EXPECT_EQ(instruments_[0]->dump.Read("state.json").find(kNewVersion), std::string::npos);
}

// `| head -1`: the reader goes after the first line, and the fleet carries on
// without it: every instrument is updated, nothing is left running, and the
// exit code is the outcomes'.
TEST_F(FleetRun, OutlivesItsReaderAndStillUpdatesEveryInstrument) {
  AddInstruments(2);
  TempInstallation out;
  std::string firstLine;
  const int code = RunReadByHead({"--console", "--all", "--yes", "--dir", install_.Path(), "--ports", PortList(),
                                  "--log", out.Path() + "/run.log"},
                                 out.Path() + "/err.txt", firstLine);
  EXPECT_EQ(code, 0) << firstLine << out.Read("err.txt");
  EXPECT_FALSE(firstLine.empty());
  for (std::size_t i = 0; i < instruments_.size(); ++i) EXPECT_EQ(MemoryVerdict(i), "") << "COM" << i + 1;
  EXPECT_TRUE(AwaitNoProcessNaming(install_.Path()));
}

// The parent killed outright: each worker is told by the system, stops at its
// safe point as for Ctrl+C, and a new run updates every instrument.
TEST_F(FleetRun, WorkersStopSafelyWhenTheParentIsKilled) {
  AddInstruments(2);
  TempInstallation out;
  const auto run = StartFleet(PortList(), out);
  for (const char* com : {"COM1", "COM2"}) {
    ASSERT_TRUE(AwaitInFile(out.Path() + "/run." + com + ".log", "RX data block")) << run->Out();
  }
  run->Signal(SIGKILL);
  run->Wait();
  EXPECT_TRUE(AwaitNoProcessNaming(install_.Path())) << "a worker outlived its parent";
  ExpectStoppedSafelyAndUpdatedAgain(out, "143");
}

// Without a device block no run can do anything: the fleet says so once and
// starts no worker.
TEST_F(FleetRun, AnInstallationThatCannotBeReadStopsTheFleetBeforeAnyWorker) {
  AddInstruments(2);
  std::ofstream(install_.Path() + "/ProgDevice.ini", std::ios::trunc).flush();
  TempInstallation out;
  const auto run = StartFleet(PortList(), out);
  EXPECT_EQ(run->Wait(), 4) << run->Out();
  const std::string text = run->Out();
  const std::size_t first = text.find("holds no device block");
  EXPECT_NE(first, std::string::npos) << text;
  EXPECT_EQ(text.find("holds no device block", first + 1), std::string::npos) << text;
  EXPECT_EQ(text.find("COM1 "), std::string::npos) << text;
  EXPECT_FALSE(std::filesystem::exists(out.Path() + "/run.COM1.log"));
}

// An instrument with a second component that already has both offered
// versions: its row and the fleet's exit code say current, as its history
// record does, whatever the versions look like on the screen.
TEST(FleetOutcome, ACurrentInstrumentWithTwoComponentsEndsTheFleetWell) {
  ASSERT_EQ(::setenv("UPDATER_TIME_SCALE", "20", 1), 0);
  TempInstallation install, dump, out;
  std::filesystem::copy(std::string(EXAMPLES_DIR) + "/basic-loader", install.Path(),
                        std::filesystem::copy_options::recursive);
  Simulator sim(dump.Path(), {"version=2.00", "terminal_version=1.30"}, {}, "basic-loader");
  ASSERT_FALSE(sim.Pty().empty());
  UpdaterProcess run(std::vector<std::string>{"--console", "--all", "--no", "--dir", install.Path(), "--ports",
                                              sim.Pty(), "--log", out.Path() + "/run.log"},
                     out.Path() + "/out.txt");
  EXPECT_EQ(run.Wait(), 0) << run.Out();
  EXPECT_NE(SummaryRow(run.Out(), "COM1").find("current"), std::string::npos) << run.Out();
  EXPECT_NE(out.Read("run.COM1.log").find("exit code 2"), std::string::npos) << "the single run's own code";
}

// Without the version check a newer instrument is programmed with the
// offered version: leaving current instruments alone must not leave it.
TEST(FleetOutcome, WithoutTheVersionCheckANewerInstrumentIsStillProgrammed) {
  ASSERT_EQ(::setenv("UPDATER_TIME_SCALE", "20", 1), 0);
  TempInstallation install, dump, out;
  std::filesystem::copy(std::string(EXAMPLES_DIR) + "/" + kPreset, install.Path(),
                        std::filesystem::copy_options::recursive);
  Simulator sim(dump.Path(), {"version=2.00"}, {}, kPreset);
  ASSERT_FALSE(sim.Pty().empty());
  UpdaterProcess run(std::vector<std::string>{"--console", "--all", "--yes", "--no-version-check", "--dir",
                                              install.Path(), "--ports", sim.Pty()},
                     out.Path() + "/out.txt");
  EXPECT_EQ(run.Wait(), 0) << run.Out();
  EXPECT_NE(SummaryRow(run.Out(), "COM1").find("2.00 -> 1.20  updated"), std::string::npos) << run.Out();
  EXPECT_TRUE(AwaitInFile(dump.Path() + "/state.json", kNewVersion));
}

}  // namespace
