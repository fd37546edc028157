#include "soak_judge.h"

#include <charconv>
#include <sstream>
#include <thread>

#include "image_compare.h"

namespace soak {
namespace {

using console::testing::Slurp;

std::string ImageVerdict(const Family& family, const std::string& installDir, const std::string& dumpDir) {
  const std::string flash = Slurp(dumpDir + "/flash.bin");
  const std::string file = installDir + "/" + family.image;
  if (family.format != nullptr) return console::testing::CompareWithImage(flash, file, family.format, dumpDir);
  if (std::string(family.preset) == "emf") {
    // The EMF processor keeps the .BIN as it came, followed by its padding.
    const std::string content = Slurp(file);
    return flash.compare(0, content.size(), content) == 0 ? "" : "the flash does not hold " + file;
  }
  // The WinCE instrument keeps each file of the list whole.
  std::stringstream names(family.image);
  for (std::string name; std::getline(names, name, ',');) {
    if (Slurp(dumpDir + "/wince/" + name) != Slurp(installDir + "/" + name)) {
      return "the instrument does not hold " + name;
    }
  }
  return "";
}

}  // namespace

std::string MemoryVerdict(const Family& family, const std::string& installDir, const std::string& dumpDir,
                          std::chrono::milliseconds settle) {
  const std::string reported = "\"" + std::string(family.versionField) + "\": \"" + family.version + "\"";
  constexpr auto kStep = std::chrono::milliseconds(50);
  for (auto waited = std::chrono::milliseconds(0);; waited += kStep) {
    if (Slurp(dumpDir + "/state.json").find(reported) != std::string::npos) break;
    if (waited >= settle) return "it does not report " + std::string(family.version);
    std::this_thread::sleep_for(kStep);
  }
  return ImageVerdict(family, installDir, dumpDir);
}

bool FaultFired(const std::string& state) {
  const std::string key = "\"faults\": ";
  const std::size_t at = state.find(key);
  if (at == std::string::npos) return false;
  unsigned fired = 0;
  const char* begin = state.data() + at + key.size();
  std::from_chars(begin, state.data() + state.size(), fired);
  return fired > 0;
}

}  // namespace soak
