#pragma once
// The user at the instrument: what a failure's text asks of him.
#include <string>

#include "soak_plan.h"

namespace soak {

/// The simulator's operator action for a failure that showed `text`: off
/// and on with the PRG key held where the text asks for it (as the family
/// takes it), plainly off and on otherwise.
std::string ActionFor(const std::string& text, const Family& family);

/// How many times `text` asks whether to start the update again (in either language).
std::size_t CountStartAgainQuestions(const std::string& text);

}  // namespace soak
