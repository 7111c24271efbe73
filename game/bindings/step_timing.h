#pragma once
// Clip sequence step timing: for the current step of a clip sequence, the clip entry that plays,
// its repeats and random start offset, how far playback has run, when the step ends and the blend
// into the next step. The records bound beside it: the sequence state and the pick record.
#include <cstdint>

#include "game/sim/anim/clip_chooser.h"
#include "game/sim/anim/clip_registry.h"

struct LuaBoundClass;

// What a sequence draws from: the clip library's random seed (read, never written) and the clip
// sets' variant choice; the clip tables carry the blend time.
struct ClipSequenceLibrary {
    int32_t seed = 0;
    // The entry of a step of the clip set (null for none). Unset: the step's clip of the set in
    // the tables, step modulo its clip count.
    const ClipEntry* (*choose_variant)(const ClipSequenceLibrary& library, const void* tables, int32_t step,
                                       uint32_t clip_set) = nullptr;
    const void* context = nullptr;
};
struct ClipSequenceTables {
    const ClipRegistry* sets = nullptr;
    float blend_time = 0.0f;
};

// The scale of the random start offset (a fraction of the entry's length).
inline constexpr float kStartOffsetScale = 1.0f;

struct ClipSequenceState {
    int64_t source;
    int64_t started_at;  // ticks
    uint32_t clip_set;   // the clip set's case-folded name hash
    uint32_t extra[5];
    uint8_t extra_byte;
    int32_t step;

    // The entry of the current step, null (outputs untouched) when none resolves.
    const ClipEntry* evaluate_step(const ClipSequenceLibrary& library, const ClipSequenceTables& tables, int64_t now,
                                   const void* unused, uint8_t* result_flag, float* elapsed, int64_t* end_time,
                                   float* blend) const;
};
static_assert(sizeof(ClipSequenceState) == 48 && alignof(ClipSequenceState) == 8);

struct ClipPickRecord {
    uint8_t bytes[4];
    ClipPick pick;
};

// The step's clip of a set in the tables: clip step modulo the set's clip count; null for an
// unregistered or empty set.
const ClipEntry* choose_step_clip(const ClipRegistry* sets, int32_t step, uint32_t clip_set);

extern LuaBoundClass g_clip_sequence_state_class;
extern LuaBoundClass g_clip_pick_record_class;
extern LuaBoundClass g_clip_pick_class;
