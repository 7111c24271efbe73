/*
 * Finds the database pose that fits a request best and reports its clip, times, costs and pose.
 * The clip name selects a range of pose indices, optionally cut into parts; modes 0 and 1 score
 * each pose in the range, modes 2 and 3 score group starts by where their points land in the
 * world. The result is reset before the search, so an early return leaves it empty. The job kernel
 * checks the component sizes and hands over to the search, and the script classes at the end
 * expose the records by byte offset.
 */
#include "script/binding/modules/pose_match.h"

#include <cmath>
#include <cstring>
#include <new>

#include "script/binding/fatal_error.h"
#include "script/binding/hash.h"
#include "script/binding/name_hash_map.h"
#include "script/binding/value_classes.h"
#include "script/hosting/component_table.h"

ClipRateLookup g_clip_rate_lookup = nullptr;
LuaBoundClass g_pose_record_class;
LuaBoundClass g_pose_match_request_class;
LuaBoundClass g_pose_match_result_class;

using namespace pose_match_tuning;

// Meant for raw memory: it overwrites clip_name without releasing it, so calling it on a live
// request would lose a name reference. The reference added here is given back by destruct_request.
// With kNoEntity in place, a search returns the empty result until an entity is set.
void PoseMatchRequest::init() {
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    clip_name = name_add_ref(StringPool::instance().empty());
    entity = kNoEntity;
}

void PoseMatchResult::init() {
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    clip = NameArg(StringPool::instance().empty());
}

namespace {

// Copies the bytes of extra lane k into a float, without converting a value.
float heading_of(const Block160& pose, int k) {
    float v;
    std::memcpy(&v, &pose.extra[k], 4);
    return v;
}

float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

struct Yaw {
    float c, s;
    // The rotation about the vertical axis by the angle of a planar heading: arccos of its clamped
    // y, negated when its x is negative.
    static Yaw of(float hx, float hy) {
        // Clamping keeps acos from returning NaN when rounding pushes y slightly past 1. Heading
        // (0, 1) gives angle 0 and leaves points unchanged; heading (1, 0) gives 90 degrees, so c
        // is 0, s is 1 and point (1, 0) moves to (0, 1).
        float a = std::acos(clampf(hy, -1.0f, 1.0f));
        if (hx < 0.0f) a = -a;
        return {std::cos(a), std::sin(a)};
    }
    void apply(const float* p, float* out) const {
        out[0] = c * p[0] - s * p[1];
        out[1] = s * p[0] + c * p[1];
        out[2] = p[2];
    }
};

// Index -1 means that nothing was found yet, so the first candidate is taken whatever it costs.
struct Candidate {
    int32_t index = -1;
    float cost = 0.0f;
    float secondary = 0.0f;
    float point[3] = {};
};

// Needs a candidate with an index of 0 or more, since the index is used directly on the database
// arrays.
void fill(const PoseMatchRequest&, const PoseDatabase* db, const void* rate_table, const Candidate& best,
          PoseMatchResult* r) {
    NameHandle* group = db->group_names[best.index / kPoseMatchGroupSize];
    r->clip = NameArg(group ? group : StringPool::instance().empty());
    r->pose_time = db->times[best.index];
    r->best_cost = best.cost;
    r->secondary_cost = best.secondary;
    // Without a lookup function or a rate table the clip plays at rate 1.
    const float rate = g_clip_rate_lookup && rate_table ? g_clip_rate_lookup(rate_table, group) : 1.0f;
    r->playback_time = r->pose_time * rate * kPlaybackScale;
    Block160::copy(&r->pose, db->poses[best.index]);
}

}  // namespace

