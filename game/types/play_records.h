#pragma once
// The play records that scripts keep about one play: the play options (flags, values and four
// settings that survive a reset), the play record that streams through a visitor with its time
// coded against a reference, the list of up to eight play records, the full play record and the
// play state with their enumerations.
#include <cstddef>
#include <cstdint>

#include "script/binding/lua_class.h"
#include "script/binding/name_handle.h"
#include "script/binding/optional_value.h"

class Visitor;

// Optional values: the value followed directly by a present byte (0 = absent).
struct OptionalVec4 {
    alignas(16) float v[4];
    uint8_t present;
};
static_assert(sizeof(OptionalVec4) == 32);

// The window value of a play: a time span in seconds, a scale and a code. A new window (the
// class's constant default) spans nothing, has scale 1 and code -1; it visits its four words.
struct PlayWindow {
    float start;
    float end;
    float scale;
    int32_t code;

    static constexpr PlayWindow make_default() { return {0.0f, 0.0f, 1.0f, -1}; }
    void visit(Visitor* visitor);
};
static_assert(sizeof(PlayWindow) == 16);

// ---- PlayOptions ----------------------------------------------------------------------------
struct alignas(16) PlayOptions {
    uint8_t flags[8];
    float value_a, value_b;
    uint8_t kind;  // PlayKind
    alignas(16) float vector[4];
    int64_t time;
    uint8_t role_entity;  // 128 = none
    float value_c, value_d;
    int32_t setting3[4];  // PlaySetting3; 0, 2, 2, 0 when new
    int32_t setting5[4];  // PlaySetting5; 1 each when new
    char short_text[10];
    uint8_t short_text_present;
    char text[32];
    uint8_t text_present;
    int64_t time_b;
    uint8_t flag_b;
    char label[64];
    uint8_t flags_c[5];
    OptionalVec4 optional_a;
    OptionalVec4 optional_b;
    uint8_t flags_d[2];

    static void construct(PlayOptions* o);
    static void copy(PlayOptions* to, const PlayOptions* from);
    // The default state, except the eight settings, which keep their values.
    static void reset(PlayOptions* o);
};
static_assert(sizeof(PlayOptions) == 304 && alignof(PlayOptions) == 16);
static_assert(offsetof(PlayOptions, kind) == 16 && offsetof(PlayOptions, vector) == 32 &&
              offsetof(PlayOptions, time) == 48 && offsetof(PlayOptions, role_entity) == 56 &&
              offsetof(PlayOptions, setting3) == 68 && offsetof(PlayOptions, setting5) == 84 &&
              offsetof(PlayOptions, short_text) == 100 && offsetof(PlayOptions, text) == 111 &&
              offsetof(PlayOptions, time_b) == 144 && offsetof(PlayOptions, label) == 153 &&
              offsetof(PlayOptions, optional_a) == 224 && offsetof(PlayOptions, flags_d) == 288);

// ---- PlayRecord -----------------------------------------------------------------------------
struct alignas(16) PlayRecord {
    NameHandle* first_name;
    float first_point[2];
    float second_point[2];
    float value_a, value_b;
    NameHandle* second_name;
    float value_c, value_d;
    uint8_t kind;  // PlayKind, 0 to 4
    alignas(16) float vector_a[4];
    int32_t count_a, count_b;
    int64_t time;
    alignas(16) float vector_b[4];
    float vector_c[4];
    PlayWindow window;
    float vector_d[4];
    float vector_e[4];
    float value_e, value_f;
    alignas(16) float vector_f[4];
    int32_t count_c;  // not streamed
    float value_g, value_h;
    uint64_t key;  // PackedKey64 bits
    uint8_t flag;
    uint8_t code;  // PlayEnumK

    // Zero bytes, then both names the empty name (one reference each).
    static void init(PlayRecord* r);
    static void release_names(PlayRecord* r);
    // Field-wise copy; the names are shared by reference count.
    static void copy(PlayRecord* to, const PlayRecord* from);
    static void visit(PlayRecord* r, Visitor* visitor);
};
static_assert(sizeof(PlayRecord) == 240 && alignof(PlayRecord) == 16);
static_assert(offsetof(PlayRecord, second_name) == 32 && offsetof(PlayRecord, kind) == 48 &&
              offsetof(PlayRecord, vector_a) == 64 && offsetof(PlayRecord, time) == 88 &&
              offsetof(PlayRecord, vector_b) == 96 && offsetof(PlayRecord, window) == 128 &&
              offsetof(PlayRecord, value_e) == 176 && offsetof(PlayRecord, vector_f) == 192 &&
              offsetof(PlayRecord, count_c) == 208 && offsetof(PlayRecord, key) == 224 &&
              offsetof(PlayRecord, code) == 233);

// The key of the time channel under which a visitor's context keeps the reference times of
// play records.
constexpr uint64_t kPlayTimeChannel = 0x706C61795F74696Dull;

class PlayRecordList {
public:
    static constexpr int32_t kCapacity = 8;
    PlayRecordList();
    virtual ~PlayRecordList();
    PlayRecordList(const PlayRecordList&) = delete;
    PlayRecordList& operator=(const PlayRecordList&) = delete;

    // A new element at the end in its default state; null when the list holds eight.
    PlayRecord* add();
    // Releases the live elements from the last to the first; count 0.
    void clear();
    static void destroy(PlayRecordList* list, bool free_block);
    static int32_t type_number();
    static void set_type_number(int32_t n);
    // A new reference to the interned type name.
    static NameHandle* type_name();

