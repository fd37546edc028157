#include "history/last_record.h"

#include "history/history_file.h"

namespace history {

std::optional<HistoryRecord> LastRecordOf(const std::vector<std::string>& lines,
                                          std::string_view serial) {
  if (serial.find_first_not_of(' ') == std::string_view::npos) return std::nullopt;
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    std::string error;
    std::optional<HistoryRecord> record = ParseRecordLine(*line, error);
    // A line that does not read (cut short by a crash) says nothing of anyone.
    if (record && record->serial == serial) return record;
  }
  return std::nullopt;
}

bool LastUpdateUnfinished(const std::string& path, std::string_view serial) {
  const std::optional<HistoryRecord> last = LastRecordOf(ReadHistoryLines(path).lines, serial);
  return last && (last->outcome == Outcome::Failed || last->outcome == Outcome::Interrupted);
}

}  // namespace history
