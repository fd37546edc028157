#pragma once
// The update history as its viewers show it: the records with the lines they
// stand on, every line that breaks the chain, or why there is nothing to show.
#include <cstddef>
#include <string>
#include <vector>

#include "history/history_file.h"
#include "history/history_record.h"

namespace history {

struct HistoryReading {
  enum class State {
    NoHistory,   ///< no file yet, or one with no line in it
    Unreadable,  ///< the file is there but cannot be opened or read
    Read,
  };
  State state = State::NoHistory;
  std::string error;                     ///< Unreadable: the whole reason, with the path
  std::string cause;                     ///< Unreadable: the system's part of it
  std::vector<HistoryRecord> records;    ///< oldest first, as in the file
  std::vector<std::size_t> recordLines;  ///< the 1-based line of each record
  std::vector<ChainVerdict> breaks;      ///< empty when the chain is whole
};

HistoryReading ReadHistory(const std::string& path);

/// "3, 5": the lines of `breaks`.
std::string BreakLinesText(const std::vector<ChainVerdict>& breaks);

}  // namespace history
