#include "game/records/match_config.h"

#include <algorithm>
#include <cstring>

#include "game/records/match_rules_schema.h"
#include "game/records/nested_members.h"
#include "game/records/schema_members.h"

namespace {

// The flags and byte settings after the texts, in saved order:
// X(member, field name, kind, default when missing).
#define MATCH_CONFIG_SCALARS(X)                     \
    X(flag01, "flag01", Bool, 0)                    \
    X(short_setting, "tShortSetting", U16, 2)       \
    X(flag02, "flag02", Bool, 0)                    \
    X(flag03, "flag03", Bool, 0)                    \
    X(flag04, "flag04", Bool, 0)                    \
    X(flag05, "flag05", Bool, 0)                    \
    X(flag06, "flag06", Bool, 0)                    \
    X(flag07, "flag07", Bool, 0)                    \
    X(flag08, "flag08", Bool, 0)                    \
    X(flag09, "flag09", Bool, 0)                    \
    X(flag10, "flag10", Bool, 0)                    \
    X(flag11, "flag11", Bool, 0)                    \
    X(flag12, "flag12", Bool, 0)                    \
    X(flag13, "flag13", Bool, 0)                    \
    X(flag14, "flag14", Bool, 0)                    \
    X(flag15, "flag15", Bool, 0)                    \
    X(flag16, "flag16", Bool, 0)                    \
    X(flag17, "flag17", Bool, 0)                    \
    X(flag18, "flag18", Bool, 0)                    \
    X(flag19, "flag19", Bool, 0)                    \
    X(flag20, "flag20", Bool, 0)                    \
    X(real_setting, "realSetting", Float, 0)        \
    X(setting01, "bSetting01", U8, 0)               \
    X(setting02, "bSetting02", U8, 0)               \
    X(int_setting, "gIntSetting", I32, 14)          \
    X(tracked_id, "trackedId", U32, 0)              \
    X(setting03, "wSetting03", U8, 2)               \
    X(setting04, "dSetting04", U8, 1)               \
    X(setting05, "aSetting05", U8, 29)              \
    X(setting06, "iSetting06", U8, 0)               \
    X(setting07, "iSetting07", U8, 0)               \
    X(setting08, "iSetting08", U8, 0)               \
    X(setting09, "sSetting09", U8, 1)               \
    X(setting10, "oSetting10", U8, 0)               \
    X(setting11, "aSetting11", U8, 0)               \
    X(setting12, "sSetting12", U8, 2)               \
    X(setting13, "tSetting13", U8, 0)

constexpr const char* kRules = "mRules";
constexpr const char* kNestedSets = "nestedSets";
constexpr const char* kCreated = "createdTime";
constexpr const char* kText33 = "mText33";
constexpr const char* kText5 = "tText5";
constexpr const char* kText8 = "aText8";
constexpr const char* kText24 = "iText24";
constexpr const char* kText20 = "sText20";
constexpr const char* kBoxed = "boxedValue";
constexpr const char* kRefId = "refId";
constexpr const char* kLastFlags[3] = {"flag21", "flag22", "flag23"};
constexpr uint8_t kLastFlagDefaults[3] = {0, 1, 1};


void declare_scalar(SchemaContext& ctx, const char* name, char kind) {
    switch (kind) {
        case 'b': RecordField::add_bool(*ctx.layout, *ctx.db, name, 1); break;
        case '8': RecordField::add_u8(*ctx.layout, *ctx.db, name, 1); break;
        case '6': RecordField::add_u16(*ctx.layout, *ctx.db, name, 1); break;
        case 'i': RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, name, 1); break;
        case 'u': RecordField::add_by_type_name_b(*ctx.layout, *ctx.db, name, 1); break;
        case 'f': RecordField::add_builtin(*ctx.layout, *ctx.db, name, BuiltinLayout::Float, 1); break;
    }
}
constexpr char kind_code(const char* kind) {
    return kind[0] == 'B' ? 'b' : kind[1] == '8' ? '8' : kind[1] == '1' ? '6' : kind[0] == 'I' ? 'i'
         : kind[0] == 'U' ? 'u' : 'f';
}

}  // namespace

