#include "ui/console/progress_line.h"

#include <limits>

#include "core/text_encoding.h"

namespace console {
namespace {

// A cursor over one line of the progress channel.
class ProgressJsonReader {
 public:
  explicit ProgressJsonReader(std::string_view text) : text_(text) {}

  void SkipBlanks() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\r' ||
                                   text_[pos_] == '\n'))
      ++pos_;
  }
  bool Take(char c) {
    SkipBlanks();
    if (pos_ >= text_.size() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }
  bool AtEnd() {
    SkipBlanks();
    return pos_ == text_.size();
  }
  char Peek() {
    SkipBlanks();
    return pos_ < text_.size() ? text_[pos_] : '\0';
  }

  bool ReadString(std::string& out) {
    if (!Take('"')) return false;
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '"') return true;
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (!ReadEscape(out)) return false;
    }
    return false;
  }

  bool ReadNumber(long long& number) {
    SkipBlanks();
    const bool negative = pos_ < text_.size() && text_[pos_] == '-';
    if (negative) ++pos_;
    const std::size_t first = pos_;
    unsigned long long value = 0;
    constexpr auto kLimit = static_cast<unsigned long long>(std::numeric_limits<long long>::max());
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
      value = value * 10 + static_cast<unsigned>(text_[pos_++] - '0');
      if (value > kLimit) return false;
    }
    if (pos_ == first) return false;
    number = negative ? -static_cast<long long>(value) : static_cast<long long>(value);
    return true;
  }

 private:
  bool ReadHex4(unsigned long& code) {
    if (pos_ + 4 > text_.size()) return false;
    code = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[pos_++];
      const int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
      if (digit < 0) return false;
      code = code * 16 + static_cast<unsigned long>(digit);
    }
    return true;
  }

  bool ReadEscape(std::string& out) {
    if (pos_ >= text_.size()) return false;
    switch (const char c = text_[pos_++]) {
      case '"': case '\\': case '/': out += c; return true;
      case 'b': out += '\b'; return true;
      case 'f': out += '\f'; return true;
      case 'n': out += '\n'; return true;
      case 'r': out += '\r'; return true;
      case 't': out += '\t'; return true;
      case 'u': return ReadUnicode(out);
      default: return false;
    }
  }

  bool ReadUnicode(std::string& out) {
    unsigned long code = 0;
    if (!ReadHex4(code)) return false;
    if (code >= 0xDC00 && code <= 0xDFFF) return false;
    if (code >= 0xD800 && code <= 0xDBFF) {
      unsigned long low = 0;
      if (pos_ + 2 > text_.size() || text_[pos_] != '\\' || text_[pos_ + 1] != 'u') return false;
      pos_ += 2;
      if (!ReadHex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    core::AppendUtf8(out, static_cast<char32_t>(code));
    return true;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

const ProgressLine::Field* ProgressLine::Find(std::string_view key) const {
  for (const Field& field : fields_) {
    if (field.key == key) return &field;
  }
  return nullptr;
}

ProgressLine::Field& ProgressLine::Slot(std::string_view key) {
  for (Field& field : fields_) {
    if (field.key == key) return field;
  }
  fields_.push_back({std::string(key), {}, 0, false});
  return fields_.back();
}

ProgressLine& ProgressLine::Set(std::string_view key, std::string_view text) {
  Field& field = Slot(key);
  field.text = text;
  field.isNumber = false;
  return *this;
}

ProgressLine& ProgressLine::Set(std::string_view key, long long number) {
  Field& field = Slot(key);
  field.text.clear();
  field.number = number;
  field.isNumber = true;
  return *this;
}

std::string ProgressLine::Text(std::string_view key) const {
  const Field* field = Find(key);
  return field != nullptr && !field->isNumber ? field->text : std::string();
}

std::optional<long long> ProgressLine::Number(std::string_view key) const {
  const Field* field = Find(key);
  if (field == nullptr || !field->isNumber) return std::nullopt;
  return field->number;
}

std::string ProgressLine::ToJson() const {
  std::string out = "{";
  for (const Field& field : fields_) {
    if (out.size() > 1) out += ',';
    core::AppendJsonString(out, field.key);
    out += ':';
    if (field.isNumber) {
      out += std::to_string(field.number);
    } else {
      core::AppendJsonString(out, field.text);
    }
  }
  return out + "}";
}

std::optional<ProgressLine> ProgressLine::Parse(std::string_view line) {
  ProgressJsonReader reader(line);
  ProgressLine parsed;
  if (!reader.Take('{')) return std::nullopt;
  if (reader.Take('}')) return reader.AtEnd() ? std::optional(parsed) : std::nullopt;
  do {
    std::string key;
    if (!reader.ReadString(key) || !reader.Take(':')) return std::nullopt;
    if (reader.Peek() == '"') {
      std::string text;
      if (!reader.ReadString(text)) return std::nullopt;
      parsed.Set(key, text);
    } else {
      long long number = 0;
      if (!reader.ReadNumber(number)) return std::nullopt;
      parsed.Set(key, number);
    }
  } while (reader.Take(','));
  if (!reader.Take('}') || !reader.AtEnd()) return std::nullopt;
  return parsed;
}

}  // namespace console
