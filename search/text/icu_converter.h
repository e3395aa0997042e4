// An ICU converter held for the length of one call (converters are never cached).
#pragma once

#include <string>

#include "search/text/icu_loader.h"

namespace wqz_nimbrel {

class IcuConverter {
public:
    // strict sets the stop callbacks in both directions, so that an unmappable character or
    // byte is a failure instead of a silent substitute.
    IcuConverter(const std::string& id, bool strict) {
        if (id.empty() || ICULoader::ucnv_open == nullptr || ICULoader::ucnv_close == nullptr) return;
        icu::UErrorCode status = icu::kZeroError;
        converter_ = ICULoader::ucnv_open(id.c_str(), &status);
        if (icu::Failed(status) && converter_ != nullptr) {
            ICULoader::ucnv_close(converter_);
            converter_ = nullptr;
        }
        if (converter_ == nullptr || !strict) return;
        if (ICULoader::ucnv_setFromUCallBack != nullptr && ICULoader::UCNV_FROM_U_CALLBACK_STOP != nullptr) {
            status = icu::kZeroError;
            ICULoader::ucnv_setFromUCallBack(converter_, ICULoader::UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr,
                                             nullptr, &status);
        }
        if (ICULoader::ucnv_setToUCallBack != nullptr && ICULoader::UCNV_TO_U_CALLBACK_STOP != nullptr) {
            status = icu::kZeroError;
            ICULoader::ucnv_setToUCallBack(converter_, ICULoader::UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                                           &status);
        }
    }
    ~IcuConverter() {
        if (converter_ != nullptr) ICULoader::ucnv_close(converter_);
    }
    IcuConverter(const IcuConverter&) = delete;
    IcuConverter& operator=(const IcuConverter&) = delete;

    icu::UConverter* get() const { return converter_; }

private:
    icu::UConverter* converter_ = nullptr;
};

}  // namespace wqz_nimbrel
