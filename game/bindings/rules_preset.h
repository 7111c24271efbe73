#pragma once
// A complete, storable set of match settings: the rules, an identifier text and a random seed,
// two ids, two texts, five pairs of choices, a counted list of up to five day plans, a selected
// rules code with its index in the rules' code list, a date and about thirty one-byte settings.
// Plain data apart from the rules and the list; copied byte for byte.
#include <cstddef>
#include <cstdint>

#include "game/records/match_record.h"
#include "game/records/match_rules.h"
#include "records/layouts/schema_blob.h"
#include "game/state/counted_array3080.h"
#include "script/binding/name_handle.h"

// The one-byte fields that follow the list, in order, with their defaults (the field list is
// written once here and expanded by the constructor).
#define RULES_PRESET_TAIL_BYTES(X) \
    X(option_o, 1)                 \
    X(choice_a1, 29)               \
    X(choice_i, 1)                 \
    X(choice_b, 0)                 \
    X(choice_f, 0)                 \
    X(choice_g, 0)                 \
    X(choice_a2, 0)                \
    X(choice_w, 0)                 \
    X(choice_e, 0)                 \
    X(choice_r2, 0)                \
    X(option_l, 0)                 \
    X(option_s, 0)                 \
    X(flag_1, 0)                   \
    X(flag_2, 1)                   \
    X(flag_3, 1)                   \
    X(flag_4, 0)                   \
    X(flag_5, 1)                   \
    X(value_u2, 3)

// The ten choices of the five pairs, then the two codes of the 67-value enumeration and one setting.
#define RULES_PRESET_PAIR_BYTES(X) \
    X(pref_a1, 3)                  \
    X(pref_a2, 3)                  \
    X(pref_b1, 0)                  \
    X(pref_b2, 0)                  \
    X(pref_c1, 0)                  \
    X(pref_c2, 0)                  \
    X(pref_d1, 2)                  \
    X(pref_d2, 2)                  \
    X(pref_e1, 1)                  \
    X(pref_e2, 1)                  \
    X(code67_n, 0)                 \
    X(code67_s, 1)                 \
    X(choice_s, 0)

// The one-byte fields between the list and the date.
#define RULES_PRESET_MID_BYTES(X) \
    X(choice_t, 1)                \
    X(choice_r, 2)                \
    X(choice_c, 4)                \
    X(value_u1, 2)                \
    X(code, 26)

struct RulesPreset {
    static constexpr int32_t kTextBytes = 32;
    static constexpr int32_t kUidBytes = 33;
    static constexpr uint32_t kNoId = 0xFFFFFFFFu;
    static constexpr const char* kDefaultText = "Custom";

    MatchRules rules;
    char match_uid[kUidBytes];
    int32_t match_seed;
    uint32_t id_1;
    uint32_t id_2;
    int32_t code_index;
    uint8_t option_c;
    char text_g1[kTextBytes];
    char text_g2[kTextBytes];
#define RULES_PRESET_FIELD(name, value) uint8_t name;
    RULES_PRESET_PAIR_BYTES(RULES_PRESET_FIELD)
    CountedArray3080 entries;
    RULES_PRESET_MID_BYTES(RULES_PRESET_FIELD)
    PackedDate date;
    RULES_PRESET_TAIL_BYTES(RULES_PRESET_FIELD)
#undef RULES_PRESET_FIELD

    // Every default, then a fresh identifier and seed (restamp).
    RulesPreset();
    // The script class's destroy callback: the list and the rules' code list become empty.
    void destroy();
    // Copies the whole source over this preset; true when a compared field differed.
    bool assign(const RulesPreset& src);
    // A new seed from the performance counter and a new identifier from the time and the counter.
    void restamp();
    // Takes over the rules and selects the current code again (the first code when the list
    // lacks it; an empty list keeps code and index).
    void assign_rules(const MatchRules& src);
    // code = c; the index of the last code of the list whose first byte is c (kept when none).
    void select_code(uint8_t c);

    // Codes count in half steps: 2 * the integral part, plus 1 for a fraction of at least 0.5.
    static int32_t code_from_number(float x);
    static float code_number(uint8_t c) { return static_cast<float>(c) * 0.5f; }
    // The code's number as text; a new reference.
    static NameHandle* code_text(uint8_t c);

    // The saved form (rules_preset_schema.cpp).
    static constexpr const char* kTypeName = "RulesPreset";
    static constexpr uint32_t kIdReadDefault = kNoId;
    static RecordLayout* declare_schema(RecordDatabase& db);
    static uint32_t write_schema(const RulesPreset& preset, RecordDatabase& db, ByteBuffer& buffer, uint32_t base);
    static void read_schema(RulesPreset& preset, RecordDatabase& saved_db, const RecordBlob& blob, uint32_t base);
};
static_assert(offsetof(RulesPreset, match_uid) == 184 && offsetof(RulesPreset, match_seed) == 220 &&
              offsetof(RulesPreset, code_index) == 232 && offsetof(RulesPreset, text_g1) == 237 &&
              offsetof(RulesPreset, pref_a1) == 301 && offsetof(RulesPreset, entries) == 316 &&
              offsetof(RulesPreset, choice_t) == 15732 && offsetof(RulesPreset, date) == 15738 &&
              offsetof(RulesPreset, option_o) == 15744 && offsetof(RulesPreset, value_u2) == 15761);
static_assert(sizeof(RulesPreset) == 15764);

// A heap object that owns one preset for scripts.
class RulesPresetHolder {
public:
    RulesPresetHolder() = default;
    virtual ~RulesPresetHolder() { preset.destroy(); }
    // A new reference to the holder's type name.
    static NameHandle* type_name();

    RulesPreset preset;
};

namespace rules_preset_schema {
// The preset as the root record of a schema blob.
extern const SchemaRecordType kType;
}  // namespace rules_preset_schema
