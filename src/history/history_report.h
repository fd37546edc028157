#pragma once
// The update history for people: a table for the terminal and CSV for a
// spreadsheet. Both come from the same columns, which the window shows too.
#include <string>
#include <vector>

#include "history/history_record.h"

namespace history {

/// A column: its heading and its text for one record.
struct Column {
  const char* heading;
  std::string (*text)(const HistoryRecord&);
};

/// The columns of the table, in order.
const std::vector<Column>& ReportColumns();

/// "name (12345 bytes, sha256 ab12...)" for every file, separated by "; ".
std::string FilesText(const HistoryRecord& record);

/// A text table, one record per row in the order given, headings first;
/// columns padded to their widest cell (in characters, not bytes). Line
/// breaks and tabs in a cell become blanks, other control characters escapes.
/// With `lines` (the line each record stands on in the file), a first column
/// "Line" gives them, so that a line named elsewhere can be found.
std::string FormatTable(const std::vector<HistoryRecord>& records, const std::vector<std::size_t>& lines = {});

/// CSV (RFC 4180): a heading row with every key of the record, then one row
/// per record; fields with a comma, a quote or a line break are quoted.
/// Control characters other than line breaks and tabs become escapes, and a
/// field that starts with =, +, -, @, a tab or a carriage return is quoted
/// with a single quote in front, so that a spreadsheet shows it as text
/// instead of running it as a formula. Lines end with CR LF.
std::string FormatCsv(const std::vector<HistoryRecord>& records);

}  // namespace history
