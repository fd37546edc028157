#include "soak_plan.h"

#include <random>

namespace soak {
namespace {

// Kinds by the place a fault hits: a boot loader's frame answered by an
// acknowledgement alone or by a reply frame with a checksum, a reply that
// carries data read back, a text command of the running firmware, a block or
// record of a file transfer.
const std::vector<const char*> kAcknowledged{"nak", "noack", "garbage", "silence", "unplug", "power"};
const std::vector<const char*> kReplied{"nak", "noack", "badsum", "garbage", "silence", "unplug", "power"};
const std::vector<const char*> kReadBack{"nak", "noack", "badsum", "corrupt", "garbage", "silence", "unplug", "power"};
const std::vector<const char*> kText{"refuse", "noack", "garbage", "silence", "unplug", "power"};
const std::vector<const char*> kBlock{"nak", "noack", "corrupt", "garbage", "silence", "unplug", "power"};
const std::vector<const char*> kRecord{"nak", "abort", "garbage", "silence", "unplug", "power"};
const std::vector<const char*> kWinceFrame{"nak", "noack", "corrupt", "refuse", "garbage", "silence", "unplug", "power"};
const std::vector<const char*> kUnanswered{"silence", "unplug", "power"};

// The text commands every family's run sends to the running firmware: the
// search's, the identification's and those after the update (`more`).
std::vector<Target> WithTextCommands(std::vector<Target> targets, std::vector<Target> more) {
  for (const char* command : {"1111", "2003", "2001", "4001"}) targets.push_back({command, 1, kText, true});
  for (Target& target : more) {
    target.kinds = kText;
    target.command = true;
    targets.push_back(std::move(target));
  }
  return targets;
}

// A fault repeated from its occurrence on ("+") only differs from a single
// one where a later occurrence would otherwise go through.
bool CanRepeat(const std::string& kind) {
  return kind != "silence" && kind != "unplug" && kind != "power";
}

}  // namespace

const std::vector<Family>& Families() {
  // Occurrences: how many times an update without faults meets the target
  // (rounded down where it varies).
  static const std::vector<Family> families{
      {"classic", "msp430-classic", "MC1.TXT", "-ti-txt", "firmware_version", "1.20", "power-cycle boot-key",
       WithTextCommands({{"sync", 120, kAcknowledged},
                         {"password", 2, kAcknowledged},
                         {"version", 1, kReadBack},
                         {"baud", 1, kAcknowledged},
                         {"erase", 97, kAcknowledged},
                         {"rx", 15, kAcknowledged},
                         {"tx", 12, kReadBack},
                         {"loadpc", 1, kAcknowledged}},
                        {{"5577", 1, {}}, {"5588", 1, {}}, {"1000", 3, {}}, {"1121", 3, {}}, {"6162", 1, {}}})},
      {"5xx", "msp430-5xx", "MF5.TXT", "-ti-txt", "firmware_version", "2.10", "power-cycle boot-key",
       WithTextCommands({{"password", 1, kReplied},
                         {"version", 1, kReadBack},
                         {"baud", 1, kReplied},
                         {"erase", 82, kReplied},
                         {"rx", 20, kReplied},
                         {"tx", 12, kReadBack},
                         {"loadpc", 1, kReplied}},
                        {{"5577", 1, {}}, {"5588", 1, {}}, {"1000", 2, {}}, {"1121", 1, {}}})},
      {"emf", "emf", "EMF1.BIN", nullptr, "firmware_version", "1.10", "power-cycle",
       WithTextCommands({{"xmodem", 65, kBlock}, {"eot", 1, kBlock}, {"crc-reply", 1, kReadBack}},
                        {{"1000", 2, {}}, {"1250", 1, {}}, {"2051", 1, {}}})},
      {"basic-loader", "basic-loader", "L3_TermH.A37", "-motorola", "second_version", "1.30", "power-cycle",
       WithTextCommands({{"announce", 1, {"garbage", "silence", "unplug", "power"}}, {"record", 1028, kRecord}},
                        {{"1000", 1, {}}, {"2005", 1, {}}, {"1220", 1, {}}})},
      {"wince", "wince", "WINCEAPP.EXE,HELPER.DLL,TARVOSTARTUP.EXE,SETTINGS.DAT", nullptr, "firmware_version", "4.20",
       "power-cycle",
       WithTextCommands({{"frame", 31, kWinceFrame}},
                        {{"2100", 1, {}}, {"1300", 2, {}}, {"1201", 4, {}}, {"1202", 4, {}}, {"1203", 1, {}},
                         {"1600", 1, {}}})},
      {"m16", "m16", "M16FW.MOT", "-motorola", "firmware_version", "1.10", "power-cycle boot-key",
       WithTextCommands({{"connect", 1, kReplied},
                         {"erase", 1, kReplied},
                         {"write", 34, kReplied},
                         {"read", 30, kReadBack},
                         {"validate", 1, kReplied},
                         {"start", 1, kReplied}},
                        {{"1200", 1, {}}, {"1600", 1, {}}})},
      {"pic32", "pic32", "P32FW.HEX", "-intel", "firmware_version", "2.10", "power-cycle boot-key",
       WithTextCommands({{"version", 1, kReplied},
                         {"erase", 1, kReplied},
                         {"program", 259, kReplied},
                         {"crc", 2, kReadBack},
                         {"jump", 1, kUnanswered}},
                        {{"1200", 1, {}}})},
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
    // The text commands outnumber the programming's own targets, but the
    // programming is where a fault can leave an instrument half written.
    const bool command = below(3) == 0;
    std::vector<const Target*> pool;
    for (const Target& target : family.targets) {
      if (target.command == command) pool.push_back(&target);
    }
    const Target& target = *pool[below(pool.size())];
    const std::string kind = target.kinds[below(target.kinds.size())];
    const std::size_t occurrence = 1 + below(static_cast<std::size_t>(target.occurrences));
    const bool repeat = CanRepeat(kind) && below(4) == 0;
    draws.push_back({&family, kind + ":" + target.name + "@" + std::to_string(occurrence) + (repeat ? "+" : "")});
  }
  return draws;
}

}  // namespace soak
