// The element base's flag setters and script class.
#include "ui/widgets/ui_element_base.h"

#include "ui/core/ui_constants.h"

// Stores two of the element's flag bytes, invalidating the node after each, and binds the class to
// Lua as a child of the UI node class, so that scripts can build an element from an environment
// and read its three flags.
LuaBoundClass g_ui_element_base_class;

void UiElementBase::set_flag_a(uint8_t value) {
    element_flag_a = value;
    invalidate();
}

void UiElementBase::set_flag_c(uint8_t value) {
    element_flag_c = value;
    invalidate();
}

namespace {

// Bound read-only by byte offset: a raw write at these offsets would bypass the invalidate() that
// the setters make after storing a flag.
void element_members(LuaClassBuilder& b) {
    b.add_bool_field_readonly("element_flag_a", offsetof(UiElementBase, element_flag_a))
        .add_bool_field_readonly("element_flag_b", offsetof(UiElementBase, element_flag_b))
        .add_bool_field_readonly("element_flag_c", offsetof(UiElementBase, element_flag_c));
}

// Placement new builds the element in storage the caller supplies, so nothing is allocated here
// for the object itself. The script reference is adopted on the finished node, after its
// constructor has run.
void construct_element(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    auto* env = static_cast<UiEnvironment*>(LuaBinding::to_native(L, &g_ui_environment_class.descriptor, first, nullptr));
    (new (object) UiElementBase(env, 8, 0))->adopt_script_reference();
}

const LuaClassSpec kElementSpec{.name = "UiElementBase",
                                .bound = &g_ui_element_base_class,
                                .base = &g_ui_node_class,
                                .storage = kLuaStorageFrameworkRef,
                                .alignment = 8,
                                .size_of = lua_size_of<UiElementBase>,
                                .bound_part_offset = lua_bound_part_offset<UiElementBase>(),
                                .push = ui_node_push_callback,
                                .construct = construct_element,
                                .ctor_arg_count = 1,
                                .identity = LuaTypeIdentity::kFromInstance,
                                .read_identity = ui_class_identity<UiElementBase>,
                                .members = element_members};
LUA_REGISTER_CLASS(kElementSpec);

}  // namespace
