// Position assessment: the kernel, its two cone tests and the script classes.
#include "game/types/position_assessment.h"

#include <cmath>
#include <cstring>

#include "game/state/jobs/job_record.h"
#include "game/types/gameplay_constants.h"
#include "game/types/services/world_inputs.h"
#include "game/types/services/world_queries.h"
#include "script/binding/hash.h"
#include "script/binding/member_kinds.h"

const JobTypeDescriptor g_position_assessment_job_type =
    make_job_type(position_assessment_kernel, hash_name32("position_assessment_kernel"));
namespace {
// Must stay below the descriptor: objects of one source file are initialised in order of
// definition, so the descriptor is ready when it is registered.
const JobTypeRegistration s_position_assessment_job(g_position_assessment_job_type);
}  // namespace

LuaBoundClass g_position_assessment_class;
LuaBoundClass g_assessment_params_class;
LuaBoundClass g_assessment_code_a_enum;
LuaBoundClass g_assessment_code_b_enum;

using namespace assessment_constants;
using gameplay_constants::kUnit;

// The memset also clears the padding, so two default records are equal byte for byte. The codes
// come after it because their defaults are not 0.
void PositionAssessment::init_default(PositionAssessment* a) {
    std::memset(static_cast<void*>(a), 0, sizeof *a);
    a->code_a = kCodeADefault;
    a->code_b = kCodeBDefault;
}

namespace {

AssessVec2 sub(AssessVec2 a, AssessVec2 b) { return {a.x - b.x, a.y - b.y}; }
float dot(AssessVec2 a, AssessVec2 b) { return a.x * b.x + a.y * b.y; }
float len(AssessVec2 a) { return std::sqrt(a.x * a.x + a.y * a.y); }
// A zero-length input gives the zero vector instead of a division by zero. Later dot products with
// it are 0, which passes the strict comparisons against the zero cosine limits in both cone tests.
AssessVec2 unit(AssessVec2 a) {
    const float l = len(a);
    return l == 0.0f ? AssessVec2{0, 0} : AssessVec2{a.x * (kUnit / l), a.y * (kUnit / l)};
}
// An entity without an element, or a null table, reads as standing at (0, 0). The first eight
// bytes of the element are taken as the two coordinates.
AssessVec2 position(const ComponentTable* t, uint8_t e) {
    AssessVec2 q{0, 0};
    if (const void* el = t ? t->element(e) : nullptr) std::memcpy(&q, el, sizeof q);
    return q;
}
// Angle in degrees between two unit vectors. Rounding can push the dot product slightly past 1,
// where acos gives NaN, hence the clamp. A zero vector counts as 90 degrees from anything.
float deviation(AssessVec2 u, AssessVec2 v) {
    const float c = std::fmin(std::fmax(dot(u, v), kCosFloor), kUnit);
    return std::acos(c) * kAngleScale;
}

}  // namespace

// Each entity that passes the two direction tests takes a share away from the full score, larger
// the nearer it stands to the line from s to o. Only its angle counts, not its distance from s.
float AssessmentParams::clearance_score(AssessVec2 d, AssessVec2 s, AssessVec2 o, const EntityList* list,
                                        const ComponentTable* positions, const AssessmentParams& p) {
    float sum = 0.0f;
    for (int32_t i = 0; list && i < list->size(); ++i) {
        const AssessVec2 q = position(positions, list->entities[i]);
        const float r = len(sub(q, s));
        const AssessVec2 u = unit(sub(q, s));
        // Drops whatever sum has built up, so the result does not depend on where in the list this
        // entity comes.
        if (r <= kRepelMinDistance) return kUnit;
        // Skips entities past o. With s at (0, -10), o at (0, 0) and d = (0, 1), an entity at (0,
        // 5) gives 1 and is skipped, while one at (0, -5) gives -1 and stays. An entity exactly on
        // o gives 0 and stays.
        if (dot(unit(sub(q, o)), d) > kBehindCos) continue;
        if (dot(d, u) < kAheadCos) continue;
        const AssessVec2 v = unit(sub(o, s));
        // Half-angle of the cone: the half width seen from s, so it opens as s nears o. A half
        // width of 1 is about 5.7 degrees at distance 10 and 45 degrees at distance 1. The minimum
        // angle keeps it from closing at long range.
        const float a = std::fmax(std::atan2(p.clearance_half_width, len(sub(o, s))) * kAngleScale, p.clearance_min_angle);
        const float c = std::fmax(deviation(u, v) + p.clearance_angle_offset, 0.0f);
        // Falls off linearly from the axis to the cone's edge. Taking kUnit as 1, a half-angle of
        // 10 and a deviation of 4 add 1 - 4 / 10 = 0.6.
        if (c <= a) sum += kUnit - c / a;
    }
    // Not clamped: two entities that each add a full share give 1 - 2 = -1, so callers must accept
    // negative scores.
    return kUnit - sum;
}

