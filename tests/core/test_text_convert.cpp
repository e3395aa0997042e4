/*
 * Checks the UTF-8 and wide-string conversions s2ws and ws2s, plus small text helpers. Valid UTF-8
 * maps to one wchar_t per code point. Each invalid byte b becomes the lone surrogate U+DC00+b, so
 * such byte strings convert back unchanged. ws2sDisplay and sanitizeUtf8 produce valid UTF-8
 * instead.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>

#include "core/text_convert.h"

using namespace wqz_nimbrel;

TEST(TextConvert, RoundTripsValidUtf8) {
    const std::string groesse = "Gr\xC3\xB6\xC3\x9F" "e";
    std::wstring w = s2ws(groesse);
    EXPECT_EQ(w, L"Gr\u00F6\u00DFe");
    EXPECT_EQ(ws2s(w), groesse);
    // Characters above U+FFFF are one code point, not a surrogate pair.
    std::wstring emoji = s2ws("\xF0\x9F\x98\x80");
    ASSERT_EQ(emoji.size(), 1u);
    EXPECT_EQ(static_cast<uint32_t>(emoji[0]), 0x1F600u);
    EXPECT_EQ(s2ws(""), L"");
}

TEST(TextConvert, StopsAtEmbeddedNul) {
    EXPECT_EQ(s2ws(std::string("ab\0cd", 5)), L"ab");
    EXPECT_EQ(ws2s(std::wstring(L"ab\0cd", 5)), "ab");
}

// Each bad byte is escaped on its own: 0x80 becomes U+DC80, and "\xE2\x82" gives two escapes
// because the sequence is cut short.
TEST(TextConvert, InvalidBytesRoundTripThroughEscapes) {
    struct Case {
        std::string bytes;
        std::wstring wide;
    } cases[] = {
        {"\xFF", L"\xDCFF"},
        {"a\x80z", L"a\xDC80z"},
        {"\xC0\xAF", L"\xDCC0\xDCAF"},             // overlong "/"
        {"\xED\xA0\x80", L"\xDCED\xDCA0\xDC80"},   // encoded surrogate
        {"\xF4\x90\x80\x80", L"\xDCF4\xDC90\xDC80\xDC80"},  // above U+10FFFF
        {"\xE2\x82", L"\xDCE2\xDC82"},             // truncated sequence
    };
    for (const auto& c : cases) {
        EXPECT_EQ(s2ws(c.bytes), c.wide);
        EXPECT_EQ(ws2s(c.wide), c.bytes);
        EXPECT_FALSE(isValidUtf8(c.bytes));
        EXPECT_TRUE(isValidUtf8(ws2sDisplay(s2ws(c.bytes))));
        EXPECT_TRUE(isValidUtf8(sanitizeUtf8(c.bytes)));
    }
}

TEST(TextConvert, RandomBytesRoundTrip) {
    std::mt19937 rng(7);
    for (int iter = 0; iter < 2000; ++iter) {
        // The fixed seed gives the same 2000 strings on every run. Bytes range from 1 to 255
        // because conversion stops at a NUL.
        std::string s(rng() % 24, '\0');
        for (auto& ch : s) ch = static_cast<char>(1 + rng() % 255);
        ASSERT_EQ(ws2s(s2ws(s)), s);
    }
}

TEST(TextConvert, StraySurrogatesBecomeReplacementCharacter) {
    std::wstring w = {L'a', static_cast<wchar_t>(0xD800), L'b'};
    // A lone high surrogate has no byte to restore, so it becomes U+FFFD, which is EF BF BD in
    // UTF-8. ws2sDisplay does the same even for an escape.
    EXPECT_EQ(ws2s(w), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(ws2sDisplay(L"\xDCFF"), "\xEF\xBF\xBD");
}

TEST(TextHelpers, TrimBlanksTakesSpacesAndTabsFromBothEndsOnly) {
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"", L""},         {L" \t ", L""}, {L"a", L"a"}, {L"\t a b \t", L"a b"},
        {L"\na\n", L"\na\n"},  // line breaks are not blanks
        {L" x", L"x"},      {L"x\t", L"x"},
    };
    for (const auto& [text, trimmed] : cases) EXPECT_EQ(trimBlanks(text), trimmed) << ws2s(text);
}

TEST(TextHelpers, HexDigitValueAgreesWithTheCLibraryForAsciiAndRefusesTheRest) {
    for (char32_t c = 0; c < 0x200; ++c) {
        // Expected values come from isxdigit and strtol for ASCII, and every code point from 0x80
        // to 0x1FF must give -1.
        const int expected = c < 0x80 && std::isxdigit(static_cast<int>(c))
                                 ? static_cast<int>(std::strtol(std::string(1, static_cast<char>(c)).c_str(), nullptr, 16))
                                 : -1;
        EXPECT_EQ(hexDigitValue(c), expected) << static_cast<uint32_t>(c);
    }
    EXPECT_EQ(hexDigitValue(U'\uFF10'), -1);  // a full-width digit is no hex digit
}
