/*
 * Resolves font family names to installed typefaces through Pango's Cairo font map, and serves
 * glyph ids and advances at pixel sizes without shaping text. A family name is tried as installed,
 * then through the alias table, then through the fallback list, then as fontconfig's generic
 * sans-serif, and each result is cached per name and weight. GetFont loads a typeface at a size
 * into a Font whose faces vector starts with that typeface and grows as FindTypefaceForChar picks
 * other typefaces for code points it lacks. GlyphFor caches each code point's glyph on the Font.
 * SetScale changes the context matrix and so discards every Font, while typefaces and fallback
 * answers stay.
 */
#include "ui/cairo/cairo_fonts.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cctype>

#include "core/text_convert.h"

namespace wqz_nimbrel {

namespace {

// Families tried, in order, when the requested one is not installed.
const char* const kFallbackFamilies[] = {"Segoe UI", "Consolas", "Arial", "Courier New", "Tahoma", "Lucida Console"};

// Family names the themes and settings use, mapped to families that are installed here.
struct Alias {
    const char* name;
    const char* installed;
};
const Alias kAliases[] = {
    {"consolas", "DejaVu Sans Mono"},    {"courier new", "DejaVu Sans Mono"}, {"lucida console", "DejaVu Sans Mono"},
    {"menlo", "DejaVu Sans Mono"},       {"segoe ui", "DejaVu Sans"},         {"arial", "DejaVu Sans"},
    {"tahoma", "DejaVu Sans"},
};

// The size at which typefaces are loaded to answer coverage questions; any size would do.
constexpr float kCoverageSize = 12.0f;

// Each character goes through unsigned char because std::tolower is only defined for values an
// unsigned char can hold.
std::string lowerAscii(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Yields an empty string when Pango gives no description or no family; callers then keep the name
// they asked for.
std::string familyOf(PangoFont* font) {
    PangoFontDescription* desc = pango_font_describe(font);
    const char* family = desc ? pango_font_description_get_family(desc) : nullptr;
    std::string result = family ? family : "";
    if (desc) pango_font_description_free(desc);
    return result;
}

}  // namespace

// Without a font map, every later lookup returns null, because LoadFont and GetOrCreateTypeface
// test fontMap. The quality options are set on the context once, so every font loaded through it
// inherits them.
CairoFonts::CairoFonts() {
    fontMap = pango_cairo_font_map_new();
    if (!fontMap) return;
    context = pango_font_map_create_context(fontMap);
    cairo_font_options_t* options = cairo_font_options_create();
    ConfigureFontQuality(options);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);

    PangoFontFamily** families = nullptr;
    int count = 0;
    pango_font_map_list_families(fontMap, &families, &count);
    for (int i = 0; i < count; ++i) {
        std::string name = pango_font_family_get_name(families[i]);
        // Both containers are keyed by the lower-cased name so matching ignores ASCII case; if two
        // installed names differ only in case, emplace keeps the first spelling seen.
        installedFamilies.insert(lowerAscii(name));
        installedSpelling.emplace(lowerAscii(name), name);
    }
    g_free(families);
}

CairoFonts::~CairoFonts() {
    // The scaled fonts are destroyed first, then the coverage fonts, and the context and font map
    // last, after everything loaded through them.
    DropFonts();
    for (auto& t : typefaces) {
        if (t->coverage) g_object_unref(t->coverage);
    }
    if (context) g_object_unref(context);
    if (fontMap) g_object_unref(fontMap);
}

void CairoFonts::ConfigureFontQuality(cairo_font_options_t* options) {
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_SUBPIXEL);
    cairo_font_options_set_subpixel_order(options, CAIRO_SUBPIXEL_ORDER_RGB);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_FULL);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
}

char32_t CairoFonts::DisplayCodePoint(wchar_t c) {
    auto cp = static_cast<uint32_t>(c);
    // Surrogates (U+D800 to U+DFFF) and values beyond U+10FFFF cannot be encoded as UTF-8 code
    // points, so they are replaced rather than passed on.
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return 0xFFFD;
    return cp;
}

