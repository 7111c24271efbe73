/*
 * Predicts where the subject and the listed entities will be after the profile's lead time, then
 * scores those of the subject's side that lie inside a cone and a distance range; the lowest score
 * wins. evaluate fills and sorts the candidate list, and choose takes its first entry if that is
 * valid. The script functions check the references, read the arguments and call choose, giving nil
 * when nobody fits.
 */
#include "game/types/cone_chooser.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/types/gameplay_constants.h"
#include "game/types/reach/reach_search.h"
#include "game/types/what_if.h"
#include "script/binding/member_kinds.h"
#include "script/binding/value_classes.h"
#include "script/hosting/component_table_script.h"

using namespace cone_constants;
using gameplay_constants::kUnit;

LuaBoundClass g_cone_chooser_class;
LuaBoundClass g_side_table_class;
extern LuaBoundClass g_travel_profile_class;

namespace {

// Copies just the leading PlanVec2, so longer elements work too. On false the output is untouched,
// which lets callers preset a fallback such as zero velocity.
bool vec_at(const ComponentTable* t, uint8_t e, PlanVec2* out) {
    const void* el = t ? t->element(e) : nullptr;
    if (!el) return false;
    std::memcpy(out, el, sizeof *out);
    return true;
}
float clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

// Needs entities to be set and room for kMaxEntities entries in out. An entity gets its entry
// before it is tested, so rejected ones are still counted, with valid 0.
int32_t ConeChooser::evaluate(uint8_t a, float x, PlanVec2 dir, const TravelProfile& p, ConeCandidate* out) const {
    const float t = p.lead_time;
    PlanVec2 pa{0, 0}, va{0, 0};
    vec_at(positions, a, &pa);
    vec_at(velocities, a, &va);
    // Subject and candidates are moved by the same lead time: x 10 with velocity 3 and t 0.5
    // becomes 11.5.
    const PlanVec2 s{pa.x + va.x * t, pa.z + va.z * t};
    const auto* side_a = sides ? static_cast<const uint8_t*>(sides->element(a)) : nullptr;
    const float lo_dist = p.thresholds[0], hi_dist = p.thresholds[3];
    const float half_outer = p.outer_angle * reach_constants::kHalf, half_inner = p.inner_angle * reach_constants::kHalf;
    int32_t n = 0;
    for (int32_t i = 0; i < entities->size() && n < kMaxEntities; ++i) {
        const uint8_t e = entities->entities[i];
        ConeCandidate& c = out[n++];
        c = ConeCandidate{e, 0, {}, 0.0f};
        const auto* side_e = sides ? static_cast<const uint8_t*>(sides->element(e)) : nullptr;
        // If the subject has no side byte, nobody becomes valid.
        if (e == a || !side_a || !side_e || *side_e != *side_a) continue;
        PlanVec2 pe, ve{0, 0};
        if (!vec_at(positions, e, &pe)) continue;
        vec_at(velocities, e, &ve);
        const PlanVec2 w{pe.x + ve.x * t - s.x, pe.z + ve.z * t - s.z};
        const float len = std::sqrt(w.x * w.x + w.z * w.z);
        // At zero distance there is no direction, so u is zero and the angle comes out as 90
        // degrees.
        const PlanVec2 u = len > 0 ? PlanVec2{w.x / len, w.z / len} : PlanVec2{0, 0};
        // dir is not normalised here, so the product is a true cosine only for a direction of
        // length 1. With length 2, an entity 60 degrees off gives 1 and reads as 0 degrees.
        const float cosine = u.x * dir.x + u.z * dir.z;
        // Clamped so that rounding past 1 never turns the angle into NaN.
        if (std::acos(clamp(cosine, -kUnit, kUnit)) * kAngleScale > half_outer || len < lo_dist || len > hi_dist) continue;
        const float span = hi_dist - lo_dist;
        // Distance error as a share of the allowed range: with limits 2 and 10, x 4 and len 8 it
        // is 4 / 8 = 0.5. An empty range gives 0 instead of dividing by zero.
        const float deviation = span > 0 ? clamp(std::fabs(x - len) / span, 0, kUnit) : 0.0f;
        const float angle = std::acos(clamp(cosine, kCosineFloor, kUnit)) * kAngleScale;
        float angle_score;
        // No penalty inside the inner half angle, then a linear rise to the outer one: with 10 and
        // 30 degrees, an angle of 20 scores 0.5.
        if (angle < half_inner) angle_score = 0;
        else if (angle > half_outer) angle_score = kUnit;
        else angle_score = half_outer > half_inner ? clamp((angle - half_inner) / (half_outer - half_inner), 0, kUnit) : 0.0f;
        c.score = angle_score * p.angle_weight + deviation * p.distance_weight;
        c.valid = 1;
    }
    // std::sort needs a consistent order and NaN compares false with every number, so NaN scores
    // are placed explicitly. A valid NaN entry still precedes the invalid ones; equal scores have
    // no fixed order.
    std::sort(out, out + n, [](const ConeCandidate& l, const ConeCandidate& r) {
        if (l.valid != r.valid) return l.valid > r.valid;
        const bool ln = std::isnan(l.score), rn = std::isnan(r.score);
        if (ln || rn) return !ln && rn;
        return l.score < r.score;
    });
    return n;
}

// Guards against the null list that evaluate does not test. The n > 0 check keeps the
// uninitialised list[0] from being read when no entity is listed.
uint8_t ConeChooser::choose(uint8_t a, float x, PlanVec2 dir, const TravelProfile& p) const {
    if (a == kNoEntity || !entities) return kNoEntity;
    ConeCandidate list[kMaxEntities];
    const int32_t n = evaluate(a, x, dir, p, list);
    return n > 0 && list[0].valid ? list[0].entity : kNoEntity;
}

namespace {

// Raises a Lua error naming the first unset reference, so callers can dereference the profile they
// asked for; the other profile may stay nil.
ConeChooser* chooser_checked(lua_State* L, bool second) {
    auto* c = lua_self<ConeChooser>(L, g_cone_chooser_class);
    const char* missing = !c->entities     ? "entities"
                          : !c->positions  ? "positions"
                          : !c->velocities ? "velocities"
                          : !c->sides      ? "sides"
                          : (second ? !c->second_profile : !c->profile) ? (second ? "second_profile" : "profile")
                                                                        : nullptr;
    if (missing) luaL_error(L, "ConeChooser: %s is not set", missing);
    return c;
}
// The range is tested before the cast, since 256 would otherwise wrap to entity 0. Nil and values
// outside 0 to 127 lead to a nil choice, not an error.
uint8_t subject_arg(lua_State* L, int arg) {
    if (lua_isnoneornil(L, arg)) return kNoEntity;
    const lua_Integer v = luaL_checkinteger(L, arg);
    return v < 0 || v > 127 ? kNoEntity : static_cast<uint8_t>(v);
}
PlanVec2 direction_arg(lua_State* L, int arg) {
    Float2ValueA v{};
    g_float2_value_class.descriptor.to_native(L, &g_float2_value_class.descriptor, arg, &v);
    PlanVec2 d;
    std::memcpy(&d, &v, sizeof d);
    return d;
}
int push_choice(lua_State* L, uint8_t e) {
    if (e == kNoEntity) lua_pushnil(L);
    else lua_pushinteger(L, e);
    return 1;
}
// The near limit serves as the preferred distance, so closer entities score better: with limits 2
// and 10, one at 4 has a deviation of 0.25.
int chooser_choose(lua_State* L) {
    const ConeChooser* c = chooser_checked(L, false);
    const uint8_t a = subject_arg(L, 2);
    const PlanVec2 d = direction_arg(L, 3);
    return push_choice(L, c->choose(a, c->profile->thresholds[0], d, *c->profile));
}
int chooser_choose_at(lua_State* L) {
    const ConeChooser* c = chooser_checked(L, true);
    const uint8_t a = subject_arg(L, 2);
    const PlanVec2 d = direction_arg(L, 3);
    const float x = static_cast<float>(luaL_checknumber(L, 4));
    return push_choice(L, c->choose(a, x, d, *c->second_profile));
}
const LuaMethod kChooserMethods[] = {{"choose", chooser_choose}, {"choose_at", chooser_choose_at}};

// Each reference reads back as the value the script assigned (nil clears it); the chooser keeps
// that value while it is set.
void chooser_members(LuaClassBuilder& b) {
    using namespace member_kinds;
    add_object_ref_or_nil_field<g_entity_list_class>(b, lua_member_offset(&ConeChooser::entities), "entities");
    add_table_member<g_position_table_class>(b, "positions", lua_member_offset(&ConeChooser::positions));
    add_table_member<g_position_table_class>(b, "velocities", lua_member_offset(&ConeChooser::velocities));
    add_table_member<g_side_table_class>(b, "sides", lua_member_offset(&ConeChooser::sides));
    add_object_ref_or_nil_field<g_travel_profile_class>(b, lua_member_offset(&ConeChooser::profile), "profile");
    add_object_ref_or_nil_field<g_travel_profile_class>(b, lua_member_offset(&ConeChooser::second_profile),
                                                        "second_profile");
}
// Zeroing makes all six references null, which chooser_checked reports as not set.
void construct_chooser(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    std::memset(object, 0, sizeof(ConeChooser));
}
// The element of a sides table: the entity's side byte. `table:as(SideByteTable)` of a table with
// one-byte elements is what `sides` takes; `table:insert(e, SideByteTable).side = 1` sets a side.
struct SideByte {
    uint8_t side;
};
static_assert(sizeof(SideByte) == 1);
void side_members(LuaClassBuilder& b) { b.field("side", &SideByte::side); }
// A new element has side 0 until the script sets it.
const LuaClassSpec kSideTableSpec{.name = "SideByteTable",
                                  .bound = &g_side_table_class,
                                  .storage = kLuaStorageObject,
                                  .alignment = 1,
                                  .init_default = [](uintptr_t, void* o) { *static_cast<SideByte*>(o) = {}; },
                                  .value_size = sizeof(SideByte),
                                  .collectable = false,
                                  .members = side_members};
LUA_REGISTER_CLASS(kSideTableSpec);
LuaBoundClass* const kChooserPrerequisites[] = {&g_entity_list_class, &g_position_table_class, &g_side_table_class,
                                                &g_travel_profile_class, &g_float2_value_class};
const LuaClassSpec kConeChooserSpec{.name = "ConeChooser",
                                    .bound = &g_cone_chooser_class,
                                    .storage = kLuaStorageObject,
                                    .alignment = 8,
                                    .size_of = lua_size_of<ConeChooser>,
                                    .construct = construct_chooser,
                                    .init_default = [](uintptr_t, void* o) { std::memset(o, 0, sizeof(ConeChooser)); },
                                    .methods = kChooserMethods,
                                    .members = chooser_members,
                                    .prerequisites = kChooserPrerequisites};
LUA_REGISTER_CLASS(kConeChooserSpec);

}  // namespace
