/*
 * Rates the entities of one side's list as candidates for a subject and chooses the one with the
 * highest total inside a distance window. The kernel writes an empty result first, then scores
 * each candidate from its distance, fixed weights, a support value and a preferred-entity bonus.
 * It records the candidates with in-range ones ahead of the rest, and finally stores the chosen
 * entity with its distance and direction from the subject. The script classes after it read that
 * result. Only the rating method needs the parameters again, passed in by the script.
 */
#include "game/types/reach/candidate_choice.h"

#include <cmath>
#include <cstring>
#include <new>

#include "game/state/jobs/job_record.h"
#include "game/types/gameplay_constants.h"
#include "game/types/reach/reach_search.h"
#include "game/types/services/world_inputs.h"
#include "game/types/subject.h"
#include "game/types/target_point.h"
#include "game/types/target_point_map.h"
#include "script/binding/hash.h"
#include "script/binding/member_kinds.h"

using namespace choice_constants;
using gameplay_constants::kUnit;

LuaBoundClass g_rated_candidate_class;
LuaBoundClass g_rated_candidate_list_class;
LuaBoundClass g_target_point_class;

// A second measure, apart from the total: a higher distance_term or base_term_a lowers it. The
// middle part has three steps, and a value exactly on either limit gets the half step. Taking
// kUnit as 1 and kHalf as 0.5, with limits 0.25 and 0.75, a base_term_c of 0.3 gives x = 0.7 and b
// = 0.5. A distance_term of 0.8 and a base_term_a of 0.5 then make 0.2 + 0.5 + 0.5 = 1.2.
float RatedCandidate::rating(const ChoiceParams& p) const {
    const float x = kUnit - base_term_c;
    const float b = x < p.rating_low ? 0.0f : (x > p.rating_high ? kUnit : reach_constants::kHalf);
    return (kUnit - distance_term) + b + (kUnit - base_term_a);
}

// Returns the first match, as a pointer into this list: it must not outlive the list or be kept
// across a rebuild.
const RatedCandidate* RatedCandidateList::entry_for(uint8_t e) const {
    for (int32_t i = 0; i < size(); ++i)
        if (entries[i].entity == e) return &entries[i];
    return nullptr;
}

namespace {

// Leaves *out untouched when the entity has no element. The kernel ignores the result and presets
// (0, 0) instead, so an entity without a position counts as standing at the origin.
bool position_of(const ComponentRef& table, uint8_t e, PlanVec2* out) {
    const void* el = table_element(table, e);
    if (!el) return false;
    std::memcpy(out, el, sizeof *out);
    return true;
}

}  // namespace

