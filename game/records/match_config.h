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
    CountedArray3080 entries;  // day plans
    int64_t stamp;
    char label[33];
    char code_t[5];
    char bytes_a[8];
    char bytes_i[24];
    uint8_t flag0;
    uint8_t pad0;
    uint16_t count_t;
    uint8_t switch_1, switch_2, switch_3, switch_4, switch_5, switch_6, switch_7, switch_8, switch_9, switch_10,
        switch_11, switch_12, switch_13, switch_14, switch_15, switch_16, switch_17, switch_18, switch_19;
    uint8_t pad1[3];
    float factor;
    uint8_t byte_b1;
    uint8_t byte_b2;
    uint8_t pad2[2];
    int32_t number_g;
    uint32_t value_f;
    uint8_t setting_w, setting_d, setting_a1, setting_i1, setting_i2, setting_i3, setting_s1, setting_o, setting_a2,
        setting_s2, setting_t;
    char text_s[20];
    uint8_t pad3;
    int32_t boxed_value;
    int32_t ref_index;
    uint8_t flag_x;
    uint8_t flag_y;
    uint8_t flag_z;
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
    void set_text33(const char* t) { set_text(label, sizeof label, t); }
    void set_text5(const char* t) { set_text(code_t, sizeof code_t, t); }
    void set_text8(const char* t) { set_text(bytes_a, sizeof bytes_a, t); }
    void set_text24(const char* t) { set_text(bytes_i, sizeof bytes_i, t); }
    void set_text20(const char* t) { set_text(text_s, sizeof text_s, t); }

    // Field accessors for code that reads and writes the trailing fields one by one: a getter
    // copies a multi-byte field to the caller's storage and returns it, a setter stores the value
    // unchanged (no checks, no side effects).
#define MATCH_CONFIG_BYTE_ACCESSORS(X)  \
    X(label, label)                     \
    X(code_t, code_t)                   \
    X(bytes_i, bytes_i)                 \
    X(text_s, text_s)
#define MATCH_CONFIG_SCALAR_SETTERS(X)  \
    X(flag0, flag0) X(count_t, count_t) X(switch_1, switch_1) X(switch_2, switch_2) X(switch_3, switch_3) \
    X(switch_4, switch_4) X(switch_5, switch_5) X(switch_6, switch_6) X(switch_7, switch_7) X(switch_8, switch_8) \
    X(switch_9, switch_9) X(switch_10, switch_10) X(switch_11, switch_11) X(switch_12, switch_12) \
    X(switch_13, switch_13) X(switch_14, switch_14) X(switch_15, switch_15) X(switch_16, switch_16) \
    X(switch_17, switch_17) X(switch_18, switch_18) X(switch_19, switch_19) X(factor, factor) \
    X(byte_b1, byte_b1) X(byte_b2, byte_b2) X(number_g, number_g) X(value_f, value_f) \
    X(setting_w, setting_w) X(setting_d, setting_d) X(setting_a1, setting_a1) X(setting_i1, setting_i1) \
    X(setting_i2, setting_i2) X(setting_i3, setting_i3) X(setting_s1, setting_s1) X(setting_o, setting_o) \
    X(setting_a2, setting_a2) X(setting_s2, setting_s2) X(setting_t, setting_t) X(ref_index, ref_index) \
    X(flag_x, flag_x) X(flag_y, flag_y) X(flag_z, flag_z)
#define MATCH_CONFIG_DECLARE_BYTES(name, field) \
    static decltype(MatchConfig::field)* get_##name(const MatchConfig& c, decltype(MatchConfig::field)* out); \
    static void set_##name(MatchConfig& c, const decltype(MatchConfig::field)* value);
#define MATCH_CONFIG_DECLARE_SETTER(name, field) \
    static void set_##name(MatchConfig& c, decltype(MatchConfig::field) value) { c.field = value; }
    MATCH_CONFIG_BYTE_ACCESSORS(MATCH_CONFIG_DECLARE_BYTES)
    MATCH_CONFIG_SCALAR_SETTERS(MATCH_CONFIG_DECLARE_SETTER)
#undef MATCH_CONFIG_DECLARE_BYTES
#undef MATCH_CONFIG_DECLARE_SETTER
    // The 8 bytes of bytes_a arrive as one 64-bit value; the boxed value as an int32.
    static decltype(MatchConfig::bytes_a)* get_bytes_a(const MatchConfig& c, decltype(MatchConfig::bytes_a)* out);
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
static_assert(offsetof(MatchConfig, entries) == 184 && offsetof(MatchConfig, stamp) == 15600 &&
              offsetof(MatchConfig, count_t) == 15680 && offsetof(MatchConfig, factor) == 15704 &&
              offsetof(MatchConfig, number_g) == 15712 && offsetof(MatchConfig, text_s) == 15731 &&
              offsetof(MatchConfig, boxed_value) == 15752 && offsetof(MatchConfig, flag_z) == 15762);
static_assert(offsetof(MatchConfig, user_player_id) == 15768 && sizeof(MatchConfig) == 15776);

namespace match_config_schema {
constexpr const char* kLayout = "MatchConfig";
void declare(SchemaContext& ctx);
void write(SchemaContext& ctx);
void read(SchemaContext& ctx);
extern const SchemaRecordType kType;
}  // namespace match_config_schema
