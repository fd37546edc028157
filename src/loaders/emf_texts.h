#pragma once
// What a failed EMF run tells the user: whether the boot loader answered at
// all, and when it did, how far the transfer came before it broke off.
#include <cstdint>
#include <string>

namespace loaders {

struct EmfTransferState {
  bool bootLoaderAnswered = false;  ///< its version came: it was there
  bool fellSilent = false;          ///< the last thing it did was not to answer
  std::int32_t blocksTaken = 0;     ///< blocks it acknowledged, the most of any attempt
  std::int32_t blockCount = 0;      ///< blocks of the image
};

/// The failure message: the boot loader's own error text, then what happened.
std::string EmfFailureText(const EmfTransferState& state, int language);

}  // namespace loaders
