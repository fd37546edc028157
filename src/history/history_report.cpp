#include "history/history_report.h"

#include <algorithm>
#include <string_view>

#include "core/decimal_text.h"
#include "core/text_encoding.h"

namespace history {
namespace {

std::size_t ReportCharacters(const std::string& text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string ReportSeconds(const HistoryRecord& r) { return core::DecimalText(r.seconds, 1); }

std::string ReportFileNames(const HistoryRecord& r) {
  std::string names;
  for (const SentFile& file : r.files) names += (names.empty() ? "" : ", ") + file.name;
  return names;
}

// A cell a spreadsheet would take for a formula (or, behind a tab or a
// carriage return, for one after its own trimming).
bool CsvFormulaLike(const std::string& text) {
  return !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
}

std::string CsvFieldText(const std::string& cell) {
  const std::string text = core::EscapeControls(cell, core::LineEnds::Keep);
  const bool formulaLike = CsvFormulaLike(text);
  if (!formulaLike && text.find_first_of(",\"\r\n") == std::string::npos) return text;
  // A leading quote makes a spreadsheet show the cell as text instead of
  // evaluating it.
  std::string quoted = formulaLike ? "\"'" : "\"";
  for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

// Every key of the record, in the order of its line.
const std::vector<Column>& CsvReportColumns() {
  static const std::vector<Column> columns = {
      {"time", [](const HistoryRecord& r) { return r.time; }},
      {"user", [](const HistoryRecord& r) { return r.user; }},
      {"host", [](const HistoryRecord& r) { return r.host; }},
      {"updater_version", [](const HistoryRecord& r) { return r.updaterVersion; }},
      {"installation", [](const HistoryRecord& r) { return r.installation; }},
      {"port", [](const HistoryRecord& r) { return r.port; }},
      {"port_id", [](const HistoryRecord& r) { return r.portId; }},
      {"instrument", [](const HistoryRecord& r) { return r.instrument; }},
      {"device_number", [](const HistoryRecord& r) { return r.deviceNumber; }},
      {"serial", [](const HistoryRecord& r) { return r.serial; }},
      {"pcb", [](const HistoryRecord& r) { return r.pcb; }},
      {"version_before", [](const HistoryRecord& r) { return r.versionBefore; }},
      {"version_offered", [](const HistoryRecord& r) { return r.versionOffered; }},
      {"version_after", [](const HistoryRecord& r) { return r.versionAfter; }},
      {"family", [](const HistoryRecord& r) { return r.family; }},
      {"files", FilesText},
      {"outcome", [](const HistoryRecord& r) { return std::string(OutcomeName(r.outcome)); }},
      {"message", [](const HistoryRecord& r) { return r.message; }},
      {"seconds", ReportSeconds},
      {"prev", [](const HistoryRecord& r) { return r.prev; }},
  };
  return columns;
}

}  // namespace

const std::vector<Column>& ReportColumns() {
  static const std::vector<Column> columns = {
      {"Time", [](const HistoryRecord& r) { return r.time; }},
      {"Instrument", [](const HistoryRecord& r) { return r.instrument; }},
      {"Device", [](const HistoryRecord& r) { return r.deviceNumber; }},
      {"Serial", [](const HistoryRecord& r) { return r.serial; }},
      {"Before", [](const HistoryRecord& r) { return r.versionBefore; }},
      {"Offered", [](const HistoryRecord& r) { return r.versionOffered; }},
      {"After", [](const HistoryRecord& r) { return r.versionAfter; }},
      {"Outcome", [](const HistoryRecord& r) { return std::string(OutcomeName(r.outcome)); }},
      {"User", [](const HistoryRecord& r) { return r.user + "@" + r.host; }},
      {"Port", [](const HistoryRecord& r) { return r.port; }},
      {"Seconds", ReportSeconds},
      {"Files", ReportFileNames},
      {"Message", [](const HistoryRecord& r) { return r.message; }},
  };
  return columns;
}

std::string FilesText(const HistoryRecord& record) {
  std::string text;
  for (const SentFile& file : record.files) {
    if (!text.empty()) text += "; ";
    text += file.name + " (" + std::to_string(file.bytes) + " bytes, sha256 " + file.sha256 + ")";
  }
  return text;
}

std::string FormatTable(const std::vector<HistoryRecord>& records, const std::vector<std::size_t>& lines) {
  const std::vector<Column>& columns = ReportColumns();
  const bool numbered = lines.size() == records.size() && !lines.empty();
  std::vector<std::vector<std::string>> rows(1);
  if (numbered) rows[0].push_back("Line");
  for (const Column& column : columns) rows[0].push_back(column.heading);
  for (std::size_t i = 0; i < records.size(); ++i) {
    const HistoryRecord& record = records[i];
    std::vector<std::string> row;
    if (numbered) row.push_back(std::to_string(lines[i]));
    for (const Column& column : columns) {
      std::string cell = column.text(record);
      std::replace_if(cell.begin(), cell.end(), [](char c) { return c == '\n' || c == '\r' || c == '\t'; }, ' ');
      row.push_back(core::EscapeControls(cell));
    }
    rows.push_back(std::move(row));
  }
  std::vector<std::size_t> widths(rows[0].size(), 0);
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], ReportCharacters(row[i]));
  }
  std::string table;
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t i = 0; i < row.size(); ++i) {
      line += row[i];
      if (i + 1 < row.size()) line += std::string(widths[i] - ReportCharacters(row[i]) + 2, ' ');
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    table += line + "\n";
  }
  return table;
}

std::string FormatCsv(const std::vector<HistoryRecord>& records) {
  std::string csv;
  const std::vector<Column>& columns = CsvReportColumns();
  for (std::size_t i = 0; i < columns.size(); ++i) csv += (i > 0 ? "," : "") + std::string(columns[i].heading);
  csv += "\r\n";
  for (const HistoryRecord& record : records) {
    for (std::size_t i = 0; i < columns.size(); ++i) csv += (i > 0 ? "," : "") + CsvFieldText(columns[i].text(record));
    csv += "\r\n";
  }
  return csv;
}

}  // namespace history
