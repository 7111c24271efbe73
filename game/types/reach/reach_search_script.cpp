// Script classes of the reach search: ReachResult and ReachStep (read-only views), TravelProfile,
// MoverSnapshot, ReachSearch (start on a job system, poll, finish), and profile_band_speed.
#include <cstring>
#include <new>

#include "game/state/jobs/job_system_script.h"
#include "game/types/gameplay_constants.h"
#include "game/types/orders/motion_plan_script.h"
#include "game/types/reach/candidate_choice.h"
#include "game/types/reach/reach_inputs.h"
#include "game/types/reach/reach_search.h"
#include "script/binding/job_holds.h"
#include "script/binding/kept_values.h"
#include "script/binding/member_kinds.h"
#include "script/hosting/speed_class.h"
#include "script/modules/float_range.h"

// Binds the reach search to Lua, so that a script can fill in a search, start it on a job system,
// poll it and collect the result. Between start and finish a worker reads the search's parameters
// and inputs in place, and much of the code here protects that time: setters refuse changes, the
// memory ranges are held, and references keep the result and snapshot objects alive. finish, or
// the collection of the search, waits for the job, lifts the hold and drops those references. The
// remaining classes give scripts the profile that a search needs and views of what it found.
LuaBoundClass g_reach_step_class;
LuaBoundClass g_reach_result_class;
LuaBoundClass g_travel_profile_class;
LuaBoundClass g_mover_snapshot_class;
LuaBoundClass g_reach_search_class;

using namespace member_kinds;

// Chooses one of three speed bands by x and returns the middle of that band, after raising its
// lower end to at least kUnit. With thresholds 2, 4, 8, 40 and a scale of 1, x = 3.9 takes the
// slow band, 4 up to just under 8 the medium one, and 8 or more the fast one. The first and last
// thresholds play no part. A NaN fails both comparisons and so takes the medium band.
float profile_band_speed(const TravelProfile& p, float x) {
    const float t1 = p.thresholds[1] * reach_constants::kThresholdScale;
    const float t2 = p.thresholds[2] * reach_constants::kThresholdScale;
    const RangePair band = x < t1 ? p.slow_band : (x >= t2 ? p.fast_band : p.medium_band);
    // Only the lower end is raised. A band whose max lies below kUnit therefore yields a speed
    // above its own max: a band of 0 to 0 gives half of kUnit.
    const float low = band.min > gameplay_constants::kUnit ? band.min : gameplay_constants::kUnit;
    return (low + band.max) * reach_constants::kHalf;
}

