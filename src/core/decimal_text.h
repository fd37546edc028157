#pragma once
// Decimal numbers as text with a point, whatever the C locale says. A window
// toolkit switches the C library to the user's locale, where printf writes
// "12,3" and strtod stops at the point of "1.60"; every number the program
// writes or reads in its files, replies and logs goes through here instead.
// Pure functions; any thread.
#include <optional>
#include <string>
#include <string_view>

namespace core {

/// `value` with exactly `fractionDigits` digits after the point (0 to 9;
/// none and no point for 0), rounded: DecimalText(12.34, 1) is "12.3".
std::string DecimalText(double value, int fractionDigits);

/// The number that the whole of `text` is ("1.60", "12", "-0.5", "2e3");
/// nothing when the text is empty or anything in it is not part of the number.
std::optional<double> DecimalValue(std::string_view text);

/// The number at the start of `text`, after blanks, as far as it reads (an
/// optional sign, digits, a point, digits, an exponent); 0 when it does not
/// start with one. For texts that carry more after the number ("1.60 beta").
double LeadingDecimal(std::string_view text);

}  // namespace core
