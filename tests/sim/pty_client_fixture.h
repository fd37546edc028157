#pragma once
// The updater's side of a real pseudo-terminal: the simulator's server plays
// an instrument on the pty from its own thread and keeps a dump directory,
// and the test opens the slave end, sets its line and talks as the updater
// would.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "sim/dump_writer.h"
#include "sim/presets.h"
#include "sim/server.h"

namespace sim::test {

inline std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

/// What SetLine changes besides the rate; the line is raw 8 data bits.
struct ClientLine {
  bool twoStopBits = true;
  bool rtsCts = false;
};

class PtyClientFixture : public ::testing::Test {
 protected:
  static constexpr double kTimeScale = 50.0;

  /// Serves `config` on a new pty (its clock kTimeScale times faster) with a
  /// fresh dump directory, and opens the slave. Call from SetUp.
  void Serve(InstrumentConfig config, FaultPlan faults = {}) {
    char pattern[] = "/tmp/sim-pty-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dumpDir_ = pattern;
    ASSERT_EQ(pty_.Open(), "");
    ASSERT_EQ(::pipe(stop_), 0);
    clock_ = platform::MakeSteadyClock(kTimeScale);
    instrument_ = std::make_unique<Instrument>(std::move(config), std::move(faults), *clock_);
    dump_ = std::make_unique<DumpWriter>(dumpDir_.string());
    server_ = std::make_unique<Server>(pty_, *instrument_, *clock_,
                                       ServerOptions{true, kTimeScale, dump_.get(), stop_[0]});
    thread_ = std::thread([this] { result_ = server_->Run(); });
    slave_ = ::open(pty_.SlavePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave_, 0);
  }

  void TearDown() override {
    StopServer();
    if (slave_ >= 0) ::close(slave_);
    for (const int fd : stop_) {
      if (fd >= 0) ::close(fd);
    }
    if (!dumpDir_.empty()) std::filesystem::remove_all(dumpDir_);
  }

  /// Stops the server, which writes the dump a last time; result_ is its exit code.
  void StopServer() {
    if (!thread_.joinable()) return;
    const char byte = 1;
    ASSERT_EQ(::write(stop_[1], &byte, 1), 1);
    thread_.join();
  }

  void SetLine(speed_t speed, ClientLine line = {}) {
    termios settings{};
    ASSERT_EQ(::tcgetattr(slave_, &settings), 0);
    ::cfmakeraw(&settings);
    ::cfsetispeed(&settings, speed);
    ::cfsetospeed(&settings, speed);
    settings.c_cflag = line.twoStopBits ? (settings.c_cflag | CSTOPB) : (settings.c_cflag & ~CSTOPB);
    settings.c_cflag = line.rtsCts ? (settings.c_cflag | CRTSCTS) : (settings.c_cflag & ~CRTSCTS);
    ASSERT_EQ(::tcsetattr(slave_, TCSANOW, &settings), 0);
  }

  void Write(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(slave_, bytes.data(), bytes.size());
      ASSERT_GT(n, 0);
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  /// Appends what arrives to `into` until `done()` or `limit` has passed.
  template <typename Done>
  void Collect(std::string& into, Done done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      pollfd fd{slave_, POLLIN, 0};
      if (::poll(&fd, 1, 50) <= 0) continue;
      char buffer[256];
      const ssize_t n = ::read(slave_, buffer, sizeof buffer);
      if (n > 0) into.append(buffer, static_cast<std::size_t>(n));
    }
  }

  /// Writes `bytes` and collects the answer until `count` bytes have arrived
  /// or two seconds have passed.
  std::string Ask(std::string_view bytes, std::size_t count) {
    Write(bytes);
    std::string reply;
    Collect(reply, [&] { return reply.size() >= count; }, std::chrono::seconds(2));
    return reply;
  }
  std::string Ask(const std::vector<std::uint8_t>& bytes, std::size_t count) {
    return Ask(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), count);
  }

  /// Writes `bytes` and collects the answer up to its line end (two seconds at most).
  std::string AskLine(std::string_view bytes) {
    Write(bytes);
    std::string reply;
    Collect(reply, [&] { return reply.ends_with("\r\n"); }, std::chrono::seconds(2));
    return reply;
  }
  std::string AskLine(const std::vector<std::uint8_t>& bytes) {
    return AskLine(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }

  /// Everything received by AwaitText so far, once `text` is in it (20 s at most).
  const std::string& AwaitText(std::string_view text) {
    Collect(received_, [&] { return received_.find(text) != std::string::npos; }, std::chrono::seconds(20));
    return received_;
  }

  /// Waits (bounded) until the instrument's dump lists `command` as its last received.
  void AwaitCommand(const std::string& command) {
    for (int i = 0; i < 100; ++i) {
      if (DumpFile("state.json").find("\"" + command + "\"]") != std::string::npos) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << command << " never arrived";
  }

  std::string DumpPath(const std::string& name) const { return (dumpDir_ / name).string(); }
  std::string DumpFile(const std::string& name) const { return ReadWholeFile(dumpDir_ / name); }

  int slave_ = -1;
  int result_ = -1;
  std::string received_;

 private:
  std::filesystem::path dumpDir_;
  PtyTransport pty_;
  int stop_[2] = {-1, -1};
  std::unique_ptr<platform::Clock> clock_;
  std::unique_ptr<Instrument> instrument_;
  std::unique_ptr<DumpWriter> dump_;
  std::unique_ptr<Server> server_;
  std::thread thread_;
};

}  // namespace sim::test
