#include "ui/console/history_commands.h"

#include <string>
#include <vector>

#include "core/text_encoding.h"
#include "history/history_file.h"
#include "history/history_report.h"

namespace console {

int PrintHistory(bool csv, std::ostream& out, std::ostream& err) {
  const std::string path = history::DefaultHistoryPath();
  const history::HistoryLines file = history::ReadHistoryLines(path);
  if (!file.error.empty()) {
    err << "instrument-updater: " << file.error << "\n";
    return 1;
  }
  std::vector<history::HistoryRecord> records;
  bool allRead = true;
  for (std::size_t i = 0; i < file.lines.size(); ++i) {
    std::string error;
    if (std::optional<history::HistoryRecord> record = history::ParseRecordLine(file.lines[i], error)) {
      records.push_back(std::move(*record));
    } else {
      // The reason may quote the line's own text.
      err << path << ": line " << i + 1 << " is not a record: " << core::EscapeControls(error) << "\n";
      allRead = false;
    }
  }
  if (csv) {
    out << history::FormatCsv(records);
  } else if (records.empty()) {
    out << "No update history in " << path << "\n";
  } else {
    out << history::FormatTable(records);
  }
  return allRead ? 0 : 1;
}

int VerifyHistory(std::ostream& out, std::ostream& err) {
  const std::string path = history::DefaultHistoryPath();
  const history::HistoryLines file = history::ReadHistoryLines(path);
  if (!file.error.empty()) {
    err << "instrument-updater: " << file.error << "\n";
    return 1;
  }
  if (!file.exists) {
    out << "No update history in " << path << "\n";
    return 0;
  }
  const history::ChainVerdict verdict = history::VerifyChain(file.lines);
  if (!verdict.Ok()) {
    out << path << ": line " << verdict.line << ": " << core::EscapeControls(verdict.reason) << "\n";
    return 1;
  }
  out << path << ": " << file.lines.size() << " records, the chain is whole\n";
  return 0;
}

}  // namespace console
