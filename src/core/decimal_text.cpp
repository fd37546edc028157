#include "core/decimal_text.h"

#include <algorithm>
#include <charconv>

namespace core {

std::string DecimalText(double value, int fractionDigits) {
  char digits[64];
  const auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed,
                                    std::clamp(fractionDigits, 0, 9));
  // Too large for the buffer in fixed form (beyond 1e50): the shortest form fits.
  if (result.ec != std::errc()) {
    return std::string(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
  }
  return std::string(digits, result.ptr);
}

std::optional<double> DecimalValue(std::string_view text) {
  double value = 0.0;
  const char* const end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, value, std::chars_format::general);
  if (text.empty() || result.ec != std::errc() || result.ptr != end) return std::nullopt;
  return value;
}

double LeadingDecimal(std::string_view text) {
  const std::size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return 0.0;
  text.remove_prefix(start);
  // from_chars takes a minus sign but no plus sign.
  if (text.size() > 1 && text[0] == '+' && text[1] != '-') text.remove_prefix(1);
  double value = 0.0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  return result.ec == std::errc() ? value : 0.0;
}

}  // namespace core
