#pragma once
// Points XDG_DATA_HOME, and with it the update history, at `folder` while it
// lives, and puts back what was there before, on every way out of a test.
#include <cstdlib>
#include <optional>
#include <string>

class ScopedDataHome {
 public:
  explicit ScopedDataHome(const std::string& folder) {
    if (const char* before = std::getenv("XDG_DATA_HOME")) before_ = before;
    ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
  }
  ~ScopedDataHome() {
    if (before_) ::setenv("XDG_DATA_HOME", before_->c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");
  }
  ScopedDataHome(const ScopedDataHome&) = delete;
  ScopedDataHome& operator=(const ScopedDataHome&) = delete;

 private:
  std::optional<std::string> before_;
};
