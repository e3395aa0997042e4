// The dialogs' sizes follow the UI font size: lengths through the 12-point rule, font sizes
// rounded each by itself (halves away from zero) and kept within 1 to 255.
#include <gtest/gtest.h>

#include "app/dialogs/dialog_host.h"

using wqz_nimbrel::DialogHost;

TEST(DialogHost, ScalesLengthsAndFontSizesWithTheUiFont) {
    struct Case {
        uint8_t fontSize;
        int length, scaledLength;
        int size, scaledSize;
    } cases[] = {
        {9, 400, 400, 24, 18},   {9, 300, 300, 14, 11},   // 10.5 rounds up
        {18, 400, 800, 24, 36},  {18, 300, 600, 14, 21},
        {200, 12, 267, 255, 255}, {1, 450, 50, 1, 1},      // limited to 255; never below 1
    };
    for (const Case& c : cases) {
        DialogHost host;
        host.fontSize = c.fontSize;
        EXPECT_EQ(host.ScaleDialogSize(c.length), c.scaledLength) << int(c.fontSize) << " " << c.length;
        EXPECT_EQ(host.ScaleDialogFontSize(c.size), c.scaledSize) << int(c.fontSize) << " " << c.size;
    }
}
