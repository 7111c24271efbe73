// The target-track kernel, its job builder and its script classes.
#include "script/hosting/target_track.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "game/sim/anim/playback_controller.h"
#include "game/state/jobs/job_producer.h"
#include "script/binding/job_holds.h"
#include "game/state/jobs/job_system.h"
#include "game/state/jobs/job_system_script.h"
#include "game/types/orders/motion_plan.h"
#include "game/types/sim_state.h"
#include "game/types/track_inputs.h"
#include "script/binding/fatal_error.h"
#include "script/binding/hash.h"
#include "script/binding/lua_class.h"
#include "script/binding/name_handle.h"
#include "script/binding/value_classes.h"
#include "script/hosting/component_table_script.h"
#include "script/hosting/pose_libraries.h"
#include "script/modules/look_at_controller.h"
#include "script/binding/saturating_cast.h"

// Clears the running values but not everything: of the two targets only the enabled byte is
// cleared, so their other parameters stay behind and must not be read while absent. vectors0,
// vectors1 and item_vector are not touched. A blend_id of 0 matches the id the kernel uses when it
// has no transition source, so a reset state starts no transition until an override or item brings
// another id.
void TargetTrackState::reset() {
    target0.params.enabled = target1.params.enabled = 0;
    weight0 = weight1 = 0;
    controller_value = 0;
    flag0 = flag1 = 0;
    point0.present = point1.present = 0;
    heading = 0, heading_item = 0, heading_from = 0, blend_id = 0;
    blend_start = blend_end = 0;
    blend_from = blend_to = blend_value = level = 0;
    lookup_value = kLookupAfterReset;
    since_start = 0;
    stamp = 0;
    extra[0] = extra[1] = extra[2] = 0;
}

// ---------------------------------------------------------------------------------------------
// Kernel.
namespace {

// Index of each block in the kernel's input array. The order is shared with kInputSizes and
// kInputs, so an input added or moved here must be added or moved in both.
enum TrackInput : int32_t {
    kInTime, kInMap, kInSim, kInProfiles, kInShared, kInObjects, kInController, kInPointers,
    kInBody, kInSmall, kInChoice, kInName, kInRegistry, kInState,
};
// Expected byte size per input, in TrackInput order. The literal 23552 for the shared block is
// repeated in kInputs and the two must stay equal.
constexpr int32_t kInputSizes[kTargetTrackInputs] = {
    sizeof(TrackTime), sizeof(IntKeyedMapBlock), sizeof(Component12528), sizeof(ProfileTable), 23552,
    -1 /* the object block's own padded size */, sizeof(PlaybackController), sizeof(PointerList984),
    sizeof(Component20304), sizeof(Component16), sizeof(ChoiceState), sizeof(NameComponent64), sizeof(NameRegistry),
    sizeof(TargetTrackState),
};
static_assert(kInputSizes[kInMap] == 174784 && kInputSizes[kInController] == 1360 && kInputSizes[kInRegistry] == 20432);

// The cast is unchecked, so it relies on the kernel's size checks and on k naming the right type.
// An absent input comes back as null, which callers test.
template <typename T>
const T* input(const ComponentRef* in, TrackInput k) {
    return static_cast<const T*>(in[k].data);
}

// The newest entry sits at head + count - 1, wrapped into the ring: head kRingSize - 1 with count
// 2 gives index 0. The second modulo keeps the index non-negative even if the sum is negative. A
// null controller, an empty ring or an entry without a move gives null, so a non-null item also
// proves that the controller is non-null; the kernel depends on this.
const PlaybackItem* newest_item(const PlaybackController* c) {
    if (!c || c->count < 1) return nullptr;
    const int32_t k = ((c->head + c->count - 1) % PlaybackController::kRingSize + PlaybackController::kRingSize) %
                      PlaybackController::kRingSize;
    const PlaybackMove* move = c->ring[k].move;
    return move ? &move->item : nullptr;
}

// An absent source only switches the destination off; its old parameters remain, so presence has
// to be tested before they are used.
void copy_target(SmoothingSlot& to, const SmoothingSlot& from) {
    if (from.present()) to = from;
    else to.params.enabled = 0;
}

// Angle of the item's vector, turned by the direction of its first object and measured against the
// item's frame, times kAngleScale. With first (0, 0), second (0, 2), vector (1, 0) and frame (0,
// 1), the direction is (0, 1), p is 1 and q is 0, so the result is a quarter turn. Disabled
// objects or frame, or no object, give 0.
float raw_heading(const PlaybackItem& item, const ObjectBlock* objects) {
    if (!item.objects_enabled || !item.frame_enabled || item.object_count < 1) return 0.0f;
    const TrackObject* x = objects ? objects->object(item.objects[0].object_index) : nullptr;
    if (!x) return 0.0f;  // no object to measure from
    const float dx = x->second[0] - x->first[0], dz = x->second[1] - x->first[1];
    const float d2 = dx * dx + dz * dz;
    // Direction used when the two points nearly coincide; it keeps the division by the distance
    // below from running on a length near zero.
    float ux = 0.0f, uz = kOne;
    if (d2 >= kDirectionEpsilon) {
        const float inv = 1.0f / std::sqrt(d2);
        ux = dx * inv, uz = dz * inv;
    }
    const float h = item.vector[0], l = item.vector[1];
    const float p = h * uz + l * ux, q = l * uz - h * ux;
    const float fx = item.frame[0], fy = item.frame[1];
    return std::atan2(fy * p - fx * q, fy * q + fx * p) * kAngleScale;
}

}  // namespace

