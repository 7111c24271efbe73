/*
 * Describes ChoiceWindow to scripts: new objects take the values of make_default, and the time and
 * both flags become fields.
 */
#include "game/types/choice_window.h"

#include "script/binding/member_kinds.h"


namespace {

void construct_window(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    *static_cast<ChoiceWindow*>(object) = ChoiceWindow::make_default();
}
void window_members(LuaClassBuilder& b) {
    member_kinds::add_value8_field(b, offsetof(ChoiceWindow, until), "until");
    b.add_bool_field("force_marked", offsetof(ChoiceWindow, force_marked));
    b.add_bool_field("extra_flag", offsetof(ChoiceWindow, extra_flag));
}
// The until field holds an eight-byte integer, which scripts handle through this class.
LuaBoundClass* const kWindowPrerequisites[] = {&g_int64_value_class};

}  // namespace

// constinit forces compile-time initialisation, so the spec is complete before any start-up code
// that registers it runs.
constinit const LuaClassSpec kChoiceWindowSpec{.name = "ChoiceWindow", .bound = &g_choice_window_class, .alignment = 8,
                                               .size_of = lua_size_of<ChoiceWindow>, .construct = construct_window,
                                               .members = window_members, .prerequisites = kWindowPrerequisites,
                                               .size_method = true};
