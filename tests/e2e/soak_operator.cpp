#include "soak_operator.h"

namespace soak {
namespace {

bool Holds(const std::string& text, const char* what) { return text.find(what) != std::string::npos; }

}  // namespace

std::string ActionFor(const std::string& text, const Family& family) {
  const bool keyHeld = Holds(text, "hold the PRG key") || Holds(text, "die Taste PRG");
  return keyHeld ? family.keyHeldAction : "power-cycle";
}

std::size_t CountQuestions(const std::string& shown) {
  const std::string mark = "[y/n]";
  std::size_t count = 0;
  for (std::size_t at = shown.find(mark); at != std::string::npos; at = shown.find(mark, at + mark.size())) ++count;
  return count;
}

Answer AnswerTo(const std::string& text, bool retryLeft) {
  const bool failure = Holds(text, "Start the update again?") || Holds(text, "Update erneut starten?") ||
                       Holds(text, "[Error]") || Holds(text, "[Fehler]");
  if (!failure) return Answer::kYes;
  return retryLeft ? Answer::kActThenYes : Answer::kNo;
}

}  // namespace soak
