/*
 * Builds an order aimed at a second entity, passes its state through a visitor, predicts the
 * target's motion over a time window and binds the order to Lua. The constructor turns the given
 * point and a default duration into bucket numbers, which the visitor handles and the script
 * getters convert back. On an existing order, resolve_window combines the duration bucket with the
 * target's motion plan to fill the end time, both sampled positions and the end velocity. Scripts
 * can set the optional fields, but the point and the target have no setter.
 */
#include "game/types/orders/target_order.h"

#include <cstring>
#include <new>

#include "game/state/visitor.h"
#include "game/types/gameplay_constants.h"
#include "game/types/orders/order_quantizers.h"
#include "game/types/services/motion_planning.h"
#include "script/binding/member_kinds.h"
#include "script/hosting/speed_class.h"
#include "script/binding/saturating_cast.h"

namespace {
// The quantiser of bucket C of move orders (the value_c of target orders).
const ValueQuantizer kValueCQuantizer{0.0f, 100.0f, 0.5f, 0};
}  // namespace

TargetOrder::TargetOrder(EntityIndex actor, void* world, EntityIndex target, const float point[2], int64_t now)
    : EntityOrder(kOrderKindTarget, actor, world, now) {
    // The exact coordinates are not kept, so get_point returns the values of these buckets, which
    // may differ slightly from the input.
    quantize_pair(point[0], point[1], point_buckets);
    // The header's initialiser leaves bucket 0 here, so the default of 1.0 second has to be
    // converted explicitly.
    duration_bucket = ValueQuantizer::bucket_of(kTargetOrderDefaultDuration, g_order_duration_quantizer);
    target_entity = target;
}

// Each field goes through the visitor and the returned value is stored back, so one routine can
// serve a visitor that records values and one that supplies them. The order of the calls is the
// layout, so both sides must keep to it.
void TargetOrder::visit(Visitor* v) {
    // The second argument is a count of codes, not a maximum: kNoEntity + 1 lets kNoEntity itself
    // through.
    const int32_t t = v->visit_ranged(target_entity > kNoEntity ? kNoEntity : target_entity, kNoEntity + 1, nullptr);
    // The visitor may return a different value, so the range is checked again and a bad one
    // becomes no entity.
    target_entity = t < 0 || t > kNoEntity ? kNoEntity : static_cast<EntityIndex>(t);
    const uint64_t position_codes = g_order_position_quantizer.bucket_count() + 1;
    visit_u64_ranged(v, &point_buckets[0], position_codes);
    visit_u64_ranged(v, &point_buckets[1], position_codes);
    // The presence flag goes first because it decides whether a value_c bucket follows at all.
    const int32_t present = v->visit_ranged(value_c_present ? 1 : 0, 2, nullptr);
    if (present == 1) {
        visit_u64_ranged(v, &value_c_bucket, kValueCQuantizer.bucket_count() + 1);
        value_c_present = 1;
    } else {
        // The old bucket number stays behind, so readers must test value_c_present first, as
        // get_value_c does.
        value_c_present = 0;
    }
    target_flag = v->visit_ranged(target_flag ? 1 : 0, 2, nullptr) ? 1 : 0;
    visit_u64_ranged(v, &duration_bucket, g_order_duration_quantizer.bucket_count() + 1);
    // An out-of-range speed class goes out as 0, not as the default 3, and a returned one is
    // treated the same way below.
    const int32_t speed = v->visit_ranged(speed_class < 0 || speed_class >= kSpeedClassCount ? 0 : speed_class,
                                          kSpeedClassCount, nullptr);
    speed_class = speed < 0 || speed >= kSpeedClassCount ? 0 : speed;
    EntityOrder::visit(v);
}

bool TargetOrder::resolve_window(const ComponentTable* plans, const void* context, int64_t start) {
    const auto* plan = plans ? static_cast<const Component12528*>(plans->element(target_entity)) : nullptr;
    // The stride is tested before the plan is read, because smaller elements would be read past
    // their end. Returning here leaves the end time and samples of an earlier call in place.
    if (!plan || plans->stride < static_cast<int32_t>(sizeof(Component12528))) return false;
    const float seconds = ValueQuantizer::value_of(duration_bucket, g_order_duration_quantizer);
    // Both steps saturate, so a start near the int64 limit gives a clamped end time instead of an
    // overflow.
    end_time = saturating_add(start, saturating_cast<int64_t>(seconds * kTicksPerSecond));
    float p[2];
    motion_sample(plan, p, &start, context, nullptr, nullptr, nullptr);
    start_sample[0] = p[0], start_sample[1] = p[1];
    // This sample reads end_time, so it must follow the assignment above; it alone asks for a
    // velocity.
    motion_sample(plan, p, &end_time, context, nullptr, end_velocity, nullptr);
    end_sample[0] = p[0], end_sample[1] = p[1];
    return true;
}

// ---- Script class.

LuaBoundClass g_target_order_class;

