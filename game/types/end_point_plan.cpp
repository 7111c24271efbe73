#include "game/types/end_point_plan.h"

#include <cmath>
#include <cstring>

#include "game/state/jobs/job_record.h"
#include "game/types/event_ring.h"
#include "game/types/gameplay_constants.h"
#include "game/types/ground_path.h"
#include "game/types/roles/role_records.h"
#include "game/types/services/match_context.h"
#include "game/types/services/world_inputs.h"
#include "script/binding/hash.h"
#include "script/binding/member_kinds.h"

using namespace end_plan_constants;
using gameplay_constants::kUnit;

void EndPointPlan::init(EndPointPlan* plan) { std::memset(static_cast<void*>(plan), 0, sizeof *plan); }

void EndPointPlan::copy_from(EndPointPlan* dst, const EndPointPlan& src) {
    if (dst == &src) return;
    auto part = [](void* d, const void* s, size_t value_size, uint8_t* d_present, uint8_t s_present) {
        if (s_present) std::memcpy(d, s, value_size);
        *d_present = s_present;
    };
    part(&dst->target_time.value, &src.target_time.value, 8, &dst->target_time.present, src.target_time.present);
    part(&dst->target.x, &src.target.x, 8, &dst->target.present, src.target.present);
    part(&dst->end1.pair, &src.end1.pair, 16, &dst->end1.present, src.end1.present);
    part(&dst->end2.pair, &src.end2.pair, 16, &dst->end2.present, src.end2.present);
    part(&dst->remembered.x, &src.remembered.x, 8, &dst->remembered.present, src.remembered.present);
}

void plan_end_points(const MatchContext* context, float d, float p1[2], float p2[2]) {
    using namespace ground_path_constants;
    double gd = 0.0;
    const bool present = context_number(context, context_keys::kEndSign, &gd);
    const float g = present ? static_cast<float>(gd) : 0.0f;
    p1[0] = p2[0] = 0.0f;
    p1[1] = present && g < 0.0f ? -d * kEndScaleA : d * kEndScaleA;
    if (g > kSideThreshold && g >= 0.0f) p2[1] = d * kEndScaleB;
    else if (g > kSideThreshold) p2[1] = -d * kEndScaleA;
    else p2[1] = d * kEndScaleA;
}

namespace {

void unit_or_zero(float x, float z, float out[2]) {
    const float length = std::sqrt(x * x + z * z);
    if (length > 0.0f) out[0] = x / length, out[1] = z / length;
    else out[0] = out[1] = 0.0f;
}

void set_point(OptionalGround* g, float x, float z) { g->x = x, g->z = z, g->present = 1; }

// The point at distance rho from T along dir turned by alpha (radians) away from u's side.
void turned_point(const float t[2], const float u[2], const float dir[2], float alpha, float rho, OptionalGround* out) {
    const float theta = std::atan2(u[0] * dir[1] - u[1] * dir[0], u[0] * dir[0] + u[1] * dir[1]) * kAngleOutScale;
    const float phi = theta > 0.0f ? alpha : -alpha;
    const float c = std::cos(phi), s = std::sin(phi);
    const float rx = c * dir[0] - s * dir[1], rz = s * dir[0] + c * dir[1];
    set_point(out, t[0] + rho * rx, t[1] + rho * rz);
}

}  // namespace

void boundary_points_kernel(float, EntityContext*, const ComponentRef* in, void*, ComponentRef* out) {
    kernel_check_size(in[0], sizeof(Boundary224));
    kernel_check_size(in[1], sizeof(Component124));
    kernel_check_size(in[2], sizeof(Component448));
    kernel_check_size(in[3], sizeof(GroundPath));
    kernel_check_size(in[4], sizeof(MatchContext));
    check_side_pair<SideRecord>(in[5]);
    kernel_check_size(in[6], sizeof(EndPointPlan));
    kernel_check_size(out[0], sizeof(BoundaryPoints));
    auto* result = out[0].as<BoundaryPoints>();
    if (!result) return;
    std::memset(static_cast<void*>(result), 0, sizeof *result);

    const auto* boundary = in[0].as<const Boundary224>();
    const auto* tuning = in[1].as<const Component124>();
    const auto* context = in[4].as<const MatchContext>();
    const auto* plan = in[6].as<const EndPointPlan>();
    const float d = boundary ? boundary->distance : 0.0f;
    float p1[2], p2[2];
    plan_end_points(context, d, p1, p2);
    if (!context_flag(context, kEnableKey) || !plan || !plan->target.present) return;
    const float t[2] = {plan->target.x, plan->target.z};
    set_point(&result->target, t[0], t[1]);

    const float length = std::sqrt(t[0] * t[0] + t[1] * t[1]);
    const float far_offset = boundary ? boundary->far_offset : 0.0f;
    if (!(length > far_offset)) return;
    const float u[2] = {-t[0] * (kUnit / length), -t[1] * (kUnit / length)};
    float dir1[2], dir2[2];
    unit_or_zero(p1[0] - t[0], p1[1] - t[1], dir1);
    unit_or_zero(p2[0] - t[0], p2[1] - t[1], dir2);

    const float gamma = tuning ? tuning->scale_factor : 0.0f;
    const float alpha = (tuning ? tuning->offset_angle : 0.0f) * kAngleInScale;
    const float rho = tuning ? tuning->offset_distance : 0.0f;
    const float near_limit = tuning ? tuning->near_threshold : 0.0f;
    const float far_limit = tuning ? tuning->far_threshold : 0.0f;

    Point2 nearest{0.0f, 0.0f};
    if (boundary) nearest = boundary->polygon.nearest_point_within(Point2{t[0], t[1]});
    const float dx = nearest.x - t[0], dz = nearest.y - t[1];
    const float delta = std::sqrt(dx * dx + dz * dz);
    if (delta < near_limit) {
        turned_point(t, u, dir1, alpha, rho, &result->end1_point);
        turned_point(t, u, dir2, alpha, rho, &result->end2_point);
    } else if (delta < far_limit) {
        set_point(&result->scaled_target, t[0] * gamma, t[1] * gamma);
    }
    result->source_time.present = plan->target_time.present;
    if (plan->target_time.present) result->source_time.value = plan->target_time.value;
}

