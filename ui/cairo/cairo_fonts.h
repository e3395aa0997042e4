// Fonts for CairoRenderer: typefaces found by family name through Pango and fontconfig (with the
// usual Windows family names mapped to installed ones), a fallback typeface per code point, and
// fonts at a pixel size that cache each code point's glyph id and advance, so drawing and
// measuring never shape text.
#pragma once

#include <array>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

typedef struct _cairo_scaled_font cairo_scaled_font_t;
typedef struct _cairo_font_options cairo_font_options_t;
typedef struct _PangoFont PangoFont;
typedef struct _PangoFontMap PangoFontMap;
typedef struct _PangoContext PangoContext;

namespace wqz_nimbrel {

class CairoFonts {
public:
    // A family in one weight, independent of size. Compared by address.
    struct Typeface {
        int id = 0;
        std::string family;  // the installed family name, UTF-8
        bool bold = false;
        PangoFont* coverage = nullptr;  // any size; answers "has a glyph for"
    };

    // One typeface at the size of a Font.
    struct Face {
        const Typeface* typeface = nullptr;
        cairo_scaled_font_t* scaled = nullptr;
    };

    struct Glyph {
        uint32_t index = 0;    // glyph id in its face
        float advance = 0.0f;  // content units
        uint16_t face = 0;     // index into Font::faces
        bool known = false;
    };

    // A typeface at a pixel size with the glyphs looked up so far.
    struct Font {
        const Typeface* typeface = nullptr;
        float pixelSize = 0.0f;
        float ascent = 0.0f;  // top of the line to the baseline
        float height = 0.0f;  // line height from the font's metrics (0 when it has none)
        std::vector<Face> faces;  // faces[0] is the typeface itself, the rest fallbacks
        std::array<Glyph, 128> ascii{};
        std::unordered_map<char32_t, Glyph> others;
    };

    // A stretch of text drawn with one typeface (null: none was found).
    struct FontRun {
        const Typeface* typeface = nullptr;
        std::string text;  // UTF-8
    };

    CairoFonts();
    ~CairoFonts();
    CairoFonts(const CairoFonts&) = delete;
    CairoFonts& operator=(const CairoFonts&) = delete;

    // Fonts are rasterised for the surface's scale; a new scale drops the fonts made so far
    // (typefaces and fallback answers stay).
    void SetScale(float scale);

    // Null when no font can be found at all. Results, negative ones included, are cached.
    const Typeface* GetOrCreateTypeface(const std::wstring& family, bool bold);
    // `base` when it has a glyph for the code point, else the fallback typeface (cached per code
    // point), else `base`.
    const Typeface* FindTypefaceForChar(char32_t codePoint, const Typeface* base);
    // The font of a family at a pixel size; null without a typeface.
    Font* GetFont(const std::wstring& family, float pixelSize, bool bold);
    const Glyph& GlyphFor(Font& font, char32_t codePoint);
    std::vector<FontRun> BuildFontRuns(const std::wstring& text, const Typeface* base);

    // Wide text may carry escapes of invalid bytes and stray surrogates; they show as U+FFFD.
    static char32_t DisplayCodePoint(wchar_t c);
    // Subpixel anti-aliasing in RGB order, full hinting, unhinted (linear) metrics.
    static void ConfigureFontQuality(cairo_font_options_t* options);

private:
    const Typeface* MatchFamily(const std::string& family, bool bold);
    const Typeface* MakeTypeface(const std::string& family, bool bold);
    PangoFont* LoadFont(const std::string& family, bool bold, float pixelSize);
    uint16_t FaceIndex(Font& font, const Typeface* typeface);
    Glyph LookUp(Font& font, char32_t codePoint);
    void DropFonts();

    PangoFontMap* fontMap = nullptr;
    PangoContext* context = nullptr;
    float scale = 1.0f;
    std::set<std::string> installedFamilies;  // lower-case
    std::map<std::string, std::string> installedSpelling;  // lower-case -> as installed
    std::deque<std::unique_ptr<Typeface>> typefaces;
    std::map<std::wstring, const Typeface*> typefaceCache;
    std::map<std::wstring, const Typeface*> boldTypefaceCache;
    std::unordered_map<char32_t, const Typeface*> fallbackCache;
    std::map<std::tuple<std::wstring, float, bool>, std::unique_ptr<Font>> fonts;
    // The last font asked for: consecutive calls with the same font skip the map.
    Font* cachedFont = nullptr;
    std::wstring cachedFamily;
    float cachedSize = 0.0f;
    bool cachedBold = false;
};

}  // namespace wqz_nimbrel
