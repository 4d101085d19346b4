/*
** Dates, times and money read in Welsh: every example of the readings, with
** their mutation contexts, edge hours, short years and cents.
*/
#include <gtest/gtest.h>

#include <string>

#include "core/val.h"
#include "text/datetime.h"
#include "text/numbers_tables.h"
#include "tests/support/word_lists.h"

namespace {

// The list is released inside the call, so a reading can be written straight into a table row. The
// bytes are compared as they come, with no conversion to UTF-8; this works because the expected
// texts here are plain ASCII.
std::string words(Val *list) { return joined_words(list); }

struct Case {
  const char *name;
  // Owned text, since the list it came from is gone by the time the row is compared.
  std::string got;
  const char *want;
};

// By the time this runs, the readings of the whole table have been made. A mismatch does not stop
// the loop, and the name tells which row failed, as all rows share one line of code.
void check(const std::vector<Case> &cases) {
  for (const Case &c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

// Past the half hour the minutes count towards the next hour, softened after "i": 9:45 gives
// "chwarter i ddeg". That hour wraps on a twelve-hour face, so 12:45 leads to "un" and 23:45 to
// "ddeuddeg". The second argument is the mutation put on the first word: 1 turns "tri" into "dri".
TEST(DateTime, Clock) {
  check({
      {"3:00", words(clock_words("3:00", 0)), "tri o'r gloch"},
      {"bare hour", words(clock_words("3", 0)), "tri"},
      {"15:15", words(clock_words("15:15", 0)), "chwarter wedi tri"},
      {"14:30", words(clock_words("14:30", 0)), "hanner awr wedi dau"},
      {"9:45", words(clock_words("9:45", 0)), "chwarter i ddeg"},
      {"9:10", words(clock_words("9:10", 0)), "deng munud wedi naw"},
      {"9:40", words(clock_words("9:40", 0)), "ugain munud i ddeg"},
      {"10:59", words(clock_words("10:59", 0)), "un munud i un ar ddeg"},
      {"24:00", words(clock_words("24:00", 0)), "deuddeg o'r gloch"},
      {"12:45", words(clock_words("12:45", 0)), "chwarter i un"},
      {"12:50", words(clock_words("12:50", 0)), "deng munud i un"},
      {"23:45", words(clock_words("23:45", 0)), "chwarter i ddeuddeg"},
      {"0:30", words(clock_words("0:30", 0)), "hanner awr wedi dim"},
      {"after am", words(clock_words("3:00", 1)), "dri o'r gloch"},
      {"dot", words(clock_words("15.30", 0)), "hanner awr wedi tri"},
  });
}

// A zero part is dropped along with its joining word: 0'30 has no minutes and 2'0 no seconds. When
// both are said, "a" aspirates what follows, as in "a phedwar" and "a thri".
TEST(DateTime, AmPmAndDurations) {
  check({
      {"yb", words(ampm_words("yb")), "y bore"},
      {"y.p.", words(ampm_words("y.p.")), "y p'nawn"},
      {"neither", words(ampm_words("y")), ""},
      {"3'45", words(duration_words("3'45\"", 0)), "tri munud a phedwar deg pump eiliad"},
      {"0'30", words(duration_words("0'30\"", 0)), "tri deg eiliad"},
      {"2'0", words(duration_words("2'0\"", 0)), "dau funud"},
      {"1'30", words(duration_words("1'30\"", 0)), "un munud a thri deg eiliad"},
  });
}

// 1999 is "mil" and then three single digits, while 2010 is read as a number. A leading zero
// forces digits, and so do three figures; five figures are again a number.
TEST(DateTime, Years) {
  check({
      {"1999", words(year_words("1999")), "mil naw naw naw"},
      {"2010", words(year_words("2010")), "dwy fil a deg"},
      {"0999", words(year_words("0999")), "dim naw naw naw"},
      {"999", words(year_words("999")), "naw naw naw"},
      {"12345", words(year_words("12345")), "un deg dwy fil tri chant pedwar deg pump"},
  });
}

// The order string says which field is which, with either separator. An unknown month empties the
// whole date instead of leaving a part of it. Two-figure years are completed, 99 to 1999 and 05 to
// 2005.
TEST(DateTime, Dates) {
  check({
      {"dmy", words(date_fields_words("01/03/2010", "dmy")), "y cyntaf o mawrth dwy fil a deg"},
      {"month name", words(date_fields_words("11-Ion-99", "dmy")),
       "yr unfed ar ddeg o ionawr mil naw naw naw"},
      {"no month", words(date_fields_words("03/xx/2000", "dmy")), ""},
      {"short year", words(date_fields_words("31/12/05", "dmy")),
       "yr unfed ar ddeg ar hugain o rhagfyr dwy fil a phump"},
      {"two letters name no month", words(date_words(nullptr, "io", nullptr)), ""},
      {"month and year", words(date_fields_words("2010-03", "ym")), "mawrth dwy fil a deg"},
      {"day only", words(date_words("2", nullptr, nullptr)), "yr ail"},
      {"short form", words(date_words(nullptr, "Chwef", nullptr)), "chweffror"},
  });
}

// The pound sign is passed as its single ISO-8859-14 byte, because its UTF-8 form would not fit
// one char. One decimal counts as tens, so 1.5 has fifty pence; three decimals, as in 2.345, give
// a decimal number followed by the plural noun.
TEST(DateTime, Money) {
  check({
      {"£5", words(money_words("5", '\xA3', 0)), "pum punt"},
      {"£25", words(money_words("25", '\xA3', 0)), "pum punt ar hugain"},
      {"£100", words(money_words("100", '\xA3', 0)), "can punt"},
      {"$5", words(money_words("5", '$', 0)), "pum doler"},
      {"£1,000,000", words(money_words("1,000,000", '\xA3', 0)), "un filiwn o bunnoedd"},
      {"£2.50", words(money_words("2.50", '\xA3', 0)), "dwy bunt a hanner can ceiniog"},
      {"£1.5", words(money_words("1.5", '\xA3', 0)), "un bunt a hanner can ceiniog"},
      {"£0.99", words(money_words("0.99", '\xA3', 0)),
       "dim punt a phedair ceiniog ar bymtheg a phedwar ugain"},
      {"£2.345", words(money_words("2.345", '\xA3', 0)), "dau pwynt tri pedwar pump o bunnoedd"},
      {"£0.05", words(money_words("0.05", '\xA3', 0)), "dim punt a phum ceiniog"},
      {"£0.5", words(money_words("0.5", '\xA3', 0)), "dim punt a hanner can ceiniog"},
      {"no amount", words(money_words(nullptr, '\xA3', 0)), "o bunnoedd"},
      {"no amount, dollars", words(money_words(nullptr, '$', 0)), "o ddoleri"},
      {"14 digits", words(money_words("12345678901234", '\xA3', 0)),
       "un dau tri pedwar pum chwe saith wyth naw dim un dau tri pedwar o bunnoedd"},
  });
}

}  // namespace
