#include "history/json_line.h"

#include <cstdint>
#include <utility>

#include "core/text_encoding.h"

namespace history::json {
namespace {

// A cursor over one line; every reader returns false at the first thing the
// writer would not have produced, with the reason set.
class JsonLineReader {
 public:
  explicit JsonLineReader(std::string_view line) : line_(line) {}

  bool ReadObject(Object& object, bool nested) {
    if (!Expect('{')) return false;
    if (Peek() == '}') return Expect('}');
    do {
      std::string key;
      Value value;
      if (!ReadString(key) || !Expect(':') || !ReadValue(value, nested)) return false;
      object.push_back(Member{std::move(key), std::move(value)});
    } while (Take(','));
    return Expect('}');
  }

  bool AtEnd() const { return at_ == line_.size(); }
  const std::string& Error() const { return error_; }
  bool Fail(std::string reason) {
    if (error_.empty()) error_ = std::move(reason) + " at column " + std::to_string(at_ + 1);
    return false;
  }

 private:
  char Peek() const { return at_ < line_.size() ? line_[at_] : '\0'; }
  bool Take(char c) {
    if (Peek() != c || AtEnd()) return false;
    ++at_;
    return true;
  }
  bool Expect(char c) { return Take(c) || Fail(std::string("expected '") + c + "'"); }

  bool ReadValue(Value& value, bool nested) {
    const char next = Peek();
    if (next == '"') {
      value.kind = Value::Kind::String;
      return ReadString(value.text);
    }
    if (next == '-' || (next >= '0' && next <= '9')) {
      value.kind = Value::Kind::Number;
      return ReadNumber(value.text);
    }
    if (next == '[' && !nested) {
      value.kind = Value::Kind::Array;
      return ReadArray(value.items);
    }
    return Fail("unexpected value");
  }

  bool ReadArray(std::vector<Object>& items) {
    Expect('[');
    if (Take(']')) return true;
    do {
      Object item;
      if (!ReadObject(item, true)) return false;
      items.push_back(std::move(item));
    } while (Take(','));
    return Expect(']');
  }

  bool ReadDigits(std::string& text) {
    const std::size_t start = at_;
    while (Peek() >= '0' && Peek() <= '9') text.push_back(line_[at_++]);
    return at_ > start || Fail("expected a digit");
  }

  bool ReadNumber(std::string& text) {
    if (Take('-')) text.push_back('-');
    if (!ReadDigits(text)) return false;
    if (!Take('.')) return true;
    text.push_back('.');
    return ReadDigits(text);
  }

  bool ReadHex4(std::uint32_t& code) {
    code = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = Peek();
      int digit = -1;
      if (c >= '0' && c <= '9') digit = c - '0';
      if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      if (digit < 0) return Fail("bad \\u escape");
      code = code * 16 + static_cast<std::uint32_t>(digit);
      ++at_;
    }
    // The writer escapes only single bytes; a surrogate is never its output.
    return (code < 0xD800 || code > 0xDFFF) || Fail("surrogate escape");
  }

  bool ReadEscape(std::string& text) {
    const char c = Peek();
    ++at_;
    switch (c) {
      case '"': text.push_back('"'); return true;
      case '\\': text.push_back('\\'); return true;
      case '/': text.push_back('/'); return true;
      case 'b': text.push_back('\b'); return true;
      case 'f': text.push_back('\f'); return true;
      case 'n': text.push_back('\n'); return true;
      case 'r': text.push_back('\r'); return true;
      case 't': text.push_back('\t'); return true;
      case 'u': {
        std::uint32_t code = 0;
        if (!ReadHex4(code)) return false;
        core::AppendUtf8(text, static_cast<char32_t>(code));
        return true;
      }
      default:
        --at_;
        return Fail("bad escape");
    }
  }

  bool ReadString(std::string& text) {
    if (!Expect('"')) return false;
    for (;;) {
      if (AtEnd()) return Fail("unterminated string");
      const char c = line_[at_];
      if (c == '"') {
        ++at_;
        return true;
      }
      if (static_cast<unsigned char>(c) < 0x20) return Fail("control character in a string");
      if (c == '\\') {
        ++at_;
        if (!ReadEscape(text)) return false;
        continue;
      }
      const std::size_t length = core::Utf8SequenceLength(line_, at_);
      if (length == 0) return Fail("not UTF-8");
      text.append(line_.substr(at_, length));
      at_ += length;
    }
  }

  std::string_view line_;
  std::size_t at_ = 0;
  std::string error_;
};

}  // namespace

std::optional<Object> ParseObject(std::string_view line, std::string& error) {
  JsonLineReader reader(line);
  Object object;
  if (!reader.ReadObject(object, false)) {
    error = reader.Error();
    return std::nullopt;
  }
  if (!reader.AtEnd()) {
    reader.Fail("text after the object");
    error = reader.Error();
    return std::nullopt;
  }
  return object;
}

}  // namespace history::json
