/*
 * Checks how words become options and operands, and how texts become 32-bit numbers and dates, by
 * calling the parsers directly on literal input. The refusal tests pass each bad input in a lambda
 * to usage_error and compare the result with the whole expected sentence, so a change of wording
 * in a parser fails here too. The accepted and refused rows lie on both sides of the same 32-bit
 * limits.
 */
#include "host/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/usage_error_test.h"

namespace torvin::host {
namespace {

constexpr OptionRule kRules[] = {{"title", true}, {"to", true}, {"7plus", false}};

TEST(ParseArgs, SplitsOptionsAndOperands) {
  // The second "--title" comes after "--", so it is an operand and not a repeat, which would be
  // refused as given twice.
  const std::vector<std::string> args = {"bbs", "--title", "Hello", "--to=ALL", "--7plus", "-", "--", "--title"};
  const ParsedArgs a = parse_args(args, kRules);
  EXPECT_EQ(a.operands, (std::vector<std::string>{"bbs", "-", "--title"}));
  EXPECT_EQ(a.value("title"), "Hello");
  EXPECT_EQ(a.value("to"), "ALL");
  EXPECT_TRUE(a.has("7plus"));
  // A flag that was given holds an empty text, so the fallback stays unused; it applies only to an
  // absent option, as "via" shows next.
  EXPECT_EQ(a.value("7plus", "unused"), "");
  EXPECT_EQ(a.value("via", "none"), "none");
  // A value that looks like an option is the option's value.
  EXPECT_EQ(parse_args(std::vector<std::string>{"--title", "--to"}, kRules).value("title"), "--to");
}

TEST(ParseArgs, RefusesWhatNoRuleTakes) {
  const struct {
    std::vector<std::string> args;
    const char* error;
  } rows[] = {
      {{"bbs", "-x"}, "unknown option -x"},
      {{"--colour"}, "unknown option --colour"},
      {{"--colour=red"}, "unknown option --colour"},
      {{"--title"}, "option --title needs a value"},
      {{"--7plus=1"}, "option --7plus takes no value"},
      {{"--to", "A", "--to", "B"}, "option --to given twice"},
      {{"--to=A", "--to", "B"}, "option --to given twice"},
  };
  for (const auto& row : rows) EXPECT_EQ(usage_error([&] { parse_args(row.args, kRules); }), row.error) << row.error;
}

TEST(ParseInt32, TakesAWhole32BitNumber) {
  EXPECT_EQ(parse_int32("945", "--size"), 945);
  EXPECT_EQ(parse_int32("-5", "--size"), -5);
  EXPECT_EQ(parse_int32("2147483647", "--size"), INT32_MAX);
  EXPECT_EQ(parse_int32("-2147483648", "--size"), INT32_MIN);
  // strtol would take "+1" and " 1", so these rows pin a stricter reading; the two long numbers
  // are one past either limit.
  for (const char* text : {"", "12k", "+1", " 1", "2147483648", "-2147483649", "0x10"})
    EXPECT_EQ(usage_error([&] { parse_int32(text, "--size"); }),
              std::string("--size must be a whole number of 32 bits, not \"") + text + "\"")
        << text;
}

TEST(ParseDate, ReadsUtcDatesAndSeconds) {
  // The last whole minute that fits is 2038-01-19 03:14, seven seconds below INT32_MAX; the first
  // is 1901-12-13 20:46, eight above INT32_MIN. One minute further either way is refused in the
  // next test.
  const struct {
    const char* text;
    int32_t seconds;
  } rows[] = {
      {"2026-12-13", 1797120000},        {"2026-12-13 06:40", 1797144000},
      {"2026-12-13T06:40", 1797144000},  {"1970-01-01", 0},
      {"@1796750400", 1796750400},       {"@-1", -1},
      {"2024-02-29", 1709164800},        {"2038-01-19 03:14", 2147483640},
      {"1901-12-13 20:46", -2147483640}, {"2026-12-31 23:59", 1798761540},
  };
  for (const auto& row : rows) EXPECT_EQ(parse_date(row.text, "--date"), row.seconds) << row.text;
}

TEST(ParseDate, RefusesWhatIsNoDate) {
  for (const char* text :
       {"", "2026-02-30", "2026-04-31", "2025-02-29", "2026-13-01", "2026-00-10", "2026-12-00", "2026-12-13 24:00",
        "2026-12-13 06:60", "2026-12-13 6:40", "2026-12-13_06:40", "2026-12-13 06:40:00", "26-12-13", "2026/12/13", "@",
        "@12k", "@2147483648", "2038-01-19 03:15", "1901-12-13 20:45"})
    EXPECT_EQ(usage_error([&] { parse_date(text, "--date"); }),
              std::string("--date must be YYYY-MM-DD, \"YYYY-MM-DD HH:MM\" (UTC) or @SECONDS, not \"") + text + "\"")
        << text;
}

}  // namespace
}  // namespace torvin::host
