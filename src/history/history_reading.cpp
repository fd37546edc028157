#include "history/history_reading.h"

#include <algorithm>
#include <optional>

namespace history {

HistoryReading ReadHistory(const std::string& path) {
  HistoryReading reading;
  HistoryLines file = ReadHistoryLines(path);
  if (!file.error.empty()) {
    reading.state = HistoryReading::State::Unreadable;
    reading.error = std::move(file.error);
    reading.cause = std::move(file.cause);
    return reading;
  }
  if (std::all_of(file.lines.begin(), file.lines.end(), IsBlankLine)) return reading;
  reading.state = HistoryReading::State::Read;
  for (std::size_t i = 0; i < file.lines.size(); ++i) {
    std::string error;
    if (std::optional<HistoryRecord> record = ParseRecordLine(file.lines[i], error)) {
      reading.records.push_back(std::move(*record));
      reading.recordLines.push_back(i + 1);
    }
  }
  reading.breaks = ChainBreaks(file.lines);
  return reading;
}

std::string BreakLinesText(const std::vector<ChainVerdict>& breaks) {
  std::string text;
  for (const ChainVerdict& verdict : breaks)
    text += (text.empty() ? "" : ", ") + std::to_string(verdict.line);
  return text;
}

}  // namespace history
