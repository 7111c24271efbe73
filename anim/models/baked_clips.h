#pragma once
// Baked clip data of an instanced model set: the animation data file (joint names, clips, frames
// of joint poses; extra clips and frames; clip event maps) is read once, every pose is composed
// with its joint's bind matrix and stored as a rotation and a translation per (frame, skeleton
// joint), element f x S + j, with a clip table and the event maps beside it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "script/binding/dyn_array.h"
#include "script/binding/int_hash_map.h"
#include "script/binding/name_handle.h"

struct Pose;

struct BakedClipEntry {
    int32_t key;
    int32_t first_frame;
    int32_t end_frame;  // exclusive
    uint8_t looping;
    uint8_t reserved[3];
    NameHandle* name;
    int32_t name_hash;  // the clip id instances carry
    uint8_t reserved2[12];
};
static_assert(sizeof(BakedClipEntry) == 40 && offsetof(BakedClipEntry, name) == 16 && offsetof(BakedClipEntry, name_hash) == 24);

struct BakedClipEvent {
    int32_t word0;
    int32_t transition_clip_key;
    int32_t frame;
    int32_t word3;
};
static_assert(sizeof(BakedClipEvent) == 16);

struct ClipEventTarget {
    int32_t target_key;
    int32_t reserved;
    DynArray16B events;  // BakedClipEvent, sorted by frame
};
static_assert(sizeof(ClipEventTarget) == 32);

struct ClipEventMap {
    int32_t key;
    int32_t value;
    HeapIntHashMap targets;  // ClipEventTarget by target key
    uint8_t reserved[8];
};
static_assert(sizeof(ClipEventMap) == 48);

// The 32-byte element of the baked buffer: rotation quaternion, translation with w 1.
struct BakedElement {
    float rotation[4];
    float translation[4];
};
static_assert(sizeof(BakedElement) == 32);

// The clip table and the event maps (owned; release frees names, arrays and inner maps).
struct BakedClipTables {
    HeapIntHashMap clip_map;    // BakedClipEntry by key
    HeapIntHashMap clip_events; // ClipEventMap by clip key
    int32_t extra_clip_count = 0;

    BakedClipTables();
    ~BakedClipTables();
    BakedClipTables(const BakedClipTables&) = delete;
    BakedClipTables& operator=(const BakedClipTables&) = delete;
    void release();
    const BakedClipEntry* find_clip(int32_t key) const;
    const ClipEventMap* find_events(int32_t clip_key) const;
};

// The bind-matrix block: int32 n, n int16 joint indices ascending, then from the first 64-byte
// boundary at or after 4 + 2n the n 64-byte matrices. Allocated 64-byte aligned on the engine heap.
struct BindMatrixBlock {
    static unsigned char* create(const std::vector<int16_t>& joints, const std::vector<const float*>& matrices);
    static void free(unsigned char* block);
    // The matrix of the joint, or null when the block is null or does not list it.
    static const float* find(const unsigned char* block, int32_t joint);
};

struct BakedClips {
    std::vector<BakedElement> elements;
    int32_t frame_total = 0;  // F + F2
    int32_t joint_count = 0;  // S
};

// Reads the animation data into tables and elements. The file is never read past its end: the
// first section's fields that do not fit read as zero, and the counts of the later sections are
// clamped to the bytes left. Returns the byte offset of the end of the second section.
int64_t bake_animation_data(const unsigned char* data, int64_t size, const Pose* skeleton,
                            const unsigned char* bind_matrices, BakedClipTables& tables, BakedClips& out);

// The longest clip or joint name read; longer names are read as empty.
constexpr int32_t kMaxClipNameLength = 255;
// The most frames baked (the frame numbers instances carry are 16-bit).
constexpr int32_t kMaxBakedFrames = 32767;
// The fill of elements no clip writes: identity rotation in both halves.
constexpr BakedElement kBakedDefault = {{0, 0, 0, 1}, {0, 0, 0, 1}};

// Test and tool writer of animation data files.
struct AnimationFileClip {
    std::string name;
    int32_t first_frame, end_frame, loop_flag;
};
struct AnimationFileExtraClip {
    int32_t first_frame, end_frame, clip_key;
};
struct AnimationFileTarget {
    uint32_t target_key;
    std::vector<BakedClipEvent> events;
};
struct AnimationFileEventMap {
    int32_t clip_key;
    int32_t value;
    std::vector<AnimationFileTarget> targets;
};
struct AnimationFile {
    std::vector<std::string> joints;
    std::vector<AnimationFileClip> clips;
    std::vector<BakedElement> poses;  // frames x joints, file pose form (translation w ignored)
    std::vector<AnimationFileExtraClip> extra_clips;
    std::vector<BakedElement> extra_poses;
    std::vector<AnimationFileEventMap> event_maps;
};
std::vector<unsigned char> write_animation_file(const AnimationFile& file);
