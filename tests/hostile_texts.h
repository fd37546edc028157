#pragma once
// Texts an instrument, a file or a worker might hand over that would act on
// a terminal if shown as they are (retitle it, clear it, move the cursor,
// forge a line), and the check that what was shown holds none of that.
#include <string>
#include <string_view>
#include <vector>

struct HostileText {
  const char* what;
  std::string text;
  std::string visible;  ///< a part that must still be seen, as text
};

inline const std::vector<HostileText>& HostileTexts() {
  static const std::vector<HostileText> texts = {
      {"retitles and clears the terminal", "1412\x1b]0;OWNED\a\x1b[2J", "OWNED"},
      {"moves up and erases a line", "ok\x1b[1A\x1b[2K", "[1A"},
      {"backspaces over the text", "good\b\b\b\bbad", "bad"},
      {"DEL", "a\x7f" "b", "b"},
      // 0x9D is the C1 operating system command; a Windows-1252 reply maps it
      // to U+009D, and in UTF-8 text it is a stray byte.
      {"C1 operating system command", "x\x9D" "0;OWNED\x9C", "OWNED"},
  };
  return texts;
}

/// The first character in `shown` (UTF-8) that would act on a terminal, as
/// a readable escape: a C0 control other than line feed and tab (and carriage
/// return when `carriageReturns`), DEL, or a C1 control. Empty when none.
inline std::string ActingCharacter(std::string_view shown, bool carriageReturns = false) {
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const auto byte = static_cast<unsigned char>(shown[i]);
    const bool allowed = byte == '\n' || byte == '\t' || (carriageReturns && byte == '\r');
    const bool c0 = (byte < 0x20 || byte == 0x7F) && !allowed;
    const unsigned next = i + 1 < shown.size() ? static_cast<unsigned char>(shown[i + 1]) : 0;
    const bool c1 = byte == 0xC2 && next >= 0x80 && next < 0xA0;
    if (c0 || c1) return "code " + std::to_string(c1 ? next : byte) + " at byte " + std::to_string(i);
  }
  return "";
}
