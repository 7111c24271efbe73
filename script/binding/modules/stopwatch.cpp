#include "script/binding/modules/stopwatch.h"

#include <cmath>
#include <cstring>

#include "script/binding/value_classes.h"

LuaBoundClass g_stopwatch_class;
LuaBoundClass g_zone_timer_kind_class;

float Stopwatch::take(int64_t now_us) {
    if (start_us >= 0) accumulated_us += now_us - start_us;
    const double seconds = static_cast<double>(accumulated_us) * 1e-6;
    start_us = -1;
    accumulated_us = 0;
    return static_cast<float>(seconds);
}

void Stopwatch::reset_all(ComponentTable* table) {
    if (!table || table->stride < static_cast<int32_t>(sizeof(Stopwatch))) return;
    for (int32_t i = 0; i < table->capacity; ++i) {
        const Stopwatch fresh{-1, 0};
        std::memcpy(table->slot_element(i), &fresh, sizeof fresh);
    }
}

void ZoneTimerSystem::update(uint8_t kind, const ZoneTimerContexts& contexts, int64_t now_us) {
    if (kind == 0) return;
    const ZoneSideList* side = kind == 1 ? side_a : side_b;
    if (!side || !contexts.excluded) return;
    int32_t excluded = -1;
    if (!contexts.excluded(contexts.context_a, &excluded) || excluded < 0) return;
    const uint8_t keep_excluded = contexts.keep_excluded ? contexts.keep_excluded(contexts.context_b) : 0;
    const int32_t n = side->count < 0 ? 0 : (side->count > ZoneSideList::kCapacity ? ZoneSideList::kCapacity : side->count);
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t e = side->items[i][0];
        if (e == side->marker) continue;
        if (e == excluded && !keep_excluded) continue;
        auto* watch = static_cast<Stopwatch*>(stopwatches ? stopwatches->element(e) : nullptr);
        const auto* pos = static_cast<const float*>(positions ? positions->element(e) : nullptr);
        const auto* ext = static_cast<const uint8_t*>(extents ? extents->element(e) : nullptr);
        if (!watch || !pos || !ext) continue;
        float a, b;
        std::memcpy(&a, ext + extent_a_offset, 4);
        std::memcpy(&b, ext + extent_b_offset, 4);
        const float distance = std::sqrt(pos[0] * pos[0] + pos[1] * pos[1]);
        const float radius = (a + b) * 0.5f;
        if (distance > radius && !watch->running()) {
            watch->start_us = now_us;
        } else if (distance <= radius && watch->running()) {
            watch->accumulated_us += now_us - watch->start_us;
            watch->start_us = -1;
        }
    }
}

namespace {

Stopwatch* watch_self(lua_State* L) { return lua_self<Stopwatch>(L, g_stopwatch_class); }
int64_t check_time(lua_State* L, int arg) {
    if (void* p = LuaBinding::test_native(L, &g_int64_value_class.descriptor, arg)) return *static_cast<int64_t*>(p);
    return static_cast<int64_t>(luaL_checknumber(L, arg));
}
void construct_watch(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    *static_cast<Stopwatch*>(object) = {-1, 0};
}
void init_watch(uintptr_t, void* object) { *static_cast<Stopwatch*>(object) = {-1, 0}; }
int watch_active(lua_State* L) {
    lua_pushboolean(L, watch_self(L)->active());
    return 1;
}
int watch_take(lua_State* L) {
    Stopwatch* w = watch_self(L);
    lua_pushnumber(L, w->take(check_time(L, 2)));
    return 1;
}
int watch_start(lua_State* L) {
    Stopwatch* w = watch_self(L);
    const int64_t now = check_time(L, 2);
    if (!w->running()) w->start_us = now;
    return 0;
}
void watch_members(LuaClassBuilder& b) {
    b.add_value_field<g_int64_value_class>("start_us", 0);
    b.add_value_field<g_int64_value_class>("accumulated_us", 8);
}

const LuaMethod kWatchMethods[] = {{"active", watch_active}, {"take", watch_take}, {"start", watch_start}};
LuaBoundClass* const kWatchPrerequisites[] = {&g_int64_value_class};
const LuaClassSpec kWatchSpec{.name = "Stopwatch", .bound = &g_stopwatch_class, .size_of = lua_size_of<Stopwatch>,
                              .construct = construct_watch, .init_default = init_watch, .value_size = 16,
                              .trivial = true, .methods = kWatchMethods, .members = watch_members,
                              .prerequisites = kWatchPrerequisites};

const LuaEnumValue kZoneKinds[] = {{"Off", 0}, {"SideA", 1}, {"SideB", 2}};
const LuaClassSpec kZoneKindSpec{.name = "ZoneTimerKind", .bound = &g_zone_timer_kind_class, .storage = kLuaStorageEnum,
                                 .alignment = 1, .to_native = value1_to_native, .push = value1_push,
                                 .enum_values = kZoneKinds};

LUA_REGISTER_CLASS(kWatchSpec);
LUA_REGISTER_CLASS(kZoneKindSpec);

}  // namespace
