// The soak: updates of every family, each with one random fault, run the way
// a user runs them, judged by the simulated instruments' memory.
//
//   soak_test [--seed N] [--runs N] [--jobs N] [--limit SECONDS] [--keep DIR]
//   soak_test --family NAME --fault RULE      (one run, e.g. to repeat a bad one)
// --keep DIR keeps the simulator's dump, the program's output and its run
// log of every run that went wrong in a folder below DIR.
//
// Exits 1 when any run ended in a false success, could not be recovered or
// did not end; 2 on a bad command line.
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "soak_plan.h"
#include "soak_report.h"
#include "soak_trial.h"

namespace soak {
namespace {

struct Options {
  std::uint64_t seed = 0;
  bool seeded = false;
  int runs = 14;
  int jobs = 2;
  TrialOptions trial;
  const Family* family = nullptr;
  std::string fault;
};

template <typename Number>
bool ParseNumber(std::string_view text, Number& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view name = argv[i];
    const std::string_view value = argv[i + 1];
    long seconds = 0;
    bool ok = true;
    if (name == "--seed") {
      ok = ParseNumber(value, options.seed);
      options.seeded = true;
    } else if (name == "--runs") {
      ok = ParseNumber(value, options.runs) && options.runs > 0;
    } else if (name == "--jobs") {
      ok = ParseNumber(value, options.jobs) && options.jobs > 0;
    } else if (name == "--limit") {
      ok = ParseNumber(value, seconds) && seconds > 0;
      options.trial.limits.run = std::chrono::seconds(seconds);
    } else if (name == "--family") {
      options.family = FindFamily(std::string(value));
      ok = options.family != nullptr;
    } else if (name == "--keep") {
      options.trial.keepDir = value;
    } else if (name == "--fault") {
      options.fault = value;
    } else {
      ok = false;
    }
    if (!ok) return false;
  }
  return argc % 2 == 1 && (options.family == nullptr) == options.fault.empty();
}

std::vector<Draw> Plan(Options& options) {
  if (options.family != nullptr) return {{options.family, options.fault}};
  if (!options.seeded) {
    options.seed = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  }
  return DrawRuns(options.seed, options.runs);
}

// Runs the draws on `jobs` threads, each with its own instrument; prints
// each run as it ends.
std::vector<RunRecord> RunAll(const std::vector<Draw>& draws, const Options& options) {
  std::vector<RunRecord> records(draws.size());
  std::atomic<std::size_t> next{0};
  std::mutex printing;
  const auto work = [&] {
    for (std::size_t i = next++; i < draws.size(); i = next++) {
      records[i] = {draws[i], RunTrial(draws[i], options.trial)};
      const std::lock_guard<std::mutex> lock(printing);
      std::cout << "run " << i + 1 << "/" << draws.size() << ": " << draws[i].family->name << " "
                << draws[i].fault << (IsBad(records[i].result.outcome) ? "  BAD" : "") << std::endl;
    }
  };
  std::vector<std::thread> workers;
  for (int j = 0; j < options.jobs; ++j) workers.emplace_back(work);
  for (std::thread& worker : workers) worker.join();
  return records;
}

}  // namespace
}  // namespace soak

int main(int argc, char** argv) {
  soak::Options options;
  if (!soak::ParseOptions(argc, argv, options)) {
    std::cerr << "usage: " << argv[0] << " [--seed N] [--runs N] [--jobs N] [--limit SECONDS] [--keep DIR]\n"
              << "       " << argv[0] << " --family NAME --fault KIND:TARGET[@N][+] [--limit SECONDS] [--keep DIR]\n";
    return 2;
  }
  // The program and the simulator run twenty times faster than an
  // instrument; the simulator is started at that scale.
  ::setenv("UPDATER_TIME_SCALE", "20", 1);
  const std::vector<soak::Draw> draws = soak::Plan(options);
  const std::string heading = options.family ? "the fault as given" : "seed " + std::to_string(options.seed);
  std::cout << heading << std::endl;
  const std::vector<soak::RunRecord> records = soak::RunAll(draws, options);
  soak::WriteReport(std::cout, heading, records);
  for (const soak::RunRecord& record : records) {
    if (soak::IsBad(record.result.outcome)) return 1;
  }
  return 0;
}
