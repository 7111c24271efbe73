/*
 * Checks that a table of named entry points, once registered, can be loaded and searched like a
 * dynamic library. One test walks the whole life of a module: register, load, look up, drop and
 * restore a symbol, release, unregister. Failures are read through host::last_error() straight
 * after the failing call, before another call can replace the code.
 */
#include "host/os/modules.h"

#include <gtest/gtest.h>

#include "host/os/files.h"
#include "host/testing/module_control.h"

namespace {

// Only the addresses of these two functions are compared; neither is called. Their different
// bodies keep the addresses distinct.
int one() { return 1; }
int two() { return 2; }

TEST(HostModules, EntryPointsByName) {
    const host::ModuleExport table[] = {{"one", reinterpret_cast<void*>(&one)}, {"two", reinterpret_cast<void*>(&two)}};
    host::module_register("test module", table, 2);
    EXPECT_EQ(host::module_load("no such module"), nullptr);
    EXPECT_EQ(host::last_error(), host::kErrorModuleNotFound);
    // The count is compared with this starting value, not with zero, so modules held open
    // elsewhere do not matter.
    const int32_t open_before = host::testing::module_open_count();
    host::ModuleHandle m = host::module_load("test module");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(host::testing::module_open_count(), open_before + 1);
    EXPECT_EQ(host::module_symbol(m, "two"), reinterpret_cast<void*>(&two));
    EXPECT_EQ(host::module_symbol(m, "three"), nullptr);
    EXPECT_EQ(host::last_error(), host::kErrorProcedureNotFound);
    // The drop takes effect on a handle that is already open, and it hides only the named symbol.
    host::testing::module_drop_symbol("test module", "one");
    EXPECT_EQ(host::module_symbol(m, "one"), nullptr) << "a dropped entry point is not found";
    EXPECT_NE(host::module_symbol(m, "two"), nullptr);
    host::testing::module_restore_symbols();
    EXPECT_EQ(host::module_symbol(m, "one"), reinterpret_cast<void*>(&one));
    host::module_release(m);
    EXPECT_EQ(host::testing::module_open_count(), open_before);
    host::module_unregister("test module");
    EXPECT_EQ(host::module_load("test module"), nullptr);
}

}  // namespace