namespace {

// ReachStep: a 44-byte plain value.
void step_members(LuaClassBuilder& b) {
    // The valid flag is not bound. Scripts meet a result's steps through active_steps, which has
    // already left out the invalid ones.
    add_vec2_field_readonly(b, offsetof(ReachStep, target), "target");
    add_vec2_field_readonly(b, offsetof(ReachStep, spare_a), "spare_a");
    add_vec2_field_readonly(b, offsetof(ReachStep, spare_b), "spare_b");
    b.field_readonly("arrival_time", &ReachStep::arrival_time)
        .add_value_field_readonly<g_float_range_class>("window", offsetof(ReachStep, window))
        .field_readonly("mover_speed", &ReachStep::mover_speed)
        .add_bool_field_readonly("succeeded", offsetof(ReachStep, succeeded));
}
LuaBoundClass* const kStepPrerequisites[] = {&g_float2_value_class, &g_float_range_class};
const LuaClassSpec kReachStepSpec = lua_value_class<ReachStep>(
    {.name = "ReachStep",
     .bound = &g_reach_step_class,
     .alignment = 4,
     .construct = [](lua_State*, LuaClassDescriptor*, void* o, uintptr_t, int) {
         // ReachStep::clear does not write arrival_time, mover_speed or succeeded, so a new step
         // is zeroed whole instead.
         std::memset(o, 0, sizeof(ReachStep));
     },
     .members = step_members,
     .prerequisites = kStepPrerequisites});

// ReachResult: read-only members; active_steps maps the numbers of the valid steps to them.
void result_members(LuaClassBuilder& b) {
    static const char* const kValues[10] = {"value_0", "value_1", "value_2", "value_3", "value_4",
                                            "value_5", "value_6", "value_7", "value_8", "value_9"};
    // The floats lie side by side, so value_3 is found 12 bytes after value_0. The names must stay
    // in array order.
    for (int32_t i = 0; i < 10; ++i) b.add_float_field_readonly(kValues[i], int32_t(offsetof(ReachResult, values) + 4 * i));
    b.field_readonly("arrival_time", &ReachResult::arrival_time)
        .field_readonly("travel_time", &ReachResult::travel_time)
        .field_readonly("value_10", &ReachResult::value_10)
        .field_readonly("tag", &ReachResult::tag)
        .add_bool_field_readonly("found", offsetof(ReachResult, found))
        .field_readonly("travel_speed", &ReachResult::travel_speed)
        .add_bool_field_readonly("succeeded", offsetof(ReachResult, succeeded));
    add_value8_field_readonly(b, offsetof(ReachResult, travel_end_tick), "travel_end_tick");
    add_value8_field_readonly(b, offsetof(ReachResult, arrival_tick), "arrival_tick");
    add_value_field_b_readonly(b, offsetof(ReachResult, anchor_point), "anchor_point");
    add_value_field_b_readonly(b, offsetof(ReachResult, target_point), "target_point");
    struct V2 {
        const char* name;
        size_t offset;
    };
    // Each entry pairs a script name with a byte offset, and the loop below binds it as two
    // floats. Nothing checks the field's type, so an entry added here must name a PlanVec2.
    const V2 kVec2[] = {{"point_a", offsetof(ReachResult, point_a)},
                        {"point_b", offsetof(ReachResult, point_b)},
                        {"target", offsetof(ReachResult, target)},
                        {"line_direction", offsetof(ReachResult, line_direction)},
                        {"mover_velocity", offsetof(ReachResult, mover_velocity)},
                        {"reference_position", offsetof(ReachResult, reference_position)},
                        {"reference_heading", offsetof(ReachResult, reference_heading)},
                        {"reference_velocity", offsetof(ReachResult, reference_velocity)},
                        {"reference_position_2", offsetof(ReachResult, reference_position_2)},
                        {"reference_heading_2", offsetof(ReachResult, reference_heading_2)},
                        {"reference_velocity_2", offsetof(ReachResult, reference_velocity_2)},
                        {"to_target", offsetof(ReachResult, to_target)}};
    for (const V2& v : kVec2) add_vec2_field_readonly(b, int32_t(v.offset), v.name);
    // The null setter makes motion read-only like the other members. The getter receives the
    // address of the plan inside the result.
    b.add_member("motion", int32_t(offsetof(ReachResult, motion)), nullptr, [](lua_State* L, const void* f) {
        return LuaBinding::push_object(L, &g_motion_plan_class.descriptor, f);
    });
}
// Builds a table keyed by step number, counted from 1, and leaves gaps where a step is not valid.
// If steps[0] and steps[2] are valid, the keys are 1 and 3, so a script should walk the table with
// pairs; ipairs would stop after 1. A result without valid steps gives an empty table.
int result_active_steps(lua_State* L) {
    const auto* r = lua_self<ReachResult>(L, g_reach_result_class);
    lua_newtable(L);
    LuaClassDescriptor* d = &g_reach_step_class.descriptor;
    for (int32_t i = 0; i < reach_constants::kProbeCount; ++i) {
        if (!r->steps[i].valid) continue;
        d->push(L, d, &r->steps[i]);
        // The pushed step is on top and the table just below it, hence -2. The call pops the step,
        // which leaves the table on top for the next round and for the return.
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}
const LuaMethod kResultMethods[] = {{"active_steps", result_active_steps}};
void construct_result(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<ReachResult*>(object)->init();
}
// Empties the waypoint lists of the request and the motion, and the motion's events, by setting
// their counts to 0. No memory is freed here.
void destruct_result(LuaClassDescriptor*, void* object) {
    auto* r = static_cast<ReachResult*>(object);
    r->request.waypoints.count = 0;
    r->motion.event_count = 0;
    r->motion.waypoints.count = 0;
}
// Names the classes whose values the result hands out: steps from active_steps, the plan from
// motion, and the vector and tick values. A new member of another class needs its class added
// here.
LuaBoundClass* const kResultPrerequisites[] = {&g_reach_step_class, &g_motion_plan_class, &g_float2_value_class,
                                               &g_float4_value_class, &g_int64_value_class};
const LuaClassSpec kReachResultSpec{.name = "ReachResult",
                                    .bound = &g_reach_result_class,
                                    .storage = kLuaStorageObject,
                                    .alignment = 16,
                                    .size_of = lua_size_of<ReachResult>,
                                    .construct = construct_result,
                                    .destruct = destruct_result,
                                    .init_default = [](uintptr_t, void* o) { static_cast<ReachResult*>(o)->init(); },
                                    .methods = kResultMethods,
                                    .members = result_members,
                                    .prerequisites = kResultPrerequisites,
                                    .size_method = true};

// TravelProfile.
void profile_members(LuaClassBuilder& b) {
    // The four thresholds are bound as one four-float value, so a script reads or assigns them
    // together. profile_band_speed expects the second to be no greater than the third; otherwise
    // the medium band is never chosen for an ordinary number.
    b.add_value_field<g_float4_value_class>("thresholds", offsetof(TravelProfile, thresholds))
        .add_value_field<g_float_range_class>("distance_range", offsetof(TravelProfile, distance_range))
        .add_value_field<g_float_range_class>("time_range", offsetof(TravelProfile, time_range))
        .add_value_field<g_float_range_class>("slow_band", offsetof(TravelProfile, slow_band))
        .add_value_field<g_float_range_class>("medium_band", offsetof(TravelProfile, medium_band))
        .add_value_field<g_float_range_class>("fast_band", offsetof(TravelProfile, fast_band))
        .field("angle_weight", &TravelProfile::angle_weight)
        .field("distance_weight", &TravelProfile::distance_weight)
        .field("lead_time", &TravelProfile::lead_time)
        .field("factor_d", &TravelProfile::factor_d)
        .field("inner_angle", &TravelProfile::inner_angle)
        .field("outer_angle", &TravelProfile::outer_angle)
        .field("judge", &TravelProfile::judge);
    // These three carry a present flag beside the number, so an unset class differs from class 0.
    add_optional_class_field<g_speed_class_enum, 4>(b, offsetof(TravelProfile, floor_index), "floor_index");
    add_optional_class_field<g_speed_class_enum, 4>(b, offsetof(TravelProfile, speed_index), "speed_index");
    add_optional_class_field<g_speed_class_enum, 4>(b, offsetof(TravelProfile, limit_index), "limit_index");
    // The profile owns a reference to each name it holds, which destruct_profile gives back. Code
    // that writes these pointers directly must keep that count right.
    add_nullable_name_field(b, offsetof(TravelProfile, name_1), "name_1");
    add_nullable_name_field(b, offsetof(TravelProfile, name_2), "name_2");
}
// Also serves as init_default, which passes null for the state and the descriptor; that works
// because only object is used here. The zeroing has to come before init, or it would wipe the
// values init sets. It also starts both name pointers at null.
void construct_profile(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    std::memset(object, 0, sizeof(TravelProfile));  // unset floats start at 0
    static_cast<TravelProfile*>(object)->init();
}
// The profile's two name members each hold a reference to their name.
void destruct_profile(LuaClassDescriptor*, void* object) {
    auto* p = static_cast<TravelProfile*>(object);
    for (const void** n : {&p->name_1, &p->name_2}) {
        // The pointer is cleared once its reference is given back, so the profile no longer points
        // at a name it does not own.
        name_release(static_cast<NameHandle*>(const_cast<void*>(*n)));
        *n = nullptr;
    }
}
LuaBoundClass* const kProfilePrerequisites[] = {&g_float4_value_class, &g_float_range_class, &g_speed_class_enum};
const LuaClassSpec kTravelProfileSpec{.name = "TravelProfile",
                                      .bound = &g_travel_profile_class,
                                      .storage = kLuaStorageObject,
                                      .alignment = 16,
                                      .size_of = lua_size_of<TravelProfile>,
                                      .construct = construct_profile,
                                      .destruct = destruct_profile,
                                      .init_default = [](uintptr_t, void* o) { construct_profile(nullptr, nullptr, o, 0, 0); },
                                      .members = profile_members,
                                      .prerequisites = kProfilePrerequisites,
                                      .size_method = true};

// MoverSnapshot: an opaque record scripts hand to searches.
const LuaClassSpec kMoverSnapshotSpec{.name = "MoverSnapshot",
                                      .bound = &g_mover_snapshot_class,
                                      .storage = kLuaStorageObject,
                                      .alignment = 16,
                                      .size_of = lua_size_of<MoverSnapshot>,
                                      .construct = [](lua_State*, LuaClassDescriptor*, void* o, uintptr_t, int) {
                                          // Zeroing first gives the padding and the state bytes a
                                          // defined content whatever init writes.
                                          std::memset(o, 0, sizeof(MoverSnapshot));
                                          static_cast<MoverSnapshot*>(o)->init();
                                      },
                                      .size_method = true};

// ReachSearch.
void release_refs(lua_State* L, ReachSearch* s) {
    // Without a Lua state there is no registry to release from, so the references are left alone.
    // The guide's reference is not dropped here either: the guide belongs to the search's settings
    // and stays set from one search to the next.
    if (!L) return;
    LuaBinding::release_ref(L, &s->params.result_ref);
    LuaBinding::release_ref(L, &s->params.snapshot_ref);
}
// While the job runs it reads the search's parameters and every input it was handed: writes into
// any of them (the search's members, the profile's and the input records' fields, a speed table's
// set_speed) are refused until finish.
constexpr char kPendingReason[] = "a search is pending; finish it before changing what it reads";
// Takes the ranges from the job record and not from the search, because the record has the sizes
// start worked out for the variable-size blocks. Range 0 is the search's own params. An absent
// input gives a null range of size 0. A job must be pending, since the record is read through
// s->pending.
void hold_inputs(const ReachSearch* s) {
    JobHeldRange ranges[kReachInputCount];
    for (int32_t i = 0; i < kReachInputCount; ++i)
        ranges[i] = JobHeldRange{s->pending->inputs[i].data, static_cast<size_t>(s->pending->inputs[i].size)};
    job_hold(s, ranges, kPendingReason);
}
// Waits first and lifts the hold second. In the other order a script could write into memory that
// the worker is still reading. Both finish and the collection of a search come through here, so
// the hold ends either way; on an idle search the result is null.
ReachResult* finish_search(ReachSearch* s) {
    ReachResult* r = s->finish();
    job_release(s);
    return r;
}
// Called as search:start(jobs, result, snapshot), which puts the result at stack index 3 and the
// snapshot at 4. luaL_error does not return, so the code after the switch runs only when the job
// has been submitted.
int search_start(lua_State* L) {
    auto* s = lua_self<ReachSearch>(L, g_reach_search_class);
    JobSystem* jobs = lua_check_job_system(L, 2);
    auto* result = static_cast<ReachResult*>(LuaBinding::to_native(L, &g_reach_result_class.descriptor, 3, nullptr));
    auto* snap = static_cast<MoverSnapshot*>(LuaBinding::to_native(L, &g_mover_snapshot_class.descriptor, 4, nullptr));
    switch (s->start(jobs, result, snap)) {
        case ReachSearch::kStartOk: break;
        case ReachSearch::kStartPending: return luaL_error(L, "ReachSearch: a search is pending; finish it first");
        case ReachSearch::kStartNoProfile: return luaL_error(L, "ReachSearch: no travel profile set");
        case ReachSearch::kStartMissingInput: return luaL_error(L, "ReachSearch: an input the search reads is not set");
        case ReachSearch::kStartNoMemory: return luaL_error(L, "ReachSearch: not enough memory");
    }
    // The hold and the references are set up only after a successful start. A second start during
    // a pending search ends in the error above and so cannot replace the references that the
    // running search relies on.
    hold_inputs(s);
    // Finish copies the job's outputs into both objects: keep them alive until then.
    LuaBinding::store_ref(L, 3, &s->params.result_ref);
    LuaBinding::store_ref(L, 4, &s->params.snapshot_ref);
    return 0;
}
int search_is_done(lua_State* L) {
    // Stays true after the job has ended until finish is called, then turns false again.
    lua_pushboolean(L, lua_self<ReachSearch>(L, g_reach_search_class)->is_done());
    return 1;
}
int search_finish(lua_State* L) {
    auto* s = lua_self<ReachSearch>(L, g_reach_search_class);
    // Blocks the calling script until the job has ended, so a script that must not stall polls
    // is_done first.
    ReachResult* r = finish_search(s);
    // Pushes the very object the script gave to start, not a copy. It has to be on the stack
    // before release_refs drops the reference, which may be the last thing keeping it alive. When
    // no search was started the script gets nil.
    if (r && s->params.result_ref != -1) LuaBinding::push_ref(L, s->params.result_ref);
    else lua_pushnil(L);
    release_refs(L, s);
    return 1;
}
// The guide: a TargetPoint script value. The search points into the value, so the member keeps
// a reference to it for as long as it is set; while a search is pending the job reads it, so it
// cannot change then. nil clears it.
constexpr size_t kGuideField = offsetof(ReachSearch, inputs) + sizeof(void*) * ReachSearch::kGuide;
// A member callback receives only the field's address, so the search is found by stepping back by
// the field's offset. The guide is input reference 11, which puts it at 264 + 11 * 8 = 352 bytes.
// The constness is dropped so that the setter and the getter can share this.
ReachSearch* search_of_guide(const void* field) {
    return reinterpret_cast<ReachSearch*>(const_cast<char*>(static_cast<const char*>(field)) - kGuideField);
}
int set_guide_member(lua_State* L, int arg, void* field) {
    ReachSearch* s = search_of_guide(field);
    if (s->pending) return luaL_error(L, "ReachSearch: a search is pending; finish it before changing its guide");
    // The conversion comes before any change, so an error raised by it leaves the old guide and
    // its reference in place.
    void* p = lua_isnoneornil(L, arg) ? nullptr : LuaBinding::to_native(L, &g_target_point_class.descriptor, arg, nullptr);
    LuaBinding::assign_slot(L, arg, &s->params.guide_ref);
    // The pointer leads into the script value, so it must change together with guide_ref: a new
    // pointer without the reference could outlive its value. After nil it is null, and start
    // refuses the search until a guide is set.
    s->inputs[ReachSearch::kGuide] = p;
    return 0;
}
int push_guide_member(lua_State* L, const void* field) {
    const ReachSearch* s = search_of_guide(field);
    // A guide set by a script comes back as the same value, so changes made through it reach the
    // search.
    if (s->params.guide_ref >= 0) {
        LuaBinding::push_ref(L, s->params.guide_ref);
        return 1;
    }
    // Set by the engine rather than a script: a copy of the value.
    LuaClassDescriptor* d = &g_target_point_class.descriptor;
    return d->push(L, d, s->inputs[ReachSearch::kGuide]);
}

// The profile, snapshot and input members: object members, which keep the script values they point
// into (a copy keeps them too). A pending job reads them, so they cannot change then.
template <size_t Offset, LuaMemberSet Set>
int set_unless_pending(lua_State* L, int arg, void* field) {
    // Offset and Set are template parameters because the binder takes a plain function, and the
    // call itself does not say which member it serves. Each member thus gets its own instance.
    // Offset must be that of the bound field, or the search computed here, and its pending test,
    // would be wrong.
    auto* s = reinterpret_cast<ReachSearch*>(static_cast<char*>(field) - Offset);
    if (s->pending) return luaL_error(L, "ReachSearch: a search is pending; finish it before changing what it reads");
    return Set(L, arg, field);
}
template <LuaBoundClass& C, size_t Offset, LuaMemberSet Set = set_object_ref_member<C>>
void add_kept_member(LuaClassBuilder& b, const char* name) {
    // Only the setter is guarded. Reading a member during a pending search changes nothing the job
    // uses.
    b.add_member(name, int32_t(Offset), set_unless_pending<Offset, Set>, push_object_ref_member<C>);
}
template <LuaBoundClass& C, ReachSearch::Ref R>
void add_kept_input(LuaClassBuilder& b, const char* name) {
    // Turns a Ref into its place in the inputs array: kSpeedTable is 1, so its pointer is at 264 +
    // 8 = 272 bytes. Unlike the snapshot and the profile, which use the default setter, inputs
    // take the one that accepts nil.
    add_kept_member<C, offsetof(ReachSearch, inputs) + sizeof(void*) * R, set_object_ref_or_nil_member<C>>(b, name);
}

// Makes an idle search with the same settings. The original may be pending, since it is only read;
// its job, job system and result stay with it.
int search_copy(lua_State* L) {
    const auto* s = lua_self<ReachSearch>(L, g_reach_search_class);
    auto* c = static_cast<ReachSearch*>(LuaBinding::new_instance(L, &g_reach_search_class.descriptor, sizeof(ReachSearch), 0));
    c->init();
    c->params = s->params;
    // The copied numbers are references owned by the original. If the copy kept them, both
    // searches would release the same ones, so they are reset before the copy takes a guide
    // reference of its own.
    c->params.guide_ref = c->params.result_ref = c->params.snapshot_ref = -1;
    if (s->params.guide_ref >= 0) {
        LuaBinding::push_ref(L, s->params.guide_ref);
        LuaBinding::store_ref(L, -1, &c->params.guide_ref);
        // Puts the new search back on top of the stack, where copy_kept_values looks for it and
        // from where it is returned.
        lua_pop(L, 1);
    }
    LuaBinding::copy_kept_values(L, 1, -1);
    c->snapshot = s->snapshot;
    c->profile = s->profile;
    // The input pointers can be shared because the kept values were copied with them and the guide
    // has its own reference. A guide set by the engine has no reference, so just its pointer is
    // carried over.
    std::memcpy(c->inputs, s->inputs, sizeof c->inputs);
    return 1;
}
const LuaMethod kSearchMethods[] = {
    {"start", search_start}, {"is_done", search_is_done}, {"finish", search_finish}, {"copy", search_copy}};
void search_members(LuaClassBuilder& b) {
    // The setters for the plain parameters get no pending check here. They depend on hold_inputs,
    // whose first range covers params.
    add_vec2_field(b, offsetof(ReachSearch, params.point_0), "point_0");
    add_vec2_field(b, offsetof(ReachSearch, params.direction), "direction");
    add_vec2_field(b, offsetof(ReachSearch, params.point_1), "point_1");
    b.add_value_field_b("offset", offsetof(ReachSearch, params.offset))
        .add_value_field_b("extent", offsetof(ReachSearch, params.extent));
    add_optional_vec4_field(b, offsetof(ReachSearch, params.optional_point), "optional_point");
    static const char* const kPoints[5] = {"point_2", "point_3", "point_4", "point_5", "point_6"};
    // The names run two ahead of the index: points[0] is point_2, and point_4 is points[2], 16
    // bytes into the array.
    for (int32_t i = 0; i < 5; ++i) add_vec2_field(b, int32_t(offsetof(ReachSearch, params.points) + 8 * i), kPoints[i]);
    add_value8_field(b, offsetof(ReachSearch, params.search_tick), "search_tick");
    add_value8_field(b, offsetof(ReachSearch, params.second_tick), "second_tick");
    b.add_float_field("weight_a", offsetof(ReachSearch, params.weight_a))
        .add_float_field("weight_b", offsetof(ReachSearch, params.weight_b))
        .add_float_field("speed_threshold", offsetof(ReachSearch, params.speed_threshold))
        .add_float_field("spare_weight", offsetof(ReachSearch, params.spare_weight))
        .add_float_field("lookahead", offsetof(ReachSearch, params.lookahead))
        .add_float_field("weight_c", offsetof(ReachSearch, params.weight_c))
        .add_float_field("state_weight", offsetof(ReachSearch, params.state_weight))
        .add_int32_field("mode", offsetof(ReachSearch, params.mode));
    // These pointers lie after params and so outside the range held for it. That is why they, and
    // the inputs below, go through set_unless_pending.
    add_kept_member<g_mover_snapshot_class, offsetof(ReachSearch, snapshot)>(b, "snapshot");
    add_kept_member<g_travel_profile_class, offsetof(ReachSearch, profile)>(b, "profile");
    // The input references but the guide: each converts through its record's class; nil clears it.
    add_kept_input<g_path_tuning_class, ReachSearch::kSelectorSource>(b, "selector_source");
    // start takes an input's size from a table by job input, not from the object it is given. The
    // class paired with each Ref must therefore be the record of that size, or the job would be
    // told a wrong length.
    add_kept_input<g_speed_table_class, ReachSearch::kSpeedTable>(b, "speed_table");
    add_kept_input<g_motion_plan_class, ReachSearch::kReferenceMotion>(b, "reference_motion");
    add_kept_input<g_motion_plan_class, ReachSearch::kMoverMotion>(b, "mover_motion");
    add_kept_input<g_motion_context_block_class, ReachSearch::kContextBlock>(b, "context_block");
    add_kept_input<g_request_source_class, ReachSearch::kRequestSource>(b, "request_source");
    add_kept_input<g_Component64_class, ReachSearch::kStateA>(b, "state_input_a");
    add_kept_input<g_Component656_class, ReachSearch::kStateB>(b, "state_input_b");
    add_kept_input<g_sized_block_class, ReachSearch::kSizedBlock>(b, "sized_block");
    add_kept_input<g_Component32_class, ReachSearch::kStateC>(b, "state_input_c");
    add_kept_input<g_Component14880_class, ReachSearch::kAux3>(b, "aux_3");
    add_kept_input<g_Component23552_class, ReachSearch::kStateE>(b, "state_input_e");
    // G is the 91,136-byte record and F the 629,784-byte one, and G comes first in Ref.
    add_kept_input<g_Component91136_class, ReachSearch::kStateG>(b, "state_input_g");
    add_kept_input<g_Component629784_class, ReachSearch::kStateF>(b, "state_input_f");
    // The guide does not use add_kept_input because it is held through guide_ref, and because its
    // getter must also cope with a guide that has no script value behind it.
    b.add_member("guide", int32_t(kGuideField), set_guide_member, push_guide_member);
}
void construct_search(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    // Leaves pending null, so a search that is collected without ever being started has no job to
    // wait for.
    static_cast<ReachSearch*>(object)->init();
}
// A collected search first waits for its job: the job's outputs must stay alive until it has run.
void destruct_search(LuaClassDescriptor*, void* object) {
    auto* s = static_cast<ReachSearch*>(object);
    finish_search(s);
    lua_State* L = script_calling_state();
    // Comes after finish_search, which still copies the job's outputs into the two objects these
    // references keep alive.
    release_refs(L, s);
    LuaBinding::release_ref(L, &s->params.guide_ref);
}
// Covers the classes of the members and also those of start's arguments. An input of a new record
// type needs its class here as well as in search_members.
LuaBoundClass* const kSearchPrerequisites[] = {&g_reach_result_class, &g_travel_profile_class, &g_mover_snapshot_class,
                                               &g_motion_plan_class,  &g_job_system_class,     &g_float2_value_class,
                                               &g_float4_value_class, &g_int64_value_class,    &g_target_point_class,
                                               &g_path_tuning_class,  &g_speed_table_class,    &g_motion_context_block_class,
                                               &g_request_source_class, &g_sized_block_class,  &g_Component64_class,
                                               &g_Component656_class, &g_Component32_class,    &g_Component14880_class,
                                               &g_Component23552_class, &g_Component91136_class, &g_Component629784_class};
const LuaClassSpec kReachSearchSpec{.name = "ReachSearch",
                                    .bound = &g_reach_search_class,
                                    .storage = kLuaStorageObject,
                                    .alignment = 16,
                                    .size_of = lua_size_of<ReachSearch>,
                                    .construct = construct_search,
                                    .destruct = destruct_search,
                                    .init_default = [](uintptr_t, void* o) { static_cast<ReachSearch*>(o)->init(); },
                                    .methods = kSearchMethods,
                                    .members = search_members,
                                    .prerequisites = kSearchPrerequisites,
                                    .size_method = true};

// A second argument that is not a number raises a Lua error. The number is narrowed to float
// before the comparison, so one a hair under a threshold can round onto it: with a threshold of 4,
// 3.9999999999 becomes 4 and takes the medium band.
int script_profile_band_speed(lua_State* L) {
    const auto* p = static_cast<const TravelProfile*>(LuaBinding::to_native(L, &g_travel_profile_class.descriptor, 1, nullptr));
    const float x = static_cast<float>(luaL_checknumber(L, 2));
    lua_pushnumber(L, profile_band_speed(*p, x));
    return 1;
}
const LuaMethod kReachFunctions[] = {{"profile_band_speed", script_profile_band_speed}};
// Has no bound class: it just places profile_band_speed in the reach module.
const LuaClassSpec kReachModuleSpec{.name = "reach", .module = "reach", .module_functions = kReachFunctions};

// Within this list a class comes after the ones it names as prerequisites: the step before the
// result, and the result, profile and snapshot before the search.
LUA_REGISTER_CLASS(kReachStepSpec);
LUA_REGISTER_CLASS(kReachResultSpec);
LUA_REGISTER_CLASS(kTravelProfileSpec);
LUA_REGISTER_CLASS(kMoverSnapshotSpec);
LUA_REGISTER_CLASS(kReachSearchSpec);
LUA_REGISTER_CLASS(kReachModuleSpec);

}  // namespace