MatchConfig::MatchConfig() {
    // Padding is zeroed too, so that configurations compare and save byte for byte.
    std::memset(reinterpret_cast<uint8_t*>(this) + sizeof(MatchRules), 0, sizeof(MatchConfig) - sizeof(MatchRules));
    nested_sets.init();
    short_setting = 2;
    int_setting = 14;
    setting03 = 2;
    setting04 = 1;
    setting05 = 29;
    setting09 = 1;
    setting12 = 2;
    set_text20(kText20Default);
    ref_id = -1;
    intent_mode = 1;
    flag22 = 1;
    flag23 = 1;
}

MatchConfig& MatchConfig::assign(const MatchConfig& src) {
    if (&src == this) return *this;
    rules.assign(src.rules);
    nested_sets.assign(src.nested_sets);
    std::memcpy(&created_time, &src.created_time, sizeof(MatchConfig) - offsetof(MatchConfig, created_time));
    return *this;
}

void MatchConfig::set_text(char* field, uint32_t size, const char* text) {
    std::memset(field, 0, size);
    for (uint32_t i = 0; text && i + 1 < size && text[i]; ++i) field[i] = text[i];
}

#define MATCH_CONFIG_DEFINE_BYTES(name, field)                                                              \
    decltype(MatchConfig::field)* MatchConfig::get_##name(const MatchConfig& c, decltype(MatchConfig::field)* out) { \
        std::memcpy(out, c.field, sizeof c.field);                                                          \
        return out;                                                                                          \
    }                                                                                                        \
    void MatchConfig::set_##name(MatchConfig& c, const decltype(MatchConfig::field)* value) {               \
        std::memcpy(c.field, value, sizeof c.field);                                                        \
    }
MATCH_CONFIG_BYTE_ACCESSORS(MATCH_CONFIG_DEFINE_BYTES)
#undef MATCH_CONFIG_DEFINE_BYTES

decltype(MatchConfig::text8)* MatchConfig::get_bytes_a(const MatchConfig& c, decltype(MatchConfig::text8)* out) {
    std::memcpy(out, c.text8, sizeof c.text8);
    return out;
}
void MatchConfig::set_bytes_a(MatchConfig& c, uint64_t value) { std::memcpy(c.text8, &value, sizeof c.text8); }

namespace match_config_schema {

void declare(SchemaContext& ctx) {
    SchemaBlob::declare_nested(ctx, kRules, match_rules_schema::kLayout, match_rules_schema::declare);
    NestedMembers::declare_pair_member(*ctx.layout, *ctx.db, kNestedSets);
    RecordField::add_builtin(*ctx.layout, *ctx.db, kCreated, BuiltinLayout::Int64, 1);
    RecordField::add_u8(*ctx.layout, *ctx.db, kText33, 33);
    RecordField::add_u8(*ctx.layout, *ctx.db, kText5, 5);
    RecordField::add_u8(*ctx.layout, *ctx.db, kText8, 8);
    RecordField::add_u8(*ctx.layout, *ctx.db, kText24, 24);
#define DECLARE_SCALAR(member, name, kind, missing) declare_scalar(ctx, name, kind_code(#kind));
    MATCH_CONFIG_SCALARS(DECLARE_SCALAR)
#undef DECLARE_SCALAR
    RecordField::add_u8(*ctx.layout, *ctx.db, kText20, 20);
    IntBox::declare_member(ctx, kBoxed, 1);
    RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, kRefId, 1);
    for (const char* name : kLastFlags) RecordField::add_bool(*ctx.layout, *ctx.db, name, 1);
}

void write(SchemaContext& ctx) {
    auto* c = static_cast<MatchConfig*>(ctx.object);
    NestedMembers::write_element_array_g(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, &c->rules, kRules, 1);
    NestedMembers::write_pair_member(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, c->nested_sets, kNestedSets);
    write_u64_member(ctx, kCreated, static_cast<uint64_t>(c->created_time));
    write_bytes_member(ctx, kText33, c->text33, 33);
    write_bytes_member(ctx, kText5, c->text5, 5);
    write_bytes_member(ctx, kText8, c->text8, 8);
    write_bytes_member(ctx, kText24, c->text24, 24);
#define WRITE_SCALAR(member, name, kind, missing) write_bytes_member(ctx, name, &c->member, sizeof(c->member));
    MATCH_CONFIG_SCALARS(WRITE_SCALAR)
#undef WRITE_SCALAR
    write_bytes_member(ctx, kText20, c->text20, 20);
    IntBox::write_member(ctx, kBoxed, &c->boxed_value, 1);
    write_u32_member(ctx, kRefId, static_cast<uint32_t>(c->ref_id));
    write_byte_member(ctx, kLastFlags[0], c->flag21);
    write_byte_member(ctx, kLastFlags[1], c->flag22);
    write_byte_member(ctx, kLastFlags[2], c->flag23);
}

