// The Python source of the public module "nimbrel" that plug-ins and schema scripts import.
#pragma once

namespace vorpy {

extern const char* const kNimbrelModuleSource;

}  // namespace vorpy