// Advances one entity's track state by one step. The previous state is copied to the output and
// then edited in place, so whatever a branch skips keeps its last value. The blend value is worked
// out first, from the override or the newest item, and runs even without an item. Targets,
// heading, weights and level need an item, and are switched off or zeroed without one. The stamp
// and extra values are copied last, whether or not there is an item.
void target_track_kernel(float, EntityContext*, const ComponentRef* in, void*, ComponentRef* outputs) {
    for (int32_t k = 0; k < kTargetTrackInputs; ++k) {
        if (k == kInObjects) {
            // The object block varies in length, so it is checked against the size it reports
            // itself; that needs a non-null block, hence the separate branch.
            if (const auto* block = input<ObjectBlock>(in, kInObjects))
                kernel_check_size(in[k], static_cast<int32_t>(block->padded_size()));
        } else {
            kernel_check_size(in[k], kInputSizes[k]);
        }
    }
    kernel_check_size(outputs[0], sizeof(TargetTrackState));
    // Must come before any write to s: the blend, heading, weights and level below all continue
    // from last step's values.
    kernel_copy_output(in[kInState], outputs[0]);
    auto* s = static_cast<TargetTrackState*>(outputs[0].data);
    const auto* time = input<TrackTime>(in, kInTime);
    // Only the state and the time are indispensable. Every other input may be null and is tested
    // where it is used.
    if (!s || !time) return;
    const int64_t now = time->now;
    const float dt = time->dt;

    const auto* sim = input<Component12528>(in, kInSim);
    const auto* profiles = input<ProfileTable>(in, kInProfiles);
    const TrackProfileRecord* profile = nullptr;
    if (sim && profiles) {
        uint32_t id;
        // The profile id is the first four bytes of the sim component; memcpy reads them without
        // treating the component as an integer object.
        std::memcpy(&id, sim, 4);
        profile = profiles->find(id);
    }
    const SimState* sim_state = sim ? SimState::find(*sim, *time) : nullptr;
    const auto* controller = input<PlaybackController>(in, kInController);
    const PlaybackItem* item = newest_item(controller);
    const auto* pointers = input<PointerList984>(in, kInPointers);
    const OverrideRecord* over = pointers ? pointers->last_override() : nullptr;

    // Transition source: the active override, else (or when its target is exactly 0) the item.
    float d = kTrackDefaultDuration, c = 0.0f;
    // With no source at all the id stays 0 and the target 0.
    int32_t b = 0;
    int64_t a = 0;
    if (over && over->active) {
        d = over->blend_duration * kTrackDurationScale;
        // Counts down from the largest 32-bit value, so priority 5 gives id 2147483642. The id
        // depends on the priority alone: a new override with the same priority does not start a
        // new transition.
        b = static_cast<int32_t>(2147483647LL - over->priority);
        c = over->blend_to;
        a = over->earliest_start;
    }
    // The item replaces all four values together, so duration, id, target and start time come from
    // one source. If there is no item, an active override with target 0 keeps its own values.
    if (item && c == 0.0f) {
        d = item->blend_duration * kTrackDurationScale;
        b = item->id;
        c = item->blend_to;
        a = item->start_time;
    }
    // A transition starts only when the source id changes; a new target under the same id is
    // ignored. Starting from the current blend_value lets a transition that interrupts another
    // continue from the value reached, without a jump.
    if (b != s->blend_id) {
        s->blend_id = b;
        s->blend_from = s->blend_value;
        s->blend_to = c;
        // A source that began long ago is treated as starting no earlier than kTrackLookBack
        // before now, so a late change of source still blends if its duration is longer than that.
        s->blend_start = std::max(a, now - kTrackLookBack);
        s->blend_end = saturating_add(s->blend_start, saturating_cast<int64_t>(d * kTrackDurationScale2));
    }
    // Holds the old value until the start, eases between start and end, then stays on the target.
    // For start 100, end 300 and now 150, t is 0.25; going from 0 to 8 the value is 8 *
    // track_ease(0.25). A duration of zero makes start and end equal, so the middle branch is
    // skipped and its division never sees an empty interval.
    if (now < s->blend_start) {
        s->blend_value = s->blend_from;
    } else if (now < s->blend_end) {
        const float num = static_cast<float>(static_cast<double>(now - s->blend_start) * kTickSeconds);
        const float den = static_cast<float>(static_cast<double>(s->blend_end - s->blend_start) * kTickSeconds);
        const float t = std::clamp(num / den, 0.0f, kOne);
        s->blend_value = track_ease(t) * (s->blend_to - s->blend_from) + s->blend_from;
    } else {
        s->blend_value = s->blend_to;
    }

    if (!item) {
        // The lookup value, since_start, controller_value and the heading's item id and start are
        // not cleared here; they keep what the last item left.
        s->target0.params.enabled = s->target1.params.enabled = 0;
        s->heading = 0.0f;
        s->weight0 = s->weight1 = 0.0f;
        s->level = 0.0f;
    } else {
        // Targets.
        copy_target(s->target0, item->target0);
        copy_target(s->target1, item->target1);
        // Start value for the minimum below. It is used in arithmetic only when points is 2, which
        // means both targets were present and replaced it with a real start time.
        int64_t earliest = INT64_MAX;
        int32_t points = 0;
        for (const SmoothingSlot* t : {&item->target0, &item->target1}) {
            if (!t->present()) continue;
            earliest = std::min(earliest, t->params.start);
            points += t->params.mode == 1;
        }
        const auto* map = input<IntKeyedMapBlock>(in, kInMap);
        // The lookup and the elapsed time are refreshed only for an active item with two point
        // targets (mode 1, as setPoint writes it). Otherwise just lookup_value is set to -1, and
        // since_start and item_vector keep their older values.
        if (points == 2 && item->active) {
            const int32_t* found = map ? map->find(item->lookup_key) : nullptr;
            // -1 stands for no result, whether the map is absent or lacks the key.
            s->lookup_value = found ? *found : -1;
            // Time from the item's start to the earlier target start, scaled, plus a scaled timing
            // value picked by alt_flag. With target starts 500 and 420 and item start 400, the
            // first part covers 20 ticks.
            s->since_start = static_cast<float>(static_cast<double>(earliest - item->start_time) * kTickSeconds) *
                                 item->elapsed_scale +
                             (item->timing.alt_flag ? item->timing.value_a : item->timing.value_b) * item->elapsed_scale2;
            s->item_vector[0] = item->vector[0], s->item_vector[1] = item->vector[1];
        } else {
            s->lookup_value = -1;
        }

        // Heading: from the sim state when the simulation turns the entity itself, else from the
        // item's objects and frame. A turning state whose object is missing holds the heading.
        const auto* objects = input<ObjectBlock>(in, kInObjects);
        float r = 0.0f;
        // Cleared when the turning state cannot give a heading; the whole update below is then
        // skipped, including the note of which item the heading belongs to.
        bool measured = true;
        if (sim_state && sim_state->mode == kSimModeTurning) measured = SimState::heading(*sim_state, *time, objects, &r);
        else r = raw_heading(*item, objects);
        if (measured) {
            r = std::clamp(r, kHeadingMin, kHeadingMax);
            // A new item takes the present heading as its starting point, once. Later steps of the
            // same item measure from that fixed point rather than from the moving heading.
            if (item->id != s->heading_item) {
                s->heading_from = s->heading;
                s->heading_item = item->id;
            }
            // The controller's current value sets how far along the turn the goal lies: from 10
            // towards 50 at 0.25 gives 20. The controller needs no null test here because the item
            // was found through it.
            const float goal = s->heading_from + (r - s->heading_from) * controller->current_value();
            // Once free_from is reached, an item with free_flag set takes the goal at once, with
            // no rate limit.
            if (item->free_flag && now >= item->free_from) {
                s->heading = goal;
            } else if (profile) {
                // Largest change allowed in this step: a rate of 30 with dt 0.1 gives 3, so a
                // heading of 10 with goal 20 moves to 13. The absolute value keeps the clamp's
                // lower bound at or below its upper one, as std::clamp requires, even for a
                // negative rate or dt.
                const float m = std::fabs(profile->max_heading_rate * dt);
                s->heading += std::clamp(goal - s->heading, -m, m);
            }  // without a profile the rate is unknown: the heading holds
        }

        // Weights.
        float g0 = 0.0f, g1 = 0.0f;
        const auto* choice = input<ChoiceState>(in, kInChoice);
        // With no choice state or a closed gate, both goals stay 0 and the controller's track
        // value is passed on. With the gate open the goals come from the object tests and the
        // passed value is 0.
        if (!choice || !choice->gate) {
            s->controller_value = controller->track_value;
        } else {
            // Both start true and one failing object makes the matching flag false for good. Moves
            // that are missing or inactive and objects that are not found are skipped, so if
            // nothing is tested both goals become kOne.
            bool all0 = true, all1 = true;
            // Bounds the count so that entry() is never asked for more entries than the ring
            // holds.
            const int32_t n = std::clamp(controller->count, 0, PlaybackController::kRingSize);
            for (int32_t k = 0; k < n; ++k) {
                const PlaybackMove* move = controller->entry(k).move;
                if (!move || !move->item.active) continue;
                const PlaybackItem& it = move->item;
                for (int32_t o = 0; o < it.objects_in_use(); ++o) {
                    const TrackObject* obj = objects ? objects->object(it.objects[o].object_index) : nullptr;
                    if (!obj) continue;
                    uint8_t flags[2];
                    object_test(obj, it.timing.select_scaled_value(), flags);
                    all0 = all0 && flags[0];
                    all1 = all1 && flags[1];
                }
            }
            g0 = all0 ? kOne : 0.0f;
            g1 = all1 ? kOne : 0.0f;
            s->controller_value = 0;
        }
        // Share of the distance to the goal that remains after this step. Because dt is in the
        // exponent, two half steps shrink weight0's distance to a fixed goal as much as one full
        // step. With f at 0.5, weight0 goes from 0 to 0.5 and then 0.75 for a goal of 1.
        const float f = std::pow(kWeightBase, dt * kWeightRate);
        s->weight0 = (s->weight0 - g0) * f + g0;
        s->weight1 = (s->weight0 - g1) * f + g1;

        // Level, when the name's registry entry exists.
        const auto* name = input<NameComponent64>(in, kInName);
        auto* registry = const_cast<NameRegistry*>(input<NameRegistry>(in, kInRegistry));
        // A missing name, registry or entry leaves the level at its last value instead of zeroing
        // it.
        if (name && registry && name->name) {
            if (const LookAtSettings* entry = registry->find_by_name(name->name->c_str())) {
                // In the alternative phase, or when the override suppresses, the level is drawn to
                // 0 at the entry's alternative rate instead of to the entry's own target.
                const bool alt = (sim_state && sim_state->phase == kTrackAltKeepPhase) || (over && over->suppress);
                const float k = alt ? entry->level_keep_alt() : entry->level_keep();
                const float target = alt ? 0.0f : entry->level_target();
                // A larger k moves the level faster, despite the accessor's name: k 0 leaves it
                // where it is. With k 0.5, dt * kWeightRate equal to 1 and target 0, a level of 4
                // becomes 2.
                s->level = std::pow(kOne - k, dt * kWeightRate) * (s->level - target) + target;
            }
        }
    }
    if (const auto* body = input<Component20304>(in, kInBody)) s->stamp = body->stamp;
    // Without a profile the previous extra values stay.
    if (profile) std::memcpy(s->extra, profile->extra, sizeof s->extra);
}

