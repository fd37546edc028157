#include "ui/console/fleet_limit.h"

#include "platform/clock.h"
#include "run/device_record.h"
#include "updater/workflow/download_time.h"

namespace console {
namespace {

constexpr std::int64_t kMinuteMs = 60000;
// A second component above version 200 that is newer than the instrument's.
constexpr std::int32_t kLongSecondVersion = 201;

}  // namespace

std::uint32_t LongestDownloadMinutes() {
  updater::DeviceRecord record;
  record.FirstFile = "LONG";
  record.SecondVersion = kLongSecondVersion;
  record.SecondOfferedVersion = kLongSecondVersion;
  return updater::DownloadMinutes(updater::DK_LONG, record, true);
}

int WorkerLimitMinutes(std::uint32_t downloadMinutes) {
  return kWorkerSearchMinutes + kWorkerEstimateFactor * static_cast<int>(downloadMinutes);
}

std::chrono::steady_clock::duration RealTime(std::int64_t ms) {
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      platform::SystemClock().RealDuration(static_cast<platform::Tick>(ms)));
}

std::string LimitText(int minutes) { return "no end within " + std::to_string(minutes) + " min"; }

}  // namespace console
