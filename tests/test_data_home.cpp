// Every run a test makes appends a record to the update history. However a
// test binary is started (by ctest or by hand), the history goes to the build
// tree, never to the developer's own ~/.local/share. A run reads the history
// too (an instrument whose last update broke off is programmed again), so
// every test starts with a history of its own, removed when it ends: what one
// test left cannot change how another runs. Tests that judge records point
// XDG_DATA_HOME at a folder of their own while they run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

class FreshHistoryPerTest : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    folder_ = std::string(TEST_DATA_HOME) + "/" + std::to_string(::getpid()) + "-" +
              std::to_string(++count_);
    ::setenv("XDG_DATA_HOME", folder_.c_str(), 1);
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    ::setenv("XDG_DATA_HOME", TEST_DATA_HOME, 1);
  }

  std::string folder_;
  unsigned count_ = 0;
};

const bool kTestDataHome = [] {
  ::setenv("XDG_DATA_HOME", TEST_DATA_HOME, 1);
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshHistoryPerTest);
  return true;
}();

}  // namespace
