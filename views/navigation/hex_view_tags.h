// The switcher's tag rows for the document that the hex view shows: one per evaluated region, in
// evaluation order, with its name (the schema entity's, else the region's own text), its value
// and its place. The evaluation the current schema needs runs first, so the rows always belong to
// the document shown, never to the one shown before.
#pragma once

#include <vector>

#include "views/navigation/file_switcher.h"

namespace wqz_nimbrel {

class HexView;

std::vector<FileSwitcher::TagItem> CollectTagItems(HexView& view);

}  // namespace wqz_nimbrel
