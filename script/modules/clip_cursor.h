#pragma once
// Job kernels over clip playback: the clip cursor kernel (frame cursors advanced by the frame
// time, clips switched at their due time) and the pose evaluation kernel (pose and joint mask
// copied into the job's outputs, world transforms recomputed, optionally inside a modifier); the
// rate channel of a sampled channel, word allocation from an arena, and the binding of one named
// parameter of a shared constant block.
#include <cstddef>
#include <cstdint>

#include "anim/clip_playback.h"
#include "script/binding/registries.h"

struct ComponentRef;
struct EntityContext;

struct ArenaScope;

struct ClipSwitchSlot {
    ClipCursor* playback;
    const CursorClipRequest* request;  // null: none pending
    uint8_t force;
    uint8_t pad[7];
};
static_assert(sizeof(ClipSwitchSlot) == 24);

namespace ClipCursorJob {
// Argument: the cursor count. Inputs: the cursors (80 x count bytes), dt (4 bytes), the switch
// slots (24 x count), the timeline, the clip table. Size mismatches skip the job.
void run(float dt, EntityContext* context, const ComponentRef* inputs, void* unused, ComponentRef* outputs);
// One cursor's step (the kernel's per-cursor body).
void step(ClipCursor& cursor, ClipSwitchSlot* slot, float dt, const ClipTimeline* timeline, const void* table);
}  // namespace ClipCursorJob

namespace PoseEvalJob {
// Inputs: the source pose, an optional modifier record (20,560 bytes), the source joint mask;
// outputs: the target pose, the target joint mask. Any size mismatch is fatal.
void run(float dt, EntityContext* context, const ComponentRef* inputs, void* unused, ComponentRef* outputs);
}

// The rate channel: output = |change of the sampled value| x factor x gain.
constexpr float kRateDefault = 0.0f, kRateScale = 0.001f, kRateStartDelta = 0.0f, kRateGain = 1.0f;
struct RateChannel {
    float* target;  // {output, factor}; null: inactive
    float last_value;

    static float default_value() { return kRateDefault; }
    // Appends the 32-bit value 1.
    static bool write_header(unsigned char* buffer, size_t* length, size_t capacity);
    // Reads a 32-bit sample from each stream (advancing both by 4 bytes) and interpolates by t.
    void sample(const unsigned char*& stream_a, int32_t key_a, const unsigned char*& stream_b, int32_t key_b, float t);
};

// n 4-byte words from the arena (null for n <= 0).
void* arena_alloc_words(ArenaScope* arena, int32_t n);

// One named parameter of a shared constant block (g_shared_constant_blocks): the block named
// kSharedParameterBlock, exactly, and in its layout the parameter named kSharedParameterName,
// compared with A-Z folded to lower case.
constexpr const char kSharedParameterBlock[] = "ClipPlaybackConstants";
static_assert(sizeof(kSharedParameterBlock) - 1 == 21);
constexpr const char* kSharedParameterName = "playback_state";
struct ConstantBlock;
struct LayoutParameter;
class RenderContext;
struct SharedParameterBinding {
    ConstantBlock* block = nullptr;        // null when no shared block has the name
    const LayoutParameter* entry = nullptr;  // null when its layout has no such parameter

    static SharedParameterBinding bind();
    // Writes {value, *p, 0 (64-bit)} at the parameter's offset in the block's CPU copy and uploads
    // the block on the context; nothing without a parameter, or when the 16 bytes would not fit.
    void apply(int32_t value, const int32_t* p, RenderContext* context) const;
};

extern const JobTypeDescriptor kClipCursorJobType;
extern const JobTypeDescriptor kPoseEvalJobType;
