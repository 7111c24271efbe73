#pragma once
// The owner side of the look-at rig: a block of look-at settings, the rig it drives and the two
// targets the rig reads. Each frame it decides whether the target jumped, smooths the target and
// tells the rig how strongly to re-blend. Also the look-at settings value, the registry of named
// settings and the process-wide table of their names.
#include <cstddef>
#include <cstdint>

#include "script/binding/name_handle.h"
#include "script/modules/look_at_rig.h"

struct LookAtMotion {
    float m0, m1, m2, m3;
};
static_assert(sizeof(LookAtMotion) == 16);

struct LookAtSettings {
    NameHandle* name;
    int32_t name_hash;
    uint8_t flag_a;
    uint8_t pad13[3];
    float tune_a[22];  // tune_01 .. tune_22
    LookAtMotion motion_a;
    LookAtMotion motion_b;
    float tune_b[17];  // tune_23 .. tune_39
    int32_t style;
    float tune_c[4];  // tune_40 .. tune_43
    uint8_t flag_b;
    uint8_t pad225[7];

    // The level a target track settles to, and its keep rates (normal and alternative phase).
    float level_target() const { return tune_c[0]; }
    float level_keep() const { return tune_c[1]; }
    float level_keep_alt() const { return tune_c[2]; }

    // Zero, then the defaults (tune_05 -65, tune_06 70, tune_07 0.5, both motions {300, 400, 400, 0.99}).
    void reset();
};
static_assert(sizeof(LookAtSettings) == 232 && offsetof(LookAtSettings, tune_a) == 16 && offsetof(LookAtSettings, motion_a) == 104 &&
              offsetof(LookAtSettings, tune_b) == 136 && offsetof(LookAtSettings, style) == 204 && offsetof(LookAtSettings, flag_b) == 224);

// The byte layout of a string table block: capacity, count, next free offset, total size, the
// hashes, the offsets, the texts.
struct StringTable {
    static constexpr int32_t kCapacity = 32;
    static constexpr int64_t kSize = 2048;
    int32_t capacity;
    int32_t count;
    uint16_t next_free;
    uint8_t pad[6];
    int64_t total_size;

    static StringTable* create();  // a 2,048-byte block from the engine heap
    void init();
    uint32_t* hashes() { return reinterpret_cast<uint32_t*>(reinterpret_cast<unsigned char*>(this) + 24); }
    uint16_t* offsets() { return reinterpret_cast<uint16_t*>(reinterpret_cast<unsigned char*>(this) + 24 + 4 * capacity); }
    const char* text(int32_t i) { return reinterpret_cast<const char*>(this) + offsets()[i]; }
    // The index of the text (FNV-1a, case kept); -1 when the table is full of names or bytes.
    int32_t intern(const char* text);
};
static_assert(sizeof(StringTable) == 24);
StringTable* look_at_name_table();

struct LookAtSettingsRegistry {
    static constexpr int32_t kCapacity = 85;
    static constexpr int32_t kLimit = 64;
    struct Entry {
        int32_t key;
        int32_t pad;
        LookAtSettings settings;
    };
    static_assert(sizeof(Entry) == 240);
    uintptr_t identity;
    Entry entries[kCapacity];
    int32_t empty_key, capacity, limit, count, grow_step, entry_size;

    LookAtSettingsRegistry();
    void clear();
    LookAtSettings* find_by_hash(int32_t hash);
    LookAtSettings* find_by_name(const char* text);
    // Null when a new name would exceed the 64 names.
    LookAtSettings* define(const char* name);
};
static_assert(sizeof(LookAtSettingsRegistry) == 20432);
// The registry of named settings as the behaviour kernels name it.
using NameRegistry = LookAtSettingsRegistry;

// Copies at most max_chars characters and capacity - 1 bytes of UTF-8 text, dropping a character
// that does not fit whole; the result is terminated.
void copy_utf8_bounded(char* out, size_t capacity, size_t max_chars, const char* text);

struct LookAtNodeBlock {
    int32_t one;
    int32_t write_position;
    unsigned char* block;  // 2,160 bytes
    int64_t used;
    int64_t capacity;
    uint8_t flag;
    char name[64];
};

constexpr float kLookSmoothingMin = 0.05f, kLookSmoothingMax = 0.5f;
constexpr float kLookFarThreshold = 12.25f;
extern const char* const kLookAtNodeBlockName;

// The parameter set a controller makes for its rig: the four capacities of its tables (item
// tables and driver slots of both passes), no driven joints of the second pass and four of the
// first.
constexpr ParamSizes kLookAtParamSizes{{8, 8, 4, 4, 0, 4}};

struct alignas(16) LookAtController {
    LookAtSettings settings;
    LookAtRig* rig;
    // The parameter set, made through the set's module with a graph of its own and bound to the
    // rig (null when the program has no parameter sets: reported once). Its one node type is the
    // cone-weight driver, whose nodes come from the node block.
    ParamSet* params = nullptr;
    RigNodePool node_pool{};
    uint64_t stamp;
    LookTarget smoothed_target{};
    LookTarget raw_target{};
    LookAtNodeBlock node_block{};
    float far_threshold = kLookFarThreshold;

    explicit LookAtController(LookAtRig* rig);
    ~LookAtController();
    LookAtController(const LookAtController&) = delete;
    LookAtController& operator=(const LookAtController&) = delete;

    struct Override {
        float value;
        uint8_t set;
    };
    void update_target(const LookTarget& target, const Override* override_value, int32_t mode);
    void set_target_and_settings(const LookAtSettings& s, const LookTarget& target);
};

struct LuaBoundClass;
extern LuaBoundClass g_look_at_settings_class;
extern LuaBoundClass g_look_at_motion_class;
extern LuaBoundClass g_look_at_settings_registry_class;
extern LuaBoundClass g_look_at_controller_class;
extern const char* const kLookAtOptionNames[3];
extern const char* const kLookAtOptionExNames[4];
