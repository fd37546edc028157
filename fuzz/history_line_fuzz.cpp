// The update history file: any bytes as its lines, checked as a chain, and
// each line read as a record. A record that reads must write back to a line
// that reads as the same record.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "history/history_file.h"
#include "history/history_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  history::VerifyChain(lines);
  for (const std::string& line : lines) {
    std::string error;
    const auto record = history::ParseRecordLine(line, error);
    if (!record) continue;
    const std::string written = history::RecordLine(*record);
    const auto again = history::ParseRecordLine(written, error);
    if (!again || history::RecordLine(*again) != written) __builtin_trap();
  }
  return 0;
}
