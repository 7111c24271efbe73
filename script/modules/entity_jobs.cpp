/*
 * Runs per-entity work as jobs that take a record from a JobList and find their data through its
 * context and inputs. Attaching gives up any earlier record, stores the entity index as the
 * context argument and adds the inputs in the order in which the static run function indexes them.
 * A run tests sizes and pointers first and returns without writing when they do not fit. The aim
 * job writes the origin, forward and up that the ground marker job reads, so the marker follows a
 * new aim only if the aim job ran before it.
 */
#include "script/modules/entity_jobs.h"

#include <cmath>
#include <cstring>

#include "game/state/jobs/job_list.h"
#include "render/pose.h"
#include "scene/entity_object.h"
#include "script/binding/vector_math.h"

EntitySlot* entity_slot(void* block, int64_t size, int32_t i) {
    if (!block || i < 0 || i >= kMaxEntities) return nullptr;
    // The end is computed in 64 bits and tested against both limits. The rows before the last take
    // 16 * 1221 = 19536 bytes, so slot 42 (ending at 19264) can fit, while slot 43 (ending at
    // 19712) is refused.
    const int64_t end = int64_t{448} * (i + 1);
    if (end > int64_t{16} * (kEntityStateFixedRows - 1) || end > size) return nullptr;
    return reinterpret_cast<EntitySlot*>(static_cast<unsigned char*>(block) + int64_t{448} * i);
}

namespace {
float rsqrt1(float x) { return rsqrt_newton(x, 1); }
// Scales v in place, or returns false and leaves it unchanged so that the caller can pick a
// fallback. The negated comparison refuses NaN as well as lengths up to about 1e-6.
bool normalise(float* v) {
    const float l2 = vec3_dot(v, v);
    if (!(l2 > 1e-12f)) return false;
    const float r = rsqrt1(l2);
    v[0] *= r, v[1] *= r, v[2] *= r;
    return true;
}
}  // namespace

// ---- Aim job ----
void AimJob::attach(JobList* jobs, EntityObject* entity, const void* target) {
    // Releasing before the argument test means a refused attach leaves no record, which aim_attach
    // checks.
    release();
    if (!jobs || !entity) return;
    record = jobs->allocate_record(kAimJobType);
    list = jobs;
    record->has_argument = 1;
    record->context.argument = entity->entity;
    job_add_input(record, entity->state_block, entity->state_size());
    job_add_input(record, &params, sizeof params);
    job_add_input(record, target, kAimTargetBytes);
}

// Each array must hold four floats. run does not write its result back to previous, so continued
// smoothing needs the caller to pass the last direction again.
void AimJob::set_params(float a, float b, float c, const float vector[4], const float origin[4], const float previous[4]) {
    params.a = a, params.b = b, params.c = c;
    std::memcpy(params.vector, vector, 16);
    std::memcpy(params.origin, origin, 16);
    std::memcpy(params.previous, previous, 16);
}

void AimJob::release() {
    if (list) list->release_record(record);
    list = nullptr;
    record = nullptr;
}

