#include "soak_operator.h"

namespace soak {
namespace {

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
  return count;
}

}  // namespace

std::string ActionFor(const std::string& text, const Family& family) {
  const bool keyHeld = text.find("hold the PRG key") != std::string::npos ||
                       text.find("die Taste PRG") != std::string::npos;
  return keyHeld ? family.keyHeldAction : "power-cycle";
}

std::size_t CountStartAgainQuestions(const std::string& text) {
  return Count(text, "Start the update again?") + Count(text, "Update erneut starten?");
}

}  // namespace soak
