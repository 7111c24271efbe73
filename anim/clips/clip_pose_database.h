#pragma once
// The clip pose database: for named clips, twenty evenly spaced samples of the key-joint feature
// record and of three reference points, so that the game can ask which moment of a clip best
// matches a given pose. One fixed block of 500 records; clips are found in a clip table by their
// case-folded name hash and evaluated on the character's pose through a one-layer stack.
#include <cstddef>
#include <cstdint>

#include "anim/clip_blend.h"
#include "script/binding/name_handle.h"

struct ClipTable;
struct Pose;

// Group name -> {record count, first record}: 13 inline slots, reserved for 10 groups with grow
// step 0, so an 11th distinct group name is fatal.
struct ClipGroupEntry {
    NameHandle* key;
    int32_t count;
    int32_t first;
};
static_assert(sizeof(ClipGroupEntry) == 16);

struct ClipGroupMap {
    static constexpr int32_t kSlots = 13;
    ClipGroupEntry slots[kSlots];
    NameHandle* empty_key;
    int32_t capacity;
    int32_t limit;
    int32_t count;
    int32_t grow_step;
    int32_t entry_size;

    void init();
    // capacity max(n + 1, n x 100 / 75) (at most the inline slots), every slot emptied first and
    // the live entries placed again.
    void reserve(int32_t n);
    int32_t find_or_insert(const NameArg& key, bool* found);
    int32_t find(const NameArg& key) const;
    // Whether find_or_insert takes the key: it is there, or the count is below the limit. The map
    // never grows (grow step 0), so a new key past the limit would end the program: callers that
    // insert what a script gives ask first.
    bool has_room_for(const NameArg& key) const { return find(key) >= 0 || count < limit; }
    void clear();
    // clear() and the empty key released.
    void release();
};

// Outcome of an add: nothing is written unless it is kOk.
// kGroupsFull: a new group name past the group map's limit (its slots are inline and never grow).
enum class ClipPoseAdd { kOk, kFull, kMissingClip, kShortList, kGroupsFull };

struct alignas(16) ClipPoseDatabase {
    static constexpr int32_t kRecords = 500;
    static constexpr int32_t kSamples = 20;
    // The suffix hashed onto a clip name for its variant, and the variant record-name pattern.
    static constexpr const char* kVariantSuffix = "alt";
    static constexpr const char* kVariantPattern = "%s_alt";
    // The three reference joints and the tip axis of the third.
    static constexpr const char* kReferenceJoints[3] = {"hand_l", "hand_r", "head"};

    CharacterPose samples[kRecords * kSamples];
    float times[kRecords * kSamples];
    NameHandle* names[kRecords];
    int32_t count;
    alignas(16) float points[kRecords * kSamples][3][4];
    ClipGroupMap groups;

    // Samples zeroed, names empty, count 0, the group map reserved for 10.
    static ClipPoseDatabase* create();
    static void destroy(ClipPoseDatabase* db);
    // The same in storage the caller owns (the script binding's instances).
    static void init(ClipPoseDatabase* db);
    static void release(ClipPoseDatabase* db);

    // The clip's key: case-folded FNV-1a of the name, with '_' and the variant suffix hashed on.
    static uint32_t clip_key(const char* clip_name, bool variant);

    // One record of 20 samples from start to end; reference_time -1 leaves the points alone.
    ClipPoseAdd add_clip(const char* clip_name, NameHandle* record_name, bool variant, float reference_time, float start,
                         float end, const ClipTable* table, const Pose* pose);
    // Every name plain and variant, then the group {2 n, first}.
    ClipPoseAdd add_clip_list(NameHandle* group, const char* const* names, int32_t n, float start, float end,
                              const ClipTable* table, const Pose* pose, const char* event = nullptr);
    // Record name i for clip name i (clip_count must reach record_count).
    ClipPoseAdd add_clip_pairs(NameHandle* group, NameHandle* const* record_names, int32_t record_count,
                               const char* const* clip_names, int32_t clip_count, float start, float end,
                               const ClipTable* table, const Pose* pose, const char* event = nullptr);

    struct Match {
        float distance;
        float time;
    };
    // The closest of the 20 samples of the first record of that name (earlier sample on ties);
    // {0, 0} when no record has the name.
    Match best_match(const CharacterPose& query, const NameHandle* record_name) const;
};
static_assert(sizeof(ClipPoseDatabase) == 2124256);

struct LuaBoundClass;
extern LuaBoundClass g_clip_pose_database_class;
extern LuaBoundClass g_character_pose_class;

// Pushes one layer for the clip of `key`; false (nothing changed) when the table lacks it or the
// stack is full.
bool anim_layer_stack_push_clip(AnimLayerStack* stack, uint32_t key, float weight, int16_t mode, const ClipTable* table);
