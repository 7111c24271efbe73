/*
 * Gives Lua a small cursor object that points into a container. Native code hands one over with
 * push_container_cursor, which copies the struct into memory owned by Lua, so script writes change
 * that copy and not the native original. The container and input context are held as bare pointers
 * that the cursor neither owns nor releases.
 */
#include "ui/controls/ui_container_cursor.h"

#include <cstddef>
#include <new>

#include "script/binding/kept_values.h"
#include "ui/core/ui_container.h"

LuaBoundClass g_ui_container_cursor_class;
extern LuaBoundClass g_interaction_context_class;

namespace {

int push_container(lua_State* L, const void* field) {
    // The callback receives the address of the member, not its value, hence the extra dereference
    // before the container is pushed.
    return g_ui_container_class.descriptor.push(L, &g_ui_container_class.descriptor, *static_cast<void* const*>(field));
}
// nil clears the context; anything else must be an input context.
int set_input_context(lua_State* L, int arg, void* field) {
    *static_cast<void**>(field) =
        lua_isnil(L, arg) ? nullptr : LuaBinding::to_native(L, &g_interaction_context_class.descriptor, arg, nullptr);
    return 0;
}
int push_input_context(lua_State* L, const void* field) {
    // The context assigned, itself: a reference made here would not keep it once it is replaced.
    if (LuaBinding::push_kept_member(L, field, &g_interaction_context_class.descriptor, *static_cast<void* const*>(field)))
        return 1;
    // Reached when no kept value was pushed for this field, for example when the pointer was
    // copied in from native code and not assigned by a script.
    return g_interaction_context_class.descriptor.push(L, &g_interaction_context_class.descriptor,
                                                       *static_cast<void* const*>(field));
}
void cursor_members(LuaClassBuilder& b) {
    // The null setter makes the container read-only, while the other two members can be assigned.
    b.add_member("container", &UiContainerCursor::container, nullptr, push_container)
        .add_member("input_context", &UiContainerCursor::input_context, set_input_context, push_input_context)
        .add_member("code", &UiContainerCursor::code, set_uint8_field, push_uint8_field);
}

// Scripts count from 1.
int cursor_index(lua_State* L) {
    // Widening comes before the addition, so where lua_Integer exceeds 32 bits the largest index
    // cannot overflow. A default cursor, with index 0, reads as 1.
    lua_pushinteger(L, static_cast<lua_Integer>(lua_self<UiContainerCursor>(L, g_ui_container_cursor_class)->index) + 1);
    return 1;
}
constexpr LuaProperty kCursorProperties[] = {{"index", cursor_index, nullptr}};

// Both classes must be set up first, because the push functions above go through their
// descriptors.
LuaBoundClass* const kCursorPrerequisites[] = {&g_ui_container_class, &g_interaction_context_class};
const LuaClassSpec kCursorSpec{.name = "UiContainerCursor",
                               .bound = &g_ui_container_cursor_class,
                               .storage = kLuaStorageObject,
                               .alignment = 8,
                               .size_of = lua_size_of<UiContainerCursor>,
                               .construct = lua_construct_default<UiContainerCursor>,
                               .destruct = lua_destruct<UiContainerCursor>,
                               .properties = kCursorProperties,
                               .members = cursor_members,
                               .prerequisites = kCursorPrerequisites};
LUA_REGISTER_CLASS(kCursorSpec);

}  // namespace

void push_container_cursor(lua_State* L, const UiContainerCursor& cursor) {
    void* p =
        LuaBinding::new_instance(L, &g_ui_container_cursor_class.descriptor, static_cast<int32_t>(sizeof(UiContainerCursor)), 0);
    // The instance is raw storage until this copy is constructed in it.
    new (p) UiContainerCursor(cursor);
}
