#pragma once
// The German locale for tests of numbers: under de_DE.UTF-8 the C library
// writes 12,3 where the C locale writes 12.3, and strtod stops at the point
// of "1.60". A machine without the locale gets it made once with localedef
// (from the sources of Debian's `locales` package) into the build tree, where
// LOCPATH finds it.
#include <optional>
#include <string>

/// While it lives, the process runs as under a German desktop: LC_ALL is
/// de_DE.UTF-8 in the environment (so started programs inherit it) and in the
/// C library, as a window toolkit sets it. Everything is put back on every way
/// out. `Active()` is false, with the reason in `Problem()`, when the locale
/// could not be had.
class ScopedGermanLocale {
 public:
  ScopedGermanLocale();
  ~ScopedGermanLocale();
  ScopedGermanLocale(const ScopedGermanLocale&) = delete;
  ScopedGermanLocale& operator=(const ScopedGermanLocale&) = delete;

  bool Active() const { return problem_.empty(); }
  const std::string& Problem() const { return problem_; }

 private:
  std::string problem_;
  std::string localeBefore_;
  std::optional<std::string> lcAllBefore_;
  std::optional<std::string> locPathBefore_;
};
