#pragma once
// Conversions of the project's 8-bit Windows-1252 texts for the user interface
// and for reading text files, and texts as JSON strings for the one-line JSON
// formats the program writes (the update history, the progress channel).
#include <cstddef>
#include <string>
#include <string_view>

namespace core {

/// Windows-1252 bytes to UTF-8 (0x80..0x9F through the Windows-1252 table;
/// the five undefined codes map to the C1 control of the same value).
std::string Cp1252ToUtf8(std::string_view text);

/// Appends the UTF-8 bytes of the code point `cp` to `out`.
void AppendUtf8(std::string& out, char32_t cp);

/// Length of the valid UTF-8 sequence at `text[at]` (1 to 4), or 0 when the
/// bytes there are not one (overlong, surrogate, cut off, stray).
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at);

/// Appends `text` as a quoted JSON string: quote, backslash and control
/// characters escaped; bytes that are not UTF-8 become \u00XX (taken as
/// Latin-1), so the line is valid UTF-8, and one line, whatever the text held.
void AppendJsonString(std::string& out, std::string_view text);

/// What EscapeControls does with line feed, carriage return and tab.
enum class LineEnds { Escape, Keep };

/// `text` (UTF-8) made safe to show on a terminal, in a log line or in a
/// window: control characters (C0, DEL and C1) appear as escapes instead of
/// acting, so text from an instrument, a file or another process can neither
/// move the cursor, retitle the terminal nor forge a line. LF, CR and tab
/// become \n, \r and \t, or stay with `LineEnds::Keep`; other controls
/// become \xNN (C1 as \u00NN), and bytes that are not UTF-8 \xNN. Everything
/// else, the backslash included, stays as it is, so escaping twice changes
/// nothing more.
std::string EscapeControls(std::string_view text, LineEnds lineEnds = LineEnds::Escape);

/// Decodes the content of a configuration or dialog-text file to 8-bit text:
/// a UTF-8 byte-order mark or valid UTF-8 is decoded as UTF-8 and each
/// character reduced to its low byte; anything else is taken as Windows-1252
/// bytes unchanged.
std::string DecodeTextFile(std::string_view bytes);

}  // namespace core
