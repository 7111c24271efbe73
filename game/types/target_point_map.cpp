// Target-point maps, the target-point kernel and the map's script class.
#include "game/types/target_point_map.h"

#include <cmath>
#include <cstring>

#include "game/state/jobs/job_record.h"
#include "game/types/gameplay_constants.h"
#include "game/types/services/world_inputs.h"
#include "script/binding/fatal_error.h"
#include "script/binding/hash.h"

// Defined ahead of the registration object below, which takes it by reference; objects in one file
// are initialised in order.
const JobTypeDescriptor g_target_points_job_type =
    make_job_type(target_points_kernel, hash_name32("target_points_kernel"));
namespace {
const JobTypeRegistration s_target_points_job(g_target_points_job_type);
}  // namespace

LuaBoundClass g_target_point_map_class;
extern LuaBoundClass g_target_point_class;

using namespace target_point_constants;
using gameplay_constants::kUnit;

void TargetPointMap::init_default(TargetPointMap* m) {
    // -1 marks an empty slot, so it can never be stored as a key.
    m->map.init(-1, 0, kEntrySize);
    m->map.reserve(kLimit);
}

void TargetPointMap::destruct(TargetPointMap* m) {
    m->map.clear();
    m->map.fields.capacity = 0;
    m->map.fields.limit = 0;
}

const TargetPoint* TargetPointMap::find(int32_t key) const {
    // The map signals a miss with an index at or beyond its capacity, so the bound test decides
    // between an entry and null.
    const int32_t i = map.find(key);
    return i < map.capacity() ? &reinterpret_cast<const Entry*>(map.slot(i))->value : nullptr;
}

TargetPoint* TargetPointMap::find_or_insert(int32_t key) {
    bool found = false;
    const int32_t i = map.find_or_insert(&key, &found);
    if (i < 0) return nullptr;  // the empty key
    auto* e = reinterpret_cast<Entry*>(map.slot(i));
    // A new slot holds no usable key or value yet, so both are written before the pointer is
    // handed out. A key already present keeps its stored point.
    if (!found) {
        e->key = key;
        e->value = TargetPoint{};
    }
    return &e->value;
}

namespace {

struct G2 {
    float x, y;
};
G2 operator+(G2 a, G2 b) { return {a.x + b.x, a.y + b.y}; }
G2 operator-(G2 a, G2 b) { return {a.x - b.x, a.y - b.y}; }
G2 operator*(G2 a, float s) { return {a.x * s, a.y * s}; }
float length(G2 a) { return std::sqrt(a.x * a.x + a.y * a.y); }
float length_sq(G2 a) { return a.x * a.x + a.y * a.y; }
// a scaled to kUnit; (0, 0) when its length is exactly 0.
G2 unit(G2 a) {
    // The exact zero test keeps the division out of reach of a zero length; any other length is
    // scaled.
    const float d = length(a);
    return d == 0.0f ? G2{0, 0} : a * (kUnit / d);
}

// Reads two neighbouring floats, starting at first_float: 2 reads floats 2 and 3. A null element
// reads as (0, 0), so an entity without a row counts as standing at the origin.
G2 read2(const void* element, int32_t first_float) {
    G2 v{0, 0};
    if (element) std::memcpy(&v, static_cast<const float*>(element) + first_float, sizeof v);
    return v;
}

// Position after `t`: position + velocity x t.
G2 predicted(const ComponentRef& positions, const ComponentRef& velocities, uint8_t e, float t) {
    return read2(table_element(positions, e), 0) + read2(table_element(velocities, e), 0) * t;
}

// Distance and direction are both measured from `from`: for (0, 0) and point (3, 4) the distance
// is 5 and the direction (0.6, 0.8) times kUnit. Coinciding points give 0 and (0, 0).
void set_point(TargetPoint* tp, G2 point, G2 from) {
    const G2 d = point - from;
    tp->point = {point.x, point.y};
    tp->distance = length(d);
    const G2 u = unit(d);
    tp->direction = {u.x, u.y};
}

}  // namespace

