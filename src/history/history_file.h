#pragma once
// The update history file: $XDG_DATA_HOME/instrument-updater/history.jsonl
// (~/.local/share/... without it), one record per line, each line chained to
// the one before by `prev`.
//
// Appends are whole: the line goes out in one write() on an O_APPEND
// descriptor while the file is held under an exclusive flock(), and `prev` is
// computed under the same lock, so runs in parallel (several processes) never
// tear or interleave lines nor fork the chain. The line is fsync()ed before
// the lock is given up. Thread-safe; results, never exceptions.
#include <string>
#include <string_view>
#include <vector>

#include "history/history_record.h"

namespace history {

/// Where the history is kept, from the environment: $XDG_DATA_HOME when it is
/// an absolute path, else $HOME/.local/share (the account's home folder when
/// HOME is unset), plus "/instrument-updater/history.jsonl".
std::string DefaultHistoryPath();

/// What became of an appended record.
struct AppendResult {
  enum class State {
    Stored,      ///< written and synced to disk
    NotSynced,   ///< in the file, but the system could not confirm it is on disk
    NotWritten,  ///< not in the file
  };
  State state = State::Stored;
  std::string reason;  ///< why it is not Stored; empty when it is
};

/// Flushes a descriptor to disk as fsync() does (0, or -1 with errno set);
/// tests put a failing one in.
using DiskSync = int (*)(int fd);

/// Appends `record` with its `prev` set from the file's last line. Creates the
/// folders that are missing (mode 0700) and the file (0600), and syncs each
/// folder it made an entry in, so that a new file is still found after a
/// crash. A failed write leaves no partial line behind. `sync` is fsync()
/// unless given.
AppendResult AppendRecord(const std::string& path, HistoryRecord record, DiskSync sync = nullptr);

/// The file's lines without their line ends (a last line without one
/// included, as a crash may leave it).
struct HistoryLines {
  bool exists = false;
  std::string error;  ///< why an existing file could not be read; empty when it could
  std::string cause;  ///< the system's part of `error` ("Permission denied")
  std::vector<std::string> lines;
};
HistoryLines ReadHistoryLines(const std::string& path);

/// A line with nothing but blanks. It holds no record and is passed over,
/// but it stays a line of the chain: the record after it names it as `prev`
/// (as an append after a blank last line does), so one put between two
/// records still breaks the link of the second.
bool IsBlankLine(std::string_view line);

/// A line that breaks the chain or does not read as a record, or none.
struct ChainVerdict {
  enum class Break {
    None,
    NotRecord,     ///< the line does not read as a record; `detail` says why
    FirstHasPrev,  ///< the first record names a line before it
    PrevMismatch,  ///< `prev` is not the hash of the line before
  };
  std::size_t line = 0;  ///< 1-based; 0 when the chain is whole
  Break kind = Break::None;
  std::string detail;
  std::string reason;  ///< the whole finding in a sentence
  bool Ok() const { return line == 0; }
};
/// The first break.
ChainVerdict VerifyChain(const std::vector<std::string>& lines);
/// Every break, in the order of the lines: after a line that is not a
/// record, the chain is checked on from there.
std::vector<ChainVerdict> ChainBreaks(const std::vector<std::string>& lines);

}  // namespace history
