/*
 * Gives each of six role slots an entity from the cost lists of one side, and binds the
 * configuration, the candidate lists and the result to Lua. The job starts from a copy of the
 * current RoleSlots, then either disables the result, holds it empty for a while, or fills the
 * slots one after another in a configured order. An entity taken by an earlier slot is closed to
 * later ones, and the previous holder of a slot gets a cost reduction so that assignments don't
 * flicker. Scripts change the orders and reductions through RoleAssignConfig, whose construct must
 * run on zeroed memory because it sets only the arrays and ranges.
 */
#include "game/types/roles/role_slots.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>

#include "game/state/jobs/job_record.h"
#include "game/types/gameplay_constants.h"
#include "game/types/ground_path.h"
#include "game/types/services/match_context.h"
#include "game/types/services/world_inputs.h"
#include "game/types/subject.h"
#include "script/binding/hash.h"
#include "script/binding/value_classes.h"

using namespace role_constants;

LuaBoundClass g_role_candidates_class;
LuaBoundClass g_role_assign_config_class;
LuaBoundClass g_role_slots_class;
LuaBoundClass g_role_slot_enum;

void RoleCandidateList::sort() {
    // NaN costs go last; the rest ascending by cost_less.
    std::sort(entries, entries + size(), [](const CandidateEntry& a, const CandidateEntry& b) {
        const bool an = std::isnan(a.cost), bn = std::isnan(b.cost);
        // A NaN compares false with every number, which would break the strict weak ordering
        // std::sort requires. Here 2 sorts before NaN, NaN does not sort before 2, and two NaNs
        // count as equal.
        if (an || bn) return !an && bn;
        return CandidateEntry::cost_less(a, b);
    });
}

// Writes the two ranges and the five arrays and leaves the weights, hold_time and tuning floats
// untouched. construct_config zeroes the whole object first for that reason.
void RoleAssignConfig::construct() {
    reach_range = FloatRange{0, 0};
    distance_range = FloatRange{0, 0};
    // The values are slot indices in the order of filling, and an earlier slot has the first pick
    // of the entities. The first order serves slot 0, then 2 to 5, and slot 1 last; the other
    // serves 2 to 5 before 0 and 1.
    const int32_t kOrderA[6] = {0, 2, 3, 4, 5, 1}, kOrderC[6] = {2, 3, 4, 5, 0, 1};
    // The reductions are indexed by slot, not by place in the order. The engaged and normal sets
    // differ only for slots 0 and 1: 3.0 against 1.5, and 2.0 against 0.75.
    const float kEngaged[6] = {3.0f, 2.0f, 0.75f, 0.75f, 0.5f, 0.5f};
    const float kNormal[6] = {1.5f, 0.75f, 0.75f, 0.75f, 0.5f, 0.5f};
    auto fill = [](auto& array, const auto* values) {
        array.count = 6, array.capacity = 6;
        std::memset(array.reserved, 0, sizeof array.reserved);
        for (int i = 0; i < 6; ++i) array.items[i] = values[i];
    };
    fill(order_a, kOrderA);
    fill(order_b, kOrderA);
    fill(order_c, kOrderC);
    fill(bonus_engaged, kEngaged);
    fill(bonus_normal, kNormal);
}

// An index outside the slots, such as the script value none (6), gives 0. The stored count of the
// array is not consulted.
float RoleAssignConfig::keep_bonus(int32_t slot, bool engaged) const {
    if (slot < 0 || slot >= kSlotCount) return 0.0f;
    return engaged ? bonus_engaged.items[slot] : bonus_normal.items[slot];
}

namespace {

// Leaves hold and user_flag as they came in with the copied state.
void disable(RoleSlots* slots) {
    slots->valid = 0;
    for (uint8_t& h : slots->holders) h = kNoEntity;
    slots->point_present = 0;
    slots->reset_flag = 0;
}

// Phases 3, 4, 5 and 8 qualify whatever the second value is; phase 2 needs a second value of 4, 5
// or 8. So (2, 5) holds, while (2, 3) and (6, 4) do not.
bool hold_phase(int32_t phase, int32_t second) {
    if (phase == 3 || phase == 4 || phase == 5 || phase == 8) return true;
    return phase == 2 && (second == 4 || second == 5 || second == 8);
}

}  // namespace

