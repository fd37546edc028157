#include "history/history_record.h"

#include <array>
#include <charconv>
#include <set>

#include "core/decimal_text.h"
#include "core/text_encoding.h"
#include "history/json_line.h"

namespace history {
namespace {

constexpr std::array<Outcome, 5> kRecordOutcomes = {Outcome::Updated, Outcome::Current, Outcome::Declined,
                                              Outcome::Failed, Outcome::Interrupted};

std::string RecordSecondsText(double seconds) { return core::DecimalText(seconds < 0.0 ? 0.0 : seconds, 1); }

void AppendRecordKey(std::string& line, std::string_view key) {
  if (line.size() > 1) line.push_back(',');
  core::AppendJsonString(line, key);
  line.push_back(':');
}

void AppendRecordText(std::string& line, std::string_view key, std::string_view value) {
  AppendRecordKey(line, key);
  core::AppendJsonString(line, value);
}

void AppendRecordFiles(std::string& line, const std::vector<SentFile>& files) {
  AppendRecordKey(line, "files");
  line.push_back('[');
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i > 0) line.push_back(',');
    std::string item = "{";
    AppendRecordText(item, "name", files[i].name);
    AppendRecordKey(item, "bytes");
    item += std::to_string(files[i].bytes);
    AppendRecordText(item, "sha256", files[i].sha256);
    line += item + "}";
  }
  line.push_back(']');
}

// The text members, in the order of the line.
using RecordTextMember = std::string HistoryRecord::*;
const std::array<std::pair<std::string_view, RecordTextMember>, 15>& RecordTextKeys() {
  static const std::array<std::pair<std::string_view, RecordTextMember>, 15> keys = {{
      {"time", &HistoryRecord::time},
      {"user", &HistoryRecord::user},
      {"host", &HistoryRecord::host},
      {"updater_version", &HistoryRecord::updaterVersion},
      {"installation", &HistoryRecord::installation},
      {"port", &HistoryRecord::port},
      {"port_id", &HistoryRecord::portId},
      {"instrument", &HistoryRecord::instrument},
      {"device_number", &HistoryRecord::deviceNumber},
      {"serial", &HistoryRecord::serial},
      {"pcb", &HistoryRecord::pcb},
      {"version_before", &HistoryRecord::versionBefore},
      {"version_offered", &HistoryRecord::versionOffered},
      {"version_after", &HistoryRecord::versionAfter},
      {"family", &HistoryRecord::family},
  }};
  return keys;
}

std::vector<std::string_view> AllRecordKeys() {
  std::vector<std::string_view> keys;
  for (const auto& [key, member] : RecordTextKeys()) keys.push_back(key);
  keys.insert(keys.end(), {"files", "outcome", "message", "seconds", "prev"});
  return keys;
}

bool ReadRecordCount(const json::Value& value, std::uint64_t& count) {
  if (value.kind != json::Value::Kind::Number) return false;
  const std::string& text = value.text;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), count);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

bool ReadRecordSeconds(const json::Value& value, double& seconds) {
  if (value.kind != json::Value::Kind::Number || value.text.front() == '-') return false;
  const std::optional<double> read = core::DecimalValue(value.text);
  if (read) seconds = *read;
  return read.has_value();
}

bool ReadRecordOutcome(const json::Value& value, Outcome& outcome) {
  for (Outcome candidate : kRecordOutcomes) {
    if (value.kind == json::Value::Kind::String && value.text == OutcomeName(candidate)) {
      outcome = candidate;
      return true;
    }
  }
  return false;
}

// A hash in the form RecordLine writes it, or (for `prev` of the first line) empty.
bool IsRecordDigest(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::optional<SentFile> ReadRecordFile(const json::Object& item, std::string& error) {
  SentFile file;
  std::set<std::string> seen;
  for (const auto& [key, value] : item) {
    if (!seen.insert(key).second) {
      error = "file key \"" + key + "\" twice";
      return std::nullopt;
    }
    bool ok = false;
    if (key == "name") {
      ok = value.kind == json::Value::Kind::String;
      file.name = value.text;
    } else if (key == "bytes") {
      ok = ReadRecordCount(value, file.bytes);
    } else if (key == "sha256") {
      ok = value.kind == json::Value::Kind::String && (value.text.empty() || IsRecordDigest(value.text));
      file.sha256 = value.text;
    } else {
      error = "unknown file key \"" + key + "\"";
      return std::nullopt;
    }
    if (!ok) {
      error = "bad value of file key \"" + key + "\"";
      return std::nullopt;
    }
  }
  if (seen.size() != 3) {
    error = "a file lacks name, bytes or sha256";
    return std::nullopt;
  }
  return file;
}

// One member of the record; false with `error` set when the key is unknown or
// its value is not of its kind.
bool ReadRecordMember(const std::string& key, const json::Value& value, HistoryRecord& record, std::string& error) {
  for (const auto& [name, member] : RecordTextKeys()) {
    if (key != name) continue;
    record.*member = value.text;
    if (value.kind == json::Value::Kind::String) return true;
    error = "\"" + key + "\" is not a string";
    return false;
  }
  bool ok = false;
  if (key == "files") {
    ok = value.kind == json::Value::Kind::Array;
    for (const json::Object& item : value.items) {
      std::optional<SentFile> file = ReadRecordFile(item, error);
      if (!file) return false;
      record.files.push_back(std::move(*file));
    }
  } else if (key == "outcome") {
    ok = ReadRecordOutcome(value, record.outcome);
  } else if (key == "message") {
    ok = value.kind == json::Value::Kind::String;
    record.message = value.text;
  } else if (key == "seconds") {
    ok = ReadRecordSeconds(value, record.seconds);
  } else if (key == "prev") {
    ok = value.kind == json::Value::Kind::String && (value.text.empty() || IsRecordDigest(value.text));
    record.prev = value.text;
  } else {
    error = "unknown key \"" + key + "\"";
    return false;
  }
  if (!ok) error = "bad value of \"" + key + "\"";
  return ok;
}

}  // namespace

std::string_view OutcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::Updated: return "updated";
    case Outcome::Current: return "current";
    case Outcome::Declined: return "declined";
    case Outcome::Failed: return "failed";
    case Outcome::Interrupted: break;
  }
  return "interrupted";
}

std::string RecordLine(const HistoryRecord& record) {
  std::string line = "{";
  for (const auto& [key, member] : RecordTextKeys()) AppendRecordText(line, key, record.*member);
  AppendRecordFiles(line, record.files);
  AppendRecordText(line, "outcome", OutcomeName(record.outcome));
  AppendRecordText(line, "message", record.message);
  AppendRecordKey(line, "seconds");
  line += RecordSecondsText(record.seconds);
  AppendRecordText(line, "prev", record.prev);
  return line + "}";
}

std::optional<HistoryRecord> ParseRecordLine(std::string_view line, std::string& error) {
  const std::optional<json::Object> object = json::ParseObject(line, error);
  if (!object) return std::nullopt;
  HistoryRecord record;
  std::set<std::string> seen;
  for (const auto& [key, value] : *object) {
    if (!seen.insert(key).second) {
      error = "key \"" + key + "\" twice";
      return std::nullopt;
    }
    if (!ReadRecordMember(key, value, record, error)) return std::nullopt;
  }
  std::string missing;
  for (std::string_view key : AllRecordKeys()) {
    if (seen.count(std::string(key)) == 0) missing += (missing.empty() ? "" : ", ") + std::string(key);
  }
  if (!missing.empty()) {
    error = "missing " + missing;
    return std::nullopt;
  }
  return record;
}

}  // namespace history
