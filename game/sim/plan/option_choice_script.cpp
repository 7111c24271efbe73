// Script class of the option choice record (Component5872): its owner key, predicted motion, the
// two times and three flags as read-only members, and the choices a script may act on at a time:
// the near choice once committed, the far choice on its own.
#include <cstring>

#include "game/sim/plan/candidate_script.h"
#include "game/sim/plan/option_choice.h"
#include "game/sim/plan/sim_values.h"
#include "script/binding/member_kinds.h"
#include "script/binding/value_classes.h"

LuaBoundClass g_component5872_class;

namespace {

using namespace member_kinds;

Component5872* choice_self(lua_State* L) { return lua_self<Component5872>(L, g_component5872_class); }

void construct_choice(lua_State*, LuaClassDescriptor*, void* p, uintptr_t, int) {
    Component5872::init(static_cast<Component5872*>(p));
}
// The candidates' map storage goes with the record.
void destruct_choice(LuaClassDescriptor*, void* p) { Component5872::release(static_cast<Component5872*>(p)); }

// near_at(t): a copy of the near choice when the record is committed and the choice has a target
// whose end lies after t; else nil.
int choice_near_at(lua_State* L) {
    const Component5872* c = choice_self(L);
    const int64_t t = lua_check_int64(L, 2);
    if (!c->committed || !candidate_live_at(c->near, t)) {
        lua_pushnil(L);
        return 1;
    }
    return push_candidate_copy(L, c->near);
}
// far_at(t): a copy of the far choice when it has a target whose end lies after t; else nil.
int choice_far_at(lua_State* L) {
    const Component5872* c = choice_self(L);
    const int64_t t = lua_check_int64(L, 2);
    if (!candidate_live_at(c->far, t)) {
        lua_pushnil(L);
        return 1;
    }
    return push_candidate_copy(L, c->far);
}

void choice_members(LuaClassBuilder& b) {
    b.add_member("key", &Component5872::key, nullptr, push_packedkey_member)
        .add_value_field_readonly<g_motion_sample_class>("motion", offsetof(Component5872, motion))
        .add_bool_field_readonly("committed", offsetof(Component5872, committed))
        .add_bool_field_readonly("in_range", offsetof(Component5872, in_range))
        .add_bool_field_readonly("recent_event", offsetof(Component5872, recent_event));
    add_value8_field_readonly(b, offsetof(Component5872, first_time), "first_time");
    add_value8_field_readonly(b, offsetof(Component5872, last_time), "last_time");
}

const LuaMethod kChoiceMethods[] = {{"near_at", choice_near_at}, {"far_at", choice_far_at}};
LuaBoundClass* const kChoicePrerequisites[] = {&g_motion_sample_class, &g_component2896_class,
                                               &g_packed_key64_class, &g_int64_value_class};
const LuaClassSpec kChoiceSpec{.name = "Component5872",
                               .bound = &g_component5872_class,
                               .storage = kLuaStorageObject,
                               .alignment = 16,
                               .size_of = lua_size_of<Component5872>,
                               .construct = construct_choice,
                               .destruct = destruct_choice,
                               .methods = kChoiceMethods,
                               .members = choice_members,
                               .prerequisites = kChoicePrerequisites,
                               .size_method = true};
LUA_REGISTER_CLASS(kChoiceSpec);

}  // namespace
