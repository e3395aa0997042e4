#include <gtest/gtest.h>

#include "core/color_text.h"

using namespace wqz_nimbrel;

TEST(ColorText, Table) {
    struct Case {
        const wchar_t* text;
        uint32_t expected;
    } cases[] = {
        {L"FF0000", 0xFF0000FFu},
        {L"80FF0000", 0x800000FFu},
        {L"007ACC", 0xFFCC7A00u},
        {L"", 0xFF000000u},
        {L"zz", 0xFF000000u},          // unreadable, short: opaque black
        {L"#FF0000", 0x00000000u},     // unreadable, seven characters: transparent
        {L"  0x00FF00", 0x0000FF00u},  // white space and prefix accepted; ten characters keep alpha 0
        {L"ff00", 0xFF00FF00u},        // short text: value 0xFF00, opaque
        {L"123456789", 0xFFFFFFFFu},   // overflow
        {L"FF8000zz", 0x00000000u | 0x0080FFu},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseHexColor(c.text), c.expected) << "text: " << std::string(c.text, c.text + wcslen(c.text));
    }
}