// Unlike the score, this stops at the first entity that blocks. Direction tests against both the
// origin and the goal point come first, then the cone test around the line to the goal point.
bool AssessmentParams::goal_line_clear(AssessVec2 d, AssessVec2 s, AssessVec2 o, const EntityList* list,
                                       const ComponentTable* positions, const AssessmentParams& p) {
    for (int32_t i = 0; list && i < list->size(); ++i) {
        const AssessVec2 q = position(positions, list->entities[i]);
        const float r = len(sub(q, s));
        const AssessVec2 u = unit(sub(q, s));
        if (r <= kRepelMinDistance) return false;
        const AssessVec2 v = unit(sub(o, s));
        // Entities on the far side of o are ignored here too, even when they stand near the line
        // to the goal point.
        if (dot(unit(sub(q, o)), v) > kBeyondCos) continue;
        // The goal point's x changes sign with the side o is on. An x of exactly 0 takes the
        // negated branch, so with the kernel's origin a goal_point of (3, 50) is used as (-3, 50).
        const AssessVec2 g_point{o.x > 0.0f ? p.goal_point.x : -p.goal_point.x, p.goal_point.y};
        const AssessVec2 g = unit(sub(g_point, s));
        if (dot(unit(sub(q, g_point)), g) > kBeyondCos) continue;
        // Ahead is judged by d, the direction toward o, and not by the direction to the goal
        // point.
        if (dot(d, u) < kAheadCos) continue;
        const float a = std::fmax(std::atan2(p.goal_half_width, len(sub(g_point, s))) * kAngleScale, kGoalMinAngle);
        const float c = std::fmax(deviation(u, g) - kGoalAngleOffset, 0.0f);
        // The edge of the cone counts as blocked. With a half width of 2 and the goal point 20
        // away the half-angle is about 5.7 degrees: an entity 5 degrees off the line blocks it,
        // one 6 degrees off does not.
        if (c <= a) return false;
    }
    return true;
}