void target_points_kernel(float, EntityContext* ctx, const ComponentRef* in, void*, ComponentRef* out) {
    kernel_check_size(in[0], sizeof(TargetPointParams));
    kernel_check_size(in[1], 224);
    check_table(in[2]);
    check_table(in[3]);
    check_table(in[6]);
    kernel_check_size(in[4], 1);
    check_side_pair<EntityList>(in[5]);
    kernel_check_size(in[7], 32);
    kernel_check_size(out[0], sizeof(TargetPointMap));
    auto* result = out[0].as<TargetPointMap>();
    if (!result) return;
    // The output becomes a valid empty map before the remaining inputs are looked at, so each
    // early return below leaves that empty map behind.
    TargetPointMap::init_default(result);
    result->map.clear();
    const auto* params = in[0].as<const TargetPointParams>();
    if (!params) return;
    TargetPointMap work;
    // The entries are built in this local copy and the whole map is copied back at the end.
    std::memcpy(static_cast<void*>(&work), result, sizeof work);

    const uint8_t s = ctx ? ctx->entity() : kNoEntity;
    const uint8_t side = in[4].data ? *in[4].as<const uint8_t>() : 0;
    const auto* pair = in[5].as<const SidePair<EntityList>>();
    // A side byte other than 1 or 2 names no list: the map stays empty.
    const EntityList* candidates = pair ? pair->side(side) : nullptr;
    // 3 - side turns 1 into 2 and 2 into 1, which selects the opposite list.
    const EntityList* others = pair ? pair->side(3 - side) : nullptr;
    // Eleven candidates are the most the map can hold, and a twelfth distinct key would be fatal;
    // a longer list therefore yields an empty map, not a partial one.
    if (!candidates || candidates->size() >= 12) return;

    const float look = params->look_ahead;
    const G2 P = predicted(in[2], in[3], s, look);
    const G2 pos_s = read2(table_element(in[2], s), 0);
    const G2 vel_s = read2(table_element(in[3], s), 0);
    const G2 heading_s = read2(table_element(in[2], s), 2);
    const auto* names = static_cast<const uint8_t*>(in[7].data);
    const uint8_t first_entity = names ? names[3] : kNoEntity;
    const uint8_t second_entity = names ? names[4] : kNoEntity;

    for (int32_t i = 0; i < candidates->size(); ++i) {
        const uint8_t c = candidates->entities[i];
        const G2 C = predicted(in[2], in[3], c, look);
        // At 20 units apart and a look-ahead of 0.5, t is 20 x 0.1 + 0.5 = 2.5. The look-ahead
        // cancels out in D, leaving the subject's travel over the other 2 seconds: velocity (3, 0)
        // gives D = (6, 0).
        const float t = length(C - P) * kTargetTimePerDistance + look;
        const G2 D = pos_s + vel_s * t - P;
        const float d = length(D);
        G2 n = d == 0.0f ? G2{0, 0} : D * (kUnit / d);
        // With no travel, n becomes the stored heading. d is then 0, so the heading adds nothing
        // to the lead term and serves just as the fallback for R.
        n = length_sq(n) >= kDirectionMinSq ? unit(n) : heading_s;

        G2 R{0, 0};
        if (params->push_weight > 0.0f) {
            for (int32_t j = 0; others && j < others->size(); ++j) {
                const G2 Q = predicted(in[2], in[3], others->entities[j], look) - P;
                const float q = length(Q);
                const G2 u = unit(Q);
                if (kRepelMinDistance <= q && q <= params->push_radius) {
                    // Nearer entities push harder, up to the cap set by min_distance: with radius
                    // 4 and min_distance 1, q = 2 weighs 2 and q = 0.5 weighs 4.
                    const float w = params->push_radius / std::fmax(std::fmin(q, params->push_radius), params->min_distance);
                    R = R - u * w;
                }
            }
            // Just the direction of the summed push is kept; its strength comes from push_weight
            // below. When nobody is in range or the pushes cancel, the push goes along n instead.
            R = length_sq(R) >= kDirectionMinSq ? unit(R) : n;
        }
        // With P = (10, 0), n = (1, 0), d = 6, lead_factor 0.5, R = (0, 1) and push_weight 2, T is
        // (13, 2).
        const G2 T = P + n * (d * params->lead_factor) + R * params->push_weight;

        TargetPoint* tp = work.find_or_insert(c);
        if (!tp) continue;  // the empty key -1 is not an entity byte; never reached
        tp->direction = {0, 0};
        set_point(tp, T, P);

        G2 A{0, 0};
        bool alternative = false;
        // The first entity is tested first, so a subject named by both bytes uses the first point.
        if (s == first_entity) {
            A = read2(table_element(in[6], s), 0);
            alternative = true;
        } else if (s == second_entity) {
            A = read2(table_element(in[6], s), 4);
            alternative = true;
        }
        // The alternative must be strictly closer to P than T: against T at 3.6 units, one at 3
        // replaces it and one at 4 does not. Point, distance and direction change together.
        if (alternative && length(A - P) < tp->distance) set_point(tp, A, P);
    }
    std::memcpy(static_cast<void*>(result), &work, sizeof work);
}

// ---------------------------------------------------------------------------------------------
namespace {

// target_for(map, entity): nil, none or a negative index look up 128; others their low 8 bits.
int map_target_for(lua_State* L) {
    const auto* m = lua_self<TargetPointMap>(L, g_target_point_map_class);
    int32_t key = kNoEntity;
    if (!lua_isnoneornil(L, 2)) {
        const lua_Integer v = luaL_checkinteger(L, 2);
        // An index of 300 looks up 44.
        key = v < 0 ? kNoEntity : static_cast<int32_t>(v & 0xFF);
    }
    return g_target_point_class.descriptor.push(L, &g_target_point_class.descriptor, m->find(key));
}
const LuaMethod kMapMethods[] = {{"target_for", map_target_for}};
// target_for pushes its result through this class's descriptor.
LuaBoundClass* const kMapPrerequisites[] = {&g_target_point_class};
const LuaClassSpec kTargetPointMapSpec{
    .name = "TargetPointMap",
    .bound = &g_target_point_map_class,
    .storage = kLuaStorageObject,
    .alignment = 16,
    .size_of = lua_size_of<TargetPointMap>,
    .construct = [](lua_State*, LuaClassDescriptor*, void* o, uintptr_t,
                    int) { TargetPointMap::init_default(static_cast<TargetPointMap*>(o)); },
    .destruct = [](LuaClassDescriptor*, void* o) { TargetPointMap::destruct(static_cast<TargetPointMap*>(o)); },
    .init_default = [](uintptr_t, void* o) { TargetPointMap::init_default(static_cast<TargetPointMap*>(o)); },
    .methods = kMapMethods,
    .prerequisites = kMapPrerequisites,
    .size_method = true};
LUA_REGISTER_CLASS(kTargetPointMapSpec);

}  // namespace