// Inputs: 0 RoleAssignConfig, 1 time record (16), 2 MatchContext, 3 Component448, 4 table of
// per-entity records with the engaged flag byte, 5 table (size only), 6 SidePair of
// RoleCandidates, 7 GroundPath (size only), 8 SidePair (size only), 9 and 10 tables (size only),
// 11 Component224 (size only), 12 the current RoleSlots. Output 0: RoleSlots.
void assign_role_slots(float, EntityContext*, const ComponentRef* in, void*, ComponentRef* out) {
    kernel_check_size(in[0], sizeof(RoleAssignConfig));
    kernel_check_size(in[1], 16);
    kernel_check_size(in[2], sizeof(MatchContext));
    kernel_check_size(in[3], sizeof(Component448));
    check_table(in[4]);
    check_table(in[5]);
    check_side_pair<RoleCandidates>(in[6]);
    kernel_check_size(in[7], sizeof(GroundPath));
    check_side_pair_header(in[8]);
    check_table(in[9]);
    check_table(in[10]);
    kernel_check_size(in[11], 224);
    kernel_check_size(in[12], sizeof(RoleSlots));
    kernel_check_size(out[0], sizeof(RoleSlots));
    // Copying first lets fields this kernel doesn't write, such as user_flag, carry over, and
    // makes the previous holders readable from the output.
    kernel_copy_output(in[12], out[0]);
    auto* slots = out[0].as<RoleSlots>();
    if (!slots) return;
    const auto* config = in[0].as<const RoleAssignConfig>();
    const auto* context = in[2].as<const MatchContext>();
    const auto* pair = in[6].as<const SidePair<RoleCandidates>>();

    const uint8_t focus = context_entity(context, context_keys::kFocusEntity);
    const bool enabled = context_flag(context, context_keys::kRolesEnabled);
    const bool suspended = context_flag(context, context_keys::kRolesSuspended);
    const int32_t side = context_side(context, context_keys::kSideNumber);
    // A side number that is missing or not 1 or 2 disables the assignment like the flags do.
    if (suspended || !enabled || side == 0 || !pair || !config) {
        disable(slots);
        return;
    }
    const RoleCandidates& q = *pair->side(side);
    uint8_t previous[kSlotCount];
    // The old holders have to be saved before the next line clears them: both the engaged test and
    // the keep bonus below depend on them.
    std::memcpy(previous, slots->holders, sizeof previous);
    for (uint8_t& h : slots->holders) h = kNoEntity;
    slots->point_present = 0;
    slots->valid = 1;
    slots->reset_flag = 0;

    const auto* subject = in[3].as<const Component448>();
    // Without a subject both phases read 0, which is neither an engaged phase nor a hold phase.
    const int32_t phase = subject ? subject->phase : 0, second = subject ? subject->second_phase : 0;
    const bool engaged_phase = phase == 4 || (phase == 2 && second == 4);
    // A present end_choice wins over the phase, so phase 4 with an end choice uses order_c and not
    // order_b.
    const Fixed6<int32_t>& order = subject && subject->end_choice.present ? config->order_c
                                   : engaged_phase                        ? config->order_b
                                                                          : config->order_a;

    // One engaged previous holder switches the bonus set for all slots. This is separate from
    // engaged_phase, which only selects the order.
    bool engaged_holder = false;
    for (uint8_t h : previous) {
        if (h == kNoEntity) continue;
        const auto* e = static_cast<const uint8_t*>(table_element(in[4], h));
        if (e && e[kEngagedFlagOffset]) engaged_holder = true;
    }

    bool hold = false;
    if (hold_phase(phase, second)) {
        // Looks at the candidate list of slot 0. The kernel doesn't sort, so entries[0] is simply
        // the first entry as stored, and the size test below must come before reading it.
        const RoleCandidateList& first = q.lists[kSlotList[0]];
        const int64_t now = in[1].data ? *in[1].as<const int64_t>() : 0;
        const int64_t start = subject ? subject->phase_start.value : 0;
        // Holds while the focus entity leads that list and less than hold_time seconds have passed
        // since the phase began. The ticks are subtracted as integers and converted afterwards.
        // With hold_time at 0, a phase that started at or before now isn't held.
        hold = first.size() > 0 && first.entries[0].entity == focus &&
               static_cast<double>(now - start) * kSecondsPerTick < config->hold_time;
    }
    slots->hold = hold;
    // The holders were cleared above, so a held result is valid but has six empty slots.
    if (hold) return;

    bool taken[kMaxEntities] = {};
    uint8_t holders[kSlotCount];
    for (uint8_t& h : holders) h = kNoEntity;
    const Fixed6<float>& bonus = engaged_holder ? config->bonus_engaged : config->bonus_normal;
    // Script can shorten an order and the count is a plain field, so it is clamped to the array
    // before use.
    const int32_t n = order.count < 0 ? 0 : (order.count > kSlotCount ? kSlotCount : order.count);
    // Greedy: each slot takes its cheapest free candidate without regard to what later slots lose,
    // so the order decides conflicts. A slot missing from the order stays empty.
    for (int32_t k = 0; k < n; ++k) {
        const int32_t s = order.items[k];
        if (s < 0 || s >= kSlotCount) continue;
        const RoleCandidateList& list = q.lists[kSlotList[s]];
        // Doubles as the upper limit, since a candidate has to be strictly cheaper than this to be
        // chosen. A NaN cost fails that comparison too, so it can't win.
        float best = kRoleMaxCost;
        const CandidateEntry* choice = nullptr;
        for (int32_t i = 0; i < list.size(); ++i) {
            const CandidateEntry& c = list.entries[i];
            if (c.entity > kNoEntity) continue;
            // kNoEntity is accepted as a candidate and isn't tracked as taken, so several slots
            // may choose to stay empty. Testing for it first also keeps the lookup in taken to ids
            // below kNoEntity.
            if (c.entity != kNoEntity && taken[c.entity]) continue;
            float cost = c.cost;
            // Example with the normal bonus of 1.5 for slot 0: entity 7 costs 4.0 and the previous
            // holder 9 costs 5.0. Entity 9 counts as 3.5 and keeps the slot; at 5.6 it would count
            // as 4.1 and lose it. A kNoEntity candidate gets the same reduction if the slot was
            // empty before.
            if (c.entity == previous[s]) cost -= bonus.items[s];
            // The strict comparison leaves a tie with the entry that comes first in the list.
            if (cost < best) best = cost, choice = &c;
        }
        // With an empty list, or no free candidate under the limit, the slot remains kNoEntity.
        if (!choice) continue;
        holders[s] = choice->entity;
        if (choice->entity != kNoEntity) taken[choice->entity] = true;
    }
    std::memcpy(slots->holders, holders, sizeof holders);
}