void CairoFonts::SetScale(float newScale) {
    // The negated comparison also rejects NaN along with zero and negative scales.
    if (newScale == scale || !(newScale > 0.0f)) return;
    scale = newScale;
    if (context) {
        // The scale goes into the context's matrix, so fonts loaded afterwards are rasterised for
        // device pixels; fonts already made were loaded under the old matrix, which is why they
        // are dropped.
        PangoMatrix matrix = PANGO_MATRIX_INIT;
        pango_matrix_scale(&matrix, scale, scale);
        pango_context_set_matrix(context, &matrix);
    }
    DropFonts();
}

void CairoFonts::DropFonts() {
    // A null entry records a font that could not be loaded and owns no faces.
    for (auto& entry : fonts) {
        if (!entry.second) continue;
        for (Face& face : entry.second->faces) {
            if (face.scaled) cairo_scaled_font_destroy(face.scaled);
        }
    }
    fonts.clear();
    // cachedFont would otherwise point into a Font that was just freed.
    cachedFont = nullptr;
}

PangoFont* CairoFonts::LoadFont(const std::string& family, bool bold, float pixelSize) {
    if (!fontMap || !context) return nullptr;
    PangoFontDescription* desc = pango_font_description_new();
    // A family name, never a description string: "Sans Bold 30" stays a (missing) family.
    pango_font_description_set_family(desc, family.c_str());
    pango_font_description_set_weight(desc, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(desc, PANGO_STYLE_NORMAL);
    pango_font_description_set_stretch(desc, PANGO_STRETCH_NORMAL);
    // The size is absolute, in device-independent pixels times Pango units: 12 pixels becomes 12 ×
    // 1024 = 12288.
    pango_font_description_set_absolute_size(desc, pixelSize * PANGO_SCALE);
    PangoFont* font = pango_font_map_load_font(fontMap, context, desc);
    pango_font_description_free(desc);
    return font;
}

const CairoFonts::Typeface* CairoFonts::MakeTypeface(const std::string& family, bool bold) {
    // The coverage font is loaded at a fixed size only to ask which code points the typeface has;
    // ownership passes to the Typeface, or it is released when an equal typeface already exists.
    PangoFont* coverage = LoadFont(family, bold, kCoverageSize);
    if (!coverage) return nullptr;
    // Several requested names end in the same installed family: one typeface for all of them,
    // so that runs of text compare equal.
    std::string actual = familyOf(coverage);
    if (actual.empty()) actual = family;
    for (const auto& t : typefaces) {
        if (t->bold == bold && t->family == actual) {
            g_object_unref(coverage);
            return t.get();
        }
    }
    auto typeface = std::make_unique<Typeface>();
    // Ids count from 1 in creation order. Typefaces are never removed, so the pointers handed out
    // stay valid for the object's lifetime.
    typeface->id = static_cast<int>(typefaces.size()) + 1;
    typeface->family = actual;
    typeface->bold = bold;
    typeface->coverage = coverage;
    typefaces.push_back(std::move(typeface));
    return typefaces.back().get();
}

const CairoFonts::Typeface* CairoFonts::MatchFamily(const std::string& family, bool bold) {
    // For example, "Consolas" becomes "consolas". If that is installed, its installed spelling is
    // used; otherwise the alias "DejaVu Sans Mono" is used, but only if that family is installed.
    std::string key = lowerAscii(family);
    auto installed = installedSpelling.find(key);
    if (installed != installedSpelling.end()) return MakeTypeface(installed->second, bold);
    for (const Alias& alias : kAliases) {
        if (key == alias.name && installedFamilies.count(lowerAscii(alias.installed))) {
            return MakeTypeface(alias.installed, bold);
        }
    }
    return nullptr;
}

const CairoFonts::Typeface* CairoFonts::GetOrCreateTypeface(const std::wstring& family, bool bold) {
    // Regular and bold answers are cached separately under the wide name as given, so different
    // spellings of one family each pay for one lookup.
    auto& cache = bold ? boldTypefaceCache : typefaceCache;
    auto cached = cache.find(family);
    if (cached != cache.end()) return cached->second;

    const Typeface* result = nullptr;
    if (fontMap) {
        // An empty name skips straight to the fallback list.
        if (!family.empty()) result = MatchFamily(ws2sDisplay(family), bold);
        for (const char* fallback : kFallbackFamilies) {
            if (result) break;
            result = MatchFamily(fallback, bold);
        }
        // Nothing known is installed: whatever fontconfig chooses for the generic family.
        if (!result) result = MakeTypeface("sans-serif", bold);
    }
    // A null result is cached too, so a name that cannot be resolved is not tried again.
    cache.emplace(family, result);
    return result;
}

const CairoFonts::Typeface* CairoFonts::FindTypefaceForChar(char32_t codePoint, const Typeface* base) {
    // The base is kept whenever it covers the code point, so text stays in one typeface where
    // possible; only missing characters reach the per-code-point cache.
    if (base && base->coverage && pango_font_has_char(base->coverage, codePoint)) return base;
    auto cached = fallbackCache.find(codePoint);
    // The cache is keyed only by code point, not by base, and a cached null means no fallback was
    // found, so the caller's base is returned.
    if (cached != fallbackCache.end()) return cached->second ? cached->second : base;

    const Typeface* found = nullptr;
    if (fontMap && context) {
        PangoFontDescription* desc = pango_font_description_new();
        pango_font_description_set_family(desc, "sans-serif");
        pango_font_description_set_absolute_size(desc, kCoverageSize * PANGO_SCALE);
        PangoFontset* fontset =
            pango_font_map_load_fontset(fontMap, context, desc, pango_language_from_string("und"));
        pango_font_description_free(desc);
        if (fontset) {
            PangoFont* font = pango_fontset_get_font(fontset, codePoint);
            if (font) {
                // The fontset may hand back a font that lacks the character as a last resort, so
                // coverage is checked again. Fallback typefaces are always made in the regular
                // weight.
                if (pango_font_has_char(font, codePoint)) found = MakeTypeface(familyOf(font), false);
                g_object_unref(font);
            }
            g_object_unref(fontset);
        }
    }
    fallbackCache.emplace(codePoint, found);
    return found ? found : base;
}

CairoFonts::Font* CairoFonts::GetFont(const std::wstring& family, float pixelSize, bool bold) {
    // This compares the last request's key before touching the map; drawing runs usually ask for
    // the same font many times in a row.
    if (cachedFont && pixelSize == cachedSize && bold == cachedBold && family == cachedFamily) return cachedFont;

    auto key = std::make_tuple(family, pixelSize, bold);
    auto it = fonts.find(key);
    if (it == fonts.end()) {
        std::unique_ptr<Font> font;
        const Typeface* typeface = GetOrCreateTypeface(family, bold);
        // If the typeface cannot be resolved or loaded, the entry stays null. That null is stored
        // as well, and later requests for the same key return null without retrying.
        PangoFont* loaded = typeface ? LoadFont(typeface->family, typeface->bold, pixelSize) : nullptr;
        if (loaded) {
            cairo_scaled_font_t* scaled = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(loaded));
            if (scaled && cairo_scaled_font_status(scaled) == CAIRO_STATUS_SUCCESS) {
                font = std::make_unique<Font>();
                font->typeface = typeface;
                font->pixelSize = pixelSize;
                // Face 0 holds its own reference to the scaled font, which stays valid after the
                // Pango font that produced it is released below.
                font->faces.push_back({typeface, cairo_scaled_font_reference(scaled)});
                cairo_font_extents_t extents;
                cairo_scaled_font_extents(scaled, &extents);
                font->ascent = static_cast<float>(extents.ascent);
                font->height = static_cast<float>(extents.height);
            }
            g_object_unref(loaded);
        }
        it = fonts.emplace(std::move(key), std::move(font)).first;
    }
    cachedFont = it->second.get();
    cachedFamily = family;
    cachedSize = pixelSize;
    cachedBold = bold;
    return cachedFont;
}