void pose_match_search(const PoseMatchRequest& q, const ComponentTable* entities, const PoseDatabase* db,
                       const void* rate_table, PoseMatchResult* result) {
    result->init();
    if (q.entity >= kNoEntity || !db) return;
    // The clip's range of candidates.
    bool found = false;
    const NameArg key(q.clip_name);
    // The number of slots searched is capped, so a stored capacity that is too large cannot lead
    // the lookup past the slot array.
    const int32_t slot = NameHashMap::find_slot_b(db->clip_slots, db->clip_empty_key,
                                                  db->clip_capacity < kPoseMatchClipSlots ? db->clip_capacity : kPoseMatchClipSlots,
                                                  static_cast<int32_t>(sizeof(PoseClipSlot)), key.hash(), key, &found);
    if (!found || slot < 0) return;  // an unknown clip gives the empty result
    const PoseClipSlot& clip = db->clip_slots[slot];
    // Group numbers become pose indices in 64 bits, so large values reach the clamp below without
    // wrapping at 32 bits.
    int64_t start = int64_t{kPoseMatchGroupSize} * clip.first_group;
    int64_t length = int64_t{kPoseMatchGroupSize} * clip.group_count;
    // A part count of 1 or less searches the whole range.
    if (q.part_count > 1) {
        if (q.part_index < 0 || q.part_index >= q.part_count) return;
        const int64_t part = length / q.part_count;
        start += q.part_index * part;
        // The last part also takes the remainder: 64 poses in three parts give 21, 21 and 22,
        // starting at offsets 0, 21 and 42. With more parts than poses, the earlier parts are
        // empty and end at the range test below.
        length = q.part_index + 1 == q.part_count ? length - q.part_index * part : part;
    }
    // A damaged clip map cannot send the search outside the database.
    int64_t end = start + length;
    if (start < 0) start = 0;
    if (end > kPoseMatchPoses) end = kPoseMatchPoses;
    if (start >= end) return;

    Candidate best;
    if (q.mode == 0 || q.mode == 1) {
        float dx = q.target[0] - q.origin[0], dy = q.target[1] - q.origin[1];
        const float len_sq = dx * dx + dy * dy;
        // A target this close to the origin gives no usable direction, so the y axis is used,
        // pointing back towards y = 0: an origin y of 5 gives (0, -1).
        if (len_sq < kMinTargetLengthSq) {
            dx = 0.0f;
            dy = q.origin[1] >= 0.0f ? -1.0f : 1.0f;
        } else {
            const float inv = 1.0f / std::sqrt(len_sq);
            dx *= inv;
            dy *= inv;
        }
        for (int64_t i = start; i < end; ++i) {
            float cost = vec4x9_abs_diff_sum(q.query, db->poses[i]);
            float heading_term = 0.0f;
            if (q.mode == 1) {
                const float hx = heading_of(db->poses[i], 0), hy = heading_of(db->poses[i], 1);
                // Turns the pose's heading by the request's heading, as a product of two complex
                // numbers. The dot product with the target direction is then the cosine of the
                // angle still missing, and that angle becomes the cost.
                const float rx = q.heading[0] * hx - q.heading[1] * hy;
                const float ry = q.heading[1] * hx + q.heading[0] * hy;
                const float r = rx * dx + ry * dy;
                heading_term = std::acos(clampf(r, -1.0f, 1.0f)) * kHeadingFactor;
                if (r < kBehindLimit) heading_term *= kBehindFactor;
                cost += heading_term;
            }
            // The strict comparison keeps the lowest index among equal costs. In mode 0 the
            // heading term, and so the secondary cost, stays 0.
            if (best.index < 0 || cost < best.cost) best = {static_cast<int32_t>(i), cost, heading_term, {}};
        }
        // The range holds at least one pose here and the first is always taken, so best is set.
        fill(q, db, rate_table, best, result);
        return;
    }

    // Modes 2 and 3: the first pose of each group in the range, its points placed in the world.
    float scale = 1.0f;
    // The scale is the float at byte 4 of the entity's element. The stride test makes sure those
    // four bytes belong to the element; without an element the scale stays 1.
    if (entities)
        if (const void* e = entities->element(q.entity); e && entities->stride >= 8) std::memcpy(&scale, static_cast<const uint8_t*>(e) + 4, 4);
    const Yaw yaw = Yaw::of(q.heading[0], q.heading[1]);
    // Rotates, scales and then moves a stored point. The origin has only x and y, so the height is
    // scaled but not moved.
    auto place = [&](int64_t i, int k, float* out) {
        float p[3];
        yaw.apply(db->extras[i][k], p);
        out[0] = p[0] * scale + q.origin[0];
        out[1] = p[1] * scale + q.origin[1];
        out[2] = p[2] * scale;
    };
    const float ref_y = q.origin[1] >= 0.0f ? -kMode3ReferenceY : kMode3ReferenceY;
    for (int64_t i = start; i < end; ++i) {
        // The first index counts even off a group boundary, where a part may begin, so a part
        // shorter than a group still has a pose to test.
        if (i != start && i % kPoseMatchGroupSize != 0) continue;
        const float diff = vec4x9_abs_diff_sum(q.query, db->poses[i]);
        Candidate c;
        if (q.mode == 2) {
            float a[3], b[3];
            place(i, 0, a);
            place(i, 1, b);
            // One point beyond the threshold, up or down, is enough. The negated form also rejects
            // a pose whose heights are both NaN.
            if (!(std::fabs(a[2]) > q.height_threshold || std::fabs(b[2]) > q.height_threshold)) continue;
            // With the origin at x = 2 and points at x = 3 and x = 1.5, the sideways distance is 1
            // + 0.5 = 1.5; it is added to the pose difference and also reported as the secondary
            // cost.
            const float xd = std::fabs(a[0] - q.origin[0]) + std::fabs(b[0] - q.origin[0]);
            c = {static_cast<int32_t>(i), diff + xd, xd, {}};
        } else if (q.mode == 3) {
            float p[3];
            place(i, 2, p);
            if (!(std::fabs(p[2]) > q.height_threshold)) continue;
            const float xd = std::fabs(p[0] - q.origin[0]);
            float cost = diff + xd;
            // Towards the reference point (0, ref_y) from the origin.
            const float vx = p[0] - q.origin[0], vy = p[1] - q.origin[1];
            const float rx = -q.origin[0], ry = ref_y - q.origin[1];
            const float vl = std::sqrt(vx * vx + vy * vy), rl = std::sqrt(rx * rx + ry * ry);
            // Compares cosines, which spares an acos. The length tests prevent a division by zero;
            // a point on the origin, or an origin on the reference point, gets no penalty.
            if (vl > 0.0f && rl > 0.0f && (vx * rx + vy * ry) / (vl * rl) >= kMode3ConeCos) cost += kMode3Penalty;
            c = {static_cast<int32_t>(i), cost, xd, {p[0], p[1], p[2]}};
        } else {
            return;  // no such mode
        }
        if (best.index < 0 || c.cost < best.cost) best = c;
    }
    // The height tests may have rejected every pose, which leaves the empty result.
    if (best.index < 0) return;
    fill(q, db, rate_table, best, result);
    // Must follow fill, whose playback time is replaced here. The point keeps the x and z of the
    // placed pose point, but its y is a constant.
    if (q.mode == 3) {
        result->playback_time = 0.0f;
        result->point[0] = best.point[0];
        result->point[1] = kMode3PointY;
        result->point[2] = best.point[2];
        result->point[3] = 0.0f;
        result->has_point = 1;
    }
}

