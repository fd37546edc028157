#include "loaders/program_order.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "image_test_util.h"

namespace loaders {
namespace {

using test::Bytes;
using test::Section;

std::vector<std::uint32_t> Addresses(const TiTxtImage& image) {
  std::vector<std::uint32_t> list;
  for (const ImageBlock& b : image.blocks) list.push_back(b.IsMarker() ? 0 : b.address);
  return list;
}

TEST(MarkedVersionAddress, OnlyAnAddressLineNamesAPlace) {
  const struct {
    const char* marker;
    std::optional<std::uint32_t> address;
  } cases[] = {
      {"@1080\r\n", 0x1080}, {"@5c00\r\n", 0x5C00}, {"@1080", 0x1080}, {"@24000\r\n", 0x24000},
      {"S1138000", std::nullopt}, {"EMF-Version\r\n", std::nullopt}, {"", std::nullopt}, {"@\r\n", std::nullopt},
      {"@12G4\r\n", std::nullopt}, {"@1080 \r\n", std::nullopt}, {"@1234567\r\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(MarkedVersionAddress(c.marker), c.address) << c.marker;
}

TEST(ClosingGroup, VersionTextThenVectorsGoLast) {
  const std::uint32_t version[] = {0x1080};
  TiTxtImage image;
  // The classic sample's layout: version text, code in two blocks, vectors.
  ASSERT_TRUE(ReadClassicImage(Section(0x1080, Bytes(16)) + Section(0x4000, Bytes(300)) +
                                   Section(0xFFE0, Bytes(32)) + "q",
                               1280, image)
                  .Ok());
  EXPECT_EQ(MoveClosingGroupLast(image, version), 2);
  EXPECT_EQ(Addresses(image), (std::vector<std::uint32_t>{0x4000, 0x40F0, 0x1080, 0xFFE0}));

  // Vectors first in the file and the version text inside the code's
  // segment (the 5xx sample): the same order.
  const std::uint32_t version5xx[] = {0x5C00};
  ASSERT_TRUE(Read5xxImage(Section(0xFFE0, Bytes(32)) + Section(0x5C00, Bytes(16)) + Section(0x5C10, Bytes(64)) + "q",
                           1280, image)
                  .Ok());
  EXPECT_EQ(MoveClosingGroupLast(image, version5xx), 1);
  EXPECT_EQ(Addresses(image), (std::vector<std::uint32_t>{0x5C10, 0x5C00, 0xFFE0}));

  // Without a marker that names a place, only the vectors move.
  ASSERT_TRUE(ReadClassicImage(Section(0xFFE0, Bytes(32)) + Section(0x4000, Bytes(32)) + "q", 1280, image).Ok());
  EXPECT_EQ(MoveClosingGroupLast(image, {}), 1);
  EXPECT_EQ(Addresses(image), (std::vector<std::uint32_t>{0x4000, 0xFFE0}));
}

TEST(ClosingGroup, ClassicUpperFlashKeepsItsMarkerInFrontOfTheGroup) {
  const std::uint32_t version[] = {0x1080};
  TiTxtImage image;
  ASSERT_TRUE(ReadClassicImage(Section(0x1080, Bytes(16)) + Section(0x4000, Bytes(32)) + Section(0xFFE0, Bytes(32)) +
                                   Section(0x10000, Bytes(32)) + "q",
                               1280, image)
                  .Ok());
  EXPECT_EQ(MoveClosingGroupLast(image, version), 2);
  // The marker switches the memory offset back to 0 for the low blocks behind it.
  EXPECT_EQ(Addresses(image), (std::vector<std::uint32_t>{0x4000, 0x10000, 0, 0x1080, 0xFFE0}));
  EXPECT_EQ(image.upperStart, 1);
}

TEST(ClosingGroup, AnImageWithoutVectorsStaysAsItIs) {
  const std::uint32_t version[] = {0x1080};
  TiTxtImage image;
  ASSERT_TRUE(ReadClassicImage(Section(0x1080, Bytes(16)) + Section(0x4000, Bytes(32)) + "q", 1280, image).Ok());
  EXPECT_EQ(MoveClosingGroupLast(image, version), 2);
  EXPECT_EQ(Addresses(image), (std::vector<std::uint32_t>{0x1080, 0x4000}));
}

TEST(BlockPasses, TheClosingGroupIsASecondPass) {
  BlockPasses passes;
  passes.Reset(2, 4);
  EXPECT_EQ(passes.Begin(), 0);
  EXPECT_FALSE(passes.IsLast(0));
  EXPECT_TRUE(passes.IsLast(1));
  ASSERT_TRUE(passes.Next());
  EXPECT_EQ(passes.Begin(), 2);
  EXPECT_TRUE(passes.IsLast(3));
  EXPECT_FALSE(passes.Next());

  // Nothing in front of the closing group: one pass over all blocks.
  passes.Reset(0, 3);
  EXPECT_TRUE(passes.IsLast(2));
  EXPECT_FALSE(passes.Next());
}

}  // namespace
}  // namespace loaders
