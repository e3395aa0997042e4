// Binding of ICU with dlopen/dlsym. ICU renames its C functions per major version
// (ucnv_open_72), so each name is looked up with the suffix of the loaded library first.
#include "search/text/icu_loader.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <mutex>

namespace wqz_nimbrel {

// Every bound function starts null and stays null when its symbol is not found. Only the four
// checked at the end of TryInit decide availability.
icu::UConverter* (*ICULoader::ucnv_open)(const char*, icu::UErrorCode*) = nullptr;
void (*ICULoader::ucnv_close)(icu::UConverter*) = nullptr;
int32_t (*ICULoader::ucnv_toUChars)(icu::UConverter*, icu::UChar*, int32_t, const char*, int32_t,
                                    icu::UErrorCode*) = nullptr;
int32_t (*ICULoader::ucnv_fromUChars)(icu::UConverter*, char*, int32_t, const icu::UChar*, int32_t,
                                      icu::UErrorCode*) = nullptr;
int8_t (*ICULoader::ucnv_getMaxCharSize)(const icu::UConverter*) = nullptr;
const icu::UNormalizer2* (*ICULoader::unorm2_getNFCInstance)(icu::UErrorCode*) = nullptr;
const icu::UNormalizer2* (*ICULoader::unorm2_getNFDInstance)(icu::UErrorCode*) = nullptr;
const icu::UNormalizer2* (*ICULoader::unorm2_getNFKCInstance)(icu::UErrorCode*) = nullptr;
const icu::UNormalizer2* (*ICULoader::unorm2_getNFKDInstance)(icu::UErrorCode*) = nullptr;
int32_t (*ICULoader::unorm2_normalize)(const icu::UNormalizer2*, const icu::UChar*, int32_t, icu::UChar*, int32_t,
                                       icu::UErrorCode*) = nullptr;
int32_t (*ICULoader::u_strFoldCase)(icu::UChar*, int32_t, const icu::UChar*, int32_t, uint32_t,
                                    icu::UErrorCode*) = nullptr;
icu::UChar* (*ICULoader::u_strFromUTF32)(icu::UChar*, int32_t, int32_t*, const icu::UChar32*, int32_t,
                                         icu::UErrorCode*) = nullptr;
icu::UChar32* (*ICULoader::u_strToUTF32)(icu::UChar32*, int32_t, int32_t*, const icu::UChar*, int32_t,
                                         icu::UErrorCode*) = nullptr;
icu::UChar32 (*ICULoader::u_foldCase)(icu::UChar32, uint32_t) = nullptr;
int8_t (*ICULoader::u_charType)(icu::UChar32) = nullptr;
void (*ICULoader::ucnv_setFromUCallBack)(icu::UConverter*, icu::UConverterCallback, const void*,
                                         icu::UConverterCallback*, const void**, icu::UErrorCode*) = nullptr;
void (*ICULoader::ucnv_setToUCallBack)(icu::UConverter*, icu::UConverterCallback, const void*,
                                       icu::UConverterCallback*, const void**, icu::UErrorCode*) = nullptr;
icu::UConverterCallback ICULoader::UCNV_FROM_U_CALLBACK_STOP = nullptr;
icu::UConverterCallback ICULoader::UCNV_TO_U_CALLBACK_STOP = nullptr;

// s_tried turns true after the first TryInit, whether or not a library opened.
bool ICULoader::s_tried = false;
bool ICULoader::s_available = false;
// Room for four dotted byte values of up to three digits each, plus the terminator.
char ICULoader::s_versionStr[21] = {};

namespace {

// The range of major-version suffixes tried, newest first, both for library names and for symbol
// names.
constexpr int kNewestVersion = 99;
constexpr int kOldestVersion = 50;

std::once_flag g_initOnce;
std::function<ICULoader::LibraryNames()> g_nameProvider;
int g_loadedVersion = 0;  // the version in the loaded library's file name, 0 when unknown

// The number after the last '.' of a soname ("libicuuc.so.72" -> 72), else 0.
int versionFromName(const std::string& name) {
    // For example, "libicuuc.so.72" gives 72, while "libicuuc.so" gives 0 because "so" holds
    // letters.
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot + 1 >= name.size()) return 0;
    int value = 0;
    for (size_t i = dot + 1; i < name.size(); ++i) {
        // The value is refused above 1000 before the next multiply, so a long digit run gives 0
        // instead of overflowing int.
        if (name[i] < '0' || name[i] > '9' || value > 1000) return 0;
        value = value * 10 + (name[i] - '0');
    }
    return value;
}

void* lookup(void* module, const char* name, int version) {
    char buffer[128];
    // Builds the versioned name, e.g. "ucnv_open" with 72 gives "ucnv_open_72".
    int written = std::snprintf(buffer, sizeof buffer, "%s_%d", name, version);
    // An encoding error, or a name cut short by the buffer, resolves to nothing.
    if (written <= 0 || written >= static_cast<int>(sizeof buffer)) return nullptr;
    return dlsym(module, buffer);
}

template <typename Fn>
void bind(void* module, const char* name, Fn& target) {
    // Every binding asks for the versioned lookup, so the loaded library's suffix is tried before
    // the plain name.
    target = reinterpret_cast<Fn>(ICULoader::ResolveSym(module, name, true));
}

}  // namespace

