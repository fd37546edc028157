#pragma once
// The user at the instrument and at the terminal: what a failure's text asks
// of him, and how he answers the program's questions.
#include <cstddef>
#include <string>

#include "soak_plan.h"

namespace soak {

/// The simulator's operator action for a failure that showed `text`: off
/// and on with the PRG key held where the text asks for it (as the family
/// takes it), plainly off and on otherwise.
std::string ActionFor(const std::string& text, const Family& family);

/// How many questions (each ends in "[y/n]") `shown` holds.
std::size_t CountQuestions(const std::string& shown);

enum class Answer {
  kYes,
  kNo,
  kActThenYes,  ///< the user first does what the failure's text says, then goes on
};

/// The answer to a question whose text (everything the program showed since
/// the question before) is `text`. A failure that offers to go on (start
/// again, search again) gets the user's one retry while `retryLeft`, a no
/// after it; every other question a yes.
Answer AnswerTo(const std::string& text, bool retryLeft);

}  // namespace soak
