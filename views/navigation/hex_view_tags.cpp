/*
 * Builds the switcher's tag rows for a hex view by evaluating its tags and copying each tag's
 * name, display value, start and length, with the length clamped to 0 when end is not past start;
 * with no file or no evaluated list it returns no rows.
 */
#include "views/navigation/hex_view_tags.h"

#include "core/evaluated_tag.h"
#include "views/hex_view.h"

namespace wqz_nimbrel {

std::vector<FileSwitcher::TagItem> CollectTagItems(HexView& view) {
    std::vector<FileSwitcher::TagItem> items;
    if (!view.GetFile()) return items;
    view.EvaluateTags();
    const EvaluatedTagList* list = view.GetEvaluatedTags();
    if (!list) return items;
    items.reserve(list->tags.size());
    for (const EvaluatedTag& tag : list->tags) {
        FileSwitcher::TagItem item;
        item.name = tag.entity ? tag.entity->name : tag.text;
        view.GetTagDisplayValue(tag, item.value, 0);
        item.offset = tag.start;
        item.size = tag.end > tag.start ? tag.end - tag.start : 0;
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace wqz_nimbrel
