/*
 * Times how long entities stay outside a zone and exposes the timers to Lua. Classes register a
 * lookup for named values; a script's update finds the lookups of its two contexts and hands them
 * to the timer system. The system then walks one side's list and compares each entity's position
 * with its extents to start or stop its stopwatch. Stopwatches live in a component table the
 * system points into, as it does into its side lists, so the constructor ties their lifetimes to
 * its own. A negative start time means stopped throughout.
 */
#include "script/binding/modules/stopwatch.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "script/binding/kept_values.h"
#include "script/binding/saturating_cast.h"
#include "script/binding/value_classes.h"
#include "script/hosting/component_table_script.h"

LuaBoundClass g_stopwatch_class;
LuaBoundClass g_zone_timer_kind_class;
LuaBoundClass g_zone_timer_system_class;
LuaBoundClass g_zone_side_list_class;

namespace {
struct NamedValueClass {
    LuaBoundClass* bound;
    NamedValueLookup lookup;
};
// A function-local static is built on first use, so registrations made by global constructors in
// other source files find the list ready whatever the initialisation order.
std::vector<NamedValueClass>& named_value_classes() {
    static std::vector<NamedValueClass> classes;
    return classes;
}
}  // namespace

NamedValueContextRegistration::NamedValueContextRegistration(LuaBoundClass& bound, NamedValueLookup lookup) {
    // The address of the bound class is stored, so that object has to outlive the list's use.
    named_value_classes().push_back({&bound, lookup});
}

NamedValueLookup named_value_lookup(const LuaClassDescriptor* d) {
    // Starts at the object's own class and climbs through its bases, so a derived class's lookup
    // wins over its base's. If a class is registered twice, the first entry is used; a null
    // descriptor gives null.
    for (; d; d = d->base)
        for (const NamedValueClass& c : named_value_classes())
            if (&c.bound->descriptor == d) return c.lookup;
    return nullptr;
}

float Stopwatch::take(int64_t now_us) {
    // A stopped watch adds nothing here. Started at 1,000,000 with 500,000 accumulated and taken
    // at 3,000,000, the watch reaches 2,500,000 and returns 2.5.
    if (start_us >= 0) accumulated_us = saturating_add(accumulated_us, saturating_sub(now_us, start_us));
    const double seconds = static_cast<double>(accumulated_us) * 1e-6;
    start_us = -1;
    accumulated_us = 0;
    return static_cast<float>(seconds);
}

void Stopwatch::reset_all(ComponentTable* table) {
    // With a smaller stride, writing one stopwatch would spill into the next slot.
    if (!table || table->stride < static_cast<int32_t>(sizeof(Stopwatch))) return;
    // Runs over the capacity, so slots without a live entity are reset too. Bytes of a slot beyond
    // the stopwatch stay as they were.
    for (int32_t i = 0; i < table->capacity; ++i) {
        const Stopwatch fresh{-1, 0};
        std::memcpy(table->slot_element(i), &fresh, sizeof fresh);
    }
}