void pose_match_kernel(float, EntityContext*, const ComponentRef* in, void*, ComponentRef* out) {
    kernel_check_size(in[0], static_cast<int32_t>(sizeof(PoseMatchRequest)));
    // The table's size varies, so the reference is compared with the size the table itself
    // reports.
    if (in[1].data && static_cast<uint64_t>(in[1].size32()) != in[1].as<ComponentTable>()->byte_size()) fatal_error("pose match: a component table reference of the wrong size");
    kernel_check_size(in[2], static_cast<int32_t>(sizeof(PoseDatabase)));
    kernel_check_size(in[3], kPoseMatchRateTableSize);
    kernel_check_size(out[0], static_cast<int32_t>(sizeof(PoseMatchResult)));
    if (!out[0].data) return;
    auto* result = out[0].as<PoseMatchResult>();
    // A missing request still resets the output, so no earlier result stays behind. A missing
    // database, entity table or rate table is handled by the search.
    if (!in[0].data) {
        result->init();
        return;
    }
    pose_match_search(*in[0].as<PoseMatchRequest>(), in[1].as<ComponentTable>(), in[2].as<PoseDatabase>(), in[3].data,
                      result);
}

const JobTypeDescriptor g_pose_match_job_type = make_job_type(pose_match_kernel, hash_name32("pose_match_kernel"));
static const JobTypeRegistration s_register_pose_match(g_pose_match_job_type);

