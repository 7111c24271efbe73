#pragma once
// The rules and configuration of one match: the rules, up to five nested records, the creation
// time, five fixed texts, twenty-three flags and small settings. A plain value; the first member
// of every match record's set-up block and of the live match state.
#include <cstddef>
#include <cstdint>

#include "game/records/match_rules.h"
#include "game/state/counted_array3080.h"

struct MatchConfig {
    static constexpr int32_t kNestedCapacity = 5;
    static constexpr const char* kText20Default = "none";

    MatchRules rules;
    CountedArray3080 nested_sets;  // day plans
    int64_t created_time;
    char text33[33];
    char text5[5];
    char text8[8];
    char text24[24];
    uint8_t flag01;
    uint8_t pad0;
    uint16_t short_setting;
    uint8_t flag02, flag03, flag04, flag05, flag06, flag07, flag08, flag09, flag10, flag11, flag12, flag13, flag14,
        flag15, flag16, flag17, flag18, flag19, flag20;
    uint8_t pad1[3];
    float real_setting;
    uint8_t setting01;
    uint8_t setting02;
    uint8_t pad2[2];
    int32_t int_setting;
    uint32_t tracked_id;
    uint8_t setting03, setting04, setting05, setting06, setting07, setting08, setting09, setting10, setting11,
        setting12, setting13;
    char text20[20];
    uint8_t pad3;
    int32_t boxed_value;
    int32_t ref_id;
    uint8_t flag21;
    uint8_t flag22;
    uint8_t flag23;
    uint8_t pad4[5];
    // Match AI settings: the user's own player (0 = none), the intent mode, whether the
    // history of the innings is ignored and whether the optional-period decisions are off.
    int32_t user_player_id;
    uint8_t intent_mode;
    uint8_t history_off;
    uint8_t period_decisions_off;
    uint8_t pad5;

    MatchConfig();
    MatchConfig& assign(const MatchConfig& src);

    // Plain accessors of the texts: a text is stored as its whole fixed array, cut to one
    // character less than the field.
    static void set_text(char* field, uint32_t size, const char* text);
    void set_text33(const char* t) { set_text(text33, sizeof text33, t); }
    void set_text5(const char* t) { set_text(text5, sizeof text5, t); }
    void set_text8(const char* t) { set_text(text8, sizeof text8, t); }
    void set_text24(const char* t) { set_text(text24, sizeof text24, t); }
    void set_text20(const char* t) { set_text(text20, sizeof text20, t); }

    // Field accessors for code that reads and writes the trailing fields one by one: a getter
    // copies a multi-byte field to the caller's storage and returns it, a setter stores the value
    // unchanged (no checks, no side effects).
#define MATCH_CONFIG_BYTE_ACCESSORS(X) \
    X(label, text33)                   \
    X(code_t, text5)                   \
    X(bytes_i, text24)                 \
    X(text_s, text20)
#define MATCH_CONFIG_SCALAR_SETTERS(X)                                                                    \
    X(flag0, flag01) X(count_t, short_setting) X(switch_1, flag02) X(switch_2, flag03) X(switch_3, flag04) \
    X(switch_4, flag05) X(switch_5, flag06) X(switch_6, flag07) X(switch_7, flag08) X(switch_8, flag09)    \
    X(switch_9, flag10) X(switch_10, flag11) X(switch_11, flag12) X(switch_12, flag13)                     \
    X(switch_13, flag14) X(switch_14, flag15) X(switch_15, flag16) X(switch_16, flag17)                    \
    X(switch_17, flag18) X(switch_18, flag19) X(switch_19, flag20) X(factor, real_setting)                 \
    X(byte_b1, setting01) X(byte_b2, setting02) X(number_g, int_setting) X(value_f, tracked_id)            \
    X(setting_w, setting03) X(setting_d, setting04) X(setting_a1, setting05) X(setting_i1, setting06)      \
    X(setting_i2, setting07) X(setting_i3, setting08) X(setting_s1, setting09) X(setting_o, setting10)     \
    X(setting_a2, setting11) X(setting_s2, setting12) X(setting_t, setting13) X(ref_index, ref_id)         \
    X(flag_x, flag21) X(flag_y, flag22) X(flag_z, flag23)
#define MATCH_CONFIG_DECLARE_BYTES(name, field)                                                \
    static decltype(MatchConfig::field)* get_##name(const MatchConfig& c, decltype(MatchConfig::field)* out); \
    static void set_##name(MatchConfig& c, const decltype(MatchConfig::field)* value);
#define MATCH_CONFIG_DECLARE_SETTER(name, field) \
    static void set_##name(MatchConfig& c, decltype(MatchConfig::field) value) { c.field = value; }
    MATCH_CONFIG_BYTE_ACCESSORS(MATCH_CONFIG_DECLARE_BYTES)
    MATCH_CONFIG_SCALAR_SETTERS(MATCH_CONFIG_DECLARE_SETTER)
#undef MATCH_CONFIG_DECLARE_BYTES
#undef MATCH_CONFIG_DECLARE_SETTER
    // The 8 bytes of bytes_a arrive as one 64-bit value; the boxed value as an int32.
    static decltype(MatchConfig::text8)* get_bytes_a(const MatchConfig& c, decltype(MatchConfig::text8)* out);
    static void set_bytes_a(MatchConfig& c, uint64_t value);
    static int32_t* get_boxed_value(const MatchConfig& c, int32_t* out) {
        *out = c.boxed_value;
        return out;
    }
    static void set_boxed_value(MatchConfig& c, const int32_t* value) { c.boxed_value = *value; }

    static RecordLayout* declare_schema(RecordDatabase& db);
    static void write_schema(const MatchConfig& config, RecordDatabase& db, ByteBuffer& buffer, uint32_t base);
    static void read_schema(MatchConfig& config, RecordDatabase& saved_db, const RecordBlob& blob, uint32_t base);
};
static_assert(offsetof(MatchConfig, nested_sets) == 184 && offsetof(MatchConfig, created_time) == 15600 &&
              offsetof(MatchConfig, short_setting) == 15680 && offsetof(MatchConfig, real_setting) == 15704 &&
              offsetof(MatchConfig, int_setting) == 15712 && offsetof(MatchConfig, text20) == 15731 &&
              offsetof(MatchConfig, boxed_value) == 15752 && offsetof(MatchConfig, flag23) == 15762);
static_assert(offsetof(MatchConfig, user_player_id) == 15768 && sizeof(MatchConfig) == 15776);

namespace match_config_schema {
constexpr const char* kLayout = "MatchConfig";
void declare(SchemaContext& ctx);
void write(SchemaContext& ctx);
void read(SchemaContext& ctx);
extern const SchemaRecordType kType;
}  // namespace match_config_schema
