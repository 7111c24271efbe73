/*
 * Turns clip data and planned motions into times for scripts, and fills a per-entity table from
 * side defaults. The script functions unpack their Lua arguments, call the plain functions or
 * stamped_state_step, and push one number. Both travel-time functions rest on clip_travel_time, so
 * a clip that cannot be found counts as zero time in each. The two kernels stand apart from this:
 * they see just their input and output references and are reached through the job descriptors
 * registered here.
 */
#include "game/types/reach/motion_timing.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "game/state/jobs/job_record.h"
#include "game/types/gameplay_constants.h"
#include "game/types/reach/reach_search.h"
#include "game/types/services/world_inputs.h"
#include "script/binding/hash.h"
#include "script/binding/lua_class.h"
#include "script/binding/value_classes.h"
#include "script/modules/clip_player.h"
#include "script/modules/clip_tables.h"

using namespace motion_timing_constants;

// The velocity is projected onto the unit vector to the target: with the target straight along x
// and a velocity of (3, 4), closing is 3, and it turns negative when the state moves away. That
// value helps pick the clip, whose motion value is then taken over the remaining distance.
float move_clip_value_toward(const StampedRecord* s, const MotionRequest* r) {
    const float vx = r->target.x - s->position.x, vz = r->target.z - s->position.z;
    const float d = std::sqrt(vx * vx + vz * vz);
    // The negated comparison also returns 0 for a NaN distance, and it keeps the division below
    // from dividing by zero.
    if (!(d >= kClipMinDistance)) return 0.0f;
    const float ux = vx / d, uz = vz / d;
    const float closing = ux * s->velocity.x + uz * s->velocity.z;
    const uint8_t* entry = select_motion_clip(s->clip_set, r->selector, closing, ux * s->velocity.x);
    // The clip instance starts 16 bytes into the selected entry. Without an entry the clip is null
    // and is still passed on.
    const auto* clip = entry ? reinterpret_cast<const ClipInstance*>(entry + 16) : nullptr;
    const MotionSettings* settings = s->settings ? s->settings : &straight_line::kSettings;
    const float speed = r->speed_flag ? r->speed_setting : settings->default_speed;
    return clip_motion_value(clip, s->clip_player, r->end_speed, d, settings->clip_parameter, speed);
}

// For v = (3, 4) the length is 5; with a speed_a of 50 and a rate of 2 the divisor is 50 x 0.1 x 2
// = 10, which gives 0.5 before the kUnit factor.
float clip_travel_time(const float v[2], float rate, const char* name, const ClipTable* table) {
    ClipInstance clip;
    if (!table || !name || table->find_by_name(name, &clip) < 0) return 0.0f;
    const float len = std::sqrt(v[0] * v[0] + v[1] * v[1]);
    return len * gameplay_constants::kUnit / (static_cast<float>(clip.speed_a) * kClipRateScale * rate);
}

// A missing clip adds 0 but still counts in the mean, so times of 0 and 2 give 1.
float mean_clip_travel_time(const float v1[2], float rate1, const char* name1, const float v2[2], float rate2,
                            const char* name2, const ClipTable* table) {
    return (clip_travel_time(v2, rate2, name2, table) + clip_travel_time(v1, rate1, name1, table)) *
           reach_constants::kHalf;
}

void side_defaults_kernel(float, EntityContext*, const ComponentRef* in, void*, ComponentRef* out) {
    check_side_pair<EntityList>(in[0]);
    kernel_check_size(in[2], 5 * 2 * static_cast<int32_t>(sizeof(float)));  // five 8-byte pairs
    check_table(in[3]);
    if (in[3].data && out[0].data && out[0].size32() != in[3].size32()) fatal_error("motion timing: the output table's size differs from its previous value's");
    // The previous table may be the output itself; the copy is skipped then, because memcpy must
    // not be given overlapping ranges.
    if (out[0].data && in[3].data && out[0].data != in[3].data)
        std::memcpy(out[0].data, in[3].data, static_cast<size_t>(out[0].size32()));
    check_table(out[0]);  // after the copy, which writes the output's header
    const auto* sides = in[0].as<const SidePair<EntityList>>();
    const auto* defaults = in[2].as<const float>();
    auto* table = out[0].as<ComponentTable>();
    if (!sides || !defaults || !table) return;
    for (int32_t s = 1; s <= 2; ++s) {
        const EntityList& list = *sides->side(s);
        for (int32_t i = 0; i < list.size(); ++i) {
            auto* element = static_cast<float*>(table->element(list.entities[i]));
            // An entity without an element is skipped, and so is a row too short for the six
            // floats (24 bytes) written below.
            if (!element || table->stride < static_cast<int32_t>(6 * sizeof(float))) continue;
            // Takes the second float of each pair: k = 0 to 4 reads defaults 1, 3, 5, 7 and 9.
            for (int32_t k = 0; k < 5; ++k) element[k] = defaults[2 * k + 1];
            element[5] = 1.0f;
        }
    }
}

