#pragma once
// --history and --verify-history: the update history read on the terminal.
// Neither needs an installation or a port.
#include <ostream>

namespace console {

/// Prints the history's records, oldest first, as a table or (with `csv`) as
/// CSV. Lines that are not records are named on `err`. Returns the exit code:
/// 0, or 1 when the file could not be read or held a line that is not a record.
int PrintHistory(bool csv, std::ostream& out, std::ostream& err);

/// Recomputes the chain: 0 and a summary when it is whole (or there is no
/// history yet); 1 and "line N: ..." naming the first line whose prev does
/// not match or that is not a record.
int VerifyHistory(std::ostream& out, std::ostream& err);

}  // namespace console
