#include "history/history_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "history/sha256.h"

namespace history {
namespace {

constexpr const char* kHistoryFile = "/instrument-updater/history.jsonl";

std::string FileErrorReason(std::string_view what, const std::string& path) {
  return std::string(what) + " " + path + ": " + std::strerror(errno);
}

std::string HistoryHomeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return home;
  const passwd* account = ::getpwuid(::getuid());
  return account != nullptr && account->pw_dir != nullptr ? account->pw_dir : "";
}

std::string FolderOf(const std::string& file) {
  const std::size_t slash = file.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : file.substr(0, slash);
}

// mkdir -p with mode 0700 for each folder it makes, adding the folder each
// was made in to `changed`; the reason on failure.
std::string MakeHistoryFolders(const std::string& file, std::vector<std::string>& changed) {
  const std::size_t slash = file.rfind('/');
  if (slash == std::string::npos || slash == 0) return {};
  const std::string folder = file.substr(0, slash);
  for (std::size_t at = 1; at != std::string::npos;) {
    at = folder.find('/', at + 1);
    const std::string part = folder.substr(0, at);
    if (::mkdir(part.c_str(), 0700) == 0) changed.push_back(FolderOf(part));
    else if (errno != EEXIST) return FileErrorReason("cannot create", part);
  }
  struct stat status {};
  if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return "not a folder: " + folder;
  return {};
}

// Closes the descriptor (and so gives up its lock) on every way out.
class HistoryDescriptor {
 public:
  explicit HistoryDescriptor(int fd) : fd_(fd) {}
  ~HistoryDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  HistoryDescriptor(const HistoryDescriptor&) = delete;
  HistoryDescriptor& operator=(const HistoryDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// The last line of the first `size` bytes of `fd` (without its line end), and
// whether those bytes end with a line end. False when reading fails.
bool ReadLastHistoryLine(int fd, off_t size, std::string& line, bool& ended) {
  constexpr off_t kStep = 4096;
  std::string tail;
  off_t start = size;
  ended = false;
  while (start > 0) {
    const off_t from = start > kStep ? start - kStep : 0;
    std::string chunk(static_cast<std::size_t>(start - from), '\0');
    if (::pread(fd, chunk.data(), chunk.size(), from) != static_cast<ssize_t>(chunk.size())) return false;
    tail.insert(0, chunk);
    start = from;
    if (tail.size() >= 2 && tail.find('\n') < tail.size() - 1) break;
  }
  ended = !tail.empty() && tail.back() == '\n';
  if (ended) tail.pop_back();
  const std::size_t newline = tail.rfind('\n');
  line = newline == std::string::npos ? tail : tail.substr(newline + 1);
  return true;
}

AppendResult NotWritten(std::string reason) { return {AppendResult::State::NotWritten, std::move(reason)}; }

AppendResult WriteLockedRecord(int fd, const std::string& path, HistoryRecord& record, DiskSync sync) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return NotWritten(FileErrorReason("cannot read", path));
  std::string last;
  bool ended = true;
  if (status.st_size > 0 && !ReadLastHistoryLine(fd, status.st_size, last, ended)) {
    return NotWritten(FileErrorReason("cannot read", path));
  }
  record.prev = status.st_size > 0 ? Sha256Hex(last) : std::string();
  // A line a crash left unended stays a line of its own (which verification
  // then reports) instead of swallowing this record.
  const std::string text = (ended ? "" : "\n") + RecordLine(record) + "\n";
  const ssize_t written = ::write(fd, text.data(), text.size());
  if (written != static_cast<ssize_t>(text.size())) {
    const std::string reason = written < 0 ? FileErrorReason("cannot write", path) : "disk full: " + path;
    // Whatever part went out would be a torn line: take it back.
    if (written > 0 && ::ftruncate(fd, status.st_size) != 0) return NotWritten(reason + " (a partial line is left)");
    return NotWritten(reason);
  }
  // The line is in the file now, whatever the sync says.
  if (sync(fd) != 0) return {AppendResult::State::NotSynced, FileErrorReason("cannot sync", path)};
  return {};
}

// Syncs the entries of each folder in `folders` (a new file or folder in
// them); the first failure as the reason.
AppendResult SyncFolders(const std::vector<std::string>& folders, DiskSync sync) {
  for (const std::string& folder : folders) {
    const HistoryDescriptor entries(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (entries.get() < 0 || sync(entries.get()) != 0) {
      return {AppendResult::State::NotSynced, FileErrorReason("cannot sync the folder", folder)};
    }
  }
  return {};
}

// Opens the history for appending; `created` tells whether this call made it.
int OpenHistoryFile(const std::string& path, bool& created) {
  constexpr int kFlags = O_RDWR | O_APPEND | O_CLOEXEC;
  int fd = ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0600);
  created = fd >= 0;
  if (fd < 0 && errno == EEXIST) fd = ::open(path.c_str(), kFlags);
  return fd;
}

}  // namespace

std::string DefaultHistoryPath() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data != nullptr && data[0] == '/') return data + std::string(kHistoryFile);
  return HistoryHomeFolder() + "/.local/share" + kHistoryFile;
}