// The defaults are written before the first input is used, so each early return after that leaves
// a complete record with the default codes. A reader can tell an assessed record by its codes.
void position_assessment_kernel(float, EntityContext* ctx, const ComponentRef* in, void*, ComponentRef* out) {
    kernel_check_size(in[0], sizeof(ComponentTable));
    check_table(in[1]);
    kernel_check_size(in[2], 1);
    check_table(in[3]);
    check_side_pair<EntityList>(in[4]);
    kernel_check_size(in[5], sizeof(AssessmentParams));
    kernel_check_size(in[6], 32);
    kernel_check_size(out[0], sizeof(PositionAssessment));
    auto* result = out[0].as<PositionAssessment>();
    if (!result) return;
    PositionAssessment::init_default(result);
    // Without a context the subject is kNoEntity, which goes through the same presence check as a
    // real one.
    const uint8_t s = ctx ? ctx->entity() : kNoEntity;
    if (!entity_present(in[0].as<const ComponentTable>(), s)) return;
    const auto* params = in[5].as<const AssessmentParams>();
    const auto* pair = in[4].as<const SidePair<EntityList>>();
    const uint8_t side = in[2].data ? *in[2].as<const uint8_t>() : 0;
    // A side other than 1 or 2 has no other side: the defaults stay.
    if (!params || !pair || (side != 1 && side != 2)) return;
    const auto* positions = in[1].as<const ComponentTable>();
    const AssessVec2 S = position(positions, s);
    const float l = len(S);
    // A subject exactly on the origin has no direction: D is the zero vector, and the tests
    // against it then skip nobody.
    const AssessVec2 D = unit({-S.x, -S.y});
    // 3 - 1 = 2 and 3 - 2 = 1, which is why the side had to be checked first.
    const EntityList* others = pair->side(3 - side);
    const AssessVec2 O{0, 0};
    result->clearance = AssessmentParams::clearance_score(D, S, O, others, positions, *params);
    result->goal_line_clear = AssessmentParams::goal_line_clear(D, S, O, others, positions, *params);
    // Linear in the distance from the origin: with a range of 20 and kUnit as 1, a subject 5 away
    // gets 1 - 5 / 20 = 0.75, and one 20 or more away gets 0.
    result->closeness = std::fmax(kUnit - l / params->closeness_range, 0.0f);
    result->code_a = kCodeAAssessed;
    result->code_b = kCodeBAssessed;
    result->weight = 1.0f;
    result->extra = 0.0f;
    // The comparisons are strict and independent: a subject exactly on a radius is outside it, a
    // radius of 0 never holds, and the three radii need no particular order.
    result->within_radius_a = l < params->radius_a;
    result->within_radius_b = l < params->radius_b;
    result->within_radius_c = l < params->radius_c;
}

