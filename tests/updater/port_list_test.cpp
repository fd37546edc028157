// How a list of ports is read (--ports and UPDATER_PORTS alike), the same
// device given twice, and a log another run writes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/serial_port_map.h"
#include "temp_installation.h"
#include "ui/console/console_app.h"
#include "ui/console/console_options.h"
#include "ui/console/log_lock.h"

namespace console {
namespace {

using updater::testing::TempInstallation;

// Both ways of giving the list give every path the same COM number.
TEST(PortList, TheOptionAndTheVariableReadAlike) {
  const struct {
    const char* text;
    std::vector<std::string> ports;
  } cases[] = {
      {",,P", {"", "", "P"}},
      {"/dev/a:/dev/b", {"/dev/a", "/dev/b"}},
      {"/dev/a,,/dev/c", {"/dev/a", "", "/dev/c"}},
      {" /dev/a , /dev/b", {"/dev/a", "/dev/b"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::ParsePortList(c.text), c.ports) << c.text;
    const ParsedCommandLine parsed = ParseCommandLine({"--console", "--ports", c.text});
    EXPECT_EQ(parsed.error, "") << c.text;
    EXPECT_EQ(parsed.options.ports, c.ports) << c.text;
  }
}

TEST(PortList, TheSameDeviceTwiceIsNamed) {
  TempInstallation dir;
  const std::string a = dir.Path() + "/ttyA", b = dir.Path() + "/ttyB", link = dir.Path() + "/by-id";
  std::ofstream(a).flush();
  std::ofstream(b).flush();
  std::filesystem::create_symlink(a, link);
  const struct {
    std::vector<std::string> paths;
    std::string duplicate;  // "" when every entry is another device
  } cases[] = {
      {{a, b}, ""},
      {{a, "", b}, ""},
      {{"/dev/none1", "/dev/none2"}, ""},
      {{a, b, a}, a + " is listed twice (COM1 and COM3)"},
      {{"/dev/none", "/dev/none"}, "/dev/none is listed twice (COM1 and COM2)"},
      {{b, link, a}, "COM2 " + link + " and COM3 " + a + " are the same device"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::DuplicatePort(c.paths), c.duplicate);
}

// Refused before anything is opened, whichever way the list came.
TEST(PortList, ARunIsRefusedWhenADeviceIsGivenTwice) {
  TempInstallation dir;
  const std::string started = std::filesystem::current_path().string();
  ConsoleOptions options;
  options.ports = {"/dev/null", "/dev/null"};
  updater::Installation installation;
  std::string error;
  EXPECT_FALSE(ApplyInstallationOptions(options, installation, error));
  EXPECT_EQ(error, "/dev/null is listed twice (COM1 and COM2): each serial device may be given only once "
                   "(--ports or UPDATER_PORTS)");
  options.ports.clear();
  std::filesystem::create_symlink("/dev/null", dir.Path() + "/null-link");
  ::setenv("UPDATER_PORTS", ("/dev/null:" + dir.Path() + "/null-link").c_str(), 1);
  error.clear();
  EXPECT_FALSE(ApplyInstallationOptions(options, installation, error));
  ::unsetenv("UPDATER_PORTS");
  std::filesystem::current_path(started);
  EXPECT_NE(error.find("are the same device"), std::string::npos) << error;
}

TEST(LogLock, ALogAnotherRunWritesIsNeitherTakenNorTruncated) {
  TempInstallation dir;
  const std::string path = dir.Path() + "/run.log";
  EXPECT_FALSE(LogLock::Held(path));
  EXPECT_FALSE(std::filesystem::exists(path)) << "asking creates nothing";
  std::string error;
  auto first = LogLock::Take(path, error);
  ASSERT_TRUE(first) << error;
  std::ofstream(path) << "the first run's lines\n";
  EXPECT_TRUE(LogLock::Held(path));
  EXPECT_FALSE(LogLock::Take(path, error));
  EXPECT_EQ(error, LogInUseText(path));
  EXPECT_EQ(dir.Read("run.log"), "the first run's lines\n");
  first.reset();
  EXPECT_FALSE(LogLock::Held(path));
  EXPECT_TRUE(LogLock::Take(path, error));
}

}  // namespace
}  // namespace console
