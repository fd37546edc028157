#include "updater/run_history.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "core/text_encoding.h"
#include "history/file_digest.h"
#include "history/history_file.h"
#include "history/last_record.h"
#include "platform/port_identity.h"

namespace updater {
namespace {

// "2024-05-06T14:03:11+02:00": local time with its offset from UTC.
std::string IsoLocalTime(std::time_t when) {
  std::tm local{};
  ::localtime_r(&when, &local);
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  const long offset = local.tm_gmtoff / 60;
  const long magnitude = offset < 0 ? -offset : offset;
  char zone[32];
  std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", offset < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
  return std::string(text) + zone;
}

std::string RunUserName() {
  if (const passwd* account = ::getpwuid(::geteuid()); account != nullptr && account->pw_name != nullptr)
    return account->pw_name;
  const char* user = std::getenv("USER");
  return user != nullptr ? user : "";
}

std::string RunHostName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

std::string ByIdName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

}  // namespace

void RunHistory::Begin() {
  if (open_) return;
  open_ = true;
  identified_ = false;
  programmingBegun_ = false;
  nothingToDo_ = false;
  started_ = std::chrono::steady_clock::now();
  record_ = history::HistoryRecord();
  record_.time = IsoLocalTime(std::time(nullptr));
  record_.user = RunUserName();
  record_.host = RunHostName();
  record_.updaterVersion = UPDATER_VERSION;
  record_.installation = installation_;
}

void RunHistory::BeginRetry() {
  if (open_) return;
  const history::HistoryRecord ended = std::move(record_);
  const bool wasIdentified = identified_;
  Begin();
  if (!wasIdentified) return;
  record_.instrument = ended.instrument;
  record_.deviceNumber = ended.deviceNumber;
  record_.serial = ended.serial;
  record_.pcb = ended.pcb;
  record_.family = ended.family;
  record_.port = ended.port;
  record_.portId = ended.portId;
  record_.files = ended.files;
  identified_ = true;
}

void RunHistory::Identified(const DeviceRecord& record, std::string_view family, const std::string& port) {
  Begin();
  record_.instrument = core::Cp1252ToUtf8(record.DeviceName.view());
  record_.deviceNumber = core::Cp1252ToUtf8(record.DeviceNumber.view());
  record_.serial = core::Cp1252ToUtf8(record.SerialNumber.view());
  record_.pcb = core::Cp1252ToUtf8(record.PcbNumber.view());
  record_.family = family;
  if (!port.empty()) {
    record_.port = port;
    record_.portId = ByIdName(platform::IdentifyPort(port).byId);
  }
  const std::string version = core::Cp1252ToUtf8(record.InstrumentVersionText.view());
  if (!identified_) record_.versionBefore = version;
  else if (programmingBegun_) record_.versionAfter = version;
  identified_ = true;
}

void RunHistory::VersionReported(std::string_view text) {
  if (open_ && programmingBegun_) record_.versionAfter = core::Cp1252ToUtf8(text);
}

bool RunHistory::LastUpdateUnfinished(std::string_view serial) {
  return history::LastUpdateUnfinished(history::DefaultHistoryPath(), core::Cp1252ToUtf8(serial));
}

void RunHistory::FileSent(std::string_view name, const std::string& path) {
  if (!open_) return;
  const std::string utf8 = core::Cp1252ToUtf8(name);
  for (const history::SentFile& file : record_.files) {
    if (file.name == utf8) return;
  }
  const std::optional<history::FileDigest> digest = history::DigestFile(path);
  record_.files.push_back({utf8, digest ? digest->bytes : 0, digest ? digest->sha256 : std::string()});
}

history::AppendResult RunHistory::End(history::Outcome outcome, std::string_view offeredVersion,
                                      std::string_view message) {
  if (!open_) return {};
  open_ = false;
  if (!identified_) return {};
  record_.versionOffered = core::Cp1252ToUtf8(offeredVersion);
  record_.outcome = outcome;
  record_.message = core::Cp1252ToUtf8(message);
  record_.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  return history::AppendRecord(history::DefaultHistoryPath(), record_);
}

}  // namespace updater
