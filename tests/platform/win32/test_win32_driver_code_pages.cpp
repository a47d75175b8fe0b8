/*
 * Checks the conversion between code page text and UTF-16 through MultiByteToWideChar and
 * WideCharToMultiByte. Two helpers make the usual pair of calls, one to measure and one to write,
 * while the tests of failures and terminators call the functions directly. A failed conversion
 * returns 0 and leaves its reason in the last error, so the failure tests clear that value first.
 * The ANSI code page is shared state that one test changes, which is why the fixture resets it
 * around each test.
 */
#include <gtest/gtest.h>

#include <string>

#include "win32_testing.h"
#include "windows.h"

namespace {

class CodePages : public ::testing::Test {
 protected:
  void SetUp() override { w32test::reset(); }
  void TearDown() override { w32test::reset(); }

  static std::u16string toWide(UINT codePage, const std::string& text, DWORD flags = 0) {
    // A null buffer of size 0 only asks for the length. The text size is passed explicitly, so no
    // terminator is counted or written, and embedded nulls would survive.
    int needed = MultiByteToWideChar(codePage, flags, text.data(), int(text.size()), nullptr, 0);
    std::u16string wide(size_t(needed), u'\0');
    int written = MultiByteToWideChar(codePage, flags, text.data(), int(text.size()), &wide[0], needed);
    // The written length must equal the measured one, or the string sized from the first call
    // would be wrong.
    EXPECT_EQ(written, needed);
    return wide;
  }

  static std::string toMultiByte(UINT codePage, const std::u16string& wide) {
    // The last two arguments stay null because UTF-8 rejects the default-character arguments, as
    // ArgumentErrors shows, and this helper serves UTF-8 too.
    int needed = WideCharToMultiByte(codePage, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(size_t(needed), '\0');
    int written = WideCharToMultiByte(codePage, 0, wide.data(), int(wide.size()), &text[0], needed, nullptr, nullptr);
    EXPECT_EQ(written, needed);
    return text;
  }
};

struct RoundTrip {
  UINT codePage;
  std::string bytes;
  std::u16string wide;
};

TEST_F(CodePages, RoundTripsThroughUtf16) {
  // Every row must convert both ways without loss. The five bytes that 1252 leaves undefined map
  // to the control characters of the same value, and the seven UTF-8 bytes become three UTF-16
  // units, the last two a surrogate pair.
  const RoundTrip cases[] = {
      {CP_ACP, "caf\xE9 \x80 \x9F", u"caf\u00E9 \u20AC \u0178"},  // 1252: e-acute, euro, Y-diaeresis
      {1252, "\x81\x8D\x8F\x90\x9D", u"\u0081\u008D\u008F\u0090\u009D"},  // undefined bytes
      {CP_UTF8, "\xE2\x82\xAC\xF0\x9F\x98\x80", u"\u20AC\U0001F600"},  // surrogate pair
      {950, "\xA4\xA4\xA4\xE5", u"\u4E2D\u6587"},  // Big5 "Chinese"
  };
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.codePage);
    EXPECT_EQ(toWide(c.codePage, c.bytes), c.wide);
    EXPECT_EQ(toMultiByte(c.codePage, c.wide), c.bytes);
  }
}

TEST_F(CodePages, TerminatedInputCountsAndWritesTheTerminator) {
  WCHAR wide[8];
  // A length of -1 means that the input ends at its terminator, which is then part of the result:
  // three letters and the null make 4.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, nullptr, 0), 4);
  ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, wide, 8), 4);
  EXPECT_EQ(std::u16string(wide), u"abc");
  char narrow[8];
  // The e-acute takes two bytes in UTF-8, and the terminator makes three.
  ASSERT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u00E9", -1, narrow, 8, nullptr, nullptr), 3);
  EXPECT_STREQ(narrow, "\xC3\xA9");
}