// The job type is identified by the hash of this string, so changing the text changes the
// identity. The registration object below and kTargetTrackJobKind both refer to this descriptor by
// address.
const JobTypeDescriptor kTargetTrackJobType = make_job_type(target_track_kernel, hash_name32("target_track_kernel"));
namespace {
const JobTypeRegistration s_register_track_job(kTargetTrackJobType);
}  // namespace

// ---------------------------------------------------------------------------------------------
// Job builder.
namespace {

// Ignores the block; it exists so that fixed-size blocks fit the same function pointer as
// object_block_size, which has to read the block.
template <typename Block>
int32_t fixed_size(const void*) {
    return static_cast<int32_t>(sizeof(Block));
}
// Uses the same padded_size() as the kernel's check, so the size passed and the size expected
// agree.
int32_t object_block_size(const void* block) {
    return static_cast<int32_t>(static_cast<const ObjectBlock*>(block)->padded_size());
}

constexpr int32_t at(size_t offset) { return static_cast<int32_t>(offset); }
// Refers to an element of a component table whose pointer is stored at owner_offset in
// TargetTrackJobs; size is the element's size.
constexpr JobRef table_ref(size_t owner_offset, size_t size) {
    return {JobRefSource::kTableElement, at(owner_offset), at(size), 0, nullptr};
}
// Takes two steps: the element in the actors table, then the block pointer at field_offset in that
// ActorRecord. The fixed size is 0 because block_size supplies it from the block.
constexpr JobRef actor_ref(size_t field_offset, int32_t (*block_size)(const void*)) {
    return {JobRefSource::kElementPointer, at(offsetof(TargetTrackJobs, actors)), 0, at(field_offset), block_size};
}
// Refers to one block that TargetTrackJobs points to directly, so the jobs of all entities in a
// build read the same one.
constexpr JobRef shared_ref(size_t owner_offset, size_t size) {
    return {JobRefSource::kOwnerPointer, at(owner_offset), at(size), 0, nullptr};
}

// In the kernel's order; an absent element or block is passed as null with size 0.
const JobRef kInputs[kTargetTrackInputs] = {
    {JobRefSource::kOwnerValue, at(offsetof(TargetTrackJobs, time)), at(sizeof(TrackTime)), 0, nullptr},
    actor_ref(offsetof(ActorRecord, map_block), fixed_size<IntKeyedMapBlock>),
    table_ref(offsetof(TargetTrackJobs, sims), sizeof(Component12528)),
    shared_ref(offsetof(TargetTrackJobs, profiles), sizeof(ProfileTable)),
    shared_ref(offsetof(TargetTrackJobs, shared_b), 23552),
    actor_ref(offsetof(ActorRecord, objects), object_block_size),
    actor_ref(offsetof(ActorRecord, controller), fixed_size<PlaybackController>),
    actor_ref(offsetof(ActorRecord, pointers), fixed_size<PointerList984>),
    table_ref(offsetof(TargetTrackJobs, bodies), sizeof(Component20304)),
    table_ref(offsetof(TargetTrackJobs, smalls), sizeof(Component16)),
    table_ref(offsetof(TargetTrackJobs, choices), sizeof(ChoiceState)),
    table_ref(offsetof(TargetTrackJobs, names), sizeof(NameComponent64)),
    shared_ref(offsetof(TargetTrackJobs, registry), sizeof(NameRegistry)),
    table_ref(offsetof(TargetTrackJobs, states), sizeof(TargetTrackState)),
};
// The states table is both the last input and the only output, which is how a step finds the
// result of the one before it.
const JobRef kOutputs[] = {table_ref(offsetof(TargetTrackJobs, states), sizeof(TargetTrackState))};
const JobKind kTargetTrackJobKind{&kTargetTrackJobType, JobArgument::kNone, 0, kInputs, kTargetTrackInputs, kOutputs, 1,
                                  &kTargetTrackJobType};

}  // namespace

