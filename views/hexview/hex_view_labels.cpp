// Tag labels to the right of the text column, and the value text of a tag.
#include <algorithm>
#include <string>

#include "core/file.h"
#include "core/tag_engine.h"
#include "ui/framework/control.h"
#include "views/hexview/hex_view.h"

namespace wqz_nimbrel {

void HexView::GetTagDisplayValue(const EvaluatedTag& tag, std::wstring& out, unsigned maxChars) const {
    out.clear();
    if (!tag.entity) return;
    const TagEntity& entity = *tag.entity;
    // One character more than fits tells whether the text is cut.
    const size_t readLimit = maxChars == 0 ? 0 : static_cast<size_t>(maxChars) + 1;
    if (!entity.display.empty()) {
        out = DisplayableText(entity.display, readLimit);
    } else if ((entity.type == TagType::String || entity.type == TagType::StringZ) && !tag.text.empty()) {
        out = DisplayableText(tag.text, readLimit);
    } else if (file && tag.end > tag.start) {
        // The stored bytes, as the evaluation read them; a range past them has no value.
        const uint8_t* stored = file->getBuffer();
        const uint64_t storedSize = file->getBufferSize();
        if (stored && tag.end <= storedSize) {
            const uint64_t len = tag.end - tag.start;
            if (entity.format == TagFormat::Hex) {
                const uint64_t k = maxChars == 0 ? 16 : std::max<uint64_t>((maxChars + 1) / 3, 1);
                out = FormatHexBytes(stored + tag.start, static_cast<size_t>(std::min(len, k)), groupSize);
                if (len > k) out += L"\u2026";
            } else if (entity.format == TagFormat::Oct && len <= 8) {
                // The schema's "oct" keyword has always shown the value in decimal.
                const uint64_t value = TagEngine::ReadUint(stored + tag.start, static_cast<size_t>(len),
                                                           tagEngine->GetEffectiveEndian(&entity));
                const std::string digits = std::to_string(value);
                out.assign(digits.begin(), digits.end());
            }
        }
    }
    if (maxChars != 0 && out.size() > maxChars) {
        out.resize(maxChars);
        out += L"\u2026";
    }
}

void HexView::PaintLabels(const HexLayout& l) {
    if (sortedTags.empty()) return;
    const EvaluatedTagList* list = tagEngine->GetTags();
    if (!list) return;
    const int avail = frame.width - l.labelX - margin;
    // Without room for one character there is nowhere to put a label.
    if (avail < l.cw) return;
    const unsigned maxChars = static_cast<unsigned>(avail / l.cw);
    const int64_t lh = l.lh;
    const int64_t pos = frame.scrollPos;
    const int64_t bottom = pos + frame.height;
    const int rightEdge = frame.width - margin;
    auto rowTop = [&](uint64_t start) { return HexRowTop(start / bytesPerRow, l.lh, margin, 0); };

    // Labels of rows more than two lines above the view take no room, so their tags are
    // skipped at once; the first tag after them starts a new line anyway.
    const int64_t skipAbove = pos - 2 * lh;
    const auto first = std::partition_point(sortedTags.begin(), sortedTags.end(),
                                            [&](const SortedTag& t) { return rowTop(t.start) < skipAbove; });

    int64_t line = margin;
    int x = l.labelX;
    std::wstring value;
    for (auto it = first; it != sortedTags.end(); ++it) {
        if (it->end <= it->start) continue;
        const int64_t top = rowTop(it->start);
        if (top > line) {
            line = top;
            x = l.labelX;
        }
        if (line - bottom > lh) break;
        if (line < skipAbove) continue;
        const EvaluatedTag& tag = list->tags[it->index];
        GetTagDisplayValue(tag, value, maxChars);
        const std::wstring name = tag.entity ? DisplayableText(tag.entity->name) : std::wstring();
        const int nameWidth = l.cw * static_cast<int>(name.size());
        const int valueWidth = l.cw * static_cast<int>(value.size());
        const int width = name.empty() ? 8 + valueWidth : 12 + nameWidth + valueWidth;
        if (x + width > rightEdge && x != l.labelX) {
            line += lh;
            x = l.labelX;
        }
        if (line >= pos - lh) {
            const int y = static_cast<int>(line - pos);
            uint32_t colour = tag.entity ? tag.entity->color : 0;
            if (colour == 0) colour = style.tagDefBgColor;
            control->DrawRoundedRect(colour, x, y, width, l.lh, style.cornerRadius, 0.0f, 0);
            if (!name.empty())
                control->Text(name, style.tagDefCaptionColor, x + 4, y, style.fontName, style.fontSize, false);
            const int valueX = x + 4 + (name.empty() ? 0 : nameWidth + 4);
            control->Text(value, style.tagDefTextColor, valueX, y, style.fontName, style.fontSize, false);
        }
        x += width + 4;
    }
}

}  // namespace wqz_nimbrel
