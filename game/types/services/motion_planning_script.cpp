// Script classes of the motion system's records as far as scripts use them: a motion state
// (position, velocity and top speed) and a motion request (selector, target and speeds).
#include <cstring>
#include <new>

#include "game/types/services/motion_planning.h"
#include "script/binding/member_kinds.h"

// The first two objects are declared extern in motion_planning.h, so other modules can refer to
// them. The third is not declared there; in this file the spec and time() of the planned movement
// use it.
LuaBoundClass g_stamped_record_class;
LuaBoundClass g_motion_request_class;
LuaBoundClass g_stamped_record4400_class;

namespace {

using namespace member_kinds;

// Each member is bound by its offset or member pointer, so a change to the record's layout carries
// through on recompiling. The tick is read-only to scripts. The hold word, commit flag, pending
// list and reference pointers are not bound here.
void state_members(LuaClassBuilder& b) {
    add_value8_field_readonly(b, offsetof(StampedRecord, tick), "tick");
    add_vec2_field(b, offsetof(StampedRecord, position), "position");
    add_vec2_field(b, offsetof(StampedRecord, velocity), "velocity");
    add_vec2_field(b, offsetof(StampedRecord, facing), "facing");
    b.field("top_speed", &StampedRecord::top_speed);
}
// Scripts can create a state without build_motion_state ever running on it. The whole 1,792 bytes
// are cleared first because the header build writes only the leading 96, which would leave the
// body with whatever the storage held.
void construct_state(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    std::memset(object, 0, sizeof(StampedRecord));
    auto* s = static_cast<StampedRecord*>(object);
    s->construct();
    // This has to come after construct(): the settings pointer lies at offset 88, inside the 96
    // header bytes that construction clears, so an earlier assignment would be lost.
    s->settings = &straight_line::kSettings;
}
// All three specs share this list. It names the value classes behind the float pairs and 64-bit
// ticks; time() below pushes its result through the int64 one.
LuaBoundClass* const kValuePrerequisites[] = {&g_float2_value_class, &g_int64_value_class};
const LuaClassSpec kStampedRecordSpec{.name = "StampedRecord",
                                      .bound = &g_stamped_record_class,
                                      .storage = kLuaStorageObject,
                                      .alignment = 16,
                                      .size_of = lua_size_of<StampedRecord>,
                                      .construct = construct_state,
                                      .members = state_members,
                                      .prerequisites = kValuePrerequisites,
                                      .size_method = true};
LUA_REGISTER_CLASS(kStampedRecordSpec);

// With the straight-line planner, speed_setting counts only while speed_flag is set; otherwise the
// state's top speed is used. A script that wants its own speed has to set both.
void request_members(LuaClassBuilder& b) {
    b.field("selector", &MotionRequest::selector)
        .field("end_speed", &MotionRequest::end_speed)
        .field("speed_setting", &MotionRequest::speed_setting)
        .add_bool_field("speed_flag", offsetof(MotionRequest, speed_flag));
    add_optional_value_field_b(b, offsetof(MotionRequest, target), "target");
}
void construct_request(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    std::memset(object, 0, sizeof(MotionRequest));
    auto* r = static_cast<MotionRequest*>(object);
    r->init();
    // Set after init() so that 1 is the final value whatever init() stores in the field.
    r->scale = 1.0f;
}
const LuaClassSpec kMotionRequestSpec{.name = "MotionRequest",
                                      .bound = &g_motion_request_class,
                                      .storage = kLuaStorageObject,
                                      .alignment = 8,
                                      .size_of = lua_size_of<MotionRequest>,
                                      .construct = construct_request,
                                      .members = request_members,
                                      .prerequisites = kValuePrerequisites,
                                      .size_method = true};
LUA_REGISTER_CLASS(kMotionRequestSpec);

// The record of a planned movement: 4,416 bytes cleared, then built; the destructor empties its
// three lists; `time()` is the current state's tick.
void construct_planned(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    // The clear also zeroes what init() is not described as setting, such as end_tick, start_tick
    // and the reserved bytes, so they read as zero until finish_motion_plan sets the two ticks.
    std::memset(object, 0, sizeof(StampedRecord4400));
    static_cast<StampedRecord4400*>(object)->init();
}
void destruct_planned(LuaClassDescriptor*, void* object) {
    auto* r = static_cast<StampedRecord4400*>(object);
    // Only the counts are reset. The pending entries of both states are stored inside the record,
    // so there is no separate memory to release for them.
    r->state.pending_count = 0;
    r->second.pending_count = 0;
    r->request.waypoints.count = 0;
}
// Reads the tick of `second`, the same value as the current_tick field; the reference state's tick
// is reached only through reference_tick.
int planned_time(lua_State* L) {
    const auto* r = lua_self<StampedRecord4400>(L, g_stamped_record4400_class);
    const int64_t tick = r->second.tick;
    return g_int64_value_class.descriptor.push(L, &g_int64_value_class.descriptor, &tick);
}
// Scripts see largest_a and largest_b under the names bound_a and bound_b. The waypoint count and
// capacity are read-only, so a script cannot use these fields to raise the count past the
// capacity.
void planned_members(LuaClassBuilder& b) {
    b.field("unit_a", &StampedRecord4400::unit_a)
        .field("unit_b", &StampedRecord4400::unit_b)
        .field("bound_a", &StampedRecord4400::largest_a)
        .field("bound_b", &StampedRecord4400::largest_b)
        .field("counter", &StampedRecord4400::counter)
        .add_int32_field_readonly("waypoint_count", offsetof(StampedRecord4400, request.waypoints.count))
        .add_int32_field_readonly("waypoint_capacity", offsetof(StampedRecord4400, request.waypoints.capacity));
    add_value8_field_readonly(b, offsetof(StampedRecord4400, second.tick), "current_tick");
    add_value8_field_readonly(b, offsetof(StampedRecord4400, state.tick), "reference_tick");
}
const LuaMethod kPlannedMethods[] = {{"time", planned_time}};
const LuaClassSpec kPlannedSpec{.name = "StampedRecord4400",
                                .bound = &g_stamped_record4400_class,
                                .storage = kLuaStorageObject,
                                .alignment = 16,
                                .size_of = lua_size_of<StampedRecord4400>,
                                .construct = construct_planned,
                                .destruct = destruct_planned,
                                .methods = kPlannedMethods,
                                .members = planned_members,
                                .prerequisites = kValuePrerequisites,
                                .size_method = true};
LUA_REGISTER_CLASS(kPlannedSpec);

}  // namespace
