// The holder's name in --list-ports: the kernel's cut name made whole again
// from argv[0], and only where argv[0] is what was cut.
#include <gtest/gtest.h>

#include "platform/port_diagnosis.h"

namespace platform {
namespace {

TEST(WholeProcessName, TheCutNameIsCompletedFromArgv0Only) {
  struct Case {
    const char* comm;
    const char* argv0;
    const char* shown;
  };
  constexpr Case kCases[] = {
      {"instrument-upda", "/usr/bin/instrument-updater", "instrument-updater"},
      {"instrument-upda", "instrument-updater", "instrument-updater"},
      {"minicom", "/usr/bin/minicom-wrapper", "minicom"},          // not cut: the name is whole
      {"instrument-upda", "/usr/bin/python3", "instrument-upda"},  // argv[0] is someone else
      {"instrument-upda", "", "instrument-upda"},                  // no command line (kernel thread, zombie)
      {"instrument-upda", "/opt/instrument-upda", "instrument-upda"},
  };
  for (const Case& c : kCases) EXPECT_EQ(WholeProcessName(c.comm, c.argv0), c.shown) << c.argv0;
}

}  // namespace
}  // namespace platform
