// ICU bound at run time. The program does not link ICU: ICULoader opens the installed ICU
// libraries on first use, binds the functions the search needs by name, and every caller
// checks the pointers it uses, so the program runs (with plain fallbacks) without ICU.
// No ICU header is included; the few types are declared here.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace wqz_nimbrel {

namespace icu {
using UChar = char16_t;
using UChar32 = int32_t;
using UErrorCode = int32_t;  // above 0 is a failure; 0 and below are success
struct UConverter;
struct UNormalizer2;
using UConverterCallback = void (*)();  // the stop callbacks, passed through untouched

constexpr UErrorCode kZeroError = 0;
constexpr UErrorCode kBufferOverflowError = 15;  // expected after a size query
inline bool Failed(UErrorCode code) { return code > 0; }

// General categories of combining marks (u_charType).
constexpr int8_t kNonSpacingMark = 6;
constexpr int8_t kEnclosingMark = 7;
constexpr int8_t kCombiningSpacingMark = 8;
constexpr int8_t kUnassigned = 0;
constexpr int8_t kPrivateUse = 17;
}  // namespace icu

class ICULoader {
public:
    // Library pairs (common library, i18n library) tried in order; the first whose common
    // library opens wins, together with the i18n library of the same pair when it opens.
    using LibraryNames = std::vector<std::pair<std::string, std::string>>;

    // Binds ICU on the first call in the process (once, even when threads race), then says
    // whether it is usable.
    static bool IsAvailable();
    // "72.1.0.3" when ICU is available, else "".
    static const char* GetVersionString();
    static bool TryInit();
    // The address of name in module: name_<version of the loaded library> first, then the
    // plain name, then name_99 down to name_50 when versioned is set. Null when none exists.
    static void* ResolveSym(void* module, const char* name, bool versioned);

    // libicuuc.so.N / libicui18n.so.N for N from 99 down to 50.
    static LibraryNames DefaultLibraryNames();
    // Replaces where the names come from. Only effective before the first IsAvailable; tests
    // point it at names that do not exist to run the program without ICU.
    static void SetLibraryNameProvider(std::function<LibraryNames()> provider);

    static icu::UConverter* (*ucnv_open)(const char* name, icu::UErrorCode* status);
    static void (*ucnv_close)(icu::UConverter* converter);
    static int32_t (*ucnv_toUChars)(icu::UConverter* converter, icu::UChar* dest, int32_t destCapacity,
                                    const char* src, int32_t srcLength, icu::UErrorCode* status);
    static int32_t (*ucnv_fromUChars)(icu::UConverter* converter, char* dest, int32_t destCapacity,
                                      const icu::UChar* src, int32_t srcLength, icu::UErrorCode* status);
    static int8_t (*ucnv_getMaxCharSize)(const icu::UConverter* converter);
    static const icu::UNormalizer2* (*unorm2_getNFCInstance)(icu::UErrorCode* status);
    static const icu::UNormalizer2* (*unorm2_getNFDInstance)(icu::UErrorCode* status);
    static const icu::UNormalizer2* (*unorm2_getNFKCInstance)(icu::UErrorCode* status);
    static const icu::UNormalizer2* (*unorm2_getNFKDInstance)(icu::UErrorCode* status);
    static int32_t (*unorm2_normalize)(const icu::UNormalizer2* normalizer, const icu::UChar* src, int32_t length,
                                       icu::UChar* dest, int32_t capacity, icu::UErrorCode* status);
    static int32_t (*u_strFoldCase)(icu::UChar* dest, int32_t destCapacity, const icu::UChar* src, int32_t srcLength,
                                    uint32_t options, icu::UErrorCode* status);
    static icu::UChar* (*u_strFromUTF32)(icu::UChar* dest, int32_t destCapacity, int32_t* destLength,
                                         const icu::UChar32* src, int32_t srcLength, icu::UErrorCode* status);
    static icu::UChar32* (*u_strToUTF32)(icu::UChar32* dest, int32_t destCapacity, int32_t* destLength,
                                         const icu::UChar* src, int32_t srcLength, icu::UErrorCode* status);
    static icu::UChar32 (*u_foldCase)(icu::UChar32 c, uint32_t options);
    static int8_t (*u_charType)(icu::UChar32 c);
    // ICU's default callbacks substitute silently; conversions that must not change data set
    // the stop callbacks and treat substitution as failure.
    static void (*ucnv_setFromUCallBack)(icu::UConverter* converter, icu::UConverterCallback action,
                                         const void* context, icu::UConverterCallback* oldAction,
                                         const void** oldContext, icu::UErrorCode* status);
    static void (*ucnv_setToUCallBack)(icu::UConverter* converter, icu::UConverterCallback action,
                                       const void* context, icu::UConverterCallback* oldAction,
                                       const void** oldContext, icu::UErrorCode* status);
    static icu::UConverterCallback UCNV_FROM_U_CALLBACK_STOP;
    static icu::UConverterCallback UCNV_TO_U_CALLBACK_STOP;

    static bool s_tried;
    static bool s_available;
    static char s_versionStr[21];
};

}  // namespace wqz_nimbrel