void candidate_choice_kernel(float, EntityContext* ctx, const ComponentRef* in, void*, ComponentRef* out) {
    check_table(in[0]);
    check_table(in[1]);
    check_table(in[2]);
    kernel_check_size(in[3], 1);
    check_side_pair<EntityList>(in[4]);
    kernel_check_size(in[5], sizeof(ComponentTable));
    kernel_check_size(in[6], sizeof(Component448));
    check_table(in[7]);
    check_table(in[8]);
    kernel_check_size(in[9], 16);
    kernel_check_size(in[10], 344);
    kernel_check_size(in[11], sizeof(ChoiceParams));
    kernel_check_size(in[12], 224);
    kernel_check_size(in[13], 56);
    kernel_check_size(out[0], sizeof(RatedCandidateList));
    auto* result = out[0].as<RatedCandidateList>();
    if (!result) return;
    result->construct();
    // Weights of -1 mark a result for which no rating was made. They stay when the kernel returns
    // just below, and are replaced once the parameters and the subject are known.
    for (float& w : result->weights) w = -1.0f;
    const auto* params = in[11].as<const ChoiceParams>();
    const uint8_t s = ctx ? ctx->entity() : kNoEntity;
    if (!params || !entity_present(in[5].as<const ComponentTable>(), s)) return;
    PlanVec2 p{0, 0};
    position_of(in[0], s, &p);
    const uint8_t level = in[13].data ? static_cast<const uint8_t*>(in[13].data)[kWindowLevelOffset] : 0;
    // The far edge moves linearly with the level. From 20 when empty to 40 when full, a level that
    // scales to 0.5 gives 20 + 20 * 0.5 = 30. Without the input the level is 0 and the edge is
    // max_distance_empty.
    const float far_edge = params->max_distance_empty +
                           (params->max_distance_full - params->max_distance_empty) * static_cast<float>(level) * kLevelScale;
    const ChoiceWeights& w = params->weights_c;
    // Copies the weights as raw floats, with the size taken from the destination, so ChoiceWeights
    // must keep the order and at least the size of that array.
    std::memcpy(result->weights, &w, sizeof result->weights);

    const auto* pair = in[4].as<const SidePair<EntityList>>();
    const uint8_t selector = in[3].data ? *in[3].as<const uint8_t>() : 0;
    const EntityList* list = pair ? pair->side(selector) : nullptr;
    const auto* subject = in[6].as<const Component448>();
    const uint8_t special = subject ? subject->lead_entities[0] : kNoEntity;
    const uint8_t preferred = subject ? subject->lead_entities[1] : kNoEntity;
    float best = kBestInit;
    uint8_t chosen = kNoEntity;
    RatedCandidate local[kListCapacity];
    int32_t n = 0;
    // Centre and half width of the band that earns the full distance score: a preferred distance
    // of 20 and a width of 10 give 15 to 25.
    const float c = params->preferred_distance, h = params->preferred_width * reach_constants::kHalf;
    for (int32_t i = 0; list && i < list->size(); ++i) {
        const uint8_t z = list->entities[i];
        // When the subject is the special entity, a candidate stands at the target point its map
        // keeps for the subject; a map without that entry leaves the candidate at its position.
        PlanVec2 pos{0, 0};
        const TargetPoint* target = nullptr;
        if (special == s)
            if (const auto* map = static_cast<const TargetPointMap*>(table_element(in[8], z))) target = map->find(s);
        if (target) pos = target->point;
        else position_of(in[0], z, &pos);
        const float d = std::sqrt((pos.x - p.x) * (pos.x - p.x) + (pos.z - p.z) * (pos.z - p.z));
        RatedCandidate e;
        e.construct();
        e.entity = z;
        // Both edges of the window count as in range. A candidate outside it is still rated and
        // may be listed, but cannot be chosen.
        e.in_range = !(d > far_edge) && !(params->min_distance > d);
        float score;
        // With the band 15 to 25, a far falloff of 20, a near falloff of 10 and kUnit as 1, d = 35
        // scores 1 - 10 / 20 = 0.5 and d = 10 scores 1 - 5 / 10 = 0.5.
        if (d > c + h) score = kUnit - std::fmax(d - (c + h), 0.0f) / params->far_falloff;
        else if (d >= c - h) score = kUnit;
        else score = std::fmax(kUnit - ((c - h) - d) / params->near_falloff, 0.0f);
        // Needed for the far branch, which has no floor of its own: d = 50 in the same example
        // gives 1 - 25 / 20 = -0.25, raised to 0 here.
        score = score < 0 ? 0 : (score > kUnit ? kUnit : score);
        e.distance_term = score * w.w_distance;
        // The base terms are the weights themselves, the same for each candidate in a run.
        e.base_term_a = w.w_base_a;
        e.base_term_b = w.w_base_b;
        e.base_term_c = w.w_base_c;
        e.base_term_d = w.w_base_d;
        // Averages the element's fourth and fifth floats, so an element of this table must hold at
        // least five floats. A candidate without one gets 0.
        const auto* support = static_cast<const float*>(table_element(in[7], z));
        e.support_term = support ? (support[3] + support[4]) * w.w_support * reach_constants::kHalf : 0.0f;
        // The kNoEntity check keeps an unset preference from matching a list slot that holds
        // kNoEntity.
        e.bonus_term = preferred != kNoEntity && preferred == z ? kPreferredBonus * w.w_bonus : 0.0f;
        // Depends on the subject's x, not the candidate's, so it is the same for the whole run.
        e.side_term = std::fabs(p.x) > kSideLimit ? 0.0f : -w.w_side;
        const float total = e.total() + e.side_term;
        // Once the list is full, later candidates are no longer recorded but can still be chosen
        // below, so the chosen entity may have no entry.
        if (n < kListCapacity) {
            int32_t at = n;
            if (e.in_range) {
                // An in-range candidate goes before the first entry that is out of range or has a
                // lower total(). Out-of-range ones are appended, which keeps the in-range entries
                // together at the front.
                for (int32_t k = 0; k < n; ++k)
                    if (!local[k].in_range || local[k].total() < total) {
                        at = k;
                        break;
                    }
            }
            // Shifts from the back so that no entry is overwritten before it has been moved.
            for (int32_t k = n; k > at; --k) local[k] = local[k - 1];
            local[at] = e;
            ++n;
        }
        // The strict comparison lets the earlier candidate in the list win a tie. A total must
        // also exceed kBestInit to be chosen at all.
        if (total > best && e.in_range) best = total, chosen = z;
    }
    result->count = n;
    for (int32_t k = 0; k < n; ++k) result->entries[k] = local[k];
    result->chosen = result->chosen_copy = chosen;
    if (chosen == kNoEntity) return;
    PlanVec2 q{0, 0};
    // Uses the chosen entity's own position even when it was rated at a target point, so the
    // stored distance can differ from the one that decided in_range.
    position_of(in[0], chosen, &q);
    const float dx = q.x - p.x, dz = q.z - p.z;
    const float dist = std::sqrt(dx * dx + dz * dz);
    result->distance = dist;
    // The offset scaled to length kUnit: (3, 4) at distance 5 becomes (0.6, 0.8) with kUnit as 1.
    // A distance of 0 would divide by zero and gives the zero vector instead.
    result->direction = dist > 0 ? PlanVec2{dx * kUnit / dist, dz * kUnit / dist} : PlanVec2{0, 0};
    // Very near, the direction is dropped but the distance stays. Negative zero compares equal to
    // 0, though its bytes differ.
    if (dist <= kNearDistance) result->direction = PlanVec2{-0.0f, -0.0f};
}

