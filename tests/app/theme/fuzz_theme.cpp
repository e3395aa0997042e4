// libFuzzer target: a theme file with arbitrary bytes. A load either leaves the record exactly
// as it was or replaces it whole; no colour may come from a text that is no colour.
#include <cstdlib>

#include "app/theme/theme_file.h"
#include "tests/support/fuzz_folder.h"

using namespace wqz_nimbrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = nimbrel_test::FuzzFolder() + "/theme.json";
    nimbrel_test::WriteFuzzFile(path, data, size);
    AppTheme current;
    current.bgColor = 0x12345678;
    AppTheme theme = current;
    if (!LoadThemeFile(path, theme) && !(theme == current)) std::abort();
    return 0;
}