void AimJob::run(float, EntityContext* context, const ComponentRef* in, void*, ComponentRef*) {
    if (in[1].size32() != static_cast<int32_t>(sizeof(AimParams)) || in[2].size32() != kAimTargetBytes || !in[1].data || !in[2].data) return;
    EntitySlot* slot = entity_slot(in[0].data, in[0].size, context->argument32());
    if (!slot) return;
    const AimParams& p = *in[1].as<const AimParams>();
    const float* target = in[2].as<const float>();
    const float t = clamp_range(clamp_range(p.b, kAimLower, kAimUpper) * kAimFactor, 0.0f, 1.0f);
    float d[4] = {target[0] - p.origin[0], target[1] - p.origin[1], target[2] - p.origin[2], 0.0f};
    if (!normalise(d)) d[0] = 0.0f, d[1] = 0.0f, d[2] = 1.0f;
    // With b = 0.25, previous (0, 0, 1) and exact direction (1, 0, 0), the blend gives (0.25, 0,
    // 0.75) before it is normalised. With b = 1 the exact direction stays.
    if (t < kAimBlendThreshold) {
        for (int k = 0; k < 3; ++k) d[k] = p.previous[k] + (d[k] - p.previous[k]) * (t * kAimRate);
        // Opposite directions cancel out at a weight of 0.5, and the previous direction is then
        // kept. Copying 12 bytes leaves d[3] at 0.
        if (!normalise(d)) std::memcpy(d, p.previous, 12);
    }
    float up[4] = {0.0f, 1.0f, 0.0f, 0.0f};
    // A direction almost parallel to up would leave the sideways axis undefined. Rotating the
    // components turns (0, 1, 0) into (0, 0, 1).
    if (std::fabs(vec3_dot(d, up)) > kAimParallel) {
        const float x = up[0], y = up[1], z = up[2];
        up[0] = z, up[1] = x, up[2] = y;
    }
    std::memcpy(slot->origin, p.origin, 16);
    std::memcpy(slot->forward, d, 16);
    std::memcpy(slot->up, up, 16);
    slot->flags |= 0xF;
}

// ---- Placement job ----
void PlacementJob::attach(JobList* jobs, EntityObject* entity, ComponentTable* table, const PlacementExtra* extra) {
    release();
    if (!jobs || !entity || !table) return;
    record = jobs->allocate_record(kPlacementJobType);
    list = jobs;
    record->has_argument = 1;
    record->context.argument = entity->entity;
    job_add_input(record, entity->state_block, entity->state_size());
    job_add_input(record, &params, sizeof params);
    job_add_input(record, table, static_cast<int64_t>(table->byte_size()));
    job_add_input(record, extra, sizeof(PlacementExtra));
}

void PlacementJob::set_params(const float vector[4], int32_t target, const char* joint_name, float p, float q, float r) {
    std::memcpy(params.vector, vector, 16);
    // The range is tested before narrowing: 300 cast straight to a byte would become entity 44.
    params.target = target >= 0 && target < kNoEntity ? static_cast<uint8_t>(target) : static_cast<uint8_t>(kNoEntity);
    // The old handle is given up before a new one is stored. A null or empty name stores none, and
    // run then uses joint 0.
    name_release_and_clear(params.joint_name);
    if (joint_name && *joint_name) params.joint_name = StringPool::instance().intern(joint_name);
    params.p = p, params.q = q, params.r = r;
}

void PlacementJob::release() {
    if (list) list->release_record(record);
    list = nullptr;
    record = nullptr;
}

void PlacementJob::run(float, EntityContext* context, const ComponentRef* in, void*, ComponentRef*) {
    if (in[1].size32() != static_cast<int32_t>(sizeof(PlacementParams)) || in[3].size32() != static_cast<int32_t>(sizeof(PlacementExtra)))
        return;
    EntitySlot* slot = entity_slot(in[0].data, in[0].size, context->argument32());
    auto* table = in[2].as<ComponentTable>();
    const auto& p = *in[1].as<const PlacementParams>();
    const auto* extra = in[3].as<const PlacementExtra>();
    if (!slot || !table || !extra || !extra->query || p.target >= kNoEntity) return;  // no entity: nothing to place
    if (in[2].size32() != static_cast<int32_t>(table->byte_size())) return;
    const void* element = table->element(p.target);
    // The pose pointer lies in bytes 8 to 15 of an element, so a shorter stride cannot hold it.
    if (!element || table->stride < 16) return;
    const Pose* pose = *reinterpret_cast<Pose* const*>(static_cast<const unsigned char*>(element) + 8);
    if (!pose || pose->joint_count <= 0) return;
    int16_t joint = 0;
    if (p.joint_name) {
        const int16_t found = pose->find_joint(p.joint_name->c_str());
        if (found >= 0) joint = found;
    }
    const float* world = pose->world_matrix(joint);
    float point[4];
    extra->query(element, extra, world[12], world[14], p.vector, p.p, p.q, p.r, point);
    // The height from the query is replaced before the difference is taken: with vector y = 2 and
    // q = 0.5, diff[1] is 1.5.
    point[1] = p.q;
    point[3] = 0.0f;
    const float diff[4] = {p.vector[0] - point[0], p.vector[1] - point[1], p.vector[2] - point[2], 0.0f};
    std::memcpy(slot->placement, point, 16);
    std::memcpy(slot->placement + 16, diff, 16);
}

