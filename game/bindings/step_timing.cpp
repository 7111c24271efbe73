// Clip sequence step timing and the records bound beside it.
#include "game/bindings/step_timing.h"

#include <cmath>
#include <cstring>

#include "game/bindings/move_schedule.h"
#include "game/sim/anim/anim_time.h"
#include "game/bindings/wrap_range.h"
#include "geometry/random.h"
#include "script/binding/lua_class.h"
#include "script/binding/tick_time.h"
#include "script/binding/value_classes.h"

// Works out what a clip sequence plays at its current step and binds the sequence state and pick
// types to Lua. The evaluation picks an entry from a clip set, then replays a seeded random
// sequence up to the step to draw repeats and a start offset. Those give the step's length, and
// from it the playback position and the end time. Nothing is stored between calls, so the same
// inputs give the same answer. The script classes below expose their fields read-only, and an
// object that a script makes of the state or record class starts zeroed.
LuaBoundClass g_clip_sequence_state_class;
LuaBoundClass g_clip_pick_record_class;
LuaBoundClass g_clip_pick_class;

const ClipEntry* choose_step_clip(const ClipRegistry* sets, int32_t step, uint32_t clip_set) {
    if (!sets) return nullptr;
    const ClipSet* set = sets->find_set(clip_set);
    // An empty set has to leave here, because the count is the divisor of the modulo below.
    if (!set || set->clip_count() <= 0) return nullptr;
    const int32_t n = set->clip_count();
    // C++ keeps the sign of the dividend in a remainder, so n is added and the modulo taken again
    // to stay in 0 to n - 1. With three clips, step 4 gives 1, and step -1 gives -1, then 2, the
    // last clip.
    const int32_t i = ((step % n) + n) % n;
    return &set->clip(i);
}

namespace {
const ClipEntry* choose(const ClipSequenceLibrary& library, const ClipSequenceTables& tables, int32_t step, uint32_t set) {
    // A library with its own variant function replaces the modulo choice entirely, and its null
    // result counts as no entry. The current and next steps both come through here, so their
    // entries can be compared by address.
    if (library.choose_variant) return library.choose_variant(library, &tables, step, set);
    return choose_step_clip(tables.sets, step, set);
}
}  // namespace

const ClipEntry* ClipSequenceState::evaluate_step(const ClipSequenceLibrary& library, const ClipSequenceTables& tables,
                                                  int64_t now, const void*, uint8_t* result_flag, float* elapsed_out,
                                                  int64_t* end_time, float* blend_out) const {
    const ClipEntry* entry = choose(library, tables, step, clip_set);
    if (!entry) return nullptr;
    int32_t s = library.seed;
    // The state is rebuilt from the seed on each call, one advance per step, and the library's
    // seed is never written. The mask bounds the loop at 31 advances, so steps 3 and 35 start
    // their draws from the same state.
    for (int32_t k = 0; k < (step & 31); ++k) s = lcg31_step(s);
    int32_t repeats = 1;
    if (entry->max_repeats >= 2) {
        s = lcg31_step(s);
        // A draw of 7 with max_repeats 3 gives 1 + 7 % 3 = 2 plays. An entry with max_repeats
        // below 2 takes no draw, which also decides which number the start offset gets next.
        repeats = 1 + s % entry->max_repeats;
    }
    float offset = 0.0f;
    if (entry->random_start) {
        s = lcg31_step(s);
        offset = lcg31_unit_of(s) * entry->duration * kStartOffsetScale;
    }
    *result_flag = entry->code;
    *blend_out = tables.blend_time;
    float blend = tables.blend_time;
    const ClipEntry* next = choose(library, tables, step + 1, clip_set);
    // When the same entry follows, as in a set with one clip, there is nothing to blend into, so
    // the step reports no blend and keeps its full length.
    if (next == entry) {
        *blend_out = 0.0f;
        blend = 0.0f;
    }
    // Two repeats of a 1.5 s clip with a 0.4 s offset and a 0.2 s blend last 3.0 - 0.4 - 0.2 = 2.4
    // s. Taking the blend off ends the step early enough for the next one to blend in.
    float duration = static_cast<float>(repeats) * entry->duration - offset - blend;
    // A large offset or blend can use up the whole clip, so the length has a floor. The negated
    // comparison also catches NaN, which a plain less-than test would let through.
    if (!(duration > kDueWindow)) duration = kDueWindow;
    float elapsed = static_cast<float>(static_cast<double>(now - started_at) * kSecondsPerTick) + offset;
    // If now lies before started_at, the position stays at the start offset instead of running
    // backwards.
    elapsed = elapsed > offset ? elapsed : offset;
    if (entry->looping) {
        // A looping clip wraps its position into its own length, while other clips hold at their
        // last moment once they run out.
        elapsed = wrap_to_range(elapsed, FloatRange{0.0f, entry->duration});
    } else {
        elapsed = elapsed < entry->duration ? elapsed : entry->duration;
        elapsed = elapsed > 0.0f ? elapsed : 0.0f;
    }
    *end_time = anim_time::add_ticks(started_at, anim_time::ticks(duration));
    *elapsed_out = elapsed;
    return entry;
}

