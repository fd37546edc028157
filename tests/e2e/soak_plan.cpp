#include "soak_plan.h"

#include <random>

namespace soak {
namespace {

// Kinds by the place a fault hits: a boot loader's frame and its reply, a
// reply that carries data read back, a text command of the running
// firmware, a block of a file transfer.
const std::vector<const char*> kFrame{"nak", "noack", "badsum", "garbage", "silence", "unplug", "power"};
const std::vector<const char*> kReadBack{"nak", "noack", "badsum", "corrupt", "garbage", "silence", "unplug", "power"};
const std::vector<const char*> kText{"refuse", "noack", "garbage", "silence", "unplug", "power"};
const std::vector<const char*> kBlock{"nak", "noack", "corrupt", "garbage", "silence", "unplug", "power"};
const std::vector<const char*> kRecord{"nak", "abort", "garbage", "silence", "unplug", "power"};
const std::vector<const char*> kWinceFrame{"nak", "noack", "corrupt", "refuse", "garbage", "silence", "unplug", "power"};

// The text commands every family's run sends to the running firmware before
// its boot loader or transfer starts: the search and the identification.
std::vector<Target> WithIdentification(std::vector<Target> targets) {
  targets.push_back({"1111", 1, kText});
  targets.push_back({"2001", 1, kText});
  return targets;
}

// A fault repeated from its occurrence on ("+") only differs from a single
// one where a later occurrence would otherwise go through.
bool CanRepeat(const std::string& kind) {
  return kind != "silence" && kind != "unplug" && kind != "power";
}

}  // namespace

const std::vector<Family>& Families() {
  static const std::vector<Family> families{
      {"classic", "msp430-classic", "MC1.TXT", "-ti-txt", "firmware_version", "1.20", "power-cycle boot-key",
       WithIdentification({{"sync", 20, kFrame},
                           {"password", 2, kFrame},
                           {"mass-erase", 1, kFrame},
                           {"rx", 12, kFrame},
                           {"tx", 2, kReadBack},
                           {"loadpc", 1, kFrame}})},
      {"5xx", "msp430-5xx", "MF5.TXT", "-ti-txt", "firmware_version", "2.10", "power-cycle boot-key",
       WithIdentification({{"password", 1, kFrame},
                           {"mass-erase", 1, kFrame},
                           {"rx", 12, kFrame},
                           {"tx", 2, kReadBack},
                           {"loadpc", 1, kFrame}})},
      {"emf", "emf", "EMF1.BIN", nullptr, "firmware_version", "1.10", "power-cycle",
       WithIdentification({{"1250", 1, kText},
                           {"2051", 1, kText},
                           {"xmodem", 60, kBlock},
                           {"eot", 1, kBlock},
                           {"crc-reply", 1, kReadBack}})},
      {"basic-loader", "basic-loader", "L3_TermH.A37", "-motorola", "second_version", "1.30", "power-cycle",
       WithIdentification({{"2005", 1, kText},
                           {"1220", 1, kText},
                           {"announce", 1, {"garbage", "silence", "unplug", "power"}},
                           {"record", 1000, kRecord}})},
      {"wince", "wince", "WINCEAPP.EXE,HELPER.DLL,TARVOSTARTUP.EXE,SETTINGS.DAT", nullptr, "firmware_version", "4.20",
       "power-cycle",
       WithIdentification({{"1300", 1, kText},
                           {"1201", 4, kText},
                           {"1202", 4, kText},
                           {"1203", 1, kText},
                           {"frame", 30, kWinceFrame}})},
      {"m16", "m16", "M16FW.MOT", "-motorola", "firmware_version", "1.10", "power-cycle boot-key",
       WithIdentification({{"1200", 1, kText},
                           {"connect", 1, kFrame},
                           {"erase", 1, kFrame},
                           {"write", 30, kFrame},
                           {"read", 1, kReadBack},
                           {"validate", 1, kFrame},
                           {"start", 1, kFrame}})},
      {"pic32", "pic32", "P32FW.HEX", "-intel", "firmware_version", "2.10", "power-cycle boot-key",
       WithIdentification({{"1200", 1, kText},
                           {"version", 1, kFrame},
                           {"erase", 1, kFrame},
                           {"program", 250, kFrame},
                           {"crc", 1, kReadBack},
                           {"jump", 1, {"silence", "unplug", "power"}}})},
  };
  return families;
}

const Family* FindFamily(const std::string& name) {
  for (const Family& family : Families()) {
    if (name == family.name) return &family;
  }
  return nullptr;
}

std::vector<Draw> DrawRuns(std::uint64_t seed, int runs) {
  // mt19937_64 gives the same numbers everywhere; the standard distributions
  // do not, so a seed printed on one machine is drawn here by plain modulo.
  std::mt19937_64 random(seed);
  const auto below = [&random](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  const std::vector<Family>& families = Families();
  std::vector<Draw> draws;
  for (int i = 0; i < runs; ++i) {
    const Family& family = families[static_cast<std::size_t>(i) % families.size()];
    const Target& target = family.targets[below(family.targets.size())];
    const std::string kind = target.kinds[below(target.kinds.size())];
    const std::size_t occurrence = 1 + below(static_cast<std::size_t>(target.occurrences));
    const bool repeat = CanRepeat(kind) && below(4) == 0;
    draws.push_back({&family, kind + ":" + target.name + "@" + std::to_string(occurrence) + (repeat ? "+" : "")});
  }
  return draws;
}

}  // namespace soak
