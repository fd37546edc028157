#include "loaders/program_order.h"

#include <algorithm>
#include <vector>

namespace loaders {
namespace {

constexpr std::uint32_t kVectorSegmentStart = 0xFE00;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool HoldsVersion(const ImageBlock& block, std::span<const std::uint32_t> versionAddresses) {
  return std::any_of(versionAddresses.begin(), versionAddresses.end(), [&block](std::uint32_t at) {
    return block.count > 0 && block.address < at + kVersionTextBytes && block.End() > at;
  });
}

}  // namespace

std::optional<std::uint32_t> MarkedVersionAddress(std::string_view marker) {
  if (marker.size() < 2 || marker.front() != '@') return std::nullopt;
  marker.remove_prefix(1);
  const std::size_t end = marker.find_first_of("\r\n");
  const std::string_view digits = marker.substr(0, end);
  if (digits.empty() || digits.size() > 6) return std::nullopt;
  if (end != std::string_view::npos && marker.substr(end) != "\r\n") return std::nullopt;
  std::uint32_t address = 0;
  for (char c : digits) {
    const int d = HexValue(c);
    if (d < 0) return std::nullopt;
    address = address * 16 + static_cast<std::uint32_t>(d);
  }
  return address;
}

bool InVectorSegment(const ImageBlock& block) {
  return block.count > 0 && block.address < 0x10000 && block.End() >= kVectorSegmentStart;
}

std::int32_t MoveClosingGroupLast(TiTxtImage& image, std::span<const std::uint32_t> versionAddresses) {
  auto& blocks = image.blocks;
  const auto count = static_cast<std::int32_t>(blocks.size());
  if (std::none_of(blocks.begin(), blocks.end(), InVectorSegment)) return count;
  std::vector<ImageBlock> others, markers, versions, vectors;
  for (const ImageBlock& b : blocks) {
    if (b.IsMarker()) {
      markers.push_back(b);
    } else if (InVectorSegment(b)) {
      vectors.push_back(b);
    } else if (HoldsVersion(b, versionAddresses)) {
      versions.push_back(b);
    } else {
      others.push_back(b);
    }
  }
  const auto closingStart = static_cast<std::int32_t>(others.size());
  blocks = std::move(others);
  for (const auto* group : {&markers, &versions, &vectors}) blocks.insert(blocks.end(), group->begin(), group->end());
  if (image.upperStart >= 0) {
    const auto upper =
        std::find_if(blocks.begin(), blocks.end(), [](const ImageBlock& b) { return b.address >= 0x10000; });
    image.upperStart = static_cast<std::int32_t>(upper - blocks.begin());
  }
  return closingStart;
}

void BlockPasses::Reset(std::int32_t closingStart, std::int32_t blockCount) {
  count_ = blockCount;
  begin_ = 0;
  end_ = closingStart > 0 ? closingStart : blockCount;
}

bool BlockPasses::Next() {
  if (end_ >= count_) return false;
  begin_ = end_;
  end_ = count_;
  return true;
}

}  // namespace loaders
