// A search query taken from the bytes the user selected, cut to what the query field holds: a
// hex query as whole bytes ("0A FF 00"), a text query as one character per byte. Only the
// bytes that fit are read, so a selection of hundreds of megabytes costs no more than a small one.
#pragma once

#include <cstdint>
#include <string>

#include "search/text/search_types.h"

namespace wqz_nimbrel {

class File;

// The query field's limit, in characters.
constexpr size_t kMaxQueryChars = 10240;
// The most bytes a hex query of that limit can hold: two digits each and a blank between them.
constexpr size_t kMaxQueryHexBytes = (kMaxQueryChars + 1) / 3;

// The first bytes of the selection [start, start + length) as a query of the type.
std::wstring QueryFromSelection(const File& file, uint64_t start, uint64_t length, SearchType type);

// text cut to the field's limit; a hex query is cut after its last whole byte within it.
std::wstring CapQueryText(const std::wstring& text, SearchType type);

}  // namespace wqz_nimbrel