// A linear search finds an existing face; Fonts usually hold only a few faces.
uint16_t CairoFonts::FaceIndex(Font& font, const Typeface* typeface) {
    for (size_t i = 0; i < font.faces.size(); ++i) {
        if (font.faces[i].typeface == typeface) return static_cast<uint16_t>(i);
    }
    // Index 0, the font's own typeface, is the answer whenever no other face can be added: a null
    // typeface, 65535 faces already (so the index still fits in uint16_t), a failed load or a bad
    // scaled font.
    if (!typeface || font.faces.size() >= 0xFFFF) return 0;
    PangoFont* loaded = LoadFont(typeface->family, typeface->bold, font.pixelSize);
    if (!loaded) return 0;
    uint16_t index = 0;
    cairo_scaled_font_t* scaled = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(loaded));
    if (scaled && cairo_scaled_font_status(scaled) == CAIRO_STATUS_SUCCESS) {
        font.faces.push_back({typeface, cairo_scaled_font_reference(scaled)});
        index = static_cast<uint16_t>(font.faces.size() - 1);
    }
    g_object_unref(loaded);
    return index;
}

CairoFonts::Glyph CairoFonts::LookUp(Font& font, char32_t codePoint) {
    Glyph glyph;
    glyph.known = true;
    // The face is chosen by coverage first, so the glyph id below comes from the face that
    // actually has the character.
    glyph.face = FaceIndex(font, FindTypefaceForChar(codePoint, font.typeface));
    cairo_scaled_font_t* scaled = font.faces[glyph.face].scaled;

    std::string utf8;
    appendUtf8(utf8, codePoint);
    cairo_glyph_t* glyphs = nullptr;
    int count = 0;
    if (cairo_scaled_font_text_to_glyphs(scaled, 0, 0, utf8.data(), static_cast<int>(utf8.size()), &glyphs, &count,
                                         nullptr, nullptr, nullptr) == CAIRO_STATUS_SUCCESS &&
        count > 0) {
        // If conversion fails or yields no glyphs, the index stays 0, and the advance below is
        // that glyph's advance.
        glyph.index = static_cast<uint32_t>(glyphs[0].index);
    }
    if (glyphs) cairo_glyph_free(glyphs);

    cairo_glyph_t one = {glyph.index, 0, 0};
    cairo_text_extents_t extents;
    // The advance is measured on the single glyph in the scaled font's user space, so sizes follow
    // the scale set on the canvas.
    cairo_scaled_font_glyph_extents(scaled, &one, 1, &extents);
    glyph.advance = static_cast<float>(extents.x_advance);
    return glyph;
}

