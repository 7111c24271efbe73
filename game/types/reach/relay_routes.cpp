/*
 * Searches for a route from one source entity to each other entity of its side and files the
 * results as hops in per-entity RelayMaps. The kernel checks its inputs, starts its output from
 * the previous maps, clears those of the source's side, then calls find_route once per destination
 * and stores hops keyed by that destination. find_route rates its edges from the candidate lists
 * and works in fixed arrays of 16 items. The Lua classes below let scripts look a hop up by
 * destination; FloatQuadMax is a separate value class that the routing does not use.
 */
#include "game/types/reach/relay_routes.h"

#include <cfloat>
#include <cstring>

#include "game/state/jobs/job_record.h"
#include "game/types/gameplay_constants.h"
#include "game/types/reach/candidate_choice.h"
#include "game/types/services/world_inputs.h"
#include "game/types/subject.h"
#include "script/binding/fatal_error.h"
#include "script/binding/hash.h"
#include "script/binding/int_hash_map.h"

using relay_constants::kRouteListCapacity;

// The bound classes stand ahead of the registrations that refer to them, because objects within
// one file are initialised from top to bottom.
LuaBoundClass g_relay_hop_class;
LuaBoundClass g_relay_map_class;
LuaBoundClass g_float_quad_max_class;

// The entry size passed here must equal sizeof(Slot), since slot() casts the map's raw storage
// straight to Slot.
void RelayMap::construct() {
    map.init(-1, 0, kEntrySize);
    map.reserve(kLimit);  // 14 slots
    map.clear();
}

// There is nothing to free, as the slots lie inside the object.
void RelayMap::destruct() {
    map.clear();
    map.fields.capacity = map.fields.limit = 0;
}

// A repeated key gets its existing hop back unchanged, so the caller overwrites it; only a newly
// claimed slot is reset to no entity and cost 0. The null result must be checked before writing.
RelayHop* RelayMap::find_or_insert(int32_t key) {
    bool found = false;
    const int32_t i = map.try_insert(&key, &found);
    if (i < 0) return nullptr;
    Slot& s = slot(i);
    if (!found) {
        s.key = key;
        s.hop = RelayHop{kNoEntity, {}, 0.0f, {}};
    }
    return &s.hop;
}

namespace {

// g is the summed rating from the source to this entity, h the estimate from here to the goal, and
// f their sum, by which the open list is sorted.
struct RouteItem {
    int32_t parent;  // index into the taken list; -1 for the source
    uint8_t entity;
    float f, g, h;
};

// Borrowed pointers that stay the same for each search of one kernel call; nothing here is owned.
struct RouteContext {
    const ComponentTable* lists;  // RatedCandidateLists
    const ChoiceParams* params;
    const EntityList* side;
};

// Null means that there is no edge from owner to e, either because the table has no element for
// owner or because its list has no entry for e.
const RatedCandidate* entry_in(const RouteContext& c, uint8_t owner, uint8_t e) {
    const auto* list = static_cast<const RatedCandidateList*>(c.lists->element(owner));
    return list ? list->entry_for(e) : nullptr;
}

// A* over the side's entities; the items in the order the search took them.
int32_t find_route(const RouteContext& c, uint8_t m, uint8_t k, RouteItem* taken) {
    // Only the first 16 entities of the side can become nodes; later ones are left out rather than
    // overrunning the array.
    uint8_t nodes[kRouteListCapacity];
    int32_t node_count = 0;
    for (int32_t i = 0; i < c.side->size() && node_count < kRouteListCapacity; ++i) nodes[node_count++] = c.side->entities[i];
    RouteItem open[kRouteListCapacity];
    int32_t open_count = 0, taken_count = 0;
    open[open_count++] = RouteItem{-1, m, 0, 0, 0};
    // The search ends when k is taken, when the open list runs empty or when 16 items are taken.
    while (open_count > 0 && taken_count < kRouteListCapacity) {
        taken[taken_count] = open[0];
        // The count is decremented inside the size expression, so it already gives the items left:
        // with 3 open, 2 move down over the one just taken.
        std::memmove(open, open + 1, sizeof(RouteItem) * static_cast<size_t>(--open_count));
        const RouteItem cur = taken[taken_count++];
        if (cur.entity == k) break;
        for (int32_t n = 0; n < node_count; ++n) {
            const uint8_t e = nodes[n];
            if (e == cur.entity) continue;
            const RatedCandidate* edge = entry_in(c, cur.entity, e);
            if (!edge) continue;
            // The estimate is the direct rating from e to the goal, or 0 when e has no entry for
            // it, which leaves the item ordered by g alone.
            const RatedCandidate* to_goal = entry_in(c, e, k);
            const float h = to_goal ? to_goal->rating(*c.params) : 0.0f;
            const float g = cur.g + edge->rating(*c.params);
            const float f = g + h;
            int32_t in_open = -1;
            for (int32_t i = 0; i < open_count; ++i)
                if (open[i].entity == e) in_open = i;
            // An equal or better waiting item stays. For example, k waits with g 3 and h 0, and a
            // route through another entity costs 1 + 1 = 2: f 2 beats 3, so the old item is
            // replaced.
            if (in_open >= 0 && open[in_open].f <= f) continue;
            bool done = false;
            // An entity already taken is not reopened, even if a cheaper way to it turns up later.
            for (int32_t i = 0; i < taken_count && !done; ++i) done = taken[i].entity == e;
            if (done) continue;
            // Dropping the worse item first keeps at most one open item per entity.
            if (in_open >= 0) {
                std::memmove(open + in_open, open + in_open + 1, sizeof(RouteItem) * static_cast<size_t>(open_count - in_open - 1));
                --open_count;
            }
            // The insertion below shifts the tail up by one, so it needs a free element at the end
            // of the array.
            if (open_count >= kRouteListCapacity) continue;
            int32_t at = open_count;
            // Finds the first item whose f is not less than the new one, so a newcomer goes ahead
            // of equals: with 2, 5, 5, 9 open, a new 5 lands at index 1.
            for (int32_t i = 0; i < open_count; ++i)
                if (!(open[i].f < f)) {
                    at = i;
                    break;
                }
            std::memmove(open + at + 1, open + at, sizeof(RouteItem) * static_cast<size_t>(open_count - at));
            // The item being expanded is the last one taken, hence taken_count - 1 as the parent.
            open[at] = RouteItem{taken_count - 1, e, f, g, h};
            ++open_count;
        }
    }
    return taken_count;
}

}  // namespace