// The producer is created here and owned by this object; the destructor deletes it. The capacity
// is reserved up front.
TargetTrackJobs::TargetTrackJobs(int32_t c) : producer(new JobProducer(&kTargetTrackJobKind)), capacity(c) {
    producer->reserve(c);
}

// Remembers the system and makes the job records for the list without dispatching them. The time
// is not set here; update does that afterwards.
bool TargetTrackJobs::build(const EntityList& list, JobSystem* system) {
    job_system = system;
    return producer->build(system, this, list);
}

// Runs one step over the list: wait, build, set the time, dispatch. The time must be in place
// before dispatch because the kernel's first input refers to this object's time member. It must
// not change while earlier jobs may still read it, which is why the wait comes first.
void TargetTrackJobs::update(const EntityList& list, float step, int64_t now, JobSystem* system) {
    // Returns before the wait, so with an empty list or no system an earlier dispatch is still
    // outstanding and the time is unchanged.
    if (list.size() == 0 || !system) return;
    wait();  // a task still outstanding is finished and released before the time changes
    build(list, system);
    time.now = now;
    time.dt = step;
    producer->dispatch(system, this, list);
}

void TargetTrackJobs::wait() { producer->wait(); }
JobRecord* TargetTrackJobs::records() const { return producer->records(); }
TargetTrackJobs::~TargetTrackJobs() { delete producer; }

