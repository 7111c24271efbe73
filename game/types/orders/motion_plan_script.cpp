// The motion plan record's script class: a read-only view of the plan's entity, end tick and
// event count.
#include "game/types/orders/motion_plan_script.h"

#include "script/binding/member_kinds.h"

LuaBoundClass g_motion_plan_class;

namespace {

void plan_members(LuaClassBuilder& b) {
    member_kinds::add_entity_field_readonly(b, offsetof(Component12528, entity), "entity");
    member_kinds::add_value8_field_readonly(b, offsetof(Component12528, end_tick), "end_tick");
    b.field_readonly("event_count", &Component12528::event_count)
        .field_readonly("selected_index", &Component12528::selected_index);
}
void construct_plan(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<Component12528*>(object)->init();
}
LuaBoundClass* const kPlanPrerequisites[] = {&g_int64_value_class};
const LuaClassSpec kMotionPlanSpec{.name = "Component12528",
                                   .bound = &g_motion_plan_class,
                                   .storage = kLuaStorageObject,
                                   .alignment = 8,
                                   .size_of = lua_size_of<Component12528>,
                                   .construct = construct_plan,
                                   .init_default = [](uintptr_t, void* o) { static_cast<Component12528*>(o)->init(); },
                                   .members = plan_members,
                                   .prerequisites = kPlanPrerequisites,
                                   .size_method = true};
LUA_REGISTER_CLASS(kMotionPlanSpec);

}  // namespace