void ZoneTimerSystem::update(uint8_t kind, const ZoneTimerContexts& contexts, int64_t now_us) {
    if (kind == 0) return;
    const ZoneSideList* side = kind == 1 ? side_a : side_b;
    if (!side || !contexts.lookup_a) return;
    const void* number = contexts.lookup_a(contexts.context_a, kZoneExcludedKey, 2);
    // Without the excluded number the whole update is skipped, and running stopwatches go on
    // running.
    if (!number) return;
    double excluded_number;
    std::memcpy(&excluded_number, number, sizeof excluded_number);
    // Written as a negated range so that NaN is rejected too and the cast below fits int32_t. 3.7
    // becomes 3; a number of 256 or more matches no entity, since entities here are bytes.
    if (!(excluded_number >= 0.0 && excluded_number < 2147483648.0)) return;
    const auto excluded = static_cast<int32_t>(excluded_number);
    // This lookup is optional: without it or its flag, the excluded entity is left out.
    const void* flag = contexts.lookup_b ? contexts.lookup_b(contexts.context_b, kZoneKeepExcludedKey, 1) : nullptr;
    const uint8_t keep_excluded = flag ? *static_cast<const uint8_t*>(flag) : 0;
    // The count is clamped to 0 to 32 so that the loop stays inside the item array.
    const int32_t n = side->count < 0 ? 0 : (side->count > ZoneSideList::kCapacity ? ZoneSideList::kCapacity : side->count);
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t e = side->items[i][0];
        if (e == side->marker) continue;
        // The entity is passed over with its stopwatch untouched, whether running or stopped.
        if (e == excluded && !keep_excluded) continue;
        auto* watch = static_cast<Stopwatch*>(stopwatches ? stopwatches->element(e) : nullptr);
        const auto* pos = static_cast<const float*>(positions ? positions->element(e) : nullptr);
        const auto* ext = static_cast<const uint8_t*>(extents ? extents->element(e) : nullptr);
        if (!watch || !pos || !ext) continue;
        float a, b;
        // memcpy reads the floats without requiring the extent bytes to be aligned for them.
        std::memcpy(&a, ext + extent_a_offset, 4);
        std::memcpy(&b, ext + extent_b_offset, 4);
        // Distance is taken from the origin of the position plane, and the radius is the mean of
        // the two extents. Extents 10 and 6 give 8, so position (6, 8) at distance 10 is outside,
        // while a distance of exactly 8 counts as inside.
        const float distance = std::sqrt(pos[0] * pos[0] + pos[1] * pos[1]);
        const float radius = (a + b) * 0.5f;
        // Acting on the change alone keeps the first start time across updates. A watch started at
        // 2,000,000 and found inside at 5,000,000 gains 3,000,000.
        if (distance > radius && !watch->running()) {
            watch->start_us = now_us;
        } else if (distance <= radius && watch->running()) {
            watch->accumulated_us = saturating_add(watch->accumulated_us, saturating_sub(now_us, watch->start_us));
            watch->start_us = -1;
        }
    }
}

namespace {

Stopwatch* watch_self(lua_State* L) { return lua_self<Stopwatch>(L, g_stopwatch_class); }
int64_t check_time(lua_State* L, int arg) {
    // A boxed 64-bit value is tried first; otherwise the argument has to pass as a Lua integer.
    if (void* p = LuaBinding::test_native(L, &g_int64_value_class.descriptor, arg)) return *static_cast<int64_t*>(p);
    return lua_check_integer(L, arg);
}
void construct_watch(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    *static_cast<Stopwatch*>(object) = {-1, 0};
}
// Zeroed memory would not do as a default, because running() treats a start time of 0 as running.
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
    // A watch that is already running keeps its earlier start, so repeated starts lose no time.
    if (!w->running()) w->start_us = now;
    return 0;
}
void watch_members(LuaClassBuilder& b) {
    b.add_value_field<g_int64_value_class>("start_us", 0);
    b.add_value_field<g_int64_value_class>("accumulated_us", 8);
}

const LuaMethod kWatchMethods[] = {{"active", watch_active}, {"take", lua_writes<watch_take>},
                                   {"start", lua_writes<watch_start>}};
LuaBoundClass* const kWatchPrerequisites[] = {&g_int64_value_class};
const LuaClassSpec kWatchSpec{.name = "Stopwatch", .bound = &g_stopwatch_class, .size_of = lua_size_of<Stopwatch>,
                              .construct = construct_watch, .init_default = init_watch, .value_size = 16,
                              .trivial = true, .methods = kWatchMethods, .members = watch_members,
                              .prerequisites = kWatchPrerequisites};

// ---- ZoneSideList