const JobTypeDescriptor g_boundary_points_job_type =
    make_job_type(boundary_points_kernel, hash_name32("boundary_points_kernel"));

LuaBoundClass g_end_point_pair_class;
LuaBoundClass g_end_point_plan_class;
LuaBoundClass g_boundary_points_class;

namespace {

const JobTypeRegistration s_boundary_points_job(g_boundary_points_job_type);

using namespace member_kinds;

void pair_members(LuaClassBuilder& b) {
    add_vec2_field_readonly(b, offsetof(EndPointPair, first), "first");
    add_vec2_field_readonly(b, offsetof(EndPointPair, second), "second");
}
void default_pair(uintptr_t, void* object) { std::memset(object, 0, sizeof(EndPointPair)); }
const LuaClassSpec kPairSpec{.name = "EndPointPair",
                             .bound = &g_end_point_pair_class,
                             .storage = kLuaStorageValue,
                             .alignment = 4,
                             .size_of = lua_size_of<EndPointPair>,
                             .to_native = lua_value_to_native<EndPointPair>,
                             .push = lua_value_push<EndPointPair>,
                             .init_default = default_pair,
                             .trivial = true,
                             .members = pair_members};
LUA_REGISTER_CLASS(kPairSpec);

int plan_copy_from(lua_State* L) {
    auto* dst = static_cast<EndPointPlan*>(LuaBinding::to_native(L, &g_end_point_plan_class.descriptor, 1, nullptr));
    const auto* src = static_cast<const EndPointPlan*>(LuaBinding::to_native(L, &g_end_point_plan_class.descriptor, 2, nullptr));
    EndPointPlan::copy_from(dst, *src);
    return 0;
}
void construct_plan(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    EndPointPlan::init(static_cast<EndPointPlan*>(object));
}
void default_plan(uintptr_t, void* object) { EndPointPlan::init(static_cast<EndPointPlan*>(object)); }
void plan_members(LuaClassBuilder& b) {
    b.add_optional_tick_readonly("target_time", offsetof(EndPointPlan, target_time));
    add_optional_vec2_readonly(b, offsetof(EndPointPlan, target), "target");
    add_optional_class_field_readonly<g_end_point_pair_class, 16>(b, offsetof(EndPointPlan, end1), "end1");
    add_optional_class_field_readonly<g_end_point_pair_class, 16>(b, offsetof(EndPointPlan, end2), "end2");
}
const LuaMethod kPlanMethods[] = {{"copy_from", plan_copy_from}};
LuaBoundClass* const kPlanPrerequisites[] = {&g_end_point_pair_class, &g_int64_value_class, &g_float2_value_class};
const LuaClassSpec kPlanSpec{.name = "EndPointPlan",
                             .bound = &g_end_point_plan_class,
                             .storage = kLuaStorageObject,
                             .alignment = 8,
                             .size_of = lua_size_of<EndPointPlan>,
                             .construct = construct_plan,
                             .init_default = default_plan,
                             .methods = kPlanMethods,
                             .members = plan_members,
                             .prerequisites = kPlanPrerequisites,
                             .size_method = true};
LUA_REGISTER_CLASS(kPlanSpec);

void construct_points(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    std::memset(object, 0, sizeof(BoundaryPoints));
}
void default_points(uintptr_t, void* object) { std::memset(object, 0, sizeof(BoundaryPoints)); }
void points_members(LuaClassBuilder& b) {
    add_optional_vec2_readonly(b, offsetof(BoundaryPoints, end1_point), "end1_point");
    add_optional_vec2_readonly(b, offsetof(BoundaryPoints, end2_point), "end2_point");
    add_optional_vec2_readonly(b, offsetof(BoundaryPoints, scaled_target), "scaled_target");
    add_optional_vec2_readonly(b, offsetof(BoundaryPoints, target), "target");
    b.add_optional_tick_readonly("source_time", offsetof(BoundaryPoints, source_time));
}
LuaBoundClass* const kPointsPrerequisites[] = {&g_int64_value_class, &g_float2_value_class};
const LuaClassSpec kPointsSpec{.name = "BoundaryPoints",
                               .bound = &g_boundary_points_class,
                               .storage = kLuaStorageObject,
                               .alignment = 8,
                               .size_of = lua_size_of<BoundaryPoints>,
                               .construct = construct_points,
                               .init_default = default_points,
                               .members = points_members,
                               .prerequisites = kPointsPrerequisites,
                               .size_method = true};
LUA_REGISTER_CLASS(kPointsSpec);

}  // namespace
