#include "updater/config_problem.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "run/bilingual_text.h"

namespace updater {
namespace {

constexpr BiText<60> kNoFolder{{"Der Ordner ist nicht vorhanden", "the folder does not exist"}};
constexpr BiText<60> kNoFile{{"Die Datei ist nicht vorhanden", "the file does not exist"}};
constexpr BiText<60> kNotAFolder{{"Das ist kein Ordner", "it is not a folder"}};
constexpr BiText<60> kNoEntry{{"Keine Berechtigung, den Ordner zu \xF6" "ffnen", "no permission to enter the folder"}};
constexpr BiText<60> kIsFolder{{"Das ist ein Ordner, keine Datei", "it is a folder, not a file"}};
constexpr BiText<60> kNotPermitted{{"Keine Berechtigung, die Datei zu lesen", "no permission to read the file"}};
constexpr BiText<60> kNotOrdinary{{"Das ist keine gew\xF6hnliche Datei", "it is not an ordinary file"}};
constexpr BiText<60> kUnreadable{{"Die Datei kann nicht gelesen werden: ", "the file cannot be read: "}};
constexpr BiText<20> kFolder{{"Ordner: ", "Folder: "}};
constexpr BiText<80> kMissingInLanguage{{"", "Configuration file X is missing: the program ends.\r\n"}};

std::string Reason(const std::filesystem::path& folder, const std::filesystem::path& file, int language) {
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) return std::string(kNoFolder.Pick(language));
  if (std::filesystem::is_directory(file, error)) return std::string(kIsFolder.Pick(language));
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd >= 0) {
    ::close(fd);
    return std::string(kNotOrdinary.Pick(language));
  }
  const int why = errno;
  if (why == ENOENT) return std::string(kNoFile.Pick(language));
  if (why == EACCES || why == EPERM) return std::string(kNotPermitted.Pick(language));
  return std::string(kUnreadable.Pick(language)) + std::strerror(why);
}

}  // namespace

std::string ConfigFileProblem(const std::string& folder, const std::string& name, int language) {
  const std::filesystem::path file = std::filesystem::path(folder) / name;
  return name + ": " + Reason(folder, file, language) + ".\r\n" + std::string(kFolder.Pick(language)) + folder;
}

std::string FolderProblem(const std::string& folder, int language) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(folder, error);
  if (!std::filesystem::exists(status)) return std::string(kNoFolder.Pick(language));
  if (!std::filesystem::is_directory(status)) return std::string(kNotAFolder.Pick(language));
  if (::access(folder.c_str(), X_OK) != 0) return std::string(kNoEntry.Pick(language));
  return {};
}

std::string ConfigMissingInLanguage(int number, int language) {
  std::string text(kMissingInLanguage.Pick(language));
  const std::size_t x = text.find('X');
  if (x != std::string::npos) text.replace(x, 1, std::to_string(number));
  return text;
}

}  // namespace updater
