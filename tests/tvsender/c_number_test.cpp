/*
 * Checks which texts parseCNumber takes whole and which it refuses with nullopt, then that a
 * decimal-comma locale changes neither. The second test switches the locale of the whole process,
 * so it restores "C" before judging the results.
 */
#include "tvsender/c_number.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <cmath>

namespace tvsender {
namespace {

TEST(ParseCNumber, ReadsAsStrtodInTheCLocaleWithNothingLeftOver) {
  struct Case {
    std::string text;
    std::optional<double> expected;
  };
  // The last text is "3", a zero byte and "6": the length 3 keeps all of it, and the split literal
  // stops \0 and 6 from being read as one octal escape.
  const Case cases[] = {
      {"100", 100},          {"-10.5", -10.5},       {"+2", 2},
      {"1e2", 100},          {"5E-1", 0.5},          {"0x50", 80},
      {".5", 0.5},           {"7.", 7},              {"1,5", std::nullopt},
      {"1 ", std::nullopt},  {"1x", std::nullopt},   {"", std::nullopt},
      {"-", std::nullopt},   {"word", std::nullopt}, {std::string("3\0" "6", 3), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseCNumber(c.text), c.expected) << '"' << c.text << '"';
  EXPECT_EQ(parseCNumber("inf"), HUGE_VAL);
  EXPECT_EQ(parseCNumber("-infinity"), -HUGE_VAL);
  // NaN equals nothing, itself included, so it is tested apart from the table.
  ASSERT_TRUE(parseCNumber("nan"));
  EXPECT_TRUE(std::isnan(*parseCNumber("nan")));
}

// A process whose locale writes decimals with a comma still reads anchor numbers with a
// point.
TEST(ParseCNumber, IgnoresTheProcessLocale) {
  const char* const names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8"};
  const char* chosen = nullptr;
  for (const char* name : names) {
    // For a locale that is not installed, setlocale returns null and changes nothing.
    if (setlocale(LC_ALL, name)) {
      chosen = name;
      break;
    }
  }
  if (!chosen) GTEST_SKIP() << "no locale with a decimal comma is installed";
  EXPECT_EQ(*localeconv()->decimal_point, ',');
  std::optional<double> point = parseCNumber("1.5");
  std::optional<double> comma = parseCNumber("1,5");
  setlocale(LC_ALL, "C");
  EXPECT_EQ(point, 1.5) << chosen;
  EXPECT_EQ(comma, std::nullopt) << chosen;
}

}  // namespace
}  // namespace tvsender