const CairoFonts::Glyph& CairoFonts::GlyphFor(Font& font, char32_t codePoint) {
    // ASCII glyphs sit in a fixed array marked by `known`; other code points go into a map, whose
    // element references stay valid as it grows until DropFonts discards the Font.
    if (codePoint < 128) {
        Glyph& g = font.ascii[codePoint];
        if (!g.known) g = LookUp(font, codePoint);
        return g;
    }
    auto it = font.others.find(codePoint);
    if (it != font.others.end()) return it->second;
    Glyph g = LookUp(font, codePoint);
    return font.others.emplace(codePoint, g).first->second;
}

std::vector<CairoFonts::FontRun> CairoFonts::BuildFontRuns(const std::wstring& text, const Typeface* base) {
    std::vector<FontRun> runs;
    for (wchar_t c : text) {
        char32_t cp = DisplayCodePoint(c);
        const Typeface* typeface = FindTypefaceForChar(cp, base);
        // Consecutive characters with the same typeface share a run. For example, with "ab" and
        // then a character the base lacks but a fallback has, there are two runs; an unchanged
        // typeface extends the last run.
        if (runs.empty() || runs.back().typeface != typeface) runs.push_back({typeface, {}});
        appendUtf8(runs.back().text, cp);
    }
    return runs;
}

}  // namespace wqz_nimbrel