namespace {

void construct_zero_state(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { std::memset(object, 0, sizeof(ClipSequenceState)); }
void init_zero_state(uintptr_t, void* object) { std::memset(object, 0, sizeof(ClipSequenceState)); }
void state_members(LuaClassBuilder& b) {
    b.add_value_field_readonly<g_int64_value_class>("source", offsetof(ClipSequenceState, source))
        .add_tick_field_readonly("started_at", offsetof(ClipSequenceState, started_at))
        .add_member("clip_set", &ClipSequenceState::clip_set, nullptr, push_uint32_field)
        .add_member("step", &ClipSequenceState::step, nullptr, push_int32_field);
}
// Both the state class and the pick class have 64-bit integer fields, so they share this list.
LuaBoundClass* const kStatePrerequisites[] = {&g_int64_value_class};
const LuaClassSpec kStateSpec{.name = "ClipSequenceState",
                              .bound = &g_clip_sequence_state_class,
                              .alignment = 8,
                              .size_of = lua_size_of<ClipSequenceState>,
                              .construct = construct_zero_state,
                              .init_default = init_zero_state,
                              .members = state_members,
                              .prerequisites = kStatePrerequisites,
                              .size_method = true};
LUA_REGISTER_CLASS(kStateSpec);

void pick_members(LuaClassBuilder& b) {
    b.add_value_field_readonly<g_int64_value_class>("id", offsetof(ClipPick, id))
        .add_value_field_readonly<g_int64_value_class>("quantised_x", offsetof(ClipPick, quantised))
        .add_value_field_readonly<g_int64_value_class>("quantised_z", offsetof(ClipPick, quantised) + 8)
        .add_value_field_readonly<g_int64_value_class>("angle_bucket", offsetof(ClipPick, angle_bucket))
        .field_readonly("chooser_flag", &ClipPick::chooser_flag)
        .field_readonly("random_state", &ClipPick::random_state);
}
const LuaClassSpec kPickSpec = lua_value_class<ClipPick>(
    {.name = "ClipPick",
     .bound = &g_clip_pick_class,
     .alignment = 8,
     .members = pick_members,
     .prerequisites = kStatePrerequisites});
LUA_REGISTER_CLASS(kPickSpec);

void construct_zero_record(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { std::memset(object, 0, sizeof(ClipPickRecord)); }
void init_zero_record(uintptr_t, void* object) { std::memset(object, 0, sizeof(ClipPickRecord)); }
// Only the pick is exposed; the four leading bytes of the record have no script field.
void record_members(LuaClassBuilder& b) { b.add_value_field_readonly<g_clip_pick_class>("pick", offsetof(ClipPickRecord, pick)); }
LuaBoundClass* const kRecordPrerequisites[] = {&g_clip_pick_class};
const LuaClassSpec kRecordSpec{.name = "ClipPickRecord",
                               .bound = &g_clip_pick_record_class,
                               .alignment = 8,
                               .size_of = lua_size_of<ClipPickRecord>,
                               .construct = construct_zero_record,
                               .init_default = init_zero_record,
                               .members = record_members,
                               .prerequisites = kRecordPrerequisites};
LUA_REGISTER_CLASS(kRecordSpec);

}  // namespace
