#include "german_locale.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <vector>

extern char** environ;

namespace {

constexpr const char* kGerman = "de_DE.UTF-8";

std::optional<std::string> Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

void RestoreEnvironment(const char* name, const std::optional<std::string>& value) {
  if (value) ::setenv(name, value->c_str(), 1);
  else ::unsetenv(name);
}

// Runs localedef into `folder`; true when the locale is there afterwards
// (localedef also ends with 1 when it only warned).
bool MakeLocale(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  std::vector<std::string> args = {"localedef", "-i", "de_DE", "-f", "UTF-8", (folder / kGerman).string()};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawnp(&pid, "localedef", nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return std::filesystem::exists(folder / kGerman / "LC_NUMERIC");
}

// The folder for LOCPATH that holds the German locale, made when missing.
// Test programs that run at the same time each make it in a folder of their
// own and move it into place; the first one there wins.
std::optional<std::filesystem::path> MadeLocaleFolder() {
  const std::filesystem::path folder = TEST_LOCALE_DIR;
  if (std::filesystem::exists(folder / kGerman / "LC_NUMERIC")) return folder;
  const std::filesystem::path making = folder / (".making-" + std::to_string(::getpid()));
  std::error_code ignored;
  if (MakeLocale(making)) std::filesystem::rename(making / kGerman, folder / kGerman, ignored);
  std::filesystem::remove_all(making, ignored);
  if (std::filesystem::exists(folder / kGerman / "LC_NUMERIC")) return folder;
  return std::nullopt;
}

}  // namespace

ScopedGermanLocale::ScopedGermanLocale()
    : localeBefore_(std::setlocale(LC_ALL, nullptr)),
      lcAllBefore_(Environment("LC_ALL")),
      locPathBefore_(Environment("LOCPATH")) {
  ::setenv("LC_ALL", kGerman, 1);
  if (std::setlocale(LC_ALL, "") != nullptr) return;
  const std::optional<std::filesystem::path> made = MadeLocaleFolder();
  if (made) ::setenv("LOCPATH", made->c_str(), 1);
  if (!made || std::setlocale(LC_ALL, "") == nullptr) {
    problem_ = "the locale de_DE.UTF-8 is missing and localedef could not make it (is the package locales installed?)";
  }
}

ScopedGermanLocale::~ScopedGermanLocale() {
  RestoreEnvironment("LC_ALL", lcAllBefore_);
  RestoreEnvironment("LOCPATH", locPathBefore_);
  std::setlocale(LC_ALL, localeBefore_.c_str());
}
