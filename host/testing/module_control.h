#pragma once
// Control face of the module registry: hide single entry points of a registered module, and count
// the module references still open.
#include <cstdint>

namespace host::testing {

// module_symbol no longer finds this entry point of the module (until restored).
void module_drop_symbol(const char* module, const char* symbol);
void module_restore_symbols();
// References loaded and not yet released, over every module.
int32_t module_open_count();

}  // namespace host::testing
