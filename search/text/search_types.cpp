/*
 * Gives the display label of a normalisation choice; the default branch labels Exact along with
 * any undeclared value.
 */
#include "search/text/search_types.h"

namespace wqz_nimbrel {

std::wstring NormFormLabel(NormForm form) {
    switch (form) {
        case NormForm::NFC: return L"NFC";
        case NormForm::NFD: return L"NFD";
        case NormForm::NFKC: return L"NFKC";
        case NormForm::NFKD: return L"NFKD";
        case NormForm::All: return L"All";
        default: return L"Exact";
    }
}

}  // namespace wqz_nimbrel
