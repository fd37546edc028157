#pragma once
// The order in which the MSP430 loaders program an image, so that a data
// phase cut short never leaves an instrument that starts the half-written
// image or reports the new version.
//
// The processor starts from its reset vector at 0xFFFE (the interrupt vector
// table fills 0xFFE0-0xFFFF; the 5xx start word at 0xFFFC lies in it), and
// the firmware reports the version text it carries where the installation's
// marker points. Both are written last: the loaders erase the vector segment
// before any other segment, program and read back every other block, and
// only then program and read back the version text and the vector table.
// Until that last group is in, the processor finds an erased reset vector
// and stays in its boot loader, and the flash holds no new version text.
//
// Pure functions and a small value type; any thread.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "loaders/ti_txt_image.h"

namespace loaders {

/// The longest version text with its terminating zero.
inline constexpr std::uint32_t kVersionTextBytes = 16;

/// Where the version text lies that a TI-TXT marker finds: the address of a
/// marker that is an address line ("@1080" and its line end); nullopt for
/// any other marker.
std::optional<std::uint32_t> MarkedVersionAddress(std::string_view marker);

/// True for a block below 64 KB that reaches into the vector segment
/// (0xFE00-0xFFFF).
bool InVectorSegment(const ImageBlock& block);

/// Moves the blocks that hold a version text at one of `versionAddresses`
/// behind all others but the vector blocks, and the vector blocks (after the
/// classic layout's marker, when there is one) to the very end, each group
/// in its order. Returns the index where this closing group begins; the
/// block count when the image has no vector blocks (then nothing moves: an
/// image without a reset vector has nothing to hold back). The classic
/// upperStart follows the move.
std::int32_t MoveClosingGroupLast(TiTxtImage& image, std::span<const std::uint32_t> versionAddresses);

/// The two passes over the blocks: every block before the closing group,
/// then the closing group; each pass is programmed and then read back.
class BlockPasses {
 public:
  /// Starts the first pass (the closing group alone when nothing precedes it).
  void Reset(std::int32_t closingStart, std::int32_t blockCount);
  std::int32_t Begin() const { return begin_; }
  /// True when `index` is the pass's last block.
  bool IsLast(std::int32_t index) const { return index + 1 >= end_; }
  /// Moves on to the closing group; false when it was the pass just done.
  bool Next();

 private:
  std::int32_t begin_ = 0;
  std::int32_t end_ = 0;
  std::int32_t count_ = 0;
};

}  // namespace loaders
