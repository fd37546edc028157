#pragma once
// SHA-256 (FIPS 180-4), for the digests the update history keeps: the files a
// run sent and the chain that links each record to the one before it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace history {

using Sha256Digest = std::array<std::uint8_t, 32>;

/// Incremental hashing: Update any number of times, then Finish once.
class Sha256 {
 public:
  Sha256();
  void Update(std::string_view bytes);
  Sha256Digest Finish();

 private:
  void Compress(const std::uint8_t* block);

  std::array<std::uint32_t, 8> state_;
  std::array<std::uint8_t, 64> block_{};
  std::size_t blockUsed_ = 0;
  std::uint64_t totalBytes_ = 0;
};

/// Lower-case hexadecimal, 64 characters.
std::string HexOf(const Sha256Digest& digest);

/// The lower-case hexadecimal digest of `bytes`.
std::string Sha256Hex(std::string_view bytes);

}  // namespace history
