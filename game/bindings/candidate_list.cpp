// Candidate lists: filling from descriptions, the selection steps and the script classes.
#include "game/bindings/candidate_list.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "geometry/ground_plane.h"
#include "geometry/random.h"
#include "script/binding/lua_class.h"
#include "script/binding/stack_ref.h"
#include "script/binding/value_classes.h"

// Wipes the storage without releasing names, so it is meant for raw memory; a filled list has to
// go through release_all() first. The wipe also sets count to 0, and it must precede the two
// assignments.
void CandidateList::construct() {
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    capacity = kCandidateCapacity;
    scale = kDefaultCandidateScale;
}

// Gives back the name reference of each candidate. With count at 0 a second call does nothing;
// scale and capacity stay as they are.
void CandidateList::release_all() {
    for (int32_t i = count - 1; i >= 0; --i) {
        name_release(items[i].name);
        items[i].name = nullptr;
    }
    count = 0;
}

// Copies the candidate with its name pointer and adds no reference, so on success the caller's
// reference passes to the list, where release_all() gives it back. On false it stays with the
// caller.
bool CandidateList::append(const Candidate& c) {
    if (count < 0 || count >= kCandidateCapacity) return false;
    items[count++] = c;
    return true;
}

namespace {

// Measures on the ground plane: c[0] is compared with x and c[1] with z, while height is ignored.
// Position (3, 9, 4) seen from (0, 0) gives 5.
float planar_distance(const float position[4], const float c[2]) {
    const float dx = position[0] - c[0], dz = position[2] - c[1];
    return std::sqrt(dx * dx + dz * dz);
}

// Tag t is bit t of the mask, so tag 3 tests the value 8. The range check keeps the shift below
// 32, beyond which it would be undefined. Tag 0 is never carried by a candidate; callers that take
// 0 as "any tag" have to test for it themselves.
bool has_tag(const Candidate& e, int32_t t) { return t > 0 && t < 32 && (e.tag_mask >> t) & 1u; }

// A view that owns nothing. Sorting through it reorders the array behind it, which may be the list
// itself.
struct Pool {
    Candidate* items;
    int32_t count;
};

void sort_by(Pool pool, bool side_penalty, const float c[2]) {
    auto key = [&](const Candidate& e) {
        // A positive product means the candidate and c lie on the same side of z = 0, and the
        // penalty moves it back: z 2 with c[1] 3 gives 6 and is penalised, z -2 gives -6 and is
        // not. It affects only the order; the stored distance is unchanged, and a same-side
        // candidate can still come first.
        return e.distance + (side_penalty && e.position[2] * c[1] > 0.0f ? kOppositeSidePenalty : 0.0f);
    };
    // Stable, so candidates with equal keys, such as those clamped to the same maximum distance,
    // keep their earlier order.
    std::stable_sort(pool.items, pool.items + pool.count,
                     [&](const Candidate& a, const Candidate& b) { return key(a) < key(b); });
}

// Nearest (or farthest) of the list's candidates carrying tag t, measured from p.
const Candidate* extreme_with_tag(const CandidateList& list, int32_t t, const float p[2], bool farthest) {
    // Looks through the whole list and tests only the tag. Side filters, minimum radii and
    // exclusions play no part, and tag 0 gives null.
    const Candidate* chosen = nullptr;
    float best = farthest ? 0.0f : kNearestStart;
    for (int32_t i = 0; i < list.count; ++i) {
        const Candidate& e = list.items[i];
        if (!has_tag(e, t)) continue;
        const float d = planar_distance(e.position, p);
        // The comparison is strict, so the first of several equal distances wins. A candidate
        // exactly at p is never the farthest, since best starts at 0 there.
        if (farthest ? d > best : d < best) {
            best = d;
            chosen = &e;
        }
    }
    return chosen;
}

}  // namespace

