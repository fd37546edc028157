#pragma once
// One record of the update history: who updated which instrument when, from
// which files, and how it ended. A record is one line of JSON; `prev` links it
// to the line before (the SHA-256 of that line's bytes), which makes the file
// a chain in which a changed, removed or inserted line shows.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace history {

/// A file the run sent: its name, size and SHA-256 as read from disk. The
/// history never holds a file's content.
struct SentFile {
  std::string name;
  std::uint64_t bytes = 0;
  std::string sha256;  ///< lower-case hexadecimal
};

/// How a run ended, as the history names it.
enum class Outcome {
  Updated,      ///< the instrument was updated
  Current,      ///< it already had the offered version; nothing was sent
  Declined,     ///< the user said No, or a version or device check said no
  Failed,       ///< programming failed or was aborted, or a file was refused
  Interrupted,  ///< the user interrupted the run (Ctrl+C, SIGTERM)
};

std::string_view OutcomeName(Outcome outcome);

/// Every text is UTF-8.
struct HistoryRecord {
  std::string time;  ///< the run's start, ISO 8601 with the offset: 2024-05-06T14:03:11+02:00
  std::string user;
  std::string host;
  std::string updaterVersion;
  std::string installation;  ///< the installation folder
  std::string port;          ///< the device path
  std::string portId;        ///< the name under /dev/serial/by-id/, or empty
  std::string instrument;    ///< the instrument's name as shown
  std::string deviceNumber;
  std::string serial;
  std::string pcb;
  std::string versionBefore;
  std::string versionOffered;
  std::string versionAfter;  ///< reported after the update; empty when the instrument did not
  std::string family;
  std::vector<SentFile> files;
  Outcome outcome = Outcome::Failed;
  std::string message;  ///< the failure text shown to the user, or empty
  double seconds = 0.0;
  std::string prev;  ///< SHA-256 (hex) of the previous line, empty for the first
};

/// The record as one line of JSON, without the line end.
std::string RecordLine(const HistoryRecord& record);

/// Reads a line that RecordLine made: every key once, in any order, of its
/// type, and no other. Nothing, with the reason in `error`, otherwise.
std::optional<HistoryRecord> ParseRecordLine(std::string_view line, std::string& error);

}  // namespace history
