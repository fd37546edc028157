#include "core/decimal_text.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "german_locale.h"

namespace core {
namespace {

// Under a German locale the C library writes and reads a decimal comma; the
// helpers keep the point.
class DecimalUnderGermanLocale : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(german_.Active()) << german_.Problem();
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 12.3);
    ASSERT_STREQ(text, "12,3") << "the locale does not switch the C library's numbers";
  }
  const ScopedGermanLocale german_;
};

TEST_F(DecimalUnderGermanLocale, WritesWithAPoint) {
  const struct {
    double value;
    int digits;
    const char* text;
  } cases[] = {
      {12.34, 1, "12.3"}, {0.0, 1, "0.0"}, {2.0, 0, "2"},
      {-0.25, 2, "-0.25"}, {1234.5678, 3, "1234.568"}, {7.0, 9, "7.000000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(DecimalText(c.value, c.digits), c.text) << c.value << " " << c.digits;
}

TEST_F(DecimalUnderGermanLocale, ReadsAWholeNumberWithAPoint) {
  EXPECT_EQ(DecimalValue("1.60"), 1.6);
  EXPECT_EQ(DecimalValue("12"), 12.0);
  EXPECT_EQ(DecimalValue("-0.5"), -0.5);
  EXPECT_EQ(DecimalValue("2e3"), 2000.0);
  for (const char* refused : {"", "1,60", "1.6x", " 1.6", "1.6 ", "x"}) {
    EXPECT_EQ(DecimalValue(refused), std::nullopt) << refused;
  }
}

TEST_F(DecimalUnderGermanLocale, ReadsTheNumberAtTheStart) {
  const std::pair<const char*, double> cases[] = {
      {"1.10", 1.1}, {"1.60", 1.6}, {" 2.5 beta", 2.5}, {"+2.5", 2.5}, {"-1.5", -1.5},
      {"1. 5", 1.0},  // a version "%X.%2X" writes for a minor below 0x10
      {"", 0.0},     {"abc", 0.0},  {"+-1", 0.0},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(LeadingDecimal(text), value) << text;
}

}  // namespace
}  // namespace core
