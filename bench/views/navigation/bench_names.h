// Names for the navigation benchmarks: two to four words from a fixed list and a number
// ("Schema Apply Header 17"), the same on every run for a given seed.
#pragma once

#include <iterator>
#include <random>
#include <string>

namespace wqz_nimbrel::bench {

inline std::wstring MakeName(std::mt19937& rng, const wchar_t* separator, size_t number) {
    static const wchar_t* const kWords[] = {
        L"Open",   L"File",   L"Save",   L"Close",   L"Tab",     L"Schema", L"Apply",  L"Header", L"Entry",  L"Section",
        L"Table",  L"Offset", L"Size",   L"Name",    L"Count",   L"Flags",  L"Version", L"Record", L"Payload", L"Index",
        L"Length", L"Magic",  L"Vector", L"Symbol",  L"String",  L"Pointer", L"Data",  L"Reserved"};
    std::uniform_int_distribution<size_t> word(0, std::size(kWords) - 1);
    std::uniform_int_distribution<int> words(2, 4);
    std::wstring t;
    for (int w = words(rng); w > 0; --w) {
        if (!t.empty()) t += separator;
        t += kWords[word(rng)];
    }
    return t + separator + std::to_wstring(number);
}

}  // namespace wqz_nimbrel::bench