// Runs the steps in order. Each one refreshes the distances, adds matching candidates to the pools
// and then lets its mode pick one, narrow the pool or do nothing. If no pick results, the nearest
// of the current pool is taken. The returned name is borrowed: no reference is added, so it lasts
// only while something still holds the name. An empty list gives null.
NameHandle* choose_candidate(CandidateList& list, const CandidateStep* steps, int32_t step_count,
                             const ExclusionPoint* exclusions, int32_t exclusion_count, const float c[2],
                             const float c2[2], int32_t& state) {
    // Scratch copies, so sorting a pool leaves the list's order alone. They share the list's name
    // pointers without holding references. The counts start at zero once per call, so pools carry
    // over from step to step.
    Candidate eligible[kCandidateCapacity];
    Candidate clear[kCandidateCapacity];
    int32_t eligible_count = 0, clear_count = 0;
    // Remembered across steps: after a clear step has switched to the clear pool, a following
    // weighted step draws from that pool.
    enum class PoolKind { kEligible, kClear, kList } kind = PoolKind::kEligible;
    auto pool = [&]() -> Pool {
        switch (kind) {
            case PoolKind::kEligible: return {eligible, eligible_count};
            case PoolKind::kClear: return {clear, clear_count};
            default: return {list.items, list.count};
        }
    };
    const Candidate* chosen = nullptr;
    // One radius for all exclusions, set by the scale the script passed to fill or wrote to the
    // field.
    const float radius = list.scale * kExclusionRadiusScale;
    bool stop = false;
    // The nearest and farthest modes set stop and end the loop at once. A weighted pick does not,
    // so later steps still run and may replace it.
    for (int32_t k = 0; k < step_count && !stop; ++k) {
        const int32_t m = steps[k].mode, t = steps[k].tag;
        for (int32_t i = 0; i < list.count; ++i)
            list.items[i].distance = std::clamp(planar_distance(list.items[i].position, c), 0.0f, kMaxCandidateDistance);
        float running = 0.0f;
        for (int32_t i = 0; i < list.count; ++i) {
            Candidate& e = list.items[i];
            // A step with tag 0 accepts candidates whatever their tags.
            if (t != 0 && !has_tag(e, t)) continue;
            // Keeps candidates on c's side of z = 0 or on the line itself: z -2 with c[1] 3 gives
            // -6 and is dropped. The negated form also drops a NaN product.
            if (e.side_filter && !(e.position[2] * c[1] >= 0.0f)) continue;
            // The candidate's radius is a minimum distance: at distance 4 a radius of 5 rules it
            // out. Zero or less turns the test off.
            if (e.radius > 0.0f && planar_distance(e.position, c) < e.radius) continue;
            running += e.weight;
            // Running total for the weighted draw: weights 2, 3 and 5 store 2, 5 and 10. It has to
            // be written before the copies below are made, or they would lack it.
            e.cumulative_weight = running;
            if (eligible_count < kCandidateCapacity) eligible[eligible_count++] = e;
            if (m == kSelection_clear) {
                const float p[2] = {e.position[0], e.position[2]};
                bool hit = false;
                // Ends at the first exclusion that hits. With no exclusions, every candidate that
                // got this far counts as clear, as long as the array has room.
                for (int32_t x = 0; x < exclusion_count && !hit; ++x)
                    hit = proximity_test(p, c, exclusions[x].point, radius) != 0;
                if (!hit && clear_count < kCandidateCapacity) clear[clear_count++] = e;
            }
        }
        // With nothing in the current pool the modes below work on the list itself. Sorting then
        // reorders the list, which scripts can see through name_at.
        if (pool().count == 0) kind = PoolKind::kList;
        switch (m) {
            case kSelection_weighted: {
                const Pool p = pool();
                sort_by(p, false, c);
                // Scales a draw to the step's total weight. With totals 2, 5 and 10 a draw of 0.4
                // gives x = 4: going nearest first, the entry with total 2 is passed over and the
                // first one with 5 or 10 is taken.
                const float x = running * lcg31_next_unit(state);
                for (int32_t i = 0; i < p.count; ++i)
                    if (p.items[i].cumulative_weight >= x) {
                        chosen = &p.items[i];
                        break;
                    }
                break;
            }
            // Picks nothing itself. When no candidate is clear the earlier pool stays in use, and
            // when this is the last step the fallback takes the nearest of the pool.
            case kSelection_clear:
                if (clear_count > 0) kind = PoolKind::kClear;
                break;
            // Searches the list and not the pool. If no candidate carries the tag, chosen is null,
            // the loop still ends and the fallback decides.
            case kSelection_nearest:
                chosen = extreme_with_tag(list, t, c, false);
                stop = true;
                break;
            case kSelection_farthest:
                chosen = extreme_with_tag(list, t, c, true);
                stop = true;
                break;
            // The only mode that measures from c2.
            case kSelection_nearest_second_point:
                chosen = extreme_with_tag(list, t, c2, false);
                stop = true;
                break;
            case kSelection_nearest_other_side: {
                const Pool p = pool();
                sort_by(p, true, c);
                chosen = p.count > 0 ? &p.items[0] : nullptr;
                stop = true;
                break;
            }
            // Other modes choose nothing, but their matching candidates have already joined the
            // eligible pool.
            default:
                break;
        }
    }
    if (!chosen) {
        // The fallback: the nearest of the pool (the list itself when nothing was eligible).
        if (pool().count == 0) kind = PoolKind::kList;
        // Without steps the loop never ran, so the distances are still those of an earlier call or
        // zero and have to be computed before the sort.
        if (step_count == 0)
            for (int32_t i = 0; i < list.count; ++i)
                list.items[i].distance = std::clamp(planar_distance(list.items[i].position, c), 0.0f, kMaxCandidateDistance);
        const Pool p = pool();
        sort_by(p, false, c);
        chosen = p.count > 0 ? &p.items[0] : nullptr;
    }
    return chosen ? chosen->name : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Script classes

LuaBoundClass g_candidate_point_list_class;
LuaBoundClass g_candidate_selection_mode_enum;
LuaBoundClass g_candidate_tag_enum;

namespace {

// Turns each (value, name) pair of the shared lists into a script entry; #name makes the
// identifier the text scripts see.
#define CANDIDATE_ENUM_VALUE(value, name) {#name, value},
const LuaEnumValue kSelectionModes[] = {SELECTION_MODES(CANDIDATE_ENUM_VALUE)};
const LuaEnumValue kCandidateTags[] = {CANDIDATE_TAGS(CANDIDATE_ENUM_VALUE)};
#undef CANDIDATE_ENUM_VALUE
// list_fill loops up to kCandidateTagCount, so a tag added to the list without raising that count
// fails to compile here.
static_assert(sizeof(kCandidateTags) / sizeof(kCandidateTags[0]) == kCandidateTagCount);
static_assert(sizeof(kSelectionModes) / sizeof(kSelectionModes[0]) == 7);

const LuaClassSpec kSelectionModeSpec{.name = "CandidateSelectionMode", .bound = &g_candidate_selection_mode_enum,
                                      .storage = kLuaStorageEnum, .alignment = 4,
                                      .enum_values = kSelectionModes, .enum_default = kSelectionModes};
LUA_REGISTER_CLASS(kSelectionModeSpec);
const LuaClassSpec kCandidateTagSpec{.name = "CandidateTag", .bound = &g_candidate_tag_enum,
                                     .storage = kLuaStorageEnum, .alignment = 4,
                                     .enum_values = kCandidateTags, .enum_default = kCandidateTags};
LUA_REGISTER_CLASS(kCandidateTagSpec);

CandidateList* list_self(lua_State* L) { return lua_self<CandidateList>(L, g_candidate_point_list_class); }

// A missing field leaves out untouched, so the caller has to fill it beforehand; list_fill does so
// by zeroing the candidate.
void read_float4_field(lua_State* L, int table, const char* key, float out[4]) {
    lua_getfield(L, table, key);
    if (!lua_isnil(L, -1)) {
        const auto* v = static_cast<const Float4ValueA*>(
            LuaBinding::to_native(L, &g_float4_value_class.descriptor, lua_gettop(L), nullptr));
        out[0] = v->x, out[1] = v->y, out[2] = v->z, out[3] = v->w;
    }
    lua_pop(L, 1);
}
// A missing number reads as 0: as a weight it adds nothing to the running total, as a radius it
// sets no minimum distance. A value that is not a number raises a Lua error.
float read_number_field(lua_State* L, int table, const char* key) {
    lua_getfield(L, table, key);
    const float v = lua_isnil(L, -1) ? 0.0f : static_cast<float>(luaL_checknumber(L, -1));
    lua_pop(L, 1);
    return v;
}
// Follows Lua's truth rule: only nil and false, and so a missing field, read as false, while the
// number 0 reads as true.
bool read_bool_field(lua_State* L, int table, const char* key) {
    lua_getfield(L, table, key);
    const bool v = lua_toboolean(L, -1);
    lua_pop(L, 1);
    return v;
}
// A missing field gives 0, which as a tag means that any candidate matches.
int32_t read_enum_field(lua_State* L, int table, const char* key, LuaBoundClass& e) {
    lua_getfield(L, table, key);
    int32_t v = 0;
    if (!lua_isnil(L, -1)) v = *static_cast<const int32_t*>(LuaBinding::to_native(L, &e.descriptor, lua_gettop(L), nullptr));
    lua_pop(L, 1);
    return v;
}
void read_vec2(lua_State* L, int arg, float out[2]) {
    const auto* v = static_cast<const Float2ValueA*>(LuaBinding::to_native(L, &g_float2_value_class.descriptor, arg, nullptr));
    out[0] = v->x;
    out[1] = v->y;
}

// fill(descriptions, scale): true when the list holds a candidate afterwards.
int list_fill(lua_State* L) {
    CandidateList* list = list_self(L);
    luaL_checktype(L, 2, LUA_TTABLE);
    const float scale = static_cast<float>(luaL_checknumber(L, 3));
    list->scale = scale;
    // The old candidates go before the new descriptions are read, so an error raised further down
    // does not bring them back.
    list->release_all();
    const int32_t n = LuaStackRef{L, 2}.length();
    for (int32_t i = 1; i <= n; ++i) {
        if (!LuaTableRef::get_index(L, 2, i)) continue;
        const int d = lua_gettop(L);
        if (!lua_istable(L, d)) {
            lua_pop(L, 1);
            continue;
        }
        // The name is fetched first and stays at index d + 1 while the other fields are read. The
        // readers below must leave the stack as they found it, since lua_tolstring later takes the
        // name from that index.
        lua_getfield(L, d, "name");
        if (!lua_isstring(L, -1)) {  // a description without a name is skipped
            lua_pop(L, 2);
            continue;
        }
        Candidate c{};
        read_float4_field(L, d, "position", c.position);
        read_float4_field(L, d, "extra", c.extra);
        c.side_filter = read_bool_field(L, d, "side_filter") ? 1 : 0;
        c.weight = read_number_field(L, d, "weight");
        c.radius = read_number_field(L, d, "radius");
        lua_getfield(L, d, "tags");
        if (lua_istable(L, -1) && LuaStackRef{L, lua_gettop(L)}.length() >= 1) {
            const int tags = lua_gettop(L);
            // Starts at 1 because 0 stands for no tag. Each tag's enum value is used as a key, and
            // any value other than nil, even false, sets the bit: tag 3 adds 8 to the mask.
            for (int32_t t = 1; t < kCandidateTagCount; ++t) {
                LuaBinding::push_enum_value(L, &g_candidate_tag_enum.descriptor, t);
                lua_gettable(L, tags);
                if (!lua_isnil(L, -1)) c.tag_mask |= 1u << t;
                lua_pop(L, 1);
            }
        }
        lua_pop(L, 1);
        size_t length = 0;
        const char* text = lua_tolstring(L, d + 1, &length);
        // Room is checked before the name is interned, so append cannot refuse a candidate that
        // already holds a reference. Descriptions beyond the capacity are dropped without an
        // error.
        if (list->count < kCandidateCapacity) {
            // Interned only after the fields are read, because those reads can raise an error and
            // nothing would then release the name.
            c.name = StringPool::instance().intern(text, static_cast<uint32_t>(length));
            list->append(c);
        }
        // Removes the description and its name together, whatever depth the stack has reached.
        lua_settop(L, d - 1);
    }
    lua_pushboolean(L, list->count >= 1);
    return 1;
}

// choose(steps, exclusions, _, point, [integer], [2-vector], generator, 2-vector, second point)
int list_choose(lua_State* L) {
    CandidateList* list = list_self(L);
    luaL_checkany(L, 2);
    float c[2], c2[2], unused[2];
    read_vec2(L, 5, c);
    // Arguments 6, 7 and 9 are checked for type and otherwise ignored; argument 4 is not looked
    // at.
    if (!lua_isnoneornil(L, 6)) luaL_checkinteger(L, 6);
    if (!lua_isnoneornil(L, 7)) read_vec2(L, 7, unused);
    // A reference into the script's own generator object, so the draws made here carry on into its
    // later use.
    int32_t& state = lua_out_native<Lcg31>(L, g_lcg31_class, 8)->state;
    read_vec2(L, 9, unused);
    read_vec2(L, 10, c2);

    ExclusionPoint exclusions[kExclusionCapacity];
    int32_t exclusion_count = 0, exclusion_seen = 0;
    if (!lua_isnoneornil(L, 3)) {
        lua_for_each_pair(L, 3, [&](int, int value) {
            // Counts each pair, including those not stored, so that too many exclusions can be
            // reported below instead of being cut off silently.
            ++exclusion_seen;
            if (exclusion_count >= kExclusionCapacity || !lua_istable(L, value)) return;
            ExclusionPoint& x = exclusions[exclusion_count++];
            // An exclusion without a point stays at the origin and still takes part.
            x = {128, {0, 0}};
            lua_getfield(L, value, "point");
            if (!lua_isnil(L, -1)) read_vec2(L, lua_gettop(L), x.point);
            lua_getfield(L, value, "entity");
            if (lua_isnumber(L, -1)) {
                x.entity = static_cast<uint8_t>(lua_enum_number(L, -1, 0, 255, 128));
            }
        });
        const int32_t length = LuaStackRef{L, 3}.length();
        if (length > exclusion_seen) exclusion_seen = length;
    }

    const int32_t n = LuaStackRef{L, 2}.length();
    std::vector<CandidateStep> steps;
    steps.reserve(static_cast<size_t>(n > 0 ? n : 0));
    for (int32_t k = 1; k <= n; ++k) {
        if (!LuaTableRef::get_index(L, 2, k)) return luaL_error(L, "CandidateList.choose: step %d is nil", k);
        const int s = lua_gettop(L);
        // A step that is not a table keeps mode 0 and tag 0; only a nil step raises an error.
        CandidateStep step{0, 0};
        if (lua_istable(L, s)) {
            step.mode = read_enum_field(L, s, "mode", g_candidate_selection_mode_enum);
            step.tag = read_enum_field(L, s, "tag", g_candidate_tag_enum);
        }
        lua_settop(L, s - 1);
        steps.push_back(step);
    }
    // Tested after the arguments are read, so a malformed argument raises an error even for an
    // empty list. Both refusals return a text in place of a name, which the script has to tell
    // apart.
    if (list->count == 0) {
        lua_pushstring(L, kNoCandidatesText);
        return 1;
    }
    if (exclusion_seen > kExclusionCapacity) {
        lua_pushstring(L, kTooManyExclusionsText);
        return 1;
    }
    const NameHandle* chosen = choose_candidate(*list, steps.data(), static_cast<int32_t>(steps.size()), exclusions,
                                                exclusion_count, c, c2, state);
    if (!chosen) lua_pushstring(L, kNoCandidatesText);
    else lua_pushlstring(L, chosen->c_str(), chosen->length());
    return 1;
}

int list_count(lua_State* L) {
    lua_pushinteger(L, list_self(L)->count);
    return 1;
}
// name_at(i): the name of candidate i (1-based, in the list's current order), nil outside.
int list_name_at(lua_State* L) {
    CandidateList* list = list_self(L);
    const lua_Integer i = luaL_checkinteger(L, 2);
    // The range is tested first, so items is never indexed outside the filled part. A choose call
    // that sorted the list itself changes which name an index gives.
    if (i < 1 || i > list->count || !list->items[i - 1].name) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushlstring(L, list->items[i - 1].name->c_str(), list->items[i - 1].name->length());
    return 1;
}
// tag_mask_at(i): candidate i's tag bits.
int list_tag_mask_at(lua_State* L) {
    CandidateList* list = list_self(L);
    const lua_Integer i = luaL_checkinteger(L, 2);
    if (i < 1 || i > list->count) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushinteger(L, list->items[i - 1].tag_mask);
    return 1;
}

void construct_list(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<CandidateList*>(object)->construct();
}
// Returns the name references only; the object's storage is not freed here.
void destruct_list(LuaClassDescriptor*, void* object) { static_cast<CandidateList*>(object)->release_all(); }
void list_members(LuaClassBuilder& b) { b.field("scale", &CandidateList::scale); }
constexpr LuaMethod kListMethods[] = {
    {"fill", list_fill}, {"choose", list_choose}, {"name_at", list_name_at}, {"tag_mask_at", list_tag_mask_at}};
constexpr LuaProperty kListProperties[] = {{"count", list_count, nullptr}};
// The classes whose descriptors fill and choose use to read positions, enum values and the
// generator.
LuaBoundClass* const kListPrerequisites[] = {&g_candidate_selection_mode_enum, &g_candidate_tag_enum, &g_float4_value_class,
                                             &g_float2_value_class, &g_lcg31_class};
const LuaClassSpec kListSpec{.name = "CandidateList",
                             .bound = &g_candidate_point_list_class,
                             .storage = kLuaStorageObject,
                             .alignment = 16,
                             .size_of = lua_size_of<CandidateList>,
                             .construct = construct_list,
                             .destruct = destruct_list,
                             .methods = kListMethods,
                             .properties = kListProperties,
                             .members = list_members,
                             .prerequisites = kListPrerequisites,
                             .size_method = true};
LUA_REGISTER_CLASS(kListSpec);

}  // namespace
