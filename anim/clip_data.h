#pragma once
// A clip's sampled data as the clip tables, players and graph nodes see it: a header read at fixed
// offsets (samples per unit of duration, flags, the event table) and the sampler that answers the
// joint, root and vector queries. Clip files are decoded elsewhere; a clip's sampler is whatever
// made it (a decoded clip, a procedural one, a test's scripted keys).
#include <cstddef>
#include <cstdint>
#include <string>

#include "script/binding/transforms.h"

struct Pose;
class AnimLibrary;
struct LayerClip;
struct LayerClipTiming;
struct PlaybackMove;

// Flag of ClipData::flags: the root samples are already planar (x, y, heading in the fourth lane).
constexpr uint8_t kClipPlanarRoot = 0x10;

class ClipSampler {
public:
    virtual ~ClipSampler() = default;
    // The local transform of the joint (by its pose joint hash) at `time` seconds.
    virtual QuatTransform sample_joint(uint32_t joint_hash, float time) const = 0;
    // The alternate sampling of the joint; samplers without one answer the plain sample.
    virtual QuatTransform sample_joint_alt(uint32_t joint_hash, float time) const { return sample_joint(joint_hash, time); }
    // The root at `time`: a position-like vector and an orientation vector.
    virtual void sample_root(float time, float position[4], float orientation[4]) const = 0;
    // The joint's vector sample of kind 0 (A) or 1 (B) at `time`.
    virtual void sample_vector(int kind, uint32_t joint_hash, float time, float out[4]) const = 0;
    // A clip layer's step: `elapsed` seconds of the clip, with the layer's newest playback move
    // (or null); the sampler may change the clip's time. Samplers that only answer queries do
    // nothing here.
    virtual void sample_layer_clip(const AnimLibrary* library, float elapsed, LayerClip* clip, PlaybackMove* move,
                                   LayerClipTiming* timing) {
        (void)library, (void)elapsed, (void)clip, (void)move, (void)timing;
    }
};

struct ClipEvent {
    float time;
    uint32_t name_hash;  // case-folded FNV-1a of the event name
};
static_assert(sizeof(ClipEvent) == 8);

// The event table: a count, then 8-byte events from byte 32 in time order.
struct ClipEventTable {
    int32_t count;
    uint8_t reserved[28];
    const ClipEvent* events() const {
        return reinterpret_cast<const ClipEvent*>(reinterpret_cast<const unsigned char*>(this) + 32);
    }
};
static_assert(sizeof(ClipEventTable) == 32);

struct ClipData {
    uint8_t reserved0[12];
    uint8_t samples_per_unit;  // samples per unit of duration, for joint sweeps
    uint8_t reserved13;
    uint8_t flags;
    uint8_t reserved15;
    const ClipSampler* sampler;
    uint8_t reserved24[136];
    int32_t event_offset;  // from the clip data to its event table; 0 = none
    int32_t reserved164;

    const ClipEventTable* event_table() const {
        if (event_offset <= 0) return nullptr;
        return reinterpret_cast<const ClipEventTable*>(reinterpret_cast<const unsigned char*>(this) + event_offset);
    }
};
static_assert(offsetof(ClipData, samples_per_unit) == 12 && offsetof(ClipData, flags) == 14 &&
              offsetof(ClipData, sampler) == 16 && offsetof(ClipData, event_offset) == 160 && sizeof(ClipData) == 168);

// The clip-data operations. A clip without a sampler samples as the identity (zero vectors).
void clip_sample_root(const ClipData* clip, float time, float position[4], float orientation[4]);
QuatTransform clip_sample_joint(const ClipData* clip, uint32_t joint_hash, float time);
void clip_sample_vector(const ClipData* clip, int kind, uint32_t joint_hash, float time, float out[4]);
// Folds the joint over `count` clips: from the identity, each clip's sample is interpolated into
// the result of the clips before it by its weight (rotation slerped, translation and scale lerped),
// so a first weight of 1 starts from that clip. The identity for count 0.
QuatTransform clip_blend_joint(const ClipData* const* clips, const float* weights, int32_t count, uint32_t joint_hash,
                               const float* times);
// The first event of the hash at or after `from`, or -1; its time in *time.
int32_t clip_find_event(const ClipData* clip, uint32_t name_hash, float from, float* time);

// The events of the clip within `tolerance` seconds of `time` (clip seconds), in table order, one
// line each of the event's name hash (the table keeps no names) and its time appended to `text`
// (may be null); returns how many. A clip without an event table has none.
int32_t clip_events_near(const ClipData* clip, float time, float tolerance, std::string* text);

// Script class of clip data records (handed to scripts by the code that owns them).
struct LuaBoundClass;
extern LuaBoundClass g_clip_data_class;
