#pragma once
// LineAssembler: turns the pieces a pipe delivers into whole lines. A read
// may end in the middle of a line; the rest is kept for the next piece. A
// line longer than the limit is handed on in parts of the limit's length, so
// a writer that never ends a line cannot grow the buffer without bound.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace console {

class LineAssembler {
 public:
  using LineSink = std::function<void(std::string_view line)>;

  explicit LineAssembler(std::size_t maxLine = 8192) : maxLine_(maxLine > 0 ? maxLine : 1) {}

  /// Adds `bytes` and hands each line they complete to `sink`, without its
  /// "\n" (nor a "\r" in front of it).
  void Feed(std::string_view bytes, const LineSink& sink);
  /// The end of the stream: hands on a last line that had no line end.
  void Finish(const LineSink& sink);

 private:
  std::string pending_;
  std::size_t maxLine_;
};

}  // namespace console
