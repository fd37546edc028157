#include "soak_report.h"

#include <array>
#include <cstdio>
#include <string>

namespace soak {
namespace {

constexpr std::array<const char*, 6> kColumns{"in place", "second run", "said failed", "false success",
                                              "not recoverable", "no end"};

const char* NameOf(Outcome outcome) { return kColumns[static_cast<std::size_t>(outcome)]; }

// The program's output and file names reach the terminal as printable text only.
std::string Printable(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      out += c;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    }
  }
  return out;
}

struct Counts {
  std::array<int, kColumns.size()> outcomes{};
  int runs = 0;
  int notFired = 0;
  void Add(const TrialResult& result) {
    ++outcomes[static_cast<std::size_t>(result.outcome)];
    ++runs;
    if (!result.faultFired) ++notFired;
  }
};

void WriteRow(std::ostream& out, const std::string& name, const Counts& counts) {
  char row[160];
  std::snprintf(row, sizeof row, "%-13s %5d", name.c_str(), counts.runs);
  out << row;
  for (std::size_t i = 0; i < kColumns.size(); ++i) {
    std::snprintf(row, sizeof row, " %*d", static_cast<int>(std::string(kColumns[i]).size()), counts.outcomes[i]);
    out << row;
  }
  std::snprintf(row, sizeof row, " %15d\n", counts.notFired);
  out << row;
}

}  // namespace

bool IsBad(Outcome outcome) {
  return outcome == Outcome::kFalseSuccess || outcome == Outcome::kNotRecoverable || outcome == Outcome::kNoEnd;
}

void WriteReport(std::ostream& out, const std::string& heading, const std::vector<RunRecord>& runs) {
  for (const RunRecord& run : runs) {
    if (run.result.outcome == Outcome::kInPlace || run.result.outcome == Outcome::kSecondRun) continue;
    out << (IsBad(run.result.outcome) ? "BAD  " : "note ") << NameOf(run.result.outcome) << ": "
        << run.draw.family->name << " --fault " << run.draw.fault << (run.result.faultFired ? "" : " (did not fire)")
        << "\n     " << Printable(run.result.detail)
        << (run.result.kept.empty() ? "" : "\n     files: " + Printable(run.result.kept))
        << "\n     again: scripts/soak --family "
        << run.draw.family->name << " --fault " << run.draw.fault << "\n";
  }
  out << heading << ", " << runs.size() << (runs.size() == 1 ? " run\n" : " runs\n");
  char header[32];
  std::snprintf(header, sizeof header, "%-13s %5s", "family", "runs");
  out << header;
  for (const char* column : kColumns) out << ' ' << column;
  out << " fault not fired\n";
  Counts total;
  for (const Family& family : Families()) {
    Counts counts;
    for (const RunRecord& run : runs) {
      if (run.draw.family != &family) continue;
      counts.Add(run.result);
      total.Add(run.result);
    }
    if (counts.runs > 0) WriteRow(out, family.name, counts);
  }
  WriteRow(out, "total", total);
}

}  // namespace soak