namespace {

TargetOrder* target_self(lua_State* L) {
    return static_cast<TargetOrder*>(LuaBinding::to_native(L, &g_target_order_class.descriptor, 1, nullptr));
}

// TargetOrder(entity, world, target entity, point, now, inputs). Every argument is checked
// before the order is built, so an error leaves nothing behind.
void construct_target(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    const EntityIndex actor = order_entity_arg(L, first);
    void* world = lua_any_bound_arg(L, first + 1, true);
    const EntityIndex target = order_entity_arg(L, first + 2);
    float point[2];
    set_vec2_member(L, first + 3, point);
    const int64_t now = lua_check_int64(L, first + 4);
    // The sixth argument may be absent or nil; another non-table raises a Lua error here, ahead of
    // the placement new.
    if (!lua_isnoneornil(L, first + 5)) luaL_checktype(L, first + 5, LUA_TTABLE);
    auto* order = new (object) TargetOrder(actor, world, target, point, now);
    order_add_ref(order);  // the script value's reference
}

// Nil gives a null handle. A missing argument is not nil to lua_isnil, so luaL_checklstring raises
// an error for it before a handle is taken.
NameHandle* name_value(lua_State* L, int arg) {
    if (lua_isnil(L, arg)) return nullptr;
    size_t n;
    const char* text = luaL_checklstring(L, arg, &n);
    return StringPool::instance().intern(text, static_cast<uint32_t>(n));
}
int get_name_a(lua_State* L) { return push_nullable_name_member(L, &target_self(L)->name_a); }
int get_name_b(lua_State* L) { return push_nullable_name_member(L, &target_self(L)->name_b); }
int get_name_c(lua_State* L) { return push_nullable_name_member(L, &target_self(L)->name_c); }
// The setters intern the text, hand it to the order (which takes its own reference) and drop
// theirs.
template <void (EntityOrder::*Set)(NameHandle*)>
int set_name(lua_State* L) {
    TargetOrder* o = target_self(L);
    NameHandle* name = name_value(L, 2);
    (o->*Set)(name);
    name_release(name);
    return 0;
}
int get_other_entity(lua_State* L) {
    const TargetOrder* o = target_self(L);
    if (!o->other_entity_present || o->other_entity == kNoEntity) lua_pushnil(L);
    else lua_pushinteger(L, o->other_entity);
    return 1;
}
int set_other_entity(lua_State* L) {
    TargetOrder* o = target_self(L);
    if (lua_isnoneornil(L, 2)) {
        o->other_entity_present = 0;
        o->other_entity = kNoEntity;
        return 0;
    }
    const lua_Integer v = luaL_checkinteger(L, 2);
    o->other_entity_present = 1;
    // A negative number sets the present flag yet stores kNoEntity, which get_other_entity still
    // reports as nil.
    o->other_entity = v < 0 ? kNoEntity : static_cast<EntityIndex>(v & 0xFF);
    return 0;
}
int get_target_flag(lua_State* L) {
    lua_pushboolean(L, target_self(L)->target_flag != 0);
    return 1;
}
int set_target_flag(lua_State* L) {
    target_self(L)->target_flag = lua_toboolean(L, 2) ? 1 : 0;
    return 0;
}
int get_value_c(lua_State* L) {
    const TargetOrder* o = target_self(L);
    if (!o->value_c_present) lua_pushnil(L);
    else lua_pushnumber(L, ValueQuantizer::value_of(o->value_c_bucket, kValueCQuantizer));
    return 1;
}
int set_value_c(lua_State* L) {
    TargetOrder* o = target_self(L);
    // luaL_checknumber raises on nil before either field changes, so this setter cannot make
    // value_c absent again.
    o->value_c_bucket = ValueQuantizer::bucket_of(static_cast<float>(luaL_checknumber(L, 2)), kValueCQuantizer);
    o->value_c_present = 1;
    return 0;
}
int get_point(lua_State* L) {
    float p[2];
    dequantize_pair(p, target_self(L)->point_buckets);
    return push_vec2_member(L, p);
}
int get_target_entity(lua_State* L) {
    const EntityIndex e = target_self(L)->target_entity;
    if (e == kNoEntity) lua_pushnil(L);
    else lua_pushinteger(L, e);
    return 1;
}
const LuaProperty kTargetProperties[] = {{"name_a", get_name_a, set_name<&EntityOrder::set_name_a>},
                                         {"name_b", get_name_b, set_name<&EntityOrder::set_name_b>},
                                         {"name_c", get_name_c, set_name<&EntityOrder::set_name_c>},
                                         {"other_entity", get_other_entity, set_other_entity},
                                         {"target_flag", get_target_flag, set_target_flag},
                                         {"value_c", get_value_c, set_value_c},
                                         {"point", get_point, nullptr},
                                         {"target_entity", get_target_entity, nullptr}};
void target_members(LuaClassBuilder& b) {
    member_kinds::add_class_field<g_speed_class_enum>(b, static_cast<int32_t>(offsetof(TargetOrder, speed_class)),
                                                      "speed_class");
}
LuaBoundClass* const kTargetPrerequisites[] = {&g_speed_class_enum, &g_float2_value_class, &g_int64_value_class};
// The alignment matches alignas(16) on TargetOrder, and the argument count of 6 includes the
// optional inputs table.
const LuaClassSpec kTargetSpec{.name = "TargetOrder",
                               .bound = &g_target_order_class,
                               .base = &g_entity_order_class,
                               .storage = kLuaStorageFrameworkRef,
                               .alignment = 16,
                               .size_of = lua_size_of<TargetOrder>,
                               .push = [](lua_State* L, LuaClassDescriptor*, const void* object) {
                                   return push_order(L, static_cast<EntityOrder*>(const_cast<void*>(object)));
                               },
                               .construct = construct_target,
                               .ctor_arg_count = 6,
                               .properties = kTargetProperties,
                               .members = target_members,
                               .prerequisites = kTargetPrerequisites};
LUA_REGISTER_CLASS(kTargetSpec);

}  // namespace