void relay_route_kernel(float, EntityContext*, const ComponentRef* in, void*, ComponentRef* out) {
    kernel_check_size(in[0], sizeof(Component448));
    check_side_pair<EntityList>(in[1]);
    check_table(in[2]);
    kernel_check_size(in[3], sizeof(ChoiceParams));
    check_table(in[4]);
    check_table(in[5]);
    // The sizes are compared before the copy, which needs both tables to be equally large.
    if (out[0].data && in[5].data && out[0].size32() != in[5].size32()) fatal_error("relay routes: the output table's size differs from its previous value's");
    // Since the output starts as the previous maps, each early return below leaves those in place,
    // and entities outside the source's side keep theirs.
    kernel_copy_output(in[5], out[0]);
    check_table(out[0]);
    auto* maps = out[0].as<ComponentTable>();
    const auto* subject = in[0].as<const Component448>();
    const auto* pair = in[1].as<const SidePair<EntityList>>();
    const auto* params = in[3].as<const ChoiceParams>();
    const auto* lists = in[4].as<const ComponentTable>();
    // Elements are cast to RelayMap and RatedCandidateList, so a table with another stride would
    // be read at wrong offsets.
    if (!maps || !subject || !pair || !params || !lists || maps->stride != static_cast<int32_t>(sizeof(RelayMap)) ||
        lists->stride != static_cast<int32_t>(sizeof(RatedCandidateList)))
        return;
    const uint8_t m = subject->lead_entities[0];
    if (m == kNoEntity) return;
    const auto* side_byte = static_cast<const uint8_t*>(table_element(in[2], m));
    // Only 1 and 2 select a list of the pair, so any other value stops here, before side() is
    // asked for one.
    if (!side_byte || (*side_byte != 1 && *side_byte != 2)) return;
    const EntityList& side = *pair->side(*side_byte);
    auto map_of = [&](uint8_t e) { return static_cast<RelayMap*>(maps->element(e)); };
    // The maps are cleared in a pass of their own because one search writes to several entities'
    // maps; clearing inside the next loop would wipe hops filed for earlier destinations.
    for (int32_t i = 0; i < side.size(); ++i)
        if (RelayMap* map = map_of(side.entities[i])) map->clear();
    const RouteContext c{lists, params, &side};
    // Reused for each destination; only the first n items belong to the current search.
    RouteItem taken[kRouteListCapacity];
    for (int32_t i = 0; i < side.size(); ++i) {
        const uint8_t k = side.entities[i];
        if (k == m) continue;
        const int32_t n = find_route(c, m, k, taken);
        for (int32_t j = 1; j < n; ++j) {
            RelayMap* map = map_of(taken[j - 1].entity);
            if (!map) continue;
            RelayHop* hop = map->find_or_insert(k);
            if (!hop) continue;  // a full map takes no further destinations
            hop->via = taken[j].entity;
            hop->cost = taken[j].g;
        }
    }
}

