#pragma once
// The last record the history holds of one instrument, so that a run can
// learn how the instrument's previous update ended. Main thread or any
// thread; results, never exceptions.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "history/history_record.h"

namespace history {

/// The last of `lines` (history lines, oldest first) that reads as a record
/// of the instrument with serial number `serial` (UTF-8); none for an empty or
/// blank serial number, which does not tell instruments apart.
std::optional<HistoryRecord> LastRecordOf(const std::vector<std::string>& lines,
                                          std::string_view serial);

/// True when the last record of `serial` in the history at `path` ended
/// failed or interrupted: the instrument may hold half of a firmware.
bool LastUpdateUnfinished(const std::string& path, std::string_view serial);

}  // namespace history
