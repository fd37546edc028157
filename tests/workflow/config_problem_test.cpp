// What the start-up adds to its "configuration file missing" message: the
// file, the folder and the reason the file system gives, in the user's
// language.
#include "updater/config_problem.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace updater {
namespace {

class ConfigProblem : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("config-problem-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::filesystem::path folder_;
};

TEST_F(ConfigProblem, NamesFileFolderAndReasonInTheUsersLanguage) {
  std::filesystem::create_directory(folder_ / "Update.ini");
  const std::string folder = folder_.string();
  const struct {
    std::string folder, name;
    int language;
    std::string expected;
  } cases[] = {
      {folder, "ProgDevice.ini", 1, "ProgDevice.ini: the file does not exist.\r\nFolder: " + folder},
      {folder, "ProgDevice.ini", 0, "ProgDevice.ini: Die Datei ist nicht vorhanden.\r\nOrdner: " + folder},
      {folder, "Update.ini", 1, "Update.ini: it is a folder, not a file.\r\nFolder: " + folder},
      {folder + "/gone", "Update.ini", 1, "Update.ini: the folder does not exist.\r\nFolder: " + folder + "/gone"},
  };
  for (const auto& c : cases) EXPECT_EQ(ConfigFileProblem(c.folder, c.name, c.language), c.expected);
}

TEST_F(ConfigProblem, AFileWithoutReadPermissionIsNotCalledMissing) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  std::ofstream(folder_ / "ProgDevice.ini") << "DevStartCmd=1\r\n";
  std::filesystem::permissions(folder_ / "ProgDevice.ini", std::filesystem::perms::none);
  EXPECT_EQ(ConfigFileProblem(folder_.string(), "ProgDevice.ini", 1),
            "ProgDevice.ini: no permission to read the file.\r\nFolder: " + folder_.string());
}

TEST_F(ConfigProblem, AFolderThatCannotBeTheInstallationSaysWhy) {
  std::ofstream(folder_ / "file") << "x";
  EXPECT_EQ(FolderProblem((folder_ / "gone").string(), 1), "the folder does not exist");
  EXPECT_EQ(FolderProblem((folder_ / "file").string(), 0), "Das ist kein Ordner");
  EXPECT_EQ(FolderProblem(folder_.string(), 1), "");
}

TEST(ConfigMissingText, IsSaidAgainOnlyOutsideGerman) {
  EXPECT_EQ(ConfigMissingInLanguage(2, 0), "");
  EXPECT_EQ(ConfigMissingInLanguage(2, 1), "Configuration file 2 is missing: the program ends.\r\n");
}

}  // namespace
}  // namespace updater
