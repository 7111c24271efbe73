// The definition record's script class: a plain value with its flag, index and name.
#include "game/data/defs/definition_record.h"

#include "script/binding/lua_class.h"

LuaBoundClass g_definition_record_class;

namespace {

void members(LuaClassBuilder& b) {
    // The text member is given the full 28 bytes and a limit of 27, which leaves the last byte for
    // the terminating zero. A change to kNameBytes moves both numbers together.
    b.add_bool_field("content", offsetof(DefinitionRecord, content))
        .field("table_index", &DefinitionRecord::table_index)
        .add_fixed_text<DefinitionRecord::kNameBytes, DefinitionRecord::kNameBytes - 1>("name",
                                                                                      offsetof(DefinitionRecord, name));
}
// Placement new runs the member initialisers in storage the caller supplies, so a new record
// starts with content 0, index 0 and an empty name.
void construct(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { new (object) DefinitionRecord(); }
const LuaClassSpec kDefinitionRecordSpec = lua_value_class<DefinitionRecord>(
    {.name = "DefinitionRecord",
     .bound = &g_definition_record_class,
     .alignment = 4,
     .construct = construct,
     .members = members});
LUA_REGISTER_CLASS(kDefinitionRecordSpec);

}  // namespace
