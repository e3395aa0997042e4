// Random documents and queries for the model tests: text made of tokens that exercise case
// folding (Kelvin sign, long s), composed and decomposed accents, lone combining marks,
// compatibility characters and characters above U+FFFF, encoded in the query's encoding
// with some stray bytes between them.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/search/matching/naive_search.h"
#include "search/matching/search_request.h"
#include "search/text/search_types.h"

namespace fixtures {

struct Case {
    wqz_nimbrel::SearchQuery query;
    wqz_nimbrel::SearchRequest request;
    naive::Spec spec;
};

// A query in one of a few encodings, modes, case options and forms.
Case RandomCase(std::mt19937& rng);
// size bytes of text in the query's encoding (a hex query gets UTF-8 text).
std::vector<uint8_t> RandomDocument(std::mt19937& rng, const Case& c, size_t size);
// Writes the query's own bytes at offset (when it has any).
void Plant(std::vector<uint8_t>& doc, const Case& c, size_t offset);

naive::Spec SpecOf(const wqz_nimbrel::SearchRequest& request);

}  // namespace fixtures
