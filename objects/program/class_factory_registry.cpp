#include "objects/program/class_factory_registry.h"

#include <cstdio>
#include <string>

#include "objects/core/fw_value.h"
#include "objects/program/reflected_enums.h"
#include "script/binding/fatal_error.h"
#include "script/binding/engine_services.h"

uint8_t g_class_factories_registered = 0;

namespace {
struct GroupPlace {
    const ClassFactoryEntry* entries;
    uint32_t count;
};
// Zero-initialised static data, so owners may fill their places from any initialiser.
constinit GroupPlace g_group_places[kClassFactoryGroupCount] = {};

constexpr const char* kGroupNames[] = {
#define CLASS_FACTORY_GROUP_NAME(name) #name,
    CLASS_FACTORY_GROUPS(CLASS_FACTORY_GROUP_NAME)
#undef CLASS_FACTORY_GROUP_NAME
};
static_assert(sizeof(kGroupNames) / sizeof(kGroupNames[0]) == kClassFactoryGroupCount);

template <typename Visit>
void for_each_entry(Visit visit) {
    for (const GroupPlace& place : g_group_places)
        for (uint32_t i = 0; i < place.count; ++i) visit(place.entries[i]);
}
}  // namespace

void class_factory_add_group(ClassFactoryGroup group, const ClassFactoryEntry* entries, uint32_t count) {
    const auto i = static_cast<int32_t>(group);
    if (i < 0 || i >= kClassFactoryGroupCount) fatal_error("class factory group out of range");
    if (g_group_places[i].entries) {
        char what[96];
        std::snprintf(what, sizeof(what), "class factory group '%s' registered twice", kGroupNames[i]);
        fatal_error(what);
    }
    g_group_places[i] = GroupPlace{entries, count};
}

uint32_t class_factory_count() {
    uint32_t n = 0;
    for (const GroupPlace& place : g_group_places) n += place.count;
    return n;
}

const ClassFactoryEntry* class_factory_entry(uint32_t index) {
    for (const GroupPlace& place : g_group_places) {
        if (index < place.count) return &place.entries[index];
        index -= place.count;
    }
    return nullptr;
}

namespace ClassFactoryRegistry {

void register_all() {
    g_class_factories_registered = 1;
    // The types of the values the converters produce, then the boxed primitives.
    reflected_enum_boxed_type(kReflectedEnumB);
    reflected_enum_boxed_type(kReflectedEnumC);
    reflected_enum_boxed_type(kReflectedEnumD);
    reflected_enum_boxed_type(kReflectedEnumE);
    reflected_enum_boxed_type(kReflectedEnumF);
    reflected_enum_boxed_type(kReflectedEnumG);
    reflected_enum_boxed_type(kReflectedEnumH);
    reflected_enum_boxed_type(kReflectedEnumI);
    reflected_enum_boxed_type(kReflectedEnumJ);
    reflected_enum_boxed_type(kReflectedEnumK);
    fw_type_boxed_bool();
    fw_type_boxed_int();
    fw_type_boxed_int_b();
    fw_type_boxed_float();
    fw_type_boxed_string();
    // A group its module did not fill (the module is not linked) leaves its classes without a
    // creation function: said once by name.
    for (int32_t i = 0; i < kClassFactoryGroupCount; ++i)
        if (!g_group_places[i].entries)
            engine_report_missing_operation((std::string("class factories of group '") + kGroupNames[i] + "'").c_str(),
                                            "class factory registry");
    for_each_entry([](const ClassFactoryEntry& e) { fw_register_factory(e.type(), e.create); });
}

void unregister_all() {
    if (!g_class_factories_registered) return;
    g_class_factories_registered = 0;
    // After a start that ran out part way a type may not have been made (its getter gives null).
    for_each_entry([](const ClassFactoryEntry& e) {
        if (FwType* type = e.type()) fw_unregister_factory(type->symbol);
    });
}

}  // namespace ClassFactoryRegistry
