#pragma once
// Named clip sets loaded from script tables: weighted clips with direction windows and tags,
// alternative and linked sets, and per channel the cluster centres of the clips' pose vectors.
// The registry also numbers the distinct clips it has seen with a one-byte code.
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "geometry/kmeans.h"
#include "script/binding/dyn_array.h"
#include "script/binding/int_hash_map.h"
#include "script/binding/name_handle.h"
#include "script/binding/name_hash_map.h"

#include "script/modules/clip_tables.h"

class AnimLibrary;
struct lua_State;

// The lower-case name hash of the registry: A-Z folded, bytes sign-extended.
uint32_t registry_name_hash(const char* text, size_t length);

struct ClipEntry {
    NameHandle* name;
    int32_t name_hash;
    uint8_t code;
    float weight;
    int32_t max_repeats;
    uint8_t random_start;
    uint8_t category;
    float duration;
    uint8_t looping;
    int32_t cluster_23;  // low 16 bits channel 3, high 16 bits channel 2
    int32_t cluster_01;  // low 16 bits channel 1, high 16 bits channel 0
    uint16_t cluster_4;
    int32_t angle_centre;  // degrees
    uint8_t has_angle;
    int32_t angle_half_width;  // degrees
    uint8_t tag;
    uint8_t has_tag;
    uint8_t reserved[26];
};
static_assert(sizeof(ClipEntry) == 88);

using PointArray = DynArray<16>;

// The points of one channel and their cluster centres: the geometry module's k-means record (its
// leading word tells that a clustering ran).
using PointClusterSet = KMeansClusters;
static_assert(sizeof(PointClusterSet) == 56);

struct ClipSet {
    static constexpr int32_t kMaxAlternatives = 3;
    NameHandle* name;
    NameHandle* linked_set;
    int32_t int_field;
    uint8_t has_int_field;
    struct {
        int32_t count;
        int32_t capacity;
        uint64_t reserved;
        NameHandle* names[kMaxAlternatives];
    } alternatives;
    uint16_t flag_bits;
    uint8_t flags_given;
    DynArray<88> clips;
    uint8_t bool_field;
    PointArray points[5];

    int32_t clip_count() const { return clips.count; }
    ClipEntry& clip(int32_t i) const { return clips.as<ClipEntry>(i); }
    void init();
    void release();
};
static_assert(sizeof(ClipSet) == 224);

struct ClipRegistryLock {
    std::recursive_mutex mutex;
    uint8_t shared_value[16];
    int32_t shared_int;
    int32_t created_us;
    struct ClipRegistry* owner;
};

struct ClipRegistry {
    static constexpr int32_t kMaxSets = 256;
    static constexpr int32_t kMaxCodes = 256;
    static constexpr int32_t kSetEntrySize = 232;
    static constexpr int32_t kSetSlots = 341;  // max(n + 1, n * 100 / 75) for 256
    static constexpr int32_t kByteSize = 91136;

    IntHashMap<kSetSlots * kSetEntrySize> sets;
    int32_t order_count;
    int32_t order_capacity;
    uint64_t order_reserved;
    ClipSet* set_order[kMaxSets];
    PointClusterSet channel_points[5];
    NameHashMap clip_codes;  // {name, code}
    int32_t code_count;
    NameHandle* code_clip_names[kMaxCodes];
    NameHandle* code_resource_names[kMaxCodes];
    ClipRegistryLock* lock;
    float transition_seconds;
    float cluster_error_limit[5];
    uint8_t built;
    uint8_t script_flag;

    void init();
    void clear();
    // Loads the set of a name from the script table at `table`; a script error (registry
    // unchanged) when the order list, the alternatives or the codes have no room left, or a clip
    // lacks its weight.
    void load_set(lua_State* L, const char* name, int table);
    void build_clusters(const AnimLibrary* library, const NameVariantTable* names);
    ClipSet* find_set(uint32_t hash) const;
    NameHandle* clip_name(int32_t code) const;
    // The category (low two bits) of the set's first clip; 0 when the set, its first clip or the
    // clip's animation is missing.
    int32_t set_category(const char* name, const AnimLibrary* library) const;
    void set_shared_value(const uint8_t value[16]);
    void set_shared_int(int32_t value);
    static void make_current(ClipRegistry* registry);
};
static_assert(sizeof(ClipRegistry) <= ClipRegistry::kByteSize);

extern ClipRegistry* g_current_clip_registry;
