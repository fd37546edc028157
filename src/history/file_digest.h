#pragma once
// The size and SHA-256 of a file as it is on disk, read in pieces.
// Thread-safe; no exceptions.
#include <cstdint>
#include <optional>
#include <string>

namespace history {

struct FileDigest {
  std::uint64_t bytes = 0;
  std::string sha256;  ///< lower-case hexadecimal
};

/// Nothing when the file cannot be opened or read.
std::optional<FileDigest> DigestFile(const std::string& path);

}  // namespace history