ICULoader::LibraryNames ICULoader::DefaultLibraryNames() {
    LibraryNames names;
    for (int v = kNewestVersion; v >= kOldestVersion; --v) {
        // Pairs run from version 99 down to 50, so the newest installed ICU is opened first.
        names.emplace_back("libicuuc.so." + std::to_string(v), "libicui18n.so." + std::to_string(v));
    }
    return names;
}

void ICULoader::SetLibraryNameProvider(std::function<LibraryNames()> provider) {
    // Has effect only when set before IsAvailable's one-time initialisation reads it.
    g_nameProvider = std::move(provider);
}

void* ICULoader::ResolveSym(void* module, const char* name, bool versioned) {
    if (module == nullptr || name == nullptr) return nullptr;
    // g_loadedVersion stays 0 until TryInit reads a version from the library's file name.
    if (versioned && g_loadedVersion > 0) {
        if (void* p = lookup(module, name, g_loadedVersion)) return p;
    }
    // The plain name comes next, for ICU builds that export symbols without a suffix.
    if (void* p = dlsym(module, name)) return p;
    if (!versioned) return nullptr;
    // Last come all suffixes from 99 to 50, for a library whose file name held no usable version.
    for (int v = kNewestVersion; v >= kOldestVersion; --v) {
        if (void* p = lookup(module, name, v)) return p;
    }
    return nullptr;
}

bool ICULoader::TryInit() {
    LibraryNames names = g_nameProvider ? g_nameProvider() : DefaultLibraryNames();
    void* common = nullptr;
    void* i18n = nullptr;
    // Stops at the first pair whose common library opens. Its i18n partner is opened only if
    // named, and if it fails to open the load still goes on.
    for (const auto& [commonName, i18nName] : names) {
        common = dlopen(commonName.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (common == nullptr) continue;
        i18n = i18nName.empty() ? nullptr : dlopen(i18nName.c_str(), RTLD_NOW | RTLD_LOCAL);
        // Set before any bind, so that ResolveSym tries this suffix first.
        g_loadedVersion = versionFromName(commonName);
        break;
    }
    s_tried = true;
    // Without a common library ICU stays unavailable and every function pointer stays null.
    if (common == nullptr) {
        s_available = false;
        return false;
    }

    bind(common, "ucnv_open", ucnv_open);
    bind(common, "ucnv_close", ucnv_close);
    bind(common, "ucnv_toUChars", ucnv_toUChars);
    bind(common, "ucnv_fromUChars", ucnv_fromUChars);
    bind(common, "ucnv_getMaxCharSize", ucnv_getMaxCharSize);
    bind(common, "unorm2_getNFCInstance", unorm2_getNFCInstance);
    bind(common, "unorm2_getNFDInstance", unorm2_getNFDInstance);
    bind(common, "unorm2_getNFKCInstance", unorm2_getNFKCInstance);
    bind(common, "unorm2_getNFKDInstance", unorm2_getNFKDInstance);
    bind(common, "unorm2_normalize", unorm2_normalize);
    bind(common, "u_strFoldCase", u_strFoldCase);
    bind(common, "u_strFromUTF32", u_strFromUTF32);
    bind(common, "u_strToUTF32", u_strToUTF32);
    bind(common, "u_foldCase", u_foldCase);
    bind(common, "u_charType", u_charType);
    bind(common, "ucnv_setFromUCallBack", ucnv_setFromUCallBack);
    bind(common, "ucnv_setToUCallBack", ucnv_setToUCallBack);
    bind(common, "UCNV_FROM_U_CALLBACK_STOP", UCNV_FROM_U_CALLBACK_STOP);
    bind(common, "UCNV_TO_U_CALLBACK_STOP", UCNV_TO_U_CALLBACK_STOP);
    // u_strFoldCase is looked up in the i18n library only when the common library lacks it.
    if (u_strFoldCase == nullptr && i18n != nullptr && i18n != common) bind(i18n, "u_strFoldCase", u_strFoldCase);

    void (*getVersion)(uint8_t*) = nullptr;
    // u_getVersion fills four version bytes, which are printed dotted into s_versionStr.
    bind(common, "u_getVersion", getVersion);
    if (getVersion != nullptr) {
        uint8_t v[4] = {};
        getVersion(v);
        std::snprintf(s_versionStr, sizeof s_versionStr, "%d.%d.%d.%d", v[0], v[1], v[2], v[3]);
    } else {
        std::snprintf(s_versionStr, sizeof s_versionStr, "unknown");
    }

    // Only these four decide availability, so the other pointers may still be null.
    s_available = ucnv_open != nullptr && ucnv_close != nullptr && ucnv_fromUChars != nullptr &&
                  u_strFromUTF32 != nullptr;
    return s_available;
}

bool ICULoader::IsAvailable() {
    // call_once runs TryInit a single time, even when threads race; later calls only read
    // s_available.
    std::call_once(g_initOnce, [] { TryInit(); });
    return s_available;
}

const char* ICULoader::GetVersionString() { return IsAvailable() ? s_versionStr : ""; }

}  // namespace wqz_nimbrel