namespace {
void read_scalar(SchemaContext& ctx, const char* name, uint8_t* out, char kind, int64_t missing) {
    switch (kind) {
        case 'b': read_bool_member(ctx, name, out, static_cast<int32_t>(missing)); break;
        case '8': read_u8_member(ctx, name, out, static_cast<int32_t>(missing)); break;
        case '6': read_u16_member(ctx, name, reinterpret_cast<uint16_t*>(out), static_cast<uint16_t>(missing)); break;
        case 'i': {
            const int32_t fallback = static_cast<int32_t>(missing);
            RecordField::read_i32(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, reinterpret_cast<int32_t*>(out), name,
                                  &fallback);
            break;
        }
        case 'u': {
            auto* value = reinterpret_cast<uint32_t*>(out);
            if (!ctx.layout->find_field(name)) {
                *value = static_cast<uint32_t>(missing);
            } else {
                RecordField::read_u32_array(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, value, name, 1);
            }
            break;
        }
        case 'f': {
            const float fallback = static_cast<float>(missing);
            read_float_member(ctx, name, reinterpret_cast<float*>(out), &fallback);
            break;
        }
    }
}
}  // namespace

void read(SchemaContext& ctx) {
    if (!ctx.layout) return;
    auto* c = static_cast<MatchConfig*>(ctx.object);
    NestedMembers::read_element_array_g(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &c->rules, kRules, 1);
    NestedMembers::read_pair_member(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, c->nested_sets, kNestedSets);
    const int64_t zero = 0;
    read_i64_member(ctx, kCreated, &c->created_time, &zero);
    read_text_member(ctx, kText33, c->text33, 33, true);
    read_text_member(ctx, kText5, c->text5, 5, true);
    read_text_member(ctx, kText8, c->text8, 8, true);
    read_text_member(ctx, kText24, c->text24, 24, true);
#define READ_SCALAR(member, name, kind, missing) \
    read_scalar(ctx, name, reinterpret_cast<uint8_t*>(&c->member), kind_code(#kind), missing);
    MATCH_CONFIG_SCALARS(READ_SCALAR)
#undef READ_SCALAR
    read_text_member(ctx, kText20, c->text20, 20, true);
    IntBox::read_member(ctx, kBoxed, &c->boxed_value, 1);
    RecordField::read_i32_array(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &c->ref_id, kRefId, 1);
    uint8_t* last[3] = {&c->flag21, &c->flag22, &c->flag23};
    for (int i = 0; i < 3; ++i) read_bool_member(ctx, kLastFlags[i], last[i], kLastFlagDefaults[i]);
}

const SchemaRecordType kType{kLayout, declare, write, read};

}  // namespace match_config_schema

RecordLayout* MatchConfig::declare_schema(RecordDatabase& db) {
    bool existed = false;
    RecordLayout* layout = db.find_or_create_layout(match_config_schema::kLayout, &existed);
    if (layout && !existed) {
        SchemaContext ctx{layout, &db, nullptr, nullptr, nullptr, 0, 0};
        match_config_schema::declare(ctx);
    }
    return layout;
}

void MatchConfig::write_schema(const MatchConfig& config, RecordDatabase& db, ByteBuffer& buffer, uint32_t base) {
    RecordLayout* layout = db.find_layout(match_config_schema::kLayout);
    if (!layout) return;
    SchemaContext ctx{layout, &db, const_cast<MatchConfig*>(&config), &buffer, nullptr, base, 0};
    match_config_schema::write(ctx);
}

void MatchConfig::read_schema(MatchConfig& config, RecordDatabase& saved_db, const RecordBlob& blob, uint32_t base) {
    SchemaContext ctx{saved_db.find_layout(match_config_schema::kLayout), &saved_db, &config, nullptr, &blob, base, 0};
    match_config_schema::read(ctx);
}