// ---- Ground marker ----
void GroundMarkerJob::produce(JobList* jobs, EntityObject* entity, Pose* pose) {
    release();
    if (!jobs || !entity || !pose) return;
    record = jobs->allocate_record(kGroundMarkerJobType);
    list = jobs;
    job_add_input(record, entity->state_block, entity->state_size());
    job_add_input(record, pose, pose->block_size());
    record->has_argument = 1;
    record->context.argument = entity->entity;
}

void GroundMarkerJob::release() {
    if (list && record) {
        list->release_record(record);
        list = nullptr;
        record = nullptr;
    }
}

void GroundMarkerJob::run(float, EntityContext* context, const ComponentRef* in, void*, ComponentRef*) {
    const EntitySlot* slot = entity_slot(in[0].data, in[0].size, context->argument32());
    auto* pose = in[1].as<Pose>();
    if (!slot || !pose || pose->block_size() != in[1].size32() || !pose->valid_joint(kMarkerJoint)) return;
    const float c = std::cos(slot->pitch * kMarkerPitchScale), s = std::sin(slot->pitch * kMarkerPitchScale);
    float ray[3];
    for (int k = 0; k < 3; ++k) ray[k] = slot->forward[k] * c - slot->up[k] * s;
    float g[3] = {slot->origin[0], slot->origin[1], slot->origin[2]};
    // Only a descending ray is followed to the plane y = 0; otherwise g stays at the origin and no
    // division by zero can occur. With origin y = 2 and ray y = -0.5, k is -4 and g is origin + 4
    // * ray.
    if (ray[1] < 0.0f) {
        const float k = slot->origin[1] / ray[1];
        for (int i = 0; i < 3; ++i) g[i] = slot->origin[i] - ray[i] * k;
    }
    float h[3] = {slot->forward[0], 0.0f, slot->forward[2]};
    if (!normalise(h)) h[0] = 0.0f, h[2] = 1.0f;
    float target[2] = {g[0] + h[0] * kMarkerDistance, g[2] + h[2] * kMarkerDistance};
    // Floor rounds down, not toward zero: 4.46 * 4 gives 17 and then 4.25, while -0.1 ends at
    // -0.25.
    for (float& v : target) v = std::floor(clamp_range(v, kMarkerMin, kMarkerMax) * kMarkerGridScale) * kMarkerGridStep;
    float* m = pose->local_matrix(kMarkerJoint);
    const float local[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, target[0], 0, target[1], 1};
    std::memcpy(m, local, 64);
    pose->world_dirty = 1;
    pose->update_world_transforms();
}

// Objects in one source file are initialised in order of definition, so the descriptors must stand
// before the registrations that take them.
const JobTypeDescriptor kAimJobType = make_job_type(AimJob::run, 0x5C3E0201);
const JobTypeDescriptor kPlacementJobType = make_job_type(PlacementJob::run, 0x5C3E0202);
const JobTypeDescriptor kGroundMarkerJobType = make_job_type(GroundMarkerJob::run, 0x5C3E0203);
static const JobTypeRegistration s_aim_job(kAimJobType);
static const JobTypeRegistration s_placement_job(kPlacementJobType);
static const JobTypeRegistration s_ground_marker_job(kGroundMarkerJobType);
