#include "objects/core/fw_startup.h"

#include "objects/core/fw_collection.h"
#include "objects/core/fw_memory.h"
#include "objects/core/fw_member.h"
#include "objects/core/fw_property.h"
#include "objects/core/fw_symbol.h"
#include "objects/core/fw_type.h"
#include "objects/core/fw_value.h"
#include "script/binding/registries.h"

constinit int32_t g_fw_state = 0;
constinit SlimLock g_fw_startup_lock;

void fw_core_startup() {
    // 1: the empty symbol; 2: the core's own types; 3: the value types and their boxes; 4: the two
    // shared boolean boxes; 5: the property and collection types.
    fw_symbol_from_name("");
    fw_core_object_type();
    fw_core_object_interface_type();
    fw_type_bool_value();
    fw_type_int_value();
    fw_type_float_value();
    fw_type_string_value();
    fw_shared_true_box();
    fw_shared_false_box();
    FwPropertyTable::type();
    FwCollection::type();
}

void fw_core_teardown() {}

void fw_framework_start(Heap** heap_field) {
    fw_install_allocators(heap_field);
    // No lock around the walk: an ensure-type function may obtain further types.
    if (g_fw_state != 0) return;
    fw_core_startup();
    g_type_registry.run_pending();
    g_fw_state = 1;
}

void fw_framework_stop() {
    if (g_fw_state != 1) return;
    fw_core_teardown();
    {
        std::lock_guard<SlimLock> guard(g_fw_startup_lock);
        fw_type_table_reset();
    }
    g_fw_state = 2;
}
