/*
 * Edits the module registry's dropped symbols and counts its open entries, each under the
 * registry's lock.
 */
#include "host/testing/module_control.h"

#include "host/os/module_hooks.h"

namespace host::testing {

void module_drop_symbol(const char* module, const char* symbol) {
    auto& r = module_hooks::registry();
    std::lock_guard g(r.lock);
    // Stays in force until module_restore_symbols, which clears every dropped symbol at once.
    r.dropped.insert({module, symbol});
}

void module_restore_symbols() {
    auto& r = module_hooks::registry();
    std::lock_guard g(r.lock);
    r.dropped.clear();
}

int32_t module_open_count() {
    auto& r = module_hooks::registry();
    std::lock_guard g(r.lock);
    return static_cast<int32_t>(r.open.size());
}

}  // namespace host::testing