    uint64_t word_a = 0;
    int32_t count = 0;
    int32_t capacity = kCapacity;
    uint64_t word_b = 0;
    PlayRecord items[kCapacity];
};
static_assert(sizeof(PlayRecordList) == 1952);

// ---- PlayRecordFull -------------------------------------------------------------------------
struct alignas(16) PlayRecordFull {
    float point_a[2];                  // 1
    uint8_t flag_a, flag_b;            // 2, 3
    Optional<int32_t> opt_a;     // 4
    Optional<int32_t> opt_b;     // 5
    Optional<int32_t> count_b;   // 6
    int32_t int_a;                     // 7
    float value_a;                     // 8
    uint8_t flags_b[4];                // 9-12
    int32_t int_b, int_c;              // 13, 14
    float value_b;                     // 15
    uint8_t flag_c;                    // 16
    float points[5][2];                // 17-21
    NameHandle* name_a;                // 22
    Optional<NameHandle*> opt_names[3];  // 23-25
    NameHandle* name_b;                // 26
    uint8_t flag_d, flag_e;            // 27, 28
    NameHandle* names_c[2];            // 29, 30
    alignas(16) float vector_b[4];     // 31
    float vector_g[4];                 // 32
    uint32_t count_a;                  // 33
    alignas(16) float vector_a[4];     // 34
    float vector_h[4];                 // 35
    uint8_t kind;                      // 36
    NameHandle* second_name;           // 37
    NameHandle* name_d;                // 38
    float value_c;                     // 39
    int32_t setting;                   // 40 (PlaySetting3B)
    float value_g, value_d;            // 41, 42
    Optional<float> opt_f[4];    // 43-46
    int64_t time;                      // 47
    PlayWindow window;                 // 48
    float vector_d[4];                 // 49
    float vector_e[4];                 // 50
    Optional<float[2]> opt_points[2];  // 51, 52
    float point_b[2];                  // 53
    int64_t time_b;                    // 54
    alignas(16) float vector_i[4];     // 55
    float points_b[2][2];              // 56, 57
    NameHandle* names_e[2];            // 58, 59
    float values_e[5];                 // 60-64
    Optional<float> opt_g[3];    // 65-67
    Optional<uint8_t> stage;     // 68 (PlayStage)
    uint8_t flags_f[4];                // 69-72
    NameHandle* name_f;                // 73
    uint8_t flags_g[7];                // 74-80
    uint64_t key;                      // 81
    float value_h, value_i;            // 82, 83
    uint8_t flag_h;                    // 84
    float value_j;                     // 85
    uint8_t flag_i;                    // 86
    NameHandle* name_g;                // 87
    uint8_t flag_j;                    // 88

    static void init(PlayRecordFull* r);
    // A copy whose names are referenced anew (the record owns one reference per name member).
    static void copy(PlayRecordFull* to, const PlayRecordFull* from);
    // Releases every name member (each null afterwards).
    static void release_names(PlayRecordFull* r);
};
static_assert(sizeof(PlayRecordFull) == 624 && alignof(PlayRecordFull) == 16);

// ---- PlayState ------------------------------------------------------------------------------
struct alignas(16) PlayState {
    uint64_t key;                           // 1
    int64_t times[3];                       // 2-4
    Optional<int64_t> optional_time;  // 5
    int64_t time_b;                         // 6
    alignas(16) float vectors[6][4];        // 7-12
    uint8_t enum_g;                         // 13
    uint8_t enum_h;                         // 14
    uint8_t active;                         // 15, true when new
    Optional<uint8_t> enum_b;         // 16
    Optional<uint8_t> enum_c;         // 17
    Optional<uint8_t> enum_i;         // 18
    Optional<uint8_t> enum_j;         // 19
    Optional<int32_t> enum_d;         // 20
    Optional<uint8_t> enum_e;         // 21
    Optional<uint8_t> enum_a;         // 22
    uint8_t flag_a;                         // 23
    float point[2];                         // 24
    int32_t int_a, int_b;                   // 25, 26
    float value_a;                          // 27
    Optional<float> opt_a[3];         // 28-30
    float value_b;                          // 31
    Optional<float> opt_b[3];         // 32-34
    float values[7];                        // 35-41
    uint8_t entity;                         // 42, 128 = none when new
    uint8_t role_entity;                    // 43, 128 = none when new
    uint8_t flags_a[26];                    // 44-69
    int32_t int_c;                          // 70
    uint8_t flags_b[7];                     // 71-77

    static void construct(PlayState* s);
    static void copy(PlayState* to, const PlayState* from);
};
static_assert(sizeof(PlayState) == 336 && alignof(PlayState) == 16);

extern LuaBoundClass g_play_setting5_class;
extern LuaBoundClass g_play_setting3_class;
extern LuaBoundClass g_play_kind_class;
extern LuaBoundClass g_play_options_class;
extern LuaBoundClass g_play_window_class;
extern LuaBoundClass g_play_record_class;
extern LuaBoundClass g_play_record_list_class;
extern LuaBoundClass g_play_stage_class;
extern LuaBoundClass g_play_setting3b_class;
extern LuaBoundClass g_play_record_full_class;
extern LuaBoundClass g_play_enum_a_class;
extern LuaBoundClass g_play_enum_b_class;
extern LuaBoundClass g_play_enum_c_class;
extern LuaBoundClass g_play_enum_d_class;
extern LuaBoundClass g_play_enum_e_class;
extern LuaBoundClass g_play_enum_f_class;
extern LuaBoundClass g_play_state_class;