TEST_F(CodePages, BufferTooSmallFailsWithInsufficientBuffer) {
  WCHAR wide[3] = {u'x', u'x', u'x'};
  // Cleared so that an error code left by an earlier call cannot satisfy the check.
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, wide, 3), 0);  // terminator does not fit
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));

  char narrow[2];
  SetLastError(0);
  // The euro sign needs three bytes in UTF-8 and only two are offered. The call fails as a whole
  // and does not return a partial count.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u20AC", 1, narrow, 2, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
}

TEST_F(CodePages, InvalidInputIsReplacedOrRejected) {
  // The bad byte becomes U+FFFD and the conversion goes on with the b. The literal is split
  // because a hex escape would otherwise take the b as another digit.
  EXPECT_EQ(toWide(CP_UTF8,
                   "a\xFF"
                   "b"),
            u"a\uFFFD"
            "b");
  WCHAR wide[8];
  SetLastError(0);
  // With this flag the same bad byte makes the whole call fail.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xFF", 2, wide, 8), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_UNICODE_TRANSLATION));

  // A character 1252 lacks becomes the default character, and the caller is told.
  char narrow[8];
  BOOL usedDefault = FALSE;
  ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, u"a\u4E2D", 2, narrow, 8, "#", &usedDefault), 2);
  EXPECT_EQ(std::string(narrow, 2), "a#");
  EXPECT_TRUE(usedDefault);
}

TEST_F(CodePages, ArgumentErrors) {
  // These are static so that the lambdas below can use them without a capture. Only a lambda
  // without captures converts to the plain function pointer in Case.
  static WCHAR wide[4];
  static char narrow[4];
  static BOOL used;
  struct Case {
    const char* what;
    int (*call)();
    DWORD error;
  } cases[] = {
      {"empty input", [] { return MultiByteToWideChar(CP_ACP, 0, "a", 0, wide, 4); }, ERROR_INVALID_PARAMETER},
      {"null input", [] { return MultiByteToWideChar(CP_ACP, 0, nullptr, 1, wide, 4); }, ERROR_INVALID_PARAMETER},
      {"composite with precomposed",
       [] { return MultiByteToWideChar(CP_ACP, MB_COMPOSITE | MB_PRECOMPOSED, "a", 1, wide, 4); }, ERROR_INVALID_FLAGS},
      {"utf-8 with glyph flag", [] { return MultiByteToWideChar(CP_UTF8, MB_USEGLYPHCHARS, "a", 1, wide, 4); },
       ERROR_INVALID_FLAGS},
      {"utf-8 with default char", [] { return WideCharToMultiByte(CP_UTF8, 0, u"a", 1, narrow, 4, nullptr, &used); },
       ERROR_INVALID_PARAMETER},
      {"unknown code page", [] { return MultiByteToWideChar(12345, 0, "a", 1, wide, 4); }, ERROR_INVALID_PARAMETER},
  };
  // In the UTF-8 default character row the character itself is null, so the pointer to the flag is
  // enough to cause the error.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetLastError(0);
    EXPECT_EQ(c.call(), 0);
    EXPECT_EQ(GetLastError(), c.error);
  }
}

TEST_F(CodePages, GlyphCharsReplaceControlCharactersOnly) {
  // The flag turns 0x01, 0x1F and 0x7F into their picture characters and leaves the letter alone.
  // Without it, as in the last check, 0x01 stays U+0001.
  EXPECT_EQ(toWide(950,
                   "\x01\x1F"
                   "a\x7F",
                   MB_USEGLYPHCHARS | MB_COMPOSITE),
            u"\u263A\u25BC"
            "a\u2302");
  EXPECT_EQ(toWide(950, "\x01", MB_PRECOMPOSED), u"\u0001");
}

TEST_F(CodePages, AnsiCodePageIsSettable) {
  EXPECT_EQ(GetACP(), 1252u);
  w32test::setAnsiCodePage(850);
  EXPECT_EQ(GetACP(), 850u);
  // CP_ACP is resolved at the time of the call, so it follows the new setting. Under 1252 the same
  // byte would be a low quotation mark, U+201A.
  EXPECT_EQ(toWide(CP_ACP, "\x82"), u"\u00E9");  // 850: e-acute
}

}  // namespace
