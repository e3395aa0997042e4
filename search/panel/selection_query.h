// A search query taken from the bytes the user selected, cut to what the query field holds.
// From the hex column it is a hex query of whole bytes ("0A FF 00"); from the text column it is
// the bytes read as text in the search bar's encoding, as long as that text holds no control
// character and, searched with the bar's options, finds these very bytes; otherwise it is the
// hex query of them, so the query always finds the selection it was taken from. Only the bytes that fit are read, so a selection
// of hundreds of megabytes costs no more than a small one.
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

struct SelectionQuery {
    std::wstring text;
    SearchType type = SearchType::Hex;
};

// The query for the selection [start, start + length); options gives the bar's encoding, case
// and normalisation (its text and type are not used).
SelectionQuery QueryFromSelection(const File& file, uint64_t start, uint64_t length, bool textColumn,
                                  const SearchQuery& options);

// text cut to the field's limit; a hex query is cut after its last whole byte within it.
std::wstring CapQueryText(const std::wstring& text, SearchType type);

}  // namespace wqz_nimbrel