const JobTypeDescriptor g_relay_route_job_type = make_job_type(relay_route_kernel, hash_name32("relay_route_kernel"));

namespace {

const JobTypeRegistration s_relay_route_job(g_relay_route_job_type);

int hop_via(lua_State* L) {
    const auto* h = static_cast<const RelayHop*>(LuaBinding::to_native(L, &g_relay_hop_class.descriptor, 1, nullptr));
    // Scripts see nil instead of the marker value 128.
    if (h->via == kNoEntity) lua_pushnil(L);
    else lua_pushinteger(L, h->via);
    return 1;
}
int hop_cost(lua_State* L) {
    const auto* h = static_cast<const RelayHop*>(LuaBinding::to_native(L, &g_relay_hop_class.descriptor, 1, nullptr));
    lua_pushnumber(L, h->cost);
    return 1;
}
const LuaMethod kHopMethods[] = {{"via", hop_via}, {"cost", hop_cost}};
const LuaClassSpec kRelayHopSpec = lua_value_class<RelayHop>(
    {.name = "RelayHop",
     .bound = &g_relay_hop_class,
     .alignment = 16,
     .construct = [](lua_State*, LuaClassDescriptor*, void* o, uintptr_t, int) {
         *static_cast<RelayHop*>(o) = RelayHop{kNoEntity, {}, 0.0f, {}};
     },
     .methods = kHopMethods,
     .size_method = true});
LUA_REGISTER_CLASS(kRelayHopSpec);

// Returns the hop for a destination, or nil when the map has none. A missing, nil or negative
// argument becomes kNoEntity, and other integers keep their low byte, so 258 looks up 2.
int map_hop_for(lua_State* L) {
    const auto* map = lua_self<RelayMap>(L, g_relay_map_class);
    int32_t key = kNoEntity;
    if (!lua_isnoneornil(L, 2)) {
        const lua_Integer v = luaL_checkinteger(L, 2);
        key = v < 0 ? kNoEntity : static_cast<int32_t>(v & 0xFF);
    }
    const int32_t slot = map->find(key);
    // find() reports an absent key as the capacity, which is not a valid slot index.
    if (slot >= map->capacity()) {
        lua_pushnil(L);
        return 1;
    }
    return g_relay_hop_class.descriptor.push(L, &g_relay_hop_class.descriptor, &map->slot(slot).hop);
}
const LuaMethod kMapMethods[] = {{"hop_for", map_hop_for}};
// hop_for pushes its result through the RelayHop descriptor, so that class is named as a
// prerequisite.
LuaBoundClass* const kMapPrerequisites[] = {&g_relay_hop_class};
const LuaClassSpec kRelayMapSpec{.name = "RelayMap",
                                 .bound = &g_relay_map_class,
                                 .storage = kLuaStorageObject,
                                 .alignment = 16,
                                 .size_of = lua_size_of<RelayMap>,
                                 .construct = [](lua_State*, LuaClassDescriptor*, void* o, uintptr_t, int) {
                                     static_cast<RelayMap*>(o)->construct();
                                 },
                                 .destruct = [](LuaClassDescriptor*, void* o) { static_cast<RelayMap*>(o)->destruct(); },
                                 .init_default = [](uintptr_t, void* o) { static_cast<RelayMap*>(o)->construct(); },
                                 .methods = kMapMethods,
                                 .prerequisites = kMapPrerequisites,
                                 .size_method = true};
LUA_REGISTER_CLASS(kRelayMapSpec);

struct FloatQuadMax {
    float first, second, third, fourth;
};
void quad_members(LuaClassBuilder& b) {
    b.field("first", &FloatQuadMax::first)
        .field("second", &FloatQuadMax::second)
        .field("third", &FloatQuadMax::third)
        .field("fourth", &FloatQuadMax::fourth);
}
// A new object starts with its four floats at FLT_MAX, the largest finite float, not at zero.
const LuaClassSpec kFloatQuadMaxSpec{.name = "FloatQuadMax",
                                     .bound = &g_float_quad_max_class,
                                     .storage = kLuaStorageObject,
                                     .alignment = 4,
                                     .size_of = lua_size_of<FloatQuadMax>,
                                     .construct = [](lua_State*, LuaClassDescriptor*, void* o, uintptr_t, int) {
                                         *static_cast<FloatQuadMax*>(o) = FloatQuadMax{FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX};
                                     },
                                     .members = quad_members,
                                     .size_method = true};
LUA_REGISTER_CLASS(kFloatQuadMaxSpec);

}  // namespace
