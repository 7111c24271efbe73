#pragma once
// Fixed-size block pools with a free list, made by scripts and used by native code to create
// pooled instances by name: large blocks (9,408 bytes) hold named instances that start their clip
// players, small blocks (512 bytes) lighter records. An owner that is done with an instance gives
// it back to its pool.
#include <cstddef>
#include <cstdint>

#include "script/binding/int_hash_map.h"
#include "script/modules/clip_player.h"
#include "script/modules/target_smoother.h"

class ClipLibrary;
struct ClipGroupTable;
struct LuaBoundClass;

inline constexpr int32_t kSmallBlockSize = 512;
inline constexpr int32_t kLargeBlockSize = 9408;
inline constexpr int32_t kPoolNameBytes = 64;

// The 416-byte spawn parameter block. Optional fields are followed by their presence byte and are
// copied only when the source's byte is set.
struct alignas(16) InstanceParamItem {
    int64_t value;
    int32_t words[4];
    alignas(16) float vector[4];
    uint8_t present;
};
static_assert(sizeof(InstanceParamItem) == 64);

struct alignas(16) InstanceParams {
    float vectors[4][4];          // 1
    int64_t value;                // 2
    double d0, d1;                // 3-4
    int32_t ints[3];              // 5-7
    int64_t opt_value_a;          // 8
    uint8_t has_value_a;
    double opt_double;            // 9
    uint8_t has_double;
    int64_t opt_value_b;          // 10
    uint8_t has_value_b;
    uint8_t bytes_a[3];           // 11-13
    int32_t spawn_id;             // 14
    InstanceParamItem items[2];   // 15
    struct alignas(16) Group {
        int64_t value;
        int32_t words[4];
        alignas(16) float vector[4];
    } group;                      // 16
    uint8_t has_group;
    int32_t tail_ints[8];         // 17: tail_ints[6] holds the float start time (negative: unset)
    uint16_t half;                // 18
    uint8_t bytes_b[2];           // 19-20
    uint8_t spawn_value;          // 21
    uint8_t start_option;         // 22
    uint8_t has_start_option;
    int32_t word;                 // 23
    uint8_t flags[7];             // 24-30: flags[0] and flags[2] are set at spawn, flags[5] cleared
    int32_t tail[2];              // 31-32
    uint8_t reserved[12];

    float start_time() const;
    void set_start_time(float t);
    // Copies every field in order, the optional ones only when present in the source.
    static void copy(InstanceParams* destination, const InstanceParams* source);
};
static_assert(sizeof(InstanceParams) == 416);

// What a named spawn looks up: the definition of a name hash (its first and second flag bytes),
// the clip library and clip groups the players start in.
struct SpawnDefinition {
    uint8_t flags[2];
};
struct SpawnContext {
    ClipLibrary* library = nullptr;
    const ClipGroupTable* groups = nullptr;
    const SpawnDefinition* (*definition)(const SpawnContext* context, uint32_t name_hash) = nullptr;
    const void* user = nullptr;
};

// The int-keyed maps of the match world a named spawn reads: name hash -> definition value, and
// definition value -> record pointer. A record's first int32 is the self-relative offset of its
// sub-record, whose fifth and sixth bytes are the two spawn flags.
struct SpawnValueSlot {
    int32_t key;
    int32_t value;
};
struct SpawnRecordSlot {
    int32_t key;
    int32_t reserved;
    const unsigned char* record;
};
using SpawnValueMap = IntHashMap<0>;
using SpawnRecordMap = IntHashMap<0>;

struct InstancePool;

// A named instance in one large block.
struct alignas(16) PooledInstance {
    InstancePool* owner;  // the free-list link while the block is free
    int32_t zero_a;
    uint16_t zero_b;
    alignas(16) InstanceParams params;
    int32_t state;
    ClipPlayer player;
    uint32_t name_hash;  // FNV-1a of the name as written
    int64_t zero_c;
    const SpawnDefinition* definition;
};
static_assert(sizeof(PooledInstance) <= kLargeBlockSize);

// A light record in one small block.
struct alignas(16) BasicInstance {
    InstancePool* owner;
    int32_t id;
    char name[kPoolNameBytes];
    double base_time;
    int64_t times[2];
    int32_t index;
    float scale;
    uint8_t codes[4];
    SmoothingParams smoothing[2];
    int32_t counter;
    float limit;
    int32_t words[6];
    const void* data;
    uint32_t name_hash;
};
static_assert(sizeof(BasicInstance) <= kSmallBlockSize);

inline constexpr double kBasicBaseTime = 0.0;

struct InstancePool {
    int32_t block_count;
    void* free_head;
    unsigned char* storage;
    int32_t in_use;
    int32_t high_water;
    int32_t block_size;
    int32_t reserved;
    uint8_t flag;
    char name[kPoolNameBytes];
    int32_t next_id;
    int32_t alignment;  // of the storage, for freeing it

    void construct(int32_t size);
    // Frees the storage (blocks handed out are not returned).
    void release();
    // Blocks of max(block size, 8) bytes at the alignment (at least 8, a power of two), linked in
    // address order; frees earlier storage first. False when the storage cannot be had.
    bool init(int32_t n, const char* name, int32_t alignment, bool flag);
    void* pop_block();
    // Returns a block this pool handed out to its free list (its owner's last release); a block
    // of another pool, or one outside the storage, is left alone and false is returned.
    bool give_back(void* block);

    PooledInstance* spawn_named(const char* name, const InstanceParams* params, uint8_t value, float time,
                                const SpawnValueMap* definitions, const SpawnRecordMap* records, const SpawnContext* context);
    BasicInstance* spawn_basic(const char* name, const void* data);
};
static_assert(sizeof(InstancePool) == 120);

// Copies a name into a 64-byte field: bytes while fewer than 64 are copied and at most 64
// characters are counted; when 64 bytes were copied the name is cut at the start of its last
// character, otherwise it ends after the last byte copied.
void copy_instance_pool_name(char out[kPoolNameBytes], const char* name);

extern LuaBoundClass g_instance_pool_class;
extern LuaBoundClass g_basic_instance_pool_class;
