/*
 * Checks the text forms of the core text module: num_text and fixed_text for doubles, int_text for
 * 64-bit and arbitrary-precision integers, str_text quoting, the UTF-8 helpers, and the record
 * builders whose first argument decides parentheses. Most tests compare against fixed tables of
 * expected strings. One test instead reads random doubles back through strtod and compares their
 * bits.
 */
#include "zemble/core/text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

using namespace zemble;

namespace {

// A value with its two expected texts; a null fixed means the table does not check fixed_text for
// that value.
struct NumCase {
  double x;
  const char* num;
  const char* fixed;
};

TEST(TextForms, NumAndFixedOfDocumentedValues) {
  const double inf = std::numeric_limits<double>::infinity();
  // By the table, num turns to exponent form below 0.1 and from 1e7 up (0.09 gives "9.0e-2",
  // 9999999.0 stays positional), while fixed never does. Both keep ".0" on whole numbers and give
  // the shortest digits that read back, as 0.1 + 0.2 shows.
  const NumCase cases[] = {
      {0.0, "0.0", "0.0"},
      {-0.0, "-0.0", "-0.0"},
      {0.1, "0.1", "0.1"},
      {0.5, "0.5", "0.5"},
      {3.0, "3.0", "3.0"},
      {2.0, "2.0", "2.0"},
      {12.5, "12.5", "12.5"},
      {123.25, "123.25", "123.25"},
      {1e7, "1.0e7", "10000000.0"},
      {9999999.0, "9999999.0", "9999999.0"},
      {1.25e7, "1.25e7", "12500000.0"},
      {0.09, "9.0e-2", "0.09"},
      {0.05, "5.0e-2", "0.05"},
      {0.02, "2.0e-2", "0.02"},
      {0.0125, "1.25e-2", "0.0125"},
      {1.0e-2, "1.0e-2", "0.01"},
      {-0.25, "-0.25", "-0.25"},
      {0.15, "0.15", "0.15"},
      {0.001, "1.0e-3", "0.001"},
      {0.1 + 0.2, "0.30000000000000004", "0.30000000000000004"},
      {1.0 / 3.0, "0.3333333333333333", "0.3333333333333333"},
      {1e-10, "1.0e-10", "0.0000000001"},
      {1e21, "1.0e21", "1000000000000000000000.0"},
      {std::nan(""), "NaN", "NaN"},
      {inf, "Infinity", "Infinity"},
      {-inf, "-Infinity", "-Infinity"},
      {5e-324, "5.0e-324", nullptr},
      {std::numeric_limits<double>::max(), "1.7976931348623157e308", nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(num_text(c.x), c.num) << c.num;
    // The smallest subnormal has its fixed form checked on its own below; the largest double is
    // checked only as num.
    if (c.fixed) {
      EXPECT_EQ(fixed_text(c.x), c.fixed) << c.num;
    }
  }
  // The smallest subnormal in positional form: 323 zeros after the point.
  EXPECT_EQ(fixed_text(5e-324), "0." + std::string(323, '0') + "5");
}

// Every double reads back exactly from both forms, across random bit
// patterns (subnormals, huge values and everything between).
TEST(TextForms, NumAndFixedReadBackExactly) {
  // A fixed seed gives the same bit patterns on every run, so a failure can be repeated.
  std::mt19937_64 rng(12345);
  for (int i = 0; i < 200000; ++i) {
    const std::uint64_t bits = rng();
    double x;
    std::memcpy(&x, &bits, sizeof x);
    // NaN and the infinities are left to the table, since a NaN's payload bits would not come back
    // from the text "NaN".
    if (!std::isfinite(x)) continue;
    for (const std::string& s : {num_text(x), fixed_text(x)}) {
      const double back = std::strtod(s.c_str(), nullptr);
      // Comparing bits rather than values makes -0.0 fail if it came back as 0.0, which == would
      // accept.
      ASSERT_EQ(std::memcmp(&back, &x, sizeof x), 0) << s;
    }
  }
}

TEST(TextForms, Int) {
  EXPECT_EQ(int_text(std::int64_t{0}), "0");
  EXPECT_EQ(int_text(std::int64_t{-17}), "-17");
  // The minimum has no positive counterpart in int64, so this checks it prints whole rather than
  // through a negation.
  EXPECT_EQ(int_text(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
  EXPECT_EQ(int_text(mpz_class("123456789012345678901234567890")),
            "123456789012345678901234567890");
}

TEST(TextForms, Str) {
  // Printable ASCII stays as it is, other code points become decimal escapes, and controls get
  // names. "\&" separates an escape from a following digit, or \SO from "H", which would otherwise
  // read as \SOH.
  const struct {
    std::string in;
    const char* out;
  } cases[] = {
      {"abc", "\"abc\""},
      {"a\"b\\c'd", "\"a\\\"b\\\\c'd\""},
      {"\x7f", "\"\\DEL\""},
      {"\xce\xbb", "\"\\955\""},  // lambda
      {"\xc3\x88"
       "1",
       "\"\\200\\&1\""},  // code 200 then a digit
      {"\xc3\x88x", "\"\\200x\""},
      {"\x0e"
       "H",
       "\"\\SO\\&H\""},
      {"\x0e"
       "h",
       "\"\\SOh\""},
      {"\x07\x08\t\n\x0b\x0c\r", "\"\\a\\b\\t\\n\\v\\f\\r\""},
      {std::string("\0\x01\x1f", 3), "\"\\NUL\\SOH\\US\""},
      {"\xf0\x9f\x98\x80", "\"\\128512\""},   // outside the basic plane
      {"\xf4\x8f\xbf\xbf", "\"\\1114111\""},  // the largest code point
      // Invalid UTF-8: each offending byte reads as U+FFFD.
      {"a\xff"
       "b",
       "\"a\\65533b\""},
      {"\xc3", "\"\\65533\""},                        // truncated sequence
      {"\xc0\xaf", "\"\\65533\\65533\""},             // overlong
      {"\xed\xa0\x80", "\"\\65533\\65533\\65533\""},  // surrogate
      {"\xef\xbf\xbd"
       "1",
       "\"\\65533\\&1\""},
  };
  for (const auto& c : cases) EXPECT_EQ(str_text(c.in), c.out) << c.out;
}

TEST(TextForms, Utf8Helpers) {
  EXPECT_EQ(utf8_first_invalid("ok \xce\xbb"), std::nullopt);
  // The result is the byte offset of the first byte that starts no valid sequence: "ok" takes two
  // bytes, so the stray continuation byte sits at 2.
  EXPECT_EQ(utf8_first_invalid("ok\x80"), std::optional<std::size_t>(2));
  // The bad byte is replaced by the three UTF-8 bytes of U+FFFD; valid input comes back unchanged.
  EXPECT_EQ(utf8_sanitize("a\xff"), "a\xef\xbf\xbd");
  EXPECT_EQ(utf8_sanitize("\xce\xbb"), "\xce\xbb");
}

TEST(TextForms, RecordText) {
  // At 11, the argument position, an applied constructor and a negative number are parenthesized;
  // at 0 only the negative argument is; a constructor with no arguments never is.
  EXPECT_EQ(record_ctor(11, "Just", -2), "(Just (-2))");
  EXPECT_EQ(record_ctor(0, "Just", -2), "Just (-2)");
  EXPECT_EQ(record_ctor(11, "Qbit"), "Qbit");
  EXPECT_EQ(record_ctor(0, "F", 1.5, std::string("a"), true), "F 1.5 \"a\" True");
  EXPECT_EQ(record_text(std::optional<int>(), 11), "Nothing");
  EXPECT_EQ(record_text(std::optional<int>(-3), 11), "(Just (-3))");
  // Pairs and lists use their own brackets and show elements without parentheses; a negative
  // double on its own still gets them at 11.
  EXPECT_EQ(record_text(std::pair<int, int>(1, -2), 11), "(1,-2)");
  EXPECT_EQ(record_text(std::vector<int>{1, 2, 3}, 11), "[1,2,3]");
  EXPECT_EQ(record_text(std::vector<int>{}, 11), "[]");
  EXPECT_EQ(record_text(-0.5, 11), "(-0.5)");
  EXPECT_EQ(record_named(0, "R", {{"a", "1"}, {"b", "\"x\""}}), "R {a = 1, b = \"x\"}");
  EXPECT_EQ(record_named(11, "R", {{"a", "1"}}), "(R {a = 1})");
}

}  // namespace
