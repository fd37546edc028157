#include "ui/console/line_assembler.h"

#include <algorithm>

namespace console {
namespace {

std::string_view WithoutCarriageReturn(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace

void LineAssembler::Feed(std::string_view bytes, const LineSink& sink) {
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    const std::size_t room = maxLine_ > pending_.size() ? maxLine_ - pending_.size() : 0;
    if (end == std::string_view::npos || end > room) {
      const std::size_t take = std::min(bytes.size(), room);
      pending_.append(bytes.substr(0, take));
      bytes.remove_prefix(take);
      if (pending_.size() >= maxLine_) {
        sink(pending_);
        pending_.clear();
      }
      continue;
    }
    pending_.append(bytes.substr(0, end));
    bytes.remove_prefix(end + 1);
    sink(WithoutCarriageReturn(pending_));
    pending_.clear();
  }
}

void LineAssembler::Finish(const LineSink& sink) {
  if (pending_.empty()) return;
  sink(WithoutCarriageReturn(pending_));
  pending_.clear();
}

}  // namespace console
