// Script classes of the planning records: the move plan, the anchor, the path slot and its
// 3,184-byte record, the move choice and the plan list, and the reach-time library.
#include <cstring>

#include "game/sim/mask128_script.h"
#include "game/sim/plan/move_choice.h"
#include "game/sim/plan/move_plans.h"
#include "game/sim/plan/path_slot.h"
#include "script/binding/kept_values.h"
#include "script/binding/lua_class.h"
#include "script/binding/member_kinds.h"
#include "script/binding/value_classes.h"

// These have external linkage so that other files can refer to them; the specs that point at them
// stay local to this file.
LuaBoundClass g_move_plan_class;
LuaBoundClass g_plan_anchor_class;
LuaBoundClass g_path_slot_class;
LuaBoundClass g_component3184_class;
LuaBoundClass g_move_choice_class;
LuaBoundClass g_move_plan_list_class;
LuaBoundClass g_plan_course_enum;

namespace {

// How a plan was made: 0 and 1 by the move choice once the path is followed (1 also when the
// reference time has passed, and for a new plan), 2 from a plan chain, 3 from a path slot.
const LuaEnumValue kCourses[] = {{"Course0", 0}, {"Course1", 1}, {"Course2", 2}, {"Course3", 3}};
// The default is chosen by position in kCourses, so inserting an entry before Course1 would
// silently change it.
const LuaClassSpec kCourseSpec{.name = "PlanCourse",
                               .bound = &g_plan_course_enum,
                               .storage = kLuaStorageEnum,
                               .alignment = 4,
                               .to_native = value4_to_native,
                               .push = value4_push,
                               .enum_values = kCourses,
                               .enum_default = &kCourses[1]};
LUA_REGISTER_CLASS(kCourseSpec);

// Copies exactly four bytes from the field, so the plan's kind must stay a 32-bit value.
int push_course(lua_State* L, const void* field) {
    int32_t v;
    std::memcpy(&v, field, 4);
    return LuaBinding::push_enum_value(L, &g_plan_course_enum.descriptor, v);
}

// Turns a Lua number into ticks, dropping any fraction: 12.9 becomes 12. Casting a NaN or an
// out-of-range double to int64_t is undefined, so NaN gives 0 and the ends saturate: 1e19 becomes
// INT64_MAX. The limit 9.2e18 lies a little below 2^63, about 9.223e18, so whatever passes it is
// sure to fit.
int64_t tick_arg(lua_State* L, int arg) {
    const double t = luaL_checknumber(L, arg);
    if (!(t == t)) return 0;
    return t >= 9.2e18 ? INT64_MAX : (t <= -9.2e18 ? INT64_MIN : static_cast<int64_t>(t));
}

// Move plans, shown read-only as MovePlanView: every member under its script name, and
// `is_ready(time)`.
int plan_is_ready(lua_State* L) {
    // Scripts call this is_ready, but the answer is that of MovePlan::is_pending, the same test
    // that MoveChoice offers as is_pending. The two read the time differently: this one through
    // lua_check_int64, the choice through tick_arg.
    lua_pushboolean(L, MovePlan::is_pending(lua_self<MovePlan>(L, g_move_plan_class), lua_check_int64(L, 2)));
    return 1;
}
// {float, present byte}: the number, nil when absent.
int push_optional_float_readonly(lua_State* L, const void* field) {
    // The presence byte is expected directly behind the float, at offset 4, so the two must stay
    // adjacent in any field bound with this function.
    if (static_cast<const uint8_t*>(field)[4] == 0) {
        lua_pushnil(L);
        return 1;
    }
    float v;
    std::memcpy(&v, field, 4);
    lua_pushnumber(L, v);
    return 1;
}
void init_plan(void* p) { MovePlan::init(static_cast<MovePlan*>(p)); }
void construct_plan(lua_State*, LuaClassDescriptor*, void* p, uintptr_t, int) { init_plan(p); }
void plan_members(LuaClassBuilder& b) {
    using namespace member_kinds;
    // Script names and field names differ, and some cross over: the script's direction is the
    // velocity field, while the direction field appears as point_b. Scripts depend on the quoted
    // names, so a field can be renamed freely but a quoted name cannot.
    add_value8_field_readonly(b, offsetof(MovePlan, time), "time");
    add_vec2_field_readonly(b, offsetof(MovePlan, ground_point), "point_a");
    add_vec2_field_readonly(b, offsetof(MovePlan, direction), "point_b");
    add_optional_vec2_readonly(b, offsetof(MovePlan, approach_point), "goal_a");
    add_optional_vec2_readonly(b, offsetof(MovePlan, approach_dir), "goal_b");
    add_value8_field_readonly(b, offsetof(MovePlan, approach_time), "intercept_time");
    add_value8_field_readonly(b, offsetof(MovePlan, start_time), "time_c");
    add_value_field_b_readonly(b, offsetof(MovePlan, position), "vector_a");
    add_value_field_b_readonly(b, offsetof(MovePlan, velocity), "direction");
    b.field_readonly("limit", &MovePlan::travel_seconds)
        .field_readonly("amount", &MovePlan::margin);
    add_value8_field_readonly(b, offsetof(MovePlan, issue_time), "time_d");
    b.add_value_field_readonly<g_mask128_class>("categories", offsetof(MovePlan, tags))
        .add_member("course", &MovePlan::kind, nullptr, push_course)
        .add_member("rate", &MovePlan::extra, nullptr, push_optional_float_readonly)
        .field_readonly("token", &MovePlan::score);
}
const LuaMethod kPlanMethods[] = {{"is_ready", plan_is_ready}};
// categories is pushed as a mask and course as an enumeration value, so both classes are needed by
// this one.
LuaBoundClass* const kPlanPrerequisites[] = {&g_mask128_class, &g_plan_course_enum};
const LuaClassSpec kPlanSpec = lua_value_class<MovePlan>(
    {.name = "MovePlanView",
     .bound = &g_move_plan_class,
     .alignment = 16,
     .construct = construct_plan,
     .methods = kPlanMethods,
     .members = plan_members,
     .prerequisites = kPlanPrerequisites,
     .size_method = true});
LUA_REGISTER_CLASS(kPlanSpec);

// The goal pair (the plan's anchor): two goal points and the intercept time, read-only, and
// `is_ready(time)`: the intercept time is set and not before the time.
int anchor_is_ready(lua_State* L) {
    const auto* a = lua_self<PlanAnchor>(L, g_plan_anchor_class);
    // With an intercept time of 500, time 500 gives true and 501 gives false. When the intercept
    // time is -1 the && stops early, and argument 2 is not examined at all.
    lua_pushboolean(L, a->approach_time != -1 && !(a->approach_time < lua_check_int64(L, 2)));
    return 1;
}
// The -1 marks the intercept time as unset, so is_ready is false for a new pair whatever time is
// passed.
void construct_anchor(lua_State*, LuaClassDescriptor*, void* p, uintptr_t, int) {
    *static_cast<PlanAnchor*>(p) = PlanAnchor{{0, 0}, {0, 0}, -1};
}
void anchor_members(LuaClassBuilder& b) {
    using namespace member_kinds;
    add_vec2_field_readonly(b, offsetof(PlanAnchor, approach_point), "goal_a");
    add_vec2_field_readonly(b, offsetof(PlanAnchor, approach_dir), "goal_b");
    add_value8_field_readonly(b, offsetof(PlanAnchor, approach_time), "intercept_time");
}
const LuaMethod kAnchorMethods[] = {{"is_ready", anchor_is_ready}};
const LuaClassSpec kAnchorSpec = lua_value_class<PlanAnchor>(
    {.name = "GoalPair",
     .bound = &g_plan_anchor_class,
     .alignment = 8,
     .construct = construct_anchor,
     .methods = kAnchorMethods,
     .members = anchor_members});
LUA_REGISTER_CLASS(kAnchorSpec);

// Path slots and their record. Every member is read-write; `aligned_time` is nil until the slot
// is aligned; `sample_key` and `sampled` stay with the kernel.
void slot_members(LuaClassBuilder& b) {
    using namespace member_kinds;
    add_vec2_field(b, offsetof(PathSlot, anchor_point), "anchor_point");
    add_vec2_field(b, offsetof(PathSlot, anchor_heading), "anchor_heading");
    add_vec2_field(b, offsetof(PathSlot, approach_point), "approach_point");
    add_vec2_field(b, offsetof(PathSlot, approach_dir), "approach_dir");
    b.add_value_field<g_float4_value_class>("slot_position", offsetof(PathSlot, slot_position))
        .add_value_field<g_float4_value_class>("slot_vector", offsetof(PathSlot, slot_vector))
        .field("reach", &PathSlot::reach);
    add_tag_number_field(b, "code_a", offsetof(PathSlot, code_a));
    add_tag_number_field(b, "code_b", offsetof(PathSlot, code_b));
    // Only the offset of the time is passed, 80; the aligned byte that decides between a value and
    // nil sits right behind it at 88. Keep the two together when changing the layout.
    add_optional_ticktime_field(b, offsetof(PathSlot, aligned_time), "aligned_time");
    b.add_value_field<g_float4_value_class>("track_position", offsetof(PathSlot, track_position))
        .add_value_field<g_float4_value_class>("track_velocity", offsetof(PathSlot, track_velocity));
    add_value8_field(b, offsetof(PathSlot, start_time), "start_time");
    // The four floats become separate script fields: params starts at byte 120, so param_1 to
    // param_4 lie at 120, 124, 128 and 132.
    for (int i = 0; i < 4; ++i) {
        static const char* const kNames[4] = {"param_1", "param_2", "param_3", "param_4"};
        b.add_float_field(kNames[i], static_cast<int32_t>(offsetof(PathSlot, params) + 4 * i));
    }
    b.field("code_c", &PathSlot::code_c);
}
void construct_slot(lua_State*, LuaClassDescriptor*, void* p, uintptr_t, int) { PathSlot::reset(static_cast<PathSlot*>(p)); }
// code_a and code_b are bound as tag numbers, which is why the slot class depends on that
// enumeration.
LuaBoundClass* const kSlotPrerequisites[] = {&g_tag_number_enum};
const LuaClassSpec kSlotSpec = lua_value_class<PathSlot>(
    {.name = "PathSlot",
     .bound = &g_path_slot_class,
     .alignment = 16,
     .construct = construct_slot,
     .members = slot_members,
     .prerequisites = kSlotPrerequisites,
     .size_method = true});
LUA_REGISTER_CLASS(kSlotSpec);

Component3184* slots_self(lua_State* L) { return lua_self<Component3184>(L, g_component3184_class); }
// The windows as a new table of {from, to} pairs keyed 1 to the window count.
int slots_windows(lua_State* L) {
    const Component3184* c = slots_self(L);
    // Bounds the count by the three windows that the list can hold, so a count of 5 reads three
    // and a negative one gives an empty table.
    const int32_t n = c->windows.count < 0 ? 0 : (c->windows.count > 3 ? 3 : c->windows.count);
    lua_createtable(L, n, 0);
    for (int32_t i = 0; i < n; ++i) {
        lua_createtable(L, 2, 0);
        // Lua numbers are doubles here, so tick values beyond 2^53 lose their lowest bits.
        lua_pushnumber(L, static_cast<double>(c->windows.windows[i].from));
        lua_rawseti(L, -2, 1);
        lua_pushnumber(L, static_cast<double>(c->windows.windows[i].to));
        lua_rawseti(L, -2, 2);
        // Once both ends are stored, the pair is on top of the stack and the outer table below it.
        // This call stores the pair and pops it, so the outer table is on top again for the next
        // window.
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}
// Lists all sixteen array places and does not consult slot_count, so script key i + 1 is slot i
// even if the count is lower. Each entry is made from the slot's address inside the record.
int slots_slots(lua_State* L) {
    const Component3184* c = slots_self(L);
    lua_createtable(L, 16, 0);
    for (int32_t i = 0; i < 16; ++i) {
        LuaBinding::push_view(L, g_path_slot_class, &c->slots[i]);
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}
void construct_slots(lua_State*, LuaClassDescriptor*, void* p, uintptr_t, int) { Component3184::construct(static_cast<Component3184*>(p)); }
// Only the two counts are cleared; the contents of the slots and windows stay as they were.
void destruct_slots(LuaClassDescriptor*, void* p) {
    auto* c = static_cast<Component3184*>(p);
    c->windows.count = 0;
    c->slot_count = 0;
}
void record3184_members(LuaClassBuilder& b) {
    b.add_tick_field_readonly("owner_key", offsetof(Component3184, owner_key))
        .add_tick_field_readonly("closest_time", offsetof(Component3184, closest_time));
}
const LuaProperty kSlotsProperties[] = {{"windows", slots_windows, nullptr}, {"slots", slots_slots, nullptr}};
// The slots property pushes its entries as PathSlot objects, so that class has to be available
// first.
LuaBoundClass* const kSlotsPrerequisites[] = {&g_path_slot_class};
const LuaClassSpec kSlotsSpec = lua_value_class<Component3184>(
    {.name = "Component3184",
     .bound = &g_component3184_class,
     .alignment = 16,
     .construct = construct_slots,
     .destruct = destruct_slots,
     .properties = kSlotsProperties,
     .members = record3184_members,
     .prerequisites = kSlotsPrerequisites,
     .size_method = true});
LUA_REGISTER_CLASS(kSlotsSpec);

// The move choice.
int choice_is_pending(lua_State* L) {
    lua_pushboolean(L, MovePlan::is_pending(&lua_self<MoveChoice>(L, g_move_choice_class)->plan, tick_arg(L, 2)));
    return 1;
}
// Returns an empty table with room for ten keyed entries. The choice in argument 1 is looked up,
// but nothing from it goes into the table.
int choice_new_table(lua_State* L) {
    lua_self<MoveChoice>(L, g_move_choice_class);
    lua_createtable(L, 0, 10);
    return 1;
}
void construct_choice(lua_State*, LuaClassDescriptor*, void* p, uintptr_t, int) { MoveChoice::init(static_cast<MoveChoice*>(p)); }
void destruct_choice(LuaClassDescriptor*, void* p) { static_cast<MoveChoice*>(p)->plans.count = 0; }
// The choice's own plans list is not bound here, so scripts see the chosen plan and its anchor but
// not that list through this class.
void choice_members(LuaClassBuilder& b) {
    b.add_value_field_readonly<g_move_plan_class>("plan", offsetof(MoveChoice, plan))
        .add_value_field_readonly<g_plan_anchor_class>("anchor", offsetof(MoveChoice, anchor))
        .add_tick_field_readonly("owner_key", offsetof(MoveChoice, owner_key))
        .add_bool_field_readonly("in_window", offsetof(MoveChoice, in_window));
}
const LuaMethod kChoiceMethods[] = {{"is_pending", choice_is_pending}, {"new_table", choice_new_table}};
// plan and anchor are handed out as objects of these two classes.
LuaBoundClass* const kChoicePrerequisites[] = {&g_move_plan_class, &g_plan_anchor_class};
const LuaClassSpec kChoiceSpec = lua_value_class<MoveChoice>(
    {.name = "MoveChoice",
     .bound = &g_move_choice_class,
     .alignment = 16,
     .construct = construct_choice,
     .destruct = destruct_choice,
     .methods = kChoiceMethods,
     .members = choice_members,
     .prerequisites = kChoicePrerequisites,
     .size_method = true});
LUA_REGISTER_CLASS(kChoiceSpec);

// The plan list: its plans as a table under 1 to count.
int list_to_table(lua_State* L) {
    const MovePlanList* l = lua_self<MovePlanList>(L, g_move_plan_list_class);
    // Ten is only a size hint; the table grows if the list holds more plans.
    lua_createtable(L, 0, 10);
    for (int32_t i = 0; i < l->size(); ++i) {
        LuaBinding::push_view(L, g_move_plan_class, &l->plans[i]);
        // Appends at the table's current length plus one. The view is on top, so -2 is the table:
        // for the third plan its length is 2 and the key is 3. The length is taken before rawseti
        // pops the view.
        lua_rawseti(L, -2, static_cast<int>(lua_objlen(L, -2)) + 1);
    }
    return 1;
}
void construct_list(lua_State*, LuaClassDescriptor*, void* p, uintptr_t, int) { MovePlanList::init(static_cast<MovePlanList*>(p)); }
const LuaMethod kListMethods[] = {{"to_table", list_to_table}};
LuaBoundClass* const kListPrerequisites[] = {&g_move_plan_class};
const LuaClassSpec kListSpec = lua_value_class<MovePlanList>(
    {.name = "MovePlanList",
     .bound = &g_move_plan_list_class,
     .alignment = 16,
     .construct = construct_list,
     .methods = kListMethods,
     .prerequisites = kListPrerequisites,
     .size_method = true});
LUA_REGISTER_CLASS(kListSpec);

// The reach-time library: (object, object, three points, three numbers) -> seconds. The two
// objects are objects of any bound class or nil; the estimators take them unread.
void point_arg(lua_State* L, int arg, float* out) {
    const auto* v = static_cast<const Float2ValueA*>(LuaBinding::to_native(L, &g_float2_value_class.descriptor, arg, nullptr));
    // Takes the first 8 bytes as two floats, so Float2ValueA must begin with its pair of
    // components and out needs room for both.
    std::memcpy(out, v, 8);
}
int reach_a(lua_State* L) {
    // reach_time_a has no parameters for the two objects, so the results are dropped. The calls
    // still process arguments 1 and 2, and both library functions keep the same eight-argument
    // form.
    LuaBinding::optional_any_native(L, 1);
    LuaBinding::optional_any_native(L, 2);
    float a[2], b[2], v[2];
    point_arg(L, 3, a), point_arg(L, 4, b), point_arg(L, 5, v);
    // C++ leaves the evaluation order of call arguments open, so when several of arguments 6 to 8
    // are not numbers, which one the error names can vary. The points are read earlier, in a fixed
    // order. Each number is narrowed from double to float.
    lua_pushnumber(L, reach_time_a(a, b, v, static_cast<float>(luaL_checknumber(L, 6)), static_cast<float>(luaL_checknumber(L, 7)),
                                   static_cast<float>(luaL_checknumber(L, 8))));
    return 1;
}
int reach_b(lua_State* L) {
    const void* context = LuaBinding::optional_any_native(L, 1);
    const void* subject = LuaBinding::optional_any_native(L, 2);
    float a[2], b[2], v[2];
    point_arg(L, 3, a), point_arg(L, 4, b), point_arg(L, 5, v);
    // Unlike in reach_a, the two object pointers are passed on to the estimator.
    lua_pushnumber(L, reach_time_b(context, subject, a, b, v, static_cast<float>(luaL_checknumber(L, 6)),
                                   static_cast<float>(luaL_checknumber(L, 7)), static_cast<float>(luaL_checknumber(L, 8))));
    return 1;
}
const LuaMethod kReachFunctions[] = {{"reach_time_a", reach_a}, {"reach_time_b", reach_b}};
// The library has no object type behind it, so there is no bound class, and its functions are
// given as module functions instead of methods.
const LuaClassSpec kReachSpec{.name = "ReachTime",
                              .bound = nullptr,
                              .module = "ReachTime",
                              .module_functions = kReachFunctions};
LUA_REGISTER_CLASS(kReachSpec);

}  // namespace