void fixed_pair_kernel(float, EntityContext*, const ComponentRef*, void*, ComponentRef* out) {
    kernel_check_size(out[0], 8);
    if (!out[0].data) return;
    const int32_t pair[2] = {2, 1};
    std::memcpy(out[0].data, pair, sizeof pair);
}

const JobTypeDescriptor g_side_defaults_job_type = make_job_type(side_defaults_kernel, hash_name32("side_defaults_kernel"));
const JobTypeDescriptor g_fixed_pair_job_type = make_job_type(fixed_pair_kernel, hash_name32("fixed_pair_kernel"));

namespace {
// The descriptors are defined above these objects because statics of one source file are
// initialized in order of definition.
const JobTypeRegistration s_side_defaults_job(g_side_defaults_job_type);
const JobTypeRegistration s_fixed_pair_job(g_fixed_pair_job_type);
}  // namespace

namespace {



void vec2_arg(lua_State* L, int arg, float out[2]) {
    Float2ValueA v{};
    g_float2_value_class.descriptor.to_native(L, &g_float2_value_class.descriptor, arg, &v);
    std::memcpy(out, &v, sizeof v);
}
const ClipTable* clip_table_arg(lua_State* L, int arg) {
    return static_cast<const ClipTable*>(LuaBinding::to_native(L, &g_clip_table_class.descriptor, arg, nullptr));
}
int script_clip_travel_time(lua_State* L) {
    float v[2];
    vec2_arg(L, 1, v);
    const float rate = static_cast<float>(luaL_checknumber(L, 2));
    const char* name = luaL_checkstring(L, 3);
    lua_pushnumber(L, clip_travel_time(v, rate, name, clip_table_arg(L, 4)));
    return 1;
}
int script_mean_clip_travel_time(lua_State* L) {
    float v1[2], v2[2];
    vec2_arg(L, 1, v1);
    const float r1 = static_cast<float>(luaL_checknumber(L, 2));
    const char* n1 = luaL_checkstring(L, 3);
    vec2_arg(L, 4, v2);
    const float r2 = static_cast<float>(luaL_checknumber(L, 5));
    const char* n2 = luaL_checkstring(L, 6);
    lua_pushnumber(L, mean_clip_travel_time(v1, r1, n1, v2, r2, n2, clip_table_arg(L, 7)));
    return 1;
}
// The seconds of stepping the state toward the request; the planned motion is discarded.
int script_motion_step_time(lua_State* L) {
    const auto* state = static_cast<const StampedRecord*>(LuaBinding::to_native(L, &g_stamped_record_class.descriptor, 1, nullptr));
    const auto* request = static_cast<const MotionRequest*>(LuaBinding::to_native(L, &g_motion_request_class.descriptor, 2, nullptr));
    // Allocated after both arguments are converted, so a script error raised by a conversion
    // leaves no buffer behind.
    auto motion = std::make_unique<Component12528>();
    motion->init();
    float distance = 0, speed = 0;
    lua_pushnumber(L, stamped_state_step(state, request, motion.get(), &distance, &speed));
    return 1;
}
const LuaMethod kTimingFunctions[] = {{"motion_step_time", script_motion_step_time},
                                      {"clip_travel_time", script_clip_travel_time},
                                      {"mean_clip_travel_time", script_mean_clip_travel_time}};
const LuaClassSpec kTimingSpec{.name = "motion_timing", .bound = nullptr, .module = "motion_timing",
                               .module_functions = kTimingFunctions};
LUA_REGISTER_CLASS(kTimingSpec);

}  // namespace
