#pragma once
// RunHistory: gathers the update history's record of the current run as it
// goes (start, identity, port, files, versions) and appends it to the history
// file when the run ends. Only a run that identified an instrument (or took
// one from a model menu item) leaves a record. A record that cannot be written
// is reported as a reason and never changes how the run ended.
// Main thread only.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "history/history_file.h"
#include "history/history_record.h"
#include "run/device_record.h"

namespace updater {

class RunHistory {
 public:
  explicit RunHistory(std::string installation) : installation_(std::move(installation)) {}

  /// A run starts: a new record, unless the last one has not ended yet (a
  /// programming that goes on in a new run that confirms it keeps its start,
  /// its files and the version from before).
  void Begin();
  /// OK after a failed programming programs the same instrument again without
  /// a new identification: a new record of its own, with the identity, port
  /// and files of the record that ended last. The version before is left
  /// empty: nobody asked the instrument what the failed run left in it.
  void BeginRetry();
  /// The instrument is known: its identity from `record` (Windows-1252), its
  /// family, and the port it answered on. The first identification of a
  /// record gives the version before the update.
  void Identified(const DeviceRecord& record, std::string_view family, const std::string& port);
  /// A back-end or an entry command has started to change the instrument.
  void ProgrammingBegun() { programmingBegun_ = true; }
  /// A run has begun its record and not ended it.
  bool Open() const { return open_; }
  /// The record is open and programming has begun: the instrument may be
  /// in its boot loader now.
  bool ProgrammingUnderWay() const { return open_ && programmingBegun_; }
  /// The instrument reported its version: after programming began, that is
  /// the version after the update.
  void VersionReported(std::string_view text);
  /// A file the run sends, found at `path` (its size and SHA-256 are read
  /// now); `name` as the installation names it.
  void FileSent(std::string_view name, const std::string& path);
  /// The instrument already has the offered version and was left as it is.
  void NothingToDo() { nothingToDo_ = true; }
  bool NothingWasToDo() const { return nothingToDo_; }
  /// The record as far as it is known (complete once End has run).
  const history::HistoryRecord& Record() const { return record_; }
  /// The history's last record of the instrument with serial number `serial`
  /// (Windows-1252) ended failed or interrupted: it may hold half a firmware
  /// whose version text is already the new one.
  static bool LastUpdateUnfinished(std::string_view serial);

  /// Ends the record: appends it to the history file when the run identified
  /// an instrument. Returns what became of it (Stored when nothing was to
  /// be written).
  history::AppendResult End(history::Outcome outcome, std::string_view offeredVersion, std::string_view message);
  /// Ends the record without writing it (no instrument, identified only).
  void Drop() { open_ = false; }

 private:
  std::string installation_;
  bool open_ = false;
  bool identified_ = false;
  bool programmingBegun_ = false;
  bool nothingToDo_ = false;
  std::chrono::steady_clock::time_point started_{};
  history::HistoryRecord record_;
};

}  // namespace updater
