#pragma once
// The clip player: the handle through which code and scripts start clips by name and sample a
// weighted blend of up to six clips (joint transforms, vector samples, root motion, travel speed,
// the phase of a named event), with a small sorted table of clip parameters.
#include <cstddef>
#include <cstdint>

#include "anim/clip_blend.h"
#include "anim/clip_library.h"
#include "script/binding/transforms.h"

struct ClipTable;
struct ClipGroupTable;
struct Pose;

// An inline fixed array of 12 words: count, capacity 12, grow step 0, a spare word, the slots.
struct ClipParamArray {
    static constexpr int32_t kCapacity = 12;
    int32_t count;
    int32_t capacity;
    int32_t grow_step;
    int32_t spare;
    uint32_t slots[kCapacity];
    void reset() {
        count = 0;
        capacity = kCapacity;
        grow_step = 0;
        spare = 0;
    }
};
static_assert(sizeof(ClipParamArray) == 64);

// The default start time of the event search, and the cap on the samples of a joint sweep.
constexpr float kEventSearchStart = 0.0f;
constexpr int32_t kMaxSweepSamples = 4096;

struct ClipPlayer {
    uint32_t clip_hash;
    int32_t clip_index;
    ClipParamArray keys;    // sorted ascending, unsigned
    ClipParamArray values;  // parallel to the keys: floats or ints, as written
    uint32_t word;
    ClipBlend blend;
    uint8_t flag;
    uint8_t pad[3];
    ClipStartOptions options;
    float rate;

    ClipPlayer();
    ~ClipPlayer() { clear_params(); }

    void clear_params() {
        keys.reset();
        values.reset();
    }
    // Inserts a parameter key in order (the clip objects fill the keys when a clip starts); false
    // when the table is full. An existing key is kept.
    bool add_param_key(uint32_t key);
    // The slot of a key, or -1 (binary search, unsigned order).
    int32_t find_param(uint32_t key) const;
    void set_param_float(uint32_t key, float v);
    void set_param_int(uint32_t key, int32_t v);
    // 0 for an absent key.
    float get_param_float(uint32_t key) const;
    int32_t get_param_int(uint32_t key) const;

    // Starts the named clip of the library under the options; false when it does not start (a
    // name the library lacks is reported through the library).
    bool start_by_name(const char* name, ClipLibrary* library, const ClipGroupTable* groups, const ClipStartOptions& o, float r);
    bool start(const char* name, ClipLibrary* library, RigAsset* target, const ClipGroupTable* groups, const ClipTable* table, float r);

    QuatTransform sample_joint(const ClipTable* table, const char* joint_name, float phase) const;
    QuatTransform evaluate_joint(const ClipTable* table, const char* joint_name, float phase, const Pose* pose, bool flag) const;
    // Folded over all six entries (unused ones too) from two vector samples of the clip data.
    void sample_vector(int kind, const ClipTable* table, const char* joint_name, float phase, float out[4]) const;
    float motion_speed(int kind, const ClipTable* table) const;
    void motion_vector(int kind, const ClipTable* table, float out[2]) const;
    // Evaluates the joint at count evenly spaced phases (count from entry 0's samples per unit x
    // the effective duration, at most kMaxSweepSamples) into out (up to capacity); returns count.
    int32_t sweep_joint(const ClipTable* table, const char* joint_name, const Pose* pose, QuatTransform* out, int32_t capacity) const;
    // The blended phase of the event, false when entry 0's clip lacks it. `from` < 0: the default start.
    bool event_phase(const ClipTable* table, const char* event_name, const float* from, float* phase) const;
    float root_motion(const ClipTable* table, float from, float to, float scale, float out[2]) const {
        return AnimBlend::blend_root_motion(blend, out, table, from, to, scale);
    }
};
static_assert(sizeof(ClipPlayer) == 268 && alignof(ClipPlayer) == 4);
static_assert(offsetof(ClipPlayer, keys) == 8 && offsetof(ClipPlayer, values) == 72 && offsetof(ClipPlayer, blend) == 140 &&
              offsetof(ClipPlayer, options) == 256 && offsetof(ClipPlayer, rate) == 264);

// The player's sorted parameter tables under the names game code uses. A table of its own (the
// parameters of a blend context) keeps its keys and values in two arrays sorted together by key
// as unsigned integers.
struct SortedKeyFloatTable {
    static constexpr int32_t kCapacity = 64;
    int32_t count = 0;
    uint32_t keys[kCapacity] = {};
    float values[kCapacity] = {};
    int32_t edit_counter = 0;  // raised while keys are appended and sorted

    // Appends a key with the value (duplicates too); false when the table is full.
    bool append(uint32_t key, float value);
    // Sorts keys and values together, ascending by key.
    void sort();
    // Index of the key (binary search), or -1.
    int32_t find(uint32_t key) const;
    // Sets an existing key's value; a key that is not present is left alone.
    void set(uint32_t key, float value) {
        const int32_t i = find(key);
        if (i >= 0) values[i] = value;
    }
    // The key's value; 0 for a key that is not present.
    float get(uint32_t key) const {
        const int32_t i = find(key);
        return i >= 0 ? values[i] : 0.0f;
    }

    static void set(ClipPlayer* p, uint32_t key, float v) { p->set_param_float(key, v); }
    static float get(const ClipPlayer* p, uint32_t key) { return p->get_param_float(key); }
};
struct SortedKeyIntTable {
    static void set(ClipPlayer* p, uint32_t key, int32_t v) { p->set_param_int(key, v); }
    static int32_t get(const ClipPlayer* p, uint32_t key) { return p->get_param_int(key); }
};

struct LuaBoundClass;
extern LuaBoundClass g_clip_player_class;
extern LuaBoundClass g_clip_weight_class;
extern LuaBoundClass g_clip_weight_array_class;
extern LuaBoundClass g_clip_blend_class;
extern LuaBoundClass g_clip_table_class;
extern LuaBoundClass g_clip_library_class;
extern LuaBoundClass g_rig_asset_class;
