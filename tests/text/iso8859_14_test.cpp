/*
** ISO-8859-14: every byte round-trips through Unicode, the Welsh letters sit
** where the encoding puts them, and UTF-8 that cannot be held is reported.
*/
#include <gtest/gtest.h>

#include "core/iso8859_14.h"

namespace {

TEST(Iso885914, EveryByteRoundTrips) {
  for (int b = 0; b < 256; ++b) {
    std::uint32_t cp = iso8859_14_to_unicode(static_cast<std::uint8_t>(b));
    EXPECT_EQ(iso8859_14_from_unicode(cp), b) << b;
    std::string one(1, static_cast<char>(b)), back;
    Utf8Problem p{};
    ASSERT_TRUE(utf8_to_iso8859_14(iso8859_14_to_utf8(one), &back, &p)) << b;
    EXPECT_EQ(back, one) << b;
  }
}

TEST(Iso885914, WelshLettersAndGaps) {
  struct Case {
    std::uint32_t cp;
    int byte;
  } const cases[] = {
      {0x0174, 0xD0}, {0x0175, 0xF0}, {0x0176, 0xDE}, {0x0177, 0xFE}, /* Ŵ ŵ Ŷ ŷ */
      {0x1E80, 0xA8}, {0x1E81, 0xB8}, {0x1E82, 0xAA}, {0x1E83, 0xBA}, /* Ẁ ẁ Ẃ ẃ */
      {0x1E84, 0xBD}, {0x1E85, 0xBE}, {0x1EF2, 0xAC}, {0x1EF3, 0xBC}, /* Ẅ ẅ Ỳ ỳ */
      {0x0178, 0xAF}, {0x00FF, 0xFF}, {0x00E2, 0xE2}, {0x00DF, 0xDF}, /* Ÿ ÿ â ß */
      {0x00D0, -1},   {0x00F0, -1},   {0x00A4, -1},   {0x20AC, -1},   /* Ð ð ¤ € */
  };
  for (const Case &c : cases) EXPECT_EQ(iso8859_14_from_unicode(c.cp), c.byte) << c.cp;
}

TEST(Iso885914, MalformedUtf8IsReported) {
  const char *bad[] = {"\xC0\x80", "\xED\xA0\x80", "\xE2\x82", "\x80", "\xF5\x80\x80\x80"};
  for (const char *s : bad) {
    std::string out;
    Utf8Problem p{};
    EXPECT_FALSE(utf8_to_iso8859_14(std::string("ab") + s, &out, &p)) << s;
    EXPECT_EQ(p.offset, 2u);
    EXPECT_EQ(p.character, 2u);
    EXPECT_EQ(p.code_point, 0xFFFFFFFFu);
  }
}

}  // namespace
