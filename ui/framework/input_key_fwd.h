// The program's 16-bit key code, declared here so that the input interfaces can name it without
// the key table. The enumeration itself lives with the key table of the window layer; its
// definition must repeat this declaration's kind and underlying type.
#pragma once

#include <cstdint>

namespace wqz_nimbrel {

enum class InputKey : uint16_t;

}  // namespace wqz_nimbrel
