#include "history/history_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "../updater/temp_installation.h"
#include "history/sha256.h"

namespace history {
namespace {

using updater::testing::TempInstallation;

HistoryRecord RecordOf(const std::string& serial) {
  HistoryRecord r;
  r.time = "2024-05-06T14:03:11+02:00";
  r.instrument = "Meter C1";
  r.serial = serial;
  r.outcome = Outcome::Updated;
  return r;
}

std::vector<std::string> Lines(const std::string& path) {
  const HistoryLines read = ReadHistoryLines(path);
  EXPECT_TRUE(read.error.empty()) << read.error;
  return read.lines;
}

TEST(HistoryPath, FollowsXdgDataHomeOnlyWhenAbsolute) {
  const char* saved = std::getenv("XDG_DATA_HOME");
  const std::string keep = saved ? saved : "";
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::setenv("XDG_DATA_HOME", "/data/home", 1);
  EXPECT_EQ(DefaultHistoryPath(), "/data/home/instrument-updater/history.jsonl");
  ::setenv("XDG_DATA_HOME", "relative", 1);
  ::setenv("HOME", "/home/tech", 1);
  EXPECT_EQ(DefaultHistoryPath(), "/home/tech/.local/share/instrument-updater/history.jsonl");
  ::setenv("HOME", home.c_str(), 1);
  if (saved) ::setenv("XDG_DATA_HOME", keep.c_str(), 1); else ::unsetenv("XDG_DATA_HOME");
}

TEST(HistoryFile, AppendsChainAndCreatesPrivateFolders) {
  const TempInstallation dir;
  const std::string path = dir / "a/b/history.jsonl";
  ASSERT_EQ(AppendRecord(path, RecordOf("1")).reason, "");
  ASSERT_EQ(AppendRecord(path, RecordOf("2")).reason, "");
  const std::vector<std::string> lines = Lines(path);
  ASSERT_EQ(lines.size(), 2u);
  std::string error;
  EXPECT_EQ(ParseRecordLine(lines[0], error)->prev, "");
  EXPECT_EQ(ParseRecordLine(lines[1], error)->prev, Sha256Hex(lines[0]));
  EXPECT_TRUE(VerifyChain(lines).Ok());
  struct stat folder {}, file {};
  ASSERT_EQ(::stat((dir / "a/b").c_str(), &folder), 0);
  ASSERT_EQ(::stat(path.c_str(), &file), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  EXPECT_EQ(file.st_mode & 0777, 0600u);
}

TEST(HistoryFile, AFolderInTheWayIsAReasonNotACrash) {
  const TempInstallation dir;
  dir.Write("blocked", "a file where the folder should be");
  const AppendResult result = AppendRecord(dir / "blocked/history.jsonl", RecordOf("1"));
  EXPECT_EQ(result.state, AppendResult::State::NotWritten);
  EXPECT_NE(result.reason.find("blocked"), std::string::npos) << result.reason;
}

// A disk that is asked to keep things: it notes what each synced descriptor
// names and fails for regular files or folders when told to.
struct FakeDisk {
  static inline std::vector<std::string> synced;
  static inline bool failFiles = false;
  static inline bool failFolders = false;

  static int Sync(int fd) {
    char name[PATH_MAX] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    if (::readlink(link.c_str(), name, sizeof name - 1) < 0) return -1;
    synced.push_back(name);
    struct stat status {};
    ::fstat(fd, &status);
    if (S_ISDIR(status.st_mode) ? failFolders : failFiles) {
      errno = EIO;
      return -1;
    }
    return ::fsync(fd);
  }
};

class HistoryDisk : public ::testing::Test {
 protected:
  void SetUp() override { FakeDisk::synced.clear(), FakeDisk::failFiles = false, FakeDisk::failFolders = false; }
  // Real paths, as /proc names the descriptors.
  std::string Real(const std::string& path) const { return std::filesystem::canonical(path).string(); }
  const TempInstallation dir_;
};

// A new file is found after a crash only when its folder has been synced too,
// and so for each folder made on the way; a file already there needs only
// its own sync.
TEST_F(HistoryDisk, ANewFileIsSyncedWithTheFoldersItWasMadeIn) {
  const std::string path = dir_ / "a/b/history.jsonl";
  const AppendResult first = AppendRecord(path, RecordOf("1"), FakeDisk::Sync);
  EXPECT_EQ(first.state, AppendResult::State::Stored) << first.reason;
  EXPECT_EQ(FakeDisk::synced,
            (std::vector<std::string>{Real(path), Real(dir_ / "a/b"), Real(dir_ / "a"), Real(dir_.Path())}));

  FakeDisk::synced.clear();
  EXPECT_EQ(AppendRecord(path, RecordOf("2"), FakeDisk::Sync).state, AppendResult::State::Stored);
  EXPECT_EQ(FakeDisk::synced, std::vector<std::string>{Real(path)});
}

// A sync that fails leaves the line in the file: the result says it was
// written but is not known to be on disk, never that it was not written.
TEST_F(HistoryDisk, AFailedSyncIsWrittenButNotKnownToBeOnDisk) {
  const struct {
    const char* what;
    bool failFiles;
    bool failFolders;
    const char* named;
  } cases[] = {
      {"file sync fails", true, false, "history.jsonl"},
      {"folder sync fails", false, true, "the folder"},
  };
  for (const auto& c : cases) {
    const std::string path = dir_ / (std::string(c.what) + "/history.jsonl");
    FakeDisk::failFiles = c.failFiles;
    FakeDisk::failFolders = c.failFolders;
    const AppendResult result = AppendRecord(path, RecordOf("1"), FakeDisk::Sync);
    EXPECT_EQ(result.state, AppendResult::State::NotSynced) << c.what;
    EXPECT_NE(result.reason.find(c.named), std::string::npos) << c.what << ": " << result.reason;
    EXPECT_NE(result.reason.find(std::strerror(EIO)), std::string::npos) << c.what << ": " << result.reason;
    const std::vector<std::string> lines = Lines(path);
    ASSERT_EQ(lines.size(), 1u) << c.what;
    EXPECT_TRUE(VerifyChain(lines).Ok()) << c.what;
  }
}

// Several processes append at once: every line is whole and parses, and the
// chain has no fork (each prev was computed under the lock).
TEST(HistoryFile, ParallelWritersLeaveWholeLinesAndOneChain) {
  const TempInstallation dir;
  const std::string path = dir / "history.jsonl";
  constexpr int kWriters = 4;
  constexpr int kAppends = 50;
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int failures = 0;
      for (int i = 0; i < kAppends; ++i) {
        HistoryRecord r = RecordOf(std::to_string(w) + "-" + std::to_string(i));
        r.message = std::string(3000, static_cast<char>('a' + w));  // longer than a pipe's atomic write
        failures += AppendRecord(path, r).reason.empty() ? 0 : 1;
      }
      ::_exit(failures == 0 ? 0 : 1);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::vector<std::string> lines = Lines(path);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kWriters * kAppends));
  for (const std::string& line : lines) {
    std::string error;
    EXPECT_TRUE(ParseRecordLine(line, error)) << error;
  }
  const ChainVerdict verdict = VerifyChain(lines);
  EXPECT_TRUE(verdict.Ok()) << "line " << verdict.line << ": " << verdict.reason;
}

// A line that a crash left without its end stays a line of its own: the
// next record starts on a new line, and verification names the broken one.
TEST(HistoryFile, UnendedLastLineIsNotSwallowed) {
  const TempInstallation dir;
  const std::string path = dir / "history.jsonl";
  ASSERT_EQ(AppendRecord(path, RecordOf("1")).reason, "");
  std::ofstream(path, std::ios::app) << "{\"time\":\"2024";
  ASSERT_EQ(AppendRecord(path, RecordOf("2")).reason, "");
  const std::vector<std::string> lines = Lines(path);
  ASSERT_EQ(lines.size(), 3u);
  std::string error;
  ASSERT_TRUE(ParseRecordLine(lines[2], error));
  EXPECT_EQ(ParseRecordLine(lines[2], error)->serial, "2");
  EXPECT_EQ(VerifyChain(lines).line, 2u);
}

// Changing, removing or inserting a record breaks the chain; the verdict
// names the first line whose prev no longer matches (or that does not read).
TEST(HistoryFile, VerifyNamesTheFirstBrokenLine) {
  const TempInstallation dir;
  const std::string path = dir / "history.jsonl";
  for (const char* serial : {"1", "2", "3", "4"}) ASSERT_EQ(AppendRecord(path, RecordOf(serial)).reason, "");
  const std::vector<std::string> good = Lines(path);
  ASSERT_TRUE(VerifyChain(good).Ok());

  std::vector<std::string> changed = good;
  changed[0].replace(changed[0].find("\"serial\":\"1\""), 12, "\"serial\":\"9\"");
  std::vector<std::string> removed = good;
  removed.erase(removed.begin() + 1);
  std::vector<std::string> firstRemoved(good.begin() + 1, good.end());
  // An inserted record chained properly to the one before it still breaks the
  // link of the record after it.
  HistoryRecord forged = RecordOf("forged");
  forged.prev = Sha256Hex(good[1]);
  std::vector<std::string> inserted = good;
  inserted.insert(inserted.begin() + 2, RecordLine(forged));
  std::vector<std::string> unparsable = good;
  unparsable[2] = "{\"time\":1}";

  const std::pair<const char*, std::pair<std::vector<std::string>, std::size_t>> cases[] = {
      {"value in the first record changed", {changed, 2}},
      {"second record removed", {removed, 2}},
      {"first record removed", {firstRemoved, 1}},
      {"record inserted after the second", {inserted, 4}},
      {"third line not a record", {unparsable, 3}},
  };
  for (const auto& [what, expectation] : cases) {
    const ChainVerdict verdict = VerifyChain(expectation.first);
    EXPECT_EQ(verdict.line, expectation.second) << what << ": " << verdict.reason;
    EXPECT_FALSE(verdict.reason.empty()) << what;
  }
}

TEST(HistoryFile, MissingFileIsNoError) {
  const TempInstallation dir;
  const HistoryLines read = ReadHistoryLines(dir / "none.jsonl");
  EXPECT_FALSE(read.exists);
  EXPECT_TRUE(read.error.empty());
  EXPECT_TRUE(read.lines.empty());
}

}  // namespace
}  // namespace history