// ---------------------------------------------------------------------------------------------
// Script classes.
EngineRecordClass g_actor_record_class("ActorRecord", sizeof(ActorRecord));
EngineRecordClass g_name_component_class("NameComponent64", sizeof(NameComponent64));
LuaBoundClass g_smoothing_params_class;
LuaBoundClass g_track_vectors_class;
LuaBoundClass g_target_track_state_class;
LuaBoundClass g_target_track_jobs_class;

namespace {

SmoothingParams* params_self(lua_State* L) { return &lua_self<SmoothingSlot>(L, g_smoothing_params_class)->params; }
// Shared by setPoint and setDirection, which differ only in the mode they store (1 or 3). All
// kinds of target use the same storage, so the last setter called decides. The enabled byte is not
// touched; assigning the record to a state's target sets it.
int params_set_vector(lua_State* L, int32_t kind) {
    SmoothingParams* p = params_self(L);
    g_float4_value_class.descriptor.to_native(L, &g_float4_value_class.descriptor, 2, p->target);
    p->mode = kind;
    return 0;
}
int params_set_point(lua_State* L) { return params_set_vector(L, 1); }
int params_set_direction(lua_State* L) { return params_set_vector(L, 3); }
// The scalar lives in the second component of the shared vector, with mode 2; the other components
// keep what they held.
int params_set_scalar(lua_State* L) {
    SmoothingParams* p = params_self(L);
    p->target[1] = static_cast<float>(luaL_checknumber(L, 2));
    p->mode = 2;
    return 0;
}
// Does not look at the mode: point and direction both return the whole vector, whichever setter
// wrote it.
int params_vector(lua_State* L) {
    return g_float4_value_class.descriptor.push(L, &g_float4_value_class.descriptor, params_self(L)->target);
}
// Also ignores the mode, so after setPoint it returns the point's second component.
int params_scalar(lua_State* L) {
    lua_pushnumber(L, params_self(L)->target[1]);
    return 1;
}
// The script names differ from the native ones: time is start, rateA is blend_in, rateB is
// blend_out and bias is hold. The kernel compares time with the item's start time, so both must be
// in the same ticks.
void params_members(LuaClassBuilder& b) {
    b.add_value8_field("time", offsetof(SmoothingParams, start))
        .field("rateA", &SmoothingParams::blend_in)
        .field("rateB", &SmoothingParams::blend_out)
        .field("bias", &SmoothingParams::hold);
}
void construct_params(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    auto* slot = new (object) SmoothingSlot;
    slot->init();
}

void vectors_members(LuaClassBuilder& b) {
    b.add_optional_value_field<g_float4_value_class>("anchor", offsetof(TrackVectors, anchor))
        .add_value_field_b("first", offsetof(TrackVectors, first))
        .add_value_field_b("second", offsetof(TrackVectors, second));
}

TargetTrackState* state_self(lua_State* L) { return lua_self<TargetTrackState>(L, g_target_track_state_class); }
template <SmoothingSlot TargetTrackState::*Slot>
int state_target_get(lua_State* L) {
    SmoothingSlot& slot = state_self(L)->*Slot;
    // An absent target reads as nil, so a script never sees the parameters left behind by a
    // cleared one.
    if (!slot.present()) {
        lua_pushnil(L);
        return 1;
    }
    return LuaBinding::push_object(L, &g_smoothing_params_class.descriptor, &slot);
}
// A non-nil value copies the record in and marks it present; nil leaves the slot as it is.
template <SmoothingSlot TargetTrackState::*Slot>
int state_target_set(lua_State* L) {
    TargetTrackState* self = state_self(L);
    // Assigning nil is therefore not a way to switch a target off; reset() is, for both targets at
    // once.
    if (lua_isnoneornil(L, 2)) return 0;
    const auto* from = static_cast<const SmoothingSlot*>(LuaBinding::to_native(L, &g_smoothing_params_class.descriptor, 2, nullptr));
    SmoothingSlot& slot = self->*Slot;
    slot = *from;
    // Has to follow the copy, which would otherwise overwrite it with the source's byte. A record
    // filled only through its setters need not have been enabled.
    slot.params.enabled = 1;
    return 0;
}
template <TrackVectors TargetTrackState::*V>
int state_vectors(lua_State* L) {
    return LuaBinding::push_object(L, &g_track_vectors_class.descriptor, &(state_self(L)->*V));
}
int state_reset(lua_State* L) {
    state_self(L)->reset();
    return 0;
}
// blendValue is read-only because the kernel recomputes it each step from its own start and
// target. heading can be written, and the next rate-limited step then moves on from the written
// value.
void state_members(LuaClassBuilder& b) {
    b.add_bool_field("flag0", offsetof(TargetTrackState, flag0))
        .add_bool_field("flag1", offsetof(TargetTrackState, flag1))
        .add_optional_value_field<g_float4_value_class>("point0", offsetof(TargetTrackState, point0))
        .add_optional_value_field<g_float4_value_class>("point1", offsetof(TargetTrackState, point1))
        .field("heading", &TargetTrackState::heading)
        .field_readonly("blendValue", &TargetTrackState::blend_value);
}

TargetTrackJobs* jobs_self(lua_State* L) { return lua_self<TargetTrackJobs>(L, g_target_track_jobs_class); }
// Script call update(list, dt, now, system). The arguments are converted before the native update
// is called, so an error raised for a wrong number comes before the wait, the build or the time
// change.
int jobs_update(lua_State* L) {
    TargetTrackJobs* self = jobs_self(L);
    const auto* list = static_cast<const EntityList*>(LuaBinding::to_native(L, &g_entity_list_class.descriptor, 2, nullptr));
    const auto dt = static_cast<float>(luaL_checknumber(L, 3));
    const int64_t now = lua_check_int64(L, 4);
    JobSystem* system = lua_check_job_system(L, 5);
    self->update(*list, dt, now, system);
    refuse_job_dispatch(L, 1, *self->producer);
    return 0;
}
int jobs_wait(lua_State* L) {
    jobs_self(L)->wait();
    return 0;
}
// first is the stack index of the single constructor argument, the capacity.
void construct_jobs(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    new (object) TargetTrackJobs(lua_check_int32(L, first));
}
// Tables whose element records are numbers the kernel reads, with no script class of their own,
// are taken as plain tables and checked by their element size, so that a table of another record
// is refused before a kernel would end the process over it.
template <int32_t Stride>
int set_sized_table(lua_State* L, int arg, void* field) {
    // Nil clears the member. A table with another element size raises a script error before the
    // field is written, so the member keeps its previous table.
    ComponentTable* table = nullptr;
    if (!lua_isnoneornil(L, arg)) {
        table = static_cast<ComponentTable*>(LuaBinding::to_native(L, &g_component_table_class.descriptor, arg, nullptr));
        if (table && table->stride != Stride) return luaL_error(L, "ComponentTable of %d-byte elements expected", Stride);
    }
    *static_cast<ComponentTable**>(field) = table;
    return 0;
}
int push_table(lua_State* L, const void* field) {
    return LuaBinding::push_object(L, &g_component_table_class.descriptor, *static_cast<ComponentTable* const*>(field));
}
template <int32_t Stride>
void add_sized_table(LuaClassBuilder& b, const char* name, size_t offset) {
    b.add_member(name, static_cast<int32_t>(offset), set_sized_table<Stride>, push_table);
}
// A member holding a pointer to an object of a bound class (nil clears it).
template <LuaBoundClass& C>
int set_object(lua_State* L, int arg, void* field) {
    *static_cast<void**>(field) = lua_isnoneornil(L, arg) ? nullptr : LuaBinding::to_native(L, &C.descriptor, arg, nullptr);
    return 0;
}
// Pairs with set_object: the same class C must be used for both, since the field holds an untyped
// pointer and C alone says what it points to.
template <LuaBoundClass& C>
int push_object_field(lua_State* L, const void* field) {
    return LuaBinding::push_object(L, &C.descriptor, *static_cast<void* const*>(field));
}
template <LuaBoundClass& C>
void add_object(LuaClassBuilder& b, const char* name, size_t offset) {
    b.add_member(name, static_cast<int32_t>(offset), set_object<C>, push_object_field<C>);
}

// Binds the members that kInputs reads by offset. A table member's element type or size here must
// match the size given there. Members left nil reach the kernel as null inputs; without a states
// element it does nothing.
void jobs_members(LuaClassBuilder& b) {
    add_engine_record_table_member<g_actor_record_class>(b, "actors", offsetof(TargetTrackJobs, actors));
    add_sized_table<sizeof(Component12528)>(b, "sims", offsetof(TargetTrackJobs, sims));
    add_object<g_track_shared_block_class>(b, "sharedB", offsetof(TargetTrackJobs, shared_b));
    add_object<g_track_profile_table_class>(b, "profiles", offsetof(TargetTrackJobs, profiles));
    add_sized_table<sizeof(Component16)>(b, "smalls", offsetof(TargetTrackJobs, smalls));
    add_table_member<g_choice_state_class>(b, "choices", offsetof(TargetTrackJobs, choices));
    add_sized_table<sizeof(Component20304)>(b, "bodies", offsetof(TargetTrackJobs, bodies));
    add_engine_record_table_member<g_name_component_class>(b, "names", offsetof(TargetTrackJobs, names));
    add_object<g_look_at_settings_registry_class>(b, "registry", offsetof(TargetTrackJobs, registry));
    add_table_member<g_target_track_state_class>(b, "states", offsetof(TargetTrackJobs, states));
}

// point and direction share one reader because both kinds occupy the same vector; only the setters
// tell them apart.
constexpr LuaMethod kParamsMethods[] = {{"setPoint", lua_writes<params_set_point>},
                                        {"setScalar", lua_writes<params_set_scalar>},
                                        {"setDirection", lua_writes<params_set_direction>},
                                        {"point", lua_reads<params_vector>},
                                        {"direction", lua_reads<params_vector>},
                                        {"scalar", lua_reads<params_scalar>}};
constexpr LuaMethod kStateMethods[] = {{"reset", lua_writes<state_reset>}};
constexpr LuaProperty kStateProperties[] = {
    {"target0", state_target_get<&TargetTrackState::target0>, state_target_set<&TargetTrackState::target0>},
    {"target1", state_target_get<&TargetTrackState::target1>, state_target_set<&TargetTrackState::target1>},
    {"vectors0", state_vectors<&TargetTrackState::vectors0>, nullptr},
    {"vectors1", state_vectors<&TargetTrackState::vectors1>, nullptr},
};
constexpr LuaMethod kJobsMethods[] = {{"update", jobs_update}, {"wait", jobs_wait}};
// The classes whose descriptors the state's target and vector properties push or convert.
LuaBoundClass* const kStatePrerequisites[] = {&g_smoothing_params_class, &g_track_vectors_class};
// Lists the bound classes used by the members. The classes for actors and names are of type
// EngineRecordClass and so are not in this list.
LuaBoundClass* const kJobsPrerequisites[] = {&g_choice_state_class, &g_target_track_state_class, &g_component_table_class,
                                             &g_track_shared_block_class, &g_track_profile_table_class,
                                             &g_look_at_settings_registry_class};

// The smoothing record is allocated with its presence byte (64 bytes) so that initialising it
// never writes past the object.
const LuaClassSpec kParamsSpec{.name = "SmoothingParams", .bound = &g_smoothing_params_class,
                               .storage = kLuaStorageObject, .alignment = 16, .size_of = lua_size_of<SmoothingSlot>,
                               .construct = construct_params, .methods = kParamsMethods, .members = params_members,
                               .size_method = true};
const LuaClassSpec kVectorsSpec{.name = "TrackVectors", .bound = &g_track_vectors_class, .storage = kLuaStorageObject,
                                .alignment = 16, .size_of = lua_size_of<TrackVectors>,
                                .construct = lua_construct_default<TrackVectors>, .members = vectors_members,
                                .size_method = true};
const LuaClassSpec kStateSpec{.name = "TargetTrackState", .bound = &g_target_track_state_class,
                              .storage = kLuaStorageObject, .alignment = 16, .size_of = lua_size_of<TargetTrackState>,
                              .construct = lua_construct_default<TargetTrackState>, .methods = kStateMethods,
                              .properties = kStateProperties, .members = state_members,
                              .prerequisites = kStatePrerequisites, .size_method = true};
// The one spec here with a destructor, because a TargetTrackJobs owns its producer and would leak
// it if only its memory were released. ctor_arg_count is 1 for the capacity that construct_jobs
// reads.
const LuaClassSpec kJobsSpec{.name = "TargetTrackJobs", .bound = &g_target_track_jobs_class,
                             .storage = kLuaStorageObject, .alignment = 16, .size_of = lua_size_of<TargetTrackJobs>,
                             .construct = construct_jobs, .ctor_arg_count = 1, .destruct = lua_destruct<TargetTrackJobs>,
                             .methods = kJobsMethods, .members = jobs_members, .prerequisites = kJobsPrerequisites,
                             .size_method = true};
LUA_REGISTER_CLASS(kParamsSpec);
LUA_REGISTER_CLASS(kVectorsSpec);
LUA_REGISTER_CLASS(kStateSpec);
LUA_REGISTER_CLASS(kJobsSpec);

}  // namespace
