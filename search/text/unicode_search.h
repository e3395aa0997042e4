// Text operations of the search: the thirty encodings, encoding and decoding, case folding,
// Unicode normalisation, combining marks, and the patterns a text query turns into. All of it
// goes through ICU when ICULoader finds it and has a plain fallback otherwise (Latin-1,
// ASCII folding, no normalisation). Stateless and callable from any thread.
//
// Wide strings are UTF-32; they become UTF-16 only inside these functions, at the ICU calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "search/text/search_types.h"

namespace wqz_nimbrel {

struct EncodingInfo {
    std::wstring displayName;  // shown on the encoding button and as the match label
    std::string id;            // converter name; stored in queries, history and session
};

class UnicodeSearch {
public:
    // The thirty encodings in button order; the first is the default.
    static const std::vector<EncodingInfo>& GetSupportedEncodings();
    // The display name of id, or id itself when it is not in the table.
    static std::wstring EncodingDisplayName(const std::string& id);

    static bool IsSingleByteEncoding(const std::string& id);
    // Text -> bytes in the encoding. A character the encoding cannot hold makes the whole
    // conversion fail (no bytes) instead of being replaced by a substitute byte.
    static std::vector<uint8_t> EncodeText(const std::wstring& text, const std::string& id);
    // Bytes -> text; undecodable bytes become ICU's substitution character.
    static std::wstring DecodeText(const std::vector<uint8_t>& bytes, const std::string& id);

    static std::wstring CaseFold(const std::wstring& text);  // full folding
    static wchar_t CaseFoldChar(wchar_t c);                   // simple folding
    static std::wstring Normalize(const std::wstring& text, NormForm form);
    // The first character of the canonical decomposition of c (c itself without ICU).
    static wchar_t DecomposeBase(wchar_t c);
    static bool IsCombiningMark(wchar_t c);
    static std::wstring StripDiacritics(const std::wstring& text);
    static NormForm DetectNormForm(const std::wstring& text);

    // 256 entries: each byte of a single-byte encoding -> the byte of its folded character,
    // or the byte itself when the fold is not exactly one byte of that encoding.
    static std::vector<uint8_t> BuildCaseFoldTable(const std::string& id);
    // The query folded one character at a time, each character kept when its simple fold is
    // not exactly one byte of the encoding: the same folding BuildCaseFoldTable applies.
    static std::wstring CaseFoldForSingleByte(const std::wstring& text, const std::string& id);

    // At most one pattern: text in form (Exact and All leave it as is), encoded.
    static PatternList GenerateSearchPatterns(const std::wstring& text, const std::string& encodingId, NormForm form);
    // Up to four patterns: NFC, NFD, NFKC, NFKD encoded, without duplicates.
    static PatternList GenerateAllNormPatterns(const std::wstring& text, const std::string& encodingId);
    // Character patterns for Unicode-aware matching, without duplicates.
    static CharPatternList GenerateCharPatterns(const std::wstring& text, NormForm form, bool caseFold,
                                                bool stripMarks);
};

// Program text <-> ICU's UTF-16 buffers. Surrogate pairs are combined and split; a lone
// surrogate (the escape of an invalid byte) passes through unchanged.
std::vector<uint16_t> DynWStringToUChars(const std::wstring& text);
std::wstring DynUCharsToWString(const uint16_t* units, int count);

}  // namespace wqz_nimbrel