const JobTypeDescriptor g_candidate_choice_job_type = make_job_type(candidate_choice_kernel, hash_name32("candidate_choice_kernel"));

namespace {

const JobTypeRegistration s_candidate_choice_job(g_candidate_choice_job_type);

using namespace member_kinds;

void rated_members(LuaClassBuilder& b) {
    add_entity_field_readonly(b, offsetof(RatedCandidate, entity), "entity");
    const struct {
        const char* name;
        size_t offset;
    } kTerms[] = {{"distance_term", offsetof(RatedCandidate, distance_term)},
                  {"base_term_a", offsetof(RatedCandidate, base_term_a)},
                  {"base_term_b", offsetof(RatedCandidate, base_term_b)},
                  {"base_term_c", offsetof(RatedCandidate, base_term_c)},
                  {"base_term_d", offsetof(RatedCandidate, base_term_d)},
                  {"support_term", offsetof(RatedCandidate, support_term)},
                  {"bonus_term", offsetof(RatedCandidate, bonus_term)},
                  {"side_term", offsetof(RatedCandidate, side_term)}};
    // Each offset must belong to a float field, since the compiler cannot check the type through
    // it.
    for (const auto& t : kTerms) b.add_float_field_readonly(t.name, int32_t(t.offset));
    b.add_bool_field_readonly("in_range", offsetof(RatedCandidate, in_range));
}
int rated_total(lua_State* L) {
    const auto* e = static_cast<const RatedCandidate*>(LuaBinding::to_native(L, &g_rated_candidate_class.descriptor, 1, nullptr));
    lua_pushnumber(L, e->total());
    return 1;
}
// Called as a method, so the candidate is argument 1 and the ChoiceParams argument 2. That
// argument is why the parameter class is a prerequisite.
int rated_rating(lua_State* L) {
    const auto* e = static_cast<const RatedCandidate*>(LuaBinding::to_native(L, &g_rated_candidate_class.descriptor, 1, nullptr));
    const auto* p = static_cast<const ChoiceParams*>(LuaBinding::to_native(L, &g_choice_params_class.descriptor, 2, nullptr));
    lua_pushnumber(L, e->rating(*p));
    return 1;
}
const LuaMethod kRatedMethods[] = {{"total", rated_total}, {"rating", rated_rating}};
LuaBoundClass* const kRatedPrerequisites[] = {&g_choice_params_class};
const LuaClassSpec kRatedCandidateSpec = lua_value_class<RatedCandidate>(
    {.name = "RatedCandidate",
     .bound = &g_rated_candidate_class,
     .alignment = 16,
     .construct = [](lua_State*, LuaClassDescriptor*, void* o, uintptr_t, int) {
         static_cast<RatedCandidate*>(o)->construct();
     },
     .methods = kRatedMethods,
     .members = rated_members,
     .prerequisites = kRatedPrerequisites,
     .size_method = true});
LUA_REGISTER_CLASS(kRatedCandidateSpec);

// Scripts get nil for no entity, so they never have to know the value of kNoEntity.
int push_entity_or_nil(lua_State* L, uint8_t e) {
    if (e == kNoEntity) lua_pushnil(L);
    else lua_pushinteger(L, e);
    return 1;
}
int list_chosen(lua_State* L) { return push_entity_or_nil(L, lua_self<RatedCandidateList>(L, g_rated_candidate_list_class)->chosen); }
int list_chosen_copy(lua_State* L) {
    return push_entity_or_nil(L, lua_self<RatedCandidateList>(L, g_rated_candidate_list_class)->chosen_copy);
}
int list_entry_for(lua_State* L) {
    const auto* list = lua_self<RatedCandidateList>(L, g_rated_candidate_list_class);
    uint8_t e = kNoEntity;
    if (!lua_isnoneornil(L, 2)) {
        const lua_Integer v = luaL_checkinteger(L, 2);
        // Negative numbers become kNoEntity, and others keep only their low eight bits: 257 looks
        // up entity 1.
        e = v < 0 ? kNoEntity : static_cast<uint8_t>(v & 0xFF);
    }
    const RatedCandidate* found = list->entry_for(e);
    if (!found) {
        lua_pushnil(L);
        return 1;
    }
    return g_rated_candidate_class.descriptor.push(L, &g_rated_candidate_class.descriptor, found);
}
// Builds a new table on each call, in the kernel's order. Lua counts from 1, so entries[0] lands
// at index 1, and lua_rawseti pops each pushed entry to leave the table on top.
int list_entries(lua_State* L) {
    const auto* list = lua_self<RatedCandidateList>(L, g_rated_candidate_list_class);
    lua_createtable(L, list->size(), 0);
    for (int32_t i = 0; i < list->size(); ++i) {
        g_rated_candidate_class.descriptor.push(L, &g_rated_candidate_class.descriptor, &list->entries[i]);
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}
const LuaMethod kListMethods[] = {
    {"chosen", list_chosen}, {"chosen_copy", list_chosen_copy}, {"entry_for", list_entry_for}, {"entries", list_entries}};
LuaBoundClass* const kListPrerequisites[] = {&g_rated_candidate_class};
const LuaClassSpec kRatedCandidateListSpec{
    .name = "RatedCandidateList",
    .bound = &g_rated_candidate_list_class,
    .storage = kLuaStorageObject,
    .alignment = 16,
    .size_of = lua_size_of<RatedCandidateList>,
    .construct = [](lua_State*, LuaClassDescriptor*, void* o, uintptr_t, int) {
        // The memset comes first so that bytes construct does not set, padding included, start at
        // 0. The reverse order would wipe what construct sets.
        std::memset(o, 0, sizeof(RatedCandidateList));
        static_cast<RatedCandidateList*>(o)->construct();
    },
    .methods = kListMethods,
    .prerequisites = kListPrerequisites,
    .size_method = true};
LUA_REGISTER_CLASS(kRatedCandidateListSpec);

void target_point_members(LuaClassBuilder& b) {
    add_vec2_field_readonly(b, offsetof(TargetPoint, point), "point");
    add_vec2_field_readonly(b, offsetof(TargetPoint, direction), "direction");
    b.field_readonly("distance", &TargetPoint::distance);
}
LuaBoundClass* const kTargetPrerequisites[] = {&g_float2_value_class};
const LuaClassSpec kTargetPointSpec = lua_value_class<TargetPoint>(
    {.name = "TargetPoint",
     .bound = &g_target_point_class,
     .alignment = 16,
     .construct = [](lua_State*, LuaClassDescriptor*, void* o, uintptr_t, int) {
         // A target point made by a script starts with all its bytes at 0, and its members have no
         // setters to change that.
         std::memset(o, 0, sizeof(TargetPoint));
     },
     .members = target_point_members,
     .prerequisites = kTargetPrerequisites,
     .size_method = true});
LUA_REGISTER_CLASS(kTargetPointSpec);

}  // namespace
