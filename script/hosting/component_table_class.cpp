#include "script/hosting/component_table_script.h"

#include <cstddef>

#include "script/hosting/component_table.h"

LuaBoundClass g_component_table_class;

namespace {

void table_members(LuaClassBuilder& b) {
    b.add_int32_field_readonly("alignment", offsetof(ComponentTable, alignment))
        .add_int32_field_readonly("stride", offsetof(ComponentTable, stride))
        .add_int32_field_readonly("count", offsetof(ComponentTable, count))
        .add_int32_field_readonly("capacity", offsetof(ComponentTable, capacity));
}
const LuaClassSpec kTableSpec{.name = "ComponentTable",
                              .bound = &g_component_table_class,
                              .alignment = 16,
                              .members = table_members};
LUA_REGISTER_CLASS(kTableSpec);

}  // namespace