AppendResult AppendRecord(const std::string& path, HistoryRecord record, DiskSync sync) {
  if (sync == nullptr) sync = ::fsync;
  std::vector<std::string> changedFolders;
  if (std::string reason = MakeHistoryFolders(path, changedFolders); !reason.empty()) return NotWritten(reason);
  bool created = false;
  const HistoryDescriptor file(OpenHistoryFile(path, created));
  if (file.get() < 0) return NotWritten(FileErrorReason("cannot open", path));
  if (created) changedFolders.push_back(FolderOf(path));
  int locked = 0;
  do {
    locked = ::flock(file.get(), LOCK_EX);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) return NotWritten(FileErrorReason("cannot lock", path));
  AppendResult result = WriteLockedRecord(file.get(), path, record, sync);
  ::flock(file.get(), LOCK_UN);
  if (result.state != AppendResult::State::Stored) return result;
  // The deepest folder first: that is where the new file's name is.
  return SyncFolders({changedFolders.rbegin(), changedFolders.rend()}, sync);
}

HistoryLines ReadHistoryLines(const std::string& path) {
  HistoryLines result;
  const HistoryDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) {
    if (errno != ENOENT) {
      result.exists = true;
      result.cause = std::strerror(errno);
      result.error = FileErrorReason("cannot open", path);
    }
    return result;
  }
  result.exists = true;
  // A shared lock: a line being appended is either wholly there or not at all.
  ::flock(file.get(), LOCK_SH);
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      result.cause = std::strerror(errno);
      result.error = FileErrorReason("cannot read", path);
      return result;
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    result.lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return result;
}

bool IsBlankLine(std::string_view line) {
  return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

std::vector<ChainVerdict> ChainBreaks(const std::vector<std::string>& lines) {
  using Break = ChainVerdict::Break;
  std::vector<ChainVerdict> breaks;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (IsBlankLine(lines[i])) continue;
    std::string error;
    const std::optional<HistoryRecord> record = ParseRecordLine(lines[i], error);
    if (!record) {
      breaks.push_back({i + 1, Break::NotRecord, error, "not a record: " + error});
      continue;
    }
    const std::string expected = i == 0 ? std::string() : Sha256Hex(lines[i - 1]);
    if (record->prev == expected) continue;
    if (i == 0) {
      breaks.push_back({1, Break::FirstHasPrev, {}, "the first record has a prev: a record before it was removed"});
      continue;
    }
    breaks.push_back({i + 1, Break::PrevMismatch, {},
                      "prev does not match line " + std::to_string(i) +
                          ": that line was changed, or a line was removed or inserted here"});
  }
  return breaks;
}

ChainVerdict VerifyChain(const std::vector<std::string>& lines) {
  std::vector<ChainVerdict> breaks = ChainBreaks(lines);
  return breaks.empty() ? ChainVerdict{} : std::move(breaks.front());
}

}  // namespace history