// ---------------------------------------------------------------------------------------------
// Script classes.

namespace {

void init_pose(uintptr_t, void* object) { Block160::init_default(static_cast<Block160*>(object)); }
// Runs the conversions of a pose, two four-float vectors and a number, discards the results and
// returns nothing to the script.
int pose_check(lua_State* L) {
    LuaBinding::to_native(L, &g_pose_record_class.descriptor, 1, nullptr);
    LuaBinding::to_native(L, &g_float4_value_class.descriptor, 2, nullptr);
    LuaBinding::to_native(L, &g_float4_value_class.descriptor, 3, nullptr);
    luaL_checknumber(L, 4);
    return 0;
}

void construct_request(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<PoseMatchRequest*>(object)->init();
}
void init_request(uintptr_t, void* object) { static_cast<PoseMatchRequest*>(object)->init(); }
void destruct_request(LuaClassDescriptor*, void* object) {
    name_release_and_clear(static_cast<PoseMatchRequest*>(object)->clip_name);
}
// The offsets must follow the layout of PoseMatchRequest: the query's 160 bytes start at 48, so
// the origin comes at 208.
void request_members(LuaClassBuilder& b) {
    b.add_name_field("clip_name", 0)
        .add_int32_field("part_count", 8)
        .add_int32_field("part_index", 12)
        .add_entity_field("entity", 16)
        .add_int32_field("mode", 20)
        .add_vec2_field("target", 24)
        .add_float_field("height_threshold", 32)
        .add_value_field<g_pose_record_class>("query", 48)
        .add_vec2_field("origin", 208)
        .add_vec2_field("heading", 216);
}

void init_result(uintptr_t, void* object) { static_cast<PoseMatchResult*>(object)->init(); }
// The pose starts at 80 and takes 160 bytes, which gives the 240 of value_size below.
void result_members(LuaClassBuilder& b) {
    b.add_name_arg_field_readonly("clip", 0)
        .add_float_field("playback_time", 16)
        .add_optional_value_field<g_float4_value_class>("point", 32)
        .add_float_field_readonly("pose_time", 52)
        .add_float_field_readonly("best_cost", 56)
        .add_float_field_readonly("secondary_cost", 60)
        .add_value_field<g_pose_record_class>("pose", 80);
}

const LuaMethod kPoseMethods[] = {{"check", pose_check}};
LuaBoundClass* const kPosePrerequisites[] = {&g_float4_value_class};
const LuaClassSpec kPoseSpec = lua_value_class<Block160>(
    {.name = "PoseRecord", .bound = &g_pose_record_class, .alignment = 16, .init_default = init_pose, .value_size = 160,
     .methods = kPoseMethods, .prerequisites = kPosePrerequisites, .size_method = true});

LuaBoundClass* const kRequestPrerequisites[] = {&g_pose_record_class};
// Unlike the result, the request holds a counted name, so it has its own construct and destruct
// functions.
const LuaClassSpec kRequestSpec{.name = "PoseMatchRequest", .bound = &g_pose_match_request_class, .alignment = 16,
                                .size_of = lua_size_of<PoseMatchRequest>, .construct = construct_request,
                                .destruct = destruct_request, .init_default = init_request,
                                .members = request_members, .prerequisites = kRequestPrerequisites};

LuaBoundClass* const kResultPrerequisites[] = {&g_pose_record_class, &g_float4_value_class};
const LuaClassSpec kResultSpec = lua_value_class<PoseMatchResult>(
    {.name = "PoseMatchResult", .bound = &g_pose_match_result_class, .alignment = 16, .init_default = init_result,
     .value_size = 240, .members = result_members, .prerequisites = kResultPrerequisites});

LUA_REGISTER_CLASS(kPoseSpec);
LUA_REGISTER_CLASS(kRequestSpec);
LUA_REGISTER_CLASS(kResultSpec);

}  // namespace
