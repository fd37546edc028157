#pragma once
// --history and --verify-history: the update history read on the terminal.
// Neither needs an installation or a port. Both name a line by its number in
// the file, as the window's history dialog does.
#include <ostream>

namespace console {

/// Exit codes of both commands besides 0.
inline constexpr int kHistoryBroken = 1;      ///< a line breaks the chain or is not a record
inline constexpr int kNoHistoryYet = 3;       ///< --verify-history: nothing to check
inline constexpr int kHistoryUnreadable = 4;  ///< the file cannot be opened or read

/// Prints the history's records, oldest first, as a table or (with `csv`) as
/// CSV, then names on `err` every line that breaks the chain. Returns 0,
/// kHistoryBroken or kHistoryUnreadable; no history yet is 0.
int PrintHistory(bool csv, std::ostream& out, std::ostream& err);

/// Recomputes the chain: 0 and a summary when it is whole; kHistoryBroken
/// and "line N: ..." for every line that breaks it; kNoHistoryYet when there
/// is no record to check; kHistoryUnreadable.
int VerifyHistory(std::ostream& out, std::ostream& err);

}  // namespace console
