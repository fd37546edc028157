// signal-probe: a stand-in for any outside tool, for tests of how the updater
// starts and ends its children. It writes what it inherited to a file and
// then waits for a signal, ignoring none, so whatever the updater sends it
// takes the default action:
//   pid 1234
//   SigBlk: 0000000000000000      (the lines of /proc/self/status)
//   SigIgn: 0000000000000000
//   fds 0 1 2                     (the descriptors it holds)
// The file is $SIGNAL_PROBE_FILE, else signal-probe.txt in the working
// directory. Arguments are ignored, so it can stand in under any tool's name.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

namespace {

std::string StatusLines() {
  std::ifstream status("/proc/self/status");
  std::string lines;
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigBlk:", 0) == 0 || line.rfind("SigIgn:", 0) == 0) lines += line + "\n";
  }
  return lines;
}

// The descriptors held, without the one that lists them.
std::string Descriptors() {
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return "fds ?\n";
  std::set<int> fds;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] != '.') fds.insert(std::atoi(entry->d_name));
  }
  fds.erase(::dirfd(dir));
  ::closedir(dir);
  std::string text = "fds";
  for (int fd : fds) text += " " + std::to_string(fd);
  return text + "\n";
}

}  // namespace

int main() {
  const char* named = std::getenv("SIGNAL_PROBE_FILE");
  const std::string path = named != nullptr ? named : "signal-probe.txt";
  // Written whole under another name and renamed, so a reader never sees half.
  const std::string report =
      "pid " + std::to_string(::getpid()) + "\n" + StatusLines() + Descriptors();
  {
    std::ofstream out(path + ".part");
    out << report;
  }
  std::rename((path + ".part").c_str(), path.c_str());
  for (;;) ::pause();
}
