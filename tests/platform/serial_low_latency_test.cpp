// Low latency on opening a port, and the flag given back on closing, against
// adapters played by a fake and against a pseudo-terminal.
#include "platform/serial_low_latency.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

// An adapter's serial_struct, with the errno each ioctl fails with (0: works).
class FakeAdapter final : public SerialStructIo {
 public:
  FakeAdapter(int flags, int getError, int setError) : getError_(getError), setError_(setError) {
    info_.flags = flags;
  }
  int Get(serial_struct& info) override {
    if (getError_ == 0) info = info_;
    return getError_;
  }
  int Set(const serial_struct& info) override {
    ++sets_;
    if (setError_ == 0) info_ = info;
    return setError_;
  }
  int Flags() const { return info_.flags; }
  int Sets() const { return sets_; }

 private:
  serial_struct info_{};
  int getError_;
  int setError_;
  int sets_ = 0;
};

constexpr int kOther = ASYNC_SKIP_TEST;  // a flag of someone else's that must survive

struct Case {
  const char* adapter;
  int flagsBefore;
  int getError;
  int setError;
  LowLatency found;
  int flagsWhileOpen;
  int setsWhileOpen;
  int setsAfterClose;
};

constexpr Case kCases[] = {
    {"USB adapter", kOther, 0, 0, LowLatency::kSetHere, kOther | ASYNC_LOW_LATENCY, 1, 2},
    {"flag set by the user", kOther | ASYNC_LOW_LATENCY, 0, 0, LowLatency::kAlreadySet,
     kOther | ASYNC_LOW_LATENCY, 0, 0},
    {"pty (ENOTTY)", 0, ENOTTY, 0, LowLatency::kUnsupported, 0, 0, 0},
    {"plain UART (EINVAL)", 0, EINVAL, 0, LowLatency::kUnsupported, 0, 0, 0},
    {"refused (EPERM)", kOther, 0, EPERM, LowLatency::kRefused, kOther, 1, 1},
};

TEST(SerialLowLatency, SetOnOpeningAndGivenBackOnlyWhenSetHere) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.adapter);
    FakeAdapter adapter(c.flagsBefore, c.getError, c.setError);
    const LowLatency state = RequestLowLatency(adapter);
    EXPECT_EQ(state, c.found);
    EXPECT_EQ(adapter.Flags(), c.flagsWhileOpen);
    EXPECT_EQ(adapter.Sets(), c.setsWhileOpen);
    RestoreLowLatency(adapter, state);
    EXPECT_EQ(adapter.Flags(), c.flagsBefore);  // as it was before the port was opened
    EXPECT_EQ(adapter.Sets(), c.setsAfterClose);
  }
}

TEST(SerialLowLatency, APseudoTerminalHasNoSuchRequest) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const int fd = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  FdSerialStructIo io(fd);
  serial_struct info{};
  EXPECT_EQ(io.Get(info), ENOTTY);
  EXPECT_EQ(RequestLowLatency(io), LowLatency::kUnsupported);
  ::close(fd);
  ::close(master);
}

}  // namespace
}  // namespace platform