// ---------------------------------------------------------------------------------------------
namespace {

using namespace member_kinds;

const LuaEnumValue kCodesA[] = {{"code_a_0", 0}, {"code_a_1", 1}, {"code_a_2", 2}, {"code_a_3", 3}, {"code_a_4", 4},
                                {"code_a_5", 5}, {"code_a_6", 6}, {"code_a_7", 7}, {"code_a_8", 8}};
const LuaEnumValue kCodesB[] = {{"code_b_0", 0}, {"code_b_1", 1}, {"code_b_2", 2}, {"code_b_3", 3},
                                {"code_b_4", 4}, {"code_b_5", 5}, {"code_b_6", 6}};
const LuaClassSpec kCodeASpec{.name = "AssessmentCodeA",
                              .bound = &g_assessment_code_a_enum,
                              .storage = kLuaStorageEnum,
                              .alignment = 4,
                              .to_native = value4_to_native,
                              .push = value4_push,
                              .enum_values = kCodesA};
const LuaClassSpec kCodeBSpec{.name = "AssessmentCodeB",
                              .bound = &g_assessment_code_b_enum,
                              .storage = kLuaStorageEnum,
                              .alignment = 4,
                              .to_native = value4_to_native,
                              .push = value4_push,
                              .enum_values = kCodesB};
LUA_REGISTER_CLASS(kCodeASpec);
LUA_REGISTER_CLASS(kCodeBSpec);

// The mean of the two scores, worked out on each call and not stored: clearance 0.5 and closeness
// 0.75 give 0.625. It can be negative, since clearance can.
int combined_score(lua_State* L) {
    const auto* a = lua_self<PositionAssessment>(L, g_position_assessment_class);
    lua_pushnumber(L, (a->clearance + a->closeness) * kAssessScale);
    return 1;
}
// The codes and flags are plain integers and bytes in the struct, so they are bound by offset with
// the kind scripts should see. Keep each offset paired with its own name: the order here differs
// from the struct's.
void assessment_members(LuaClassBuilder& b) {
    b.field_readonly("weight", &PositionAssessment::weight);
    b.field_readonly("closeness", &PositionAssessment::closeness);
    b.field_readonly("clearance", &PositionAssessment::clearance);
    b.field_readonly("extra", &PositionAssessment::extra);
    add_class_field_readonly<g_assessment_code_a_enum>(b, offsetof(PositionAssessment, code_a), "code_a");
    add_class_field_readonly<g_assessment_code_b_enum>(b, offsetof(PositionAssessment, code_b), "code_b");
    b.add_bool_field_readonly("within_radius_b", offsetof(PositionAssessment, within_radius_b));
    b.add_bool_field_readonly("within_radius_a", offsetof(PositionAssessment, within_radius_a));
    b.add_bool_field_readonly("within_radius_c", offsetof(PositionAssessment, within_radius_c));
    b.add_bool_field_readonly("goal_line_clear", offsetof(PositionAssessment, goal_line_clear));
}
const LuaMethod kAssessmentMethods[] = {{"combined_score", combined_score}};
LuaBoundClass* const kAssessmentPrerequisites[] = {&g_assessment_code_a_enum, &g_assessment_code_b_enum};
const LuaClassSpec kAssessmentSpec{
    .name = "PositionAssessment",
    .bound = &g_position_assessment_class,
    .storage = kLuaStorageObject,
    .alignment = 16,
    .size_of = lua_size_of<PositionAssessment>,
    .construct = [](lua_State*, LuaClassDescriptor*, void* o, uintptr_t,
                    int) { PositionAssessment::init_default(static_cast<PositionAssessment*>(o)); },
    .init_default = [](uintptr_t, void* o) { PositionAssessment::init_default(static_cast<PositionAssessment*>(o)); },
    .methods = kAssessmentMethods,
    .members = assessment_members,
    .prerequisites = kAssessmentPrerequisites,
    .size_method = true};
LUA_REGISTER_CLASS(kAssessmentSpec);

void params_members(LuaClassBuilder& b) {
    using P = AssessmentParams;
    b.field("radius_a", &P::radius_a)
        .field("radius_b", &P::radius_b)
        .field("radius_c", &P::radius_c)
        .field("closeness_range", &P::closeness_range)
        .field("param_unread", &P::unread_b)
        .add_float_field("param_a", offsetof(P, unread_a[0]))
        .add_float_field("param_b", offsetof(P, unread_a[1]))
        .add_float_field("param_c", offsetof(P, unread_a[2]));
    static const char* const kVectorNames[8] = {"vector_1", "vector_2", "vector_3", "vector_4",
                                                "vector_5", "vector_6", "vector_7", "vector_8"};
    // Each vector is four floats, 16 bytes: vector_3 (i = 2) lies at 32 + 16 * 2 = 64. The name
    // array and the loop bound must both match the field's eight rows.
    for (int32_t i = 0; i < 8; ++i)
        b.add_value_field_b(kVectorNames[i], static_cast<int32_t>(offsetof(P, vectors) + 16 * static_cast<size_t>(i)));
    b.field("goal_half_width", &P::goal_half_width);
    b.add_vec2_field("goal_point", offsetof(P, goal_point));
    // The offset and the minimum angle are in degrees, as clearance_score compares them with
    // converted angles. The half width is a length in the units of the positions.
    b.field("clearance_angle_offset", &P::clearance_angle_offset)
        .field("clearance_min_angle", &P::clearance_min_angle)
        .field("clearance_half_width", &P::clearance_half_width);
}
const LuaClassSpec kParamsSpec{
    .name = "AssessmentParams",
    .bound = &g_assessment_params_class,
    .storage = kLuaStorageObject,
    .alignment = 16,
    .size_of = lua_size_of<AssessmentParams>,
    // Fields the scripts do not set start at 0.
    .construct = [](lua_State*, LuaClassDescriptor*, void* o, uintptr_t,
                    int) { std::memset(o, 0, sizeof(AssessmentParams)); },
    .members = params_members,
    .size_method = true};
LUA_REGISTER_CLASS(kParamsSpec);

}  // namespace
