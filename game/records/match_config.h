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
    // Match AI settings: the user's own player (0 = none), the intent mode and whether the
    // history of the innings is ignored.
    int32_t user_player_id;
    uint8_t intent_mode;
    uint8_t history_off;
    uint8_t pad5[2];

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