ZoneSideList* side_self(lua_State* L) { return lua_self<ZoneSideList>(L, g_zone_side_list_class); }
void construct_side(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    auto* side = new (object) ZoneSideList();
    // Unused items are filled with the same byte as the marker set below.
    std::memset(side->items, kOptionalInt8Absent, sizeof side->items);
    side->count = 0;
    side->marker = kOptionalInt8Absent;
}
// add(entity): appends an item for the entity (0 to 255; items equal to the marker are skipped).
int side_add(lua_State* L) {
    ZoneSideList* side = side_self(L);
    const int32_t e = lua_check_int32(L, 2, 0, 255);
    if (side->count >= ZoneSideList::kCapacity) return luaL_error(L, "ZoneSideList: the side lists %d entities already", side->count);
    // Clears the item's other seven bytes, which may still hold the fill value or an item from
    // before clear().
    std::memset(side->items[side->count], 0, sizeof side->items[0]);
    side->items[side->count][0] = static_cast<uint8_t>(e);
    // Duplicates are not looked for. An entity listed twice is visited twice by update(), and the
    // second visit finds its stopwatch already switched.
    ++side->count;
    return 0;
}
int side_clear(lua_State* L) {
    // The item bytes stay in place: update() stops at the count, and add() overwrites them.
    side_self(L)->count = 0;
    return 0;
}
void side_members(LuaClassBuilder& b) {
    // Read-only because add() uses the count as its write index.
    b.field_readonly("count", &ZoneSideList::count);
    b.field("marker", &ZoneSideList::marker);
}

// ---- ZoneTimerSystem

ZoneTimerSystem* system_self(lua_State* L) { return lua_self<ZoneTimerSystem>(L, g_zone_timer_system_class); }

// A component table argument whose elements hold at least `bytes` bytes.
ComponentTable* table_arg(lua_State* L, int arg, int32_t bytes, const char* what) {
    auto* table = static_cast<ComponentTable*>(LuaBinding::to_native(L, &g_component_table_class.descriptor, arg, nullptr));
    // luaL_argerror does not return, so a caller that gets a table back can rely on the element
    // size.
    if (table->stride < bytes)
        luaL_argerror(L, arg, lua_pushfstring(L, "%s table with elements of at least %d bytes expected, its elements hold %d",
                                              what, static_cast<int>(bytes), static_cast<int>(table->stride)));
    return table;
}
// Kept values of the system's arguments, under keys that are not member offsets.
constexpr int32_t kKeptFirstArgument = -2;

void construct_system(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    auto* system = static_cast<ZoneTimerSystem*>(object);
    std::memset(system, 0, sizeof *system);
    system->side_a = static_cast<const ZoneSideList*>(LuaBinding::to_native(L, &g_zone_side_list_class.descriptor, first, nullptr));
    system->side_b =
        static_cast<const ZoneSideList*>(LuaBinding::to_native(L, &g_zone_side_list_class.descriptor, first + 1, nullptr));
    system->extents = table_arg(L, first + 2, 8, "extents");
    system->positions = table_arg(L, first + 3, 8, "positions");
    system->stopwatches = table_arg(L, first + 4, static_cast<int32_t>(sizeof(Stopwatch)), "stopwatch");
    // update() accesses the elements through a Stopwatch pointer, which needs the alignment of its
    // 64-bit fields.
    if (system->stopwatches->alignment < static_cast<int32_t>(alignof(Stopwatch)))
        luaL_argerror(L, first + 4, "stopwatch table aligned to 8 bytes expected");
    // The extents are the two floats at the start of an element, within the 8 bytes required
    // above.
    system->extent_a_offset = 0;
    system->extent_b_offset = 4;
    // The system points into its five arguments: they live while it does.
    const int instance = lua_gettop(L);
    // The keys run from -2 for side a down to -6 for the stopwatch table, so no argument replaces
    // another, even when one list serves both sides.
    for (int i = 0; i < 5; ++i) LuaBinding::keep_with_owner(L, instance, kKeptFirstArgument - i, first + i);
}

// The system writes stopwatches over its table's elements: they must be of a class that keeps
// numbers there (the table's class may have been given after the system took it).
void refuse_stopwatch_writes(lua_State* L, const ZoneTimerSystem* system) {
    refuse_number_record_table(L, 1, "stopwatches", system->stopwatches, static_cast<int32_t>(sizeof(Stopwatch)),
                               &g_stopwatch_class.descriptor);
}
int system_reset(lua_State* L) {
    ZoneTimerSystem* system = system_self(L);
    // Both checks come before the first write. The reset covers the whole table, not just the
    // entities on the two side lists.
    refuse_job_held_tables(L, 1, {{"stopwatches", system->stopwatches, JobValueUse::kWrite}});
    refuse_stopwatch_writes(L, system);
    Stopwatch::reset_all(system->stopwatches);
    return 0;
}

