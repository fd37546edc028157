#pragma once
// The progress channel's line format: one JSON object per line, flat, whose
// values are texts (UTF-8) or whole numbers. A worker of `--all` writes them
// to the descriptor of `--progress-fd`; the fleet's parent, scripts and any
// other reader parse them back. Keys a reader does not know are kept and
// ignored, so the format can grow without breaking readers.
//
//   {"event":"identity","instrument":"pH 3310","serial":"12345678","version":"1.10"}
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace console {

class ProgressLine {
 public:
  ProgressLine() = default;
  /// A line whose "event" is `event`.
  explicit ProgressLine(std::string_view event) { Set("event", event); }

  /// Sets `key` (replacing a field of that name) to a text or a number.
  ProgressLine& Set(std::string_view key, std::string_view text);
  ProgressLine& Set(std::string_view key, long long number);

  bool Has(std::string_view key) const { return Find(key) != nullptr; }
  /// The text of `key`; empty when it is missing or a number.
  std::string Text(std::string_view key) const;
  /// The number of `key`; nullopt when it is missing or a text.
  std::optional<long long> Number(std::string_view key) const;
  std::string Event() const { return Text("event"); }

  /// The JSON object, without a line end. Control characters, '"' and '\'
  /// are escaped, so the text never holds a line break.
  std::string ToJson() const;

  /// Reads one line (a line end after it is allowed). Nullopt for anything
  /// that is not a flat object of texts and whole numbers.
  static std::optional<ProgressLine> Parse(std::string_view line);

 private:
  struct Field {
    std::string key;
    std::string text;
    long long number = 0;
    bool isNumber = false;
  };
  const Field* Find(std::string_view key) const;
  Field& Slot(std::string_view key);

  std::vector<Field> fields_;
};

}  // namespace console