const JobTypeDescriptor g_assign_role_slots_job_type = make_job_type(assign_role_slots, hash_name32("assign_role_slots"));

namespace {

const JobTypeRegistration s_assign_role_slots_job(g_assign_role_slots_job_type);

// Names count from 1 and values from 0, so slot_1 is index 0 in the holders and bonus arrays. The
// default, none, lies just past the last slot.
const LuaEnumValue kRoleSlotValues[] = {{"slot_1", 0}, {"slot_2", 1}, {"slot_3", 2}, {"slot_4", 3},
                                        {"slot_5", 4}, {"slot_6", 5}, {"none", 6}};
const LuaClassSpec kRoleSlotSpec{.name = "RoleSlot",
                                 .bound = &g_role_slot_enum,
                                 .storage = kLuaStorageEnum,
                                 .alignment = 4,
                                 .enum_values = kRoleSlotValues,
                                 .enum_default = &kRoleSlotValues[6]};
LUA_REGISTER_CLASS(kRoleSlotSpec);

// RoleCandidates: list_0 to list_5 push a new table of CandidateEntry values.
template <int N>
int push_list(lua_State* L) {
    const auto* c = lua_self<RoleCandidates>(L, g_role_candidates_class);
    const RoleCandidateList& list = c->lists[N];
    lua_createtable(L, list.size(), 0);
    LuaClassDescriptor* d = &g_candidate_entry_class.descriptor;
    for (int32_t i = 0; i < list.size(); ++i) {
        d->push(L, d, &list.entries[i]);
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}
// A getter receives only the Lua state, so the list number is bound as a template argument. These
// numbers index the candidate lists directly; the job reaches them from a slot through kSlotList.
const LuaProperty kCandidateProperties[] = {{"list_0", push_list<0>, nullptr}, {"list_1", push_list<1>, nullptr},
                                            {"list_2", push_list<2>, nullptr}, {"list_3", push_list<3>, nullptr},
                                            {"list_4", push_list<4>, nullptr}, {"list_5", push_list<5>, nullptr}};
void construct_candidates(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<RoleCandidates*>(object)->init();
}
// The lists hold their entries inline, so resetting the counts is all there is to do.
void destruct_candidates(LuaClassDescriptor*, void* object) {
    for (RoleCandidateList& l : static_cast<RoleCandidates*>(object)->lists) l.count = 0;
}
// push_list pushes entries through the CandidateEntry descriptor.
LuaBoundClass* const kCandidatePrerequisites[] = {&g_candidate_entry_class};
const LuaClassSpec kRoleCandidatesSpec{.name = "RoleCandidates",
                                       .bound = &g_role_candidates_class,
                                       .storage = kLuaStorageObject,
                                       .alignment = 4,
                                       .size_of = lua_size_of<RoleCandidates>,
                                       .construct = construct_candidates,
                                       .destruct = destruct_candidates,
                                       .init_default = [](uintptr_t, void* o) { static_cast<RoleCandidates*>(o)->init(); },
                                       .properties = kCandidateProperties,
                                       .prerequisites = kCandidatePrerequisites,
                                       .size_method = true};
LUA_REGISTER_CLASS(kRoleCandidatesSpec);

// RoleAssignConfig: the floats and ranges are read-write members; keep_bonus (self, slot, flag).
void config_members(LuaClassBuilder& b) {
    b.field("time_weight", &RoleAssignConfig::time_weight)
        .field("along_weight", &RoleAssignConfig::along_weight)
        .field("keep_bonus_first_point", &RoleAssignConfig::keep_bonus_first_point)
        .field("keep_bonus_second_point", &RoleAssignConfig::keep_bonus_second_point)
        .field("hold_time", &RoleAssignConfig::hold_time)
        .add_value_field<g_float_range_class>("reach_range", offsetof(RoleAssignConfig, reach_range))
        .add_value_field<g_float_range_class>("distance_range", offsetof(RoleAssignConfig, distance_range))
        .field("tuning_7", &RoleAssignConfig::tuning_7)
        .field("tuning_8", &RoleAssignConfig::tuning_8);
    static const char* const kTuning[6] = {"tuning_1", "tuning_2", "tuning_3", "tuning_4", "tuning_5", "tuning_6"};
    // Steps by 4 bytes, so tuning has to remain a contiguous array of at least six floats.
    for (int32_t i = 0; i < 6; ++i)
        b.add_float_field(kTuning[i], int32_t(offsetof(RoleAssignConfig, tuning) + 4 * i));
}
int config_keep_bonus(lua_State* L) {
    const auto* c = lua_self<RoleAssignConfig>(L, g_role_assign_config_class);
    // Starts as none, for which keep_bonus returns 0, so the slot has a defined value before the
    // conversion.
    int32_t slot = kSlotNone;
    g_role_slot_enum.descriptor.to_native(L, &g_role_slot_enum.descriptor, 2, &slot);
    // A missing third argument converts to false and selects the normal bonus.
    lua_pushnumber(L, c->keep_bonus(slot, lua_toboolean(L, 3) != 0));
    return 1;
}
const LuaMethod kConfigMethods[] = {{"keep_bonus", config_keep_bonus}};

// The five fixed arrays are properties: read as a new sequence of their items, written from a
// sequence of at most six numbers (slot indices 0 to 5 for the orders); anything else is a
// script argument error and leaves the array as it was.
template <typename T, Fixed6<T> RoleAssignConfig::*Array>
int config_array_get(lua_State* L) {
    const Fixed6<T>& a = lua_self<RoleAssignConfig>(L, g_role_assign_config_class)->*Array;
    // Guards the read against a stored count outside 0 to 6.
    const int32_t n = a.count < 0 ? 0 : (a.count > kSlotCount ? kSlotCount : a.count);
    lua_createtable(L, n, 0);
    for (int32_t i = 0; i < n; ++i) {
        lua_pushnumber(L, static_cast<lua_Number>(a.items[i]));
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}
template <typename T, Fixed6<T> RoleAssignConfig::*Array>
int config_array_set(lua_State* L) {
    Fixed6<T>& a = lua_self<RoleAssignConfig>(L, g_role_assign_config_class)->*Array;
    luaL_checktype(L, 2, LUA_TTABLE);
    const auto n = static_cast<int32_t>(lua_objlen(L, 2));
    if (n > kSlotCount) return luaL_argerror(L, 2, "at most six entries expected");
    // Values are gathered here first and the config is written only after every one has passed.
    // luaL_argerror doesn't return, so an error at any entry leaves the config untouched.
    T items[kSlotCount] = {};
    for (int32_t i = 0; i < n; ++i) {
        lua_rawgeti(L, 2, i + 1);
        // lua_isnumber also accepts strings that convert to a number, such as "3". A hole in the
        // sequence reads as nil and is rejected.
        if (!lua_isnumber(L, -1)) return luaL_argerror(L, 2, "a sequence of numbers expected");
        const lua_Number v = lua_tonumber(L, -1);
        lua_pop(L, 1);
        if constexpr (std::is_same_v<T, int32_t>) {
            int64_t slot;
            // Comparing back with v rejects fractions: 3.0 passes as slot 3, while 2.5 equals no
            // integer and raises the error.
            if (!lua_number_in_range(v, 0, kSlotCount - 1, &slot) || static_cast<lua_Number>(slot) != v)
                return luaL_argerror(L, 2, "slot indices 0 to 5 expected");
            items[i] = static_cast<int32_t>(slot);
        } else {
            items[i] = static_cast<T>(v);
        }
    }
    // Items past n keep their old values. For an order the count hides them: assigning {4, 1}
    // makes the job fill slot 4, then slot 1, and no other. Bonuses are looked up by slot without
    // the count, so a shorter bonus list changes only its first n slots.
    for (int32_t i = 0; i < n; ++i) a.items[i] = items[i];
    a.count = n;
    return 0;
}
const LuaProperty kConfigProperties[] = {
    {"order_a", config_array_get<int32_t, &RoleAssignConfig::order_a>, config_array_set<int32_t, &RoleAssignConfig::order_a>},
    {"order_b", config_array_get<int32_t, &RoleAssignConfig::order_b>, config_array_set<int32_t, &RoleAssignConfig::order_b>},
    {"order_c", config_array_get<int32_t, &RoleAssignConfig::order_c>, config_array_set<int32_t, &RoleAssignConfig::order_c>},
    {"bonus_engaged", config_array_get<float, &RoleAssignConfig::bonus_engaged>,
     config_array_set<float, &RoleAssignConfig::bonus_engaged>},
    {"bonus_normal", config_array_get<float, &RoleAssignConfig::bonus_normal>,
     config_array_set<float, &RoleAssignConfig::bonus_normal>},
};
void construct_config(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    auto* c = static_cast<RoleAssignConfig*>(object);
    // Floats nobody set read 0 rather than leftover bytes.
    std::memset(static_cast<void*>(c), 0, sizeof *c);
    // Has to follow the memset, which would otherwise wipe the default orders and bonuses.
    c->construct();
}
void destruct_config(LuaClassDescriptor*, void* object) {
    auto* c = static_cast<RoleAssignConfig*>(object);
    c->order_a.count = c->order_b.count = c->order_c.count = 0;
    c->bonus_engaged.count = c->bonus_normal.count = 0;
}
// keep_bonus converts its slot argument through the enum, and the two range members are exposed as
// FloatRange values.
LuaBoundClass* const kConfigPrerequisites[] = {&g_role_slot_enum, &g_float_range_class};
const LuaClassSpec kRoleAssignConfigSpec{.name = "RoleAssignConfig",
                                         .bound = &g_role_assign_config_class,
                                         .storage = kLuaStorageObject,
                                         .alignment = 4,
                                         .size_of = lua_size_of<RoleAssignConfig>,
                                         .construct = construct_config,
                                         .destruct = destruct_config,
                                         .methods = kConfigMethods,
                                         .properties = kConfigProperties,
                                         .members = config_members,
                                         .prerequisites = kConfigPrerequisites,
                                         .size_method = true};
LUA_REGISTER_CLASS(kRoleAssignConfigSpec);

// RoleSlots: read-only state, the user flag read-write; copy (self, other).
void slots_members(LuaClassBuilder& b) {
    static const char* const kNames[6] = {"slot_1", "slot_2", "slot_3", "slot_4", "slot_5", "slot_6"};
    b.add_bool_field_readonly("valid", offsetof(RoleSlots, valid));
    for (int32_t i = 0; i < 6; ++i) {
        // Each holder is one byte, so adding i to the offset reaches slot i. An empty slot reads
        // as nil.
        b.add_member(kNames[i], int32_t(offsetof(RoleSlots, holders) + i), nullptr, [](lua_State* L, const void* f) {
            const uint8_t e = *static_cast<const uint8_t*>(f);
            if (e == kNoEntity) lua_pushnil(L);
            else lua_pushinteger(L, e);
            return 1;
        });
    }
    // Of the members registered here only user_flag is added as writable; the job leaves it alone,
    // so a value set by script survives an assignment.
    b.add_bool_field_readonly("hold", offsetof(RoleSlots, hold))
        .add_optional_vec2_readonly("point", offsetof(RoleSlots, point))
        .add_bool_field_readonly("reset_flag", offsetof(RoleSlots, reset_flag))
        .add_bool_field("user_flag", offsetof(RoleSlots, user_flag));
}
int slots_copy(lua_State* L) {
    auto* a = lua_self<RoleSlots>(L, g_role_slots_class);
    const auto* b = static_cast<const RoleSlots*>(LuaBinding::to_native(L, &g_role_slots_class.descriptor, 2, nullptr));
    // Copies the whole record, user_flag included, and skips the case where a script passes the
    // same object twice.
    if (a != b) *a = *b;
    return 0;
}
const LuaMethod kSlotsMethods[] = {{"copy", lua_writes<slots_copy>}};
void construct_slots(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<RoleSlots*>(object)->construct();
}
LuaBoundClass* const kSlotsPrerequisites[] = {&g_float2_value_class};
const LuaClassSpec kRoleSlotsSpec{.name = "RoleSlots",
                                  .bound = &g_role_slots_class,
                                  .storage = kLuaStorageObject,
                                  .alignment = 16,
                                  .size_of = lua_size_of<RoleSlots>,
                                  .construct = construct_slots,
                                  .init_default = [](uintptr_t, void* o) { static_cast<RoleSlots*>(o)->construct(); },
                                  .methods = kSlotsMethods,
                                  .members = slots_members,
                                  .prerequisites = kSlotsPrerequisites,
                                  .size_method = true};
LUA_REGISTER_CLASS(kRoleSlotsSpec);

}  // namespace