// A context argument: an object of a class that answers named values.
const void* context_arg(lua_State* L, int arg, NamedValueLookup* lookup) {
    LuaClassDescriptor* d = nullptr;
    const void* context = LuaBinding::any_native(L, arg, &d);
    *lookup = named_value_lookup(d);
    // The error names the class that was passed, or "bound object" when its descriptor has no
    // registered name.
    if (!*lookup)
        luaL_argerror(L, arg, lua_pushfstring(L, "context with named values expected, got %s",
                                              d->registered_name ? d->registered_name : "bound object"));
    return context;
}

// update(kind, context a, context b, now): kind is a ZoneTimerKind or an integer used as a byte.
int system_update(lua_State* L) {
    ZoneTimerSystem* system = system_self(L);
    uint8_t kind;
    // A plain number may be anything from 0 to 255, so 3 is accepted and times side b just as 2
    // does.
    if (lua_type(L, 2) == LUA_TNUMBER) kind = static_cast<uint8_t>(lua_check_int32(L, 2, 0, 255));
    else kind = *static_cast<const uint8_t*>(LuaBinding::to_native(L, &g_zone_timer_kind_class.descriptor, 2, nullptr));
    ZoneTimerContexts c{};
    // Each context gets the lookup of its own class, so the two may be of different classes.
    c.context_a = context_arg(L, 3, &c.lookup_a);
    c.context_b = context_arg(L, 4, &c.lookup_b);
    const int64_t now = check_time(L, 5);
    // The update writes the listed entities' stopwatches and reads their positions and extents.
    refuse_job_held_tables(L, 1, {{"stopwatches", system->stopwatches, JobValueUse::kWrite},
                                  {"positions", system->positions, JobValueUse::kRead},
                                  {"extents", system->extents, JobValueUse::kRead}});
    refuse_stopwatch_writes(L, system);
    system->update(kind, c, now);
    return 0;
}

// The values match the tests in update(): 0 returns at once, 1 picks side a and 2 falls to side b.
const LuaEnumValue kZoneKinds[] = {{"Off", 0}, {"SideA", 1}, {"SideB", 2}};
const LuaClassSpec kZoneKindSpec{.name = "ZoneTimerKind", .bound = &g_zone_timer_kind_class, .storage = kLuaStorageEnum,
                                 .alignment = 1, .to_native = value1_to_native, .push = value1_push,
                                 .enum_values = kZoneKinds};

const LuaMethod kSideMethods[] = {{"add", lua_writes<side_add>}, {"clear", lua_writes<side_clear>}};
const LuaClassSpec kSideSpec{.name = "ZoneSideList", .bound = &g_zone_side_list_class, .alignment = 4,
                             .size_of = lua_size_of<ZoneSideList>, .construct = construct_side, .trivial = true,
                             .methods = kSideMethods, .members = side_members};

// Both methods write to the stopwatch table's elements and leave the system's own fields
// unchanged.
const LuaMethod kSystemMethods[] = {{"reset", system_reset}, {"update", system_update}};
LuaBoundClass* const kSystemPrerequisites[] = {&g_zone_side_list_class, &g_component_table_class, &g_zone_timer_kind_class,
                                               &g_int64_value_class};
const LuaClassSpec kSystemSpec{.name = "ZoneTimerSystem", .bound = &g_zone_timer_system_class,
                               .size_of = lua_size_of<ZoneTimerSystem>, .construct = construct_system,
                               .ctor_arg_count = 5, .trivial = true, .methods = kSystemMethods,
                               .prerequisites = kSystemPrerequisites};

LUA_REGISTER_CLASS(kWatchSpec);
LUA_REGISTER_CLASS(kZoneKindSpec);
LUA_REGISTER_CLASS(kSideSpec);
LUA_REGISTER_CLASS(kSystemSpec);

}  // namespace
