/*
 * Sets up a match configuration's defaults, copies it, gives access to its fixed-size byte fields,
 * and defines its saved form. One macro table lists the scalar fields and is expanded for
 * declaring, writing and reading, which keeps the three in step. The static schema functions look
 * up or create the layout, pack it with the object and a buffer or blob into a SchemaContext, and
 * pass that to the functions in match_config_schema. The layout has to be declared in the database
 * before a write has any effect, and a read uses the layout found in the saved database.
 */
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
    X(flag0, "flag0", Bool, 0)                      \
    X(count_t, "count_t", U16, 2)                   \
    X(switch_1, "switch_1", Bool, 0)                \
    X(switch_2, "switch_2", Bool, 0)                \
    X(switch_3, "switch_3", Bool, 0)                \
    X(switch_4, "switch_4", Bool, 0)                \
    X(switch_5, "switch_5", Bool, 0)                \
    X(switch_6, "switch_6", Bool, 0)                \
    X(switch_7, "switch_7", Bool, 0)                \
    X(switch_8, "switch_8", Bool, 0)                \
    X(switch_9, "switch_9", Bool, 0)                \
    X(switch_10, "switch_10", Bool, 0)              \
    X(switch_11, "switch_11", Bool, 0)              \
    X(switch_12, "switch_12", Bool, 0)              \
    X(switch_13, "switch_13", Bool, 0)              \
    X(switch_14, "switch_14", Bool, 0)              \
    X(switch_15, "switch_15", Bool, 0)              \
    X(switch_16, "switch_16", Bool, 0)              \
    X(switch_17, "switch_17", Bool, 0)              \
    X(switch_18, "switch_18", Bool, 0)              \
    X(switch_19, "switch_19", Bool, 0)              \
    X(factor, "factor", Float, 0)                   \
    X(byte_b1, "byte_b1", U8, 0)                    \
    X(byte_b2, "byte_b2", U8, 0)                    \
    X(number_g, "number_g", I32, 14)                \
    X(value_f, "value_f", U32, 0)                   \
    X(setting_w, "setting_w", U8, 2)                \
    X(setting_d, "setting_d", U8, 1)                \
    X(setting_a1, "setting_a1", U8, 29)             \
    X(setting_i1, "setting_i1", U8, 0)              \
    X(setting_i2, "setting_i2", U8, 0)              \
    X(setting_i3, "setting_i3", U8, 0)              \
    X(setting_s1, "setting_s1", U8, 1)              \
    X(setting_o, "setting_o", U8, 0)                \
    X(setting_a2, "setting_a2", U8, 0)              \
    X(setting_s2, "setting_s2", U8, 2)              \
    X(setting_t, "setting_t", U8, 0)

// Fields are found again in saved data by these strings, so changing one cuts the field off from
// data saved under the former name.
constexpr const char* kRules = "rules";
constexpr const char* kNestedSets = "entries";
constexpr const char* kCreated = "stamp";
constexpr const char* kText33 = "label";
constexpr const char* kText5 = "code_t";
constexpr const char* kText8 = "bytes_a";
constexpr const char* kText24 = "bytes_i";
constexpr const char* kText20 = "text_s";
constexpr const char* kBoxed = "boxed_value";
constexpr const char* kRefId = "ref_index";
constexpr const char* kLastFlags[3] = {"flag_x", "flag_y", "flag_z"};
// These match the constructor's values for the same three flags, so a save without them reads like
// a new configuration; change both together.
constexpr uint8_t kLastFlagDefaults[3] = {0, 1, 1};


// Adds one single-element field of the type that the code from kind_code selects; a code outside
// the six cases adds nothing.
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
// Tells the kinds apart by their first two characters, and the order of the tests matters. "U8"
// and "U16" are caught by their second character, so "U32" is the one that reaches the 'U' test
// and gives 'u'. Whatever matches no test, "Float" included, gives 'f', so a new kind needs its
// own test before that.
constexpr char kind_code(const char* kind) {
    return kind[0] == 'B' ? 'b' : kind[1] == '8' ? '8' : kind[1] == '1' ? '6' : kind[0] == 'I' ? 'i'
         : kind[0] == 'U' ? 'u' : 'f';
}

}  // namespace

// The wipe starts right after the rules, which keeps what their own constructor set up; this
// relies on the rules being the first member. It also erases whatever else was initialised before
// it, so defaults other than zero have to be assigned below it.
MatchConfig::MatchConfig() {
    // Padding is zeroed too, so that configurations compare and save byte for byte.
    std::memset(reinterpret_cast<uint8_t*>(this) + sizeof(MatchRules), 0, sizeof(MatchConfig) - sizeof(MatchRules));
    entries.init();
    // The values from here to setting_s2 repeat the defaults in the scalar table. A change to one
    // of them belongs in both places, or a field missing from a save would differ from a new
    // configuration.
    count_t = 2;
    number_g = 14;
    setting_w = 2;
    setting_d = 1;
    setting_a1 = 29;
    setting_s1 = 1;
    setting_s2 = 2;
    set_text20(kText20Default);
    ref_index = -1;
    // This member has no field in the saved form, so reading a save does not set it.
    intent_mode = 1;
    flag_y = 1;
    flag_z = 1;
}

MatchConfig& MatchConfig::assign(const MatchConfig& src) {
    // Besides saving work, this keeps memcpy below from being given overlapping source and
    // destination, which it does not allow.
    if (&src == this) return *this;
    rules.assign(src.rules);
    entries.assign(src.entries);
    // Copies all bytes from stamp to the end of the object, padding included. Members placed there
    // must be plain data: one that owned memory would end up shared by both configurations. The
    // rules and entries have their own assign and must stay in front of stamp.
    std::memcpy(&stamp, &src.stamp, sizeof(MatchConfig) - offsetof(MatchConfig, stamp));
    return *this;
}

// Clears the whole field before copying, so no remains of a longer earlier text are saved or
// compared. The last byte stays zero: a field of 5 given "ABCDEF" holds "ABCD" and the terminator.
// A null text leaves the field all zero.
void MatchConfig::set_text(char* field, uint32_t size, const char* text) {
    std::memset(field, 0, size);
    for (uint32_t i = 0; text && i + 1 < size && text[i]; ++i) field[i] = text[i];
}

// Each expansion makes a getter and a setter that copy the full array. They take pointers to the
// array type, so the length is part of the signature, and a zero byte inside does not end the
// copy.
#define MATCH_CONFIG_DEFINE_BYTES(name, field)      \
    decltype(MatchConfig::field)* MatchConfig::get_##name(const MatchConfig& c, decltype(MatchConfig::field)* out) { \
        std::memcpy(out, c.field, sizeof c.field);                                                          \
        return out;                                                                                          \
    }                                                                                                        \
    void MatchConfig::set_##name(MatchConfig& c, const decltype(MatchConfig::field)* value) {               \
        std::memcpy(c.field, value, sizeof c.field);                                                        \
    }
MATCH_CONFIG_BYTE_ACCESSORS(MATCH_CONFIG_DEFINE_BYTES)
#undef MATCH_CONFIG_DEFINE_BYTES

decltype(MatchConfig::bytes_a)* MatchConfig::get_bytes_a(const MatchConfig& c, decltype(MatchConfig::bytes_a)* out) {
    std::memcpy(out, c.bytes_a, sizeof c.bytes_a);
    return out;
}
// Takes the bytes as one integer and stores them in the machine's own byte order: on a
// little-endian machine the value 0x0102 is stored as 02 01 followed by six zero bytes.
void MatchConfig::set_bytes_a(MatchConfig& c, uint64_t value) { std::memcpy(c.bytes_a, &value, sizeof c.bytes_a); }

namespace match_config_schema {

// Adds the fields in saved order. The array lengths 33, 5, 8, 24 and 20 appear again in the writer
// and the reader, so a change of length has to be made in all three and in the struct.
void declare(SchemaContext& ctx) {
    SchemaBlob::declare_nested(ctx, kRules, match_rules_schema::kLayout, match_rules_schema::declare);
    NestedMembers::declare_pair_member(*ctx.layout, *ctx.db, kNestedSets);
    RecordField::add_builtin(*ctx.layout, *ctx.db, kCreated, BuiltinLayout::Int64, 1);
    RecordField::add_u8(*ctx.layout, *ctx.db, kText33, 33);
    RecordField::add_u8(*ctx.layout, *ctx.db, kText5, 5);
    RecordField::add_u8(*ctx.layout, *ctx.db, kText8, 8);
    RecordField::add_u8(*ctx.layout, *ctx.db, kText24, 24);
// The kind is turned into text and then into its code: for count_t, U16 becomes "U16" and then
// '6', which declares a 16-bit field.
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
    NestedMembers::write_pair_member(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, c->entries, kNestedSets);
    // The cast keeps the bit pattern, so a negative stamp survives: -1 is written as all one bits,
    // which is -1 again when read as a signed 64-bit value. The same holds for ref_index, whose
    // starting value is -1.
    write_u64_member(ctx, kCreated, static_cast<uint64_t>(c->stamp));
    write_bytes_member(ctx, kText33, c->label, 33);
    write_bytes_member(ctx, kText5, c->code_t, 5);
    write_bytes_member(ctx, kText8, c->bytes_a, 8);
    write_bytes_member(ctx, kText24, c->bytes_i, 24);
// Hands over the member's raw bytes with its size in the struct, so the member's type must be as
// wide as its kind in the table; number_g, an I32, has to be four bytes.
#define WRITE_SCALAR(member, name, kind, missing) write_bytes_member(ctx, name, &c->member, sizeof(c->member));
    MATCH_CONFIG_SCALARS(WRITE_SCALAR)
#undef WRITE_SCALAR
    write_bytes_member(ctx, kText20, c->text_s, 20);
    IntBox::write_member(ctx, kBoxed, &c->boxed_value, 1);
    write_u32_member(ctx, kRefId, static_cast<uint32_t>(c->ref_index));
    write_byte_member(ctx, kLastFlags[0], c->flag_x);
    write_byte_member(ctx, kLastFlags[1], c->flag_y);
    write_byte_member(ctx, kLastFlags[2], c->flag_z);
}

namespace {
// Receives the member as a byte pointer and casts it back according to the kind. The table's kind
// therefore decides how many bytes are written, and one wider than the member would overwrite its
// neighbours.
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
            // The array read takes no default, so a missing field is detected here first. In the
            // table this concerns value_f, which becomes 0 when the save does not have it.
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
    // The layout is null when the saved database does not know this record type; the configuration
    // then keeps the values it had.
    if (!ctx.layout) return;
    auto* c = static_cast<MatchConfig*>(ctx.object);
    NestedMembers::read_element_array_g(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &c->rules, kRules, 1);
    NestedMembers::read_pair_member(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, c->entries, kNestedSets);
    const int64_t zero = 0;
    read_i64_member(ctx, kCreated, &c->stamp, &zero);
    read_text_member(ctx, kText33, c->label, 33, true);
    read_text_member(ctx, kText5, c->code_t, 5, true);
    read_text_member(ctx, kText8, c->bytes_a, 8, true);
    read_text_member(ctx, kText24, c->bytes_i, 24, true);
#define READ_SCALAR(member, name, kind, missing) \
    read_scalar(ctx, name, reinterpret_cast<uint8_t*>(&c->member), kind_code(#kind), missing);
    MATCH_CONFIG_SCALARS(READ_SCALAR)
#undef READ_SCALAR
    read_text_member(ctx, kText20, c->text_s, 20, true);
    IntBox::read_member(ctx, kBoxed, &c->boxed_value, 1);
    // No default is passed for this field, unlike the scalars from the table and the three closing
    // flags.
    RecordField::read_i32_array(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &c->ref_index, kRefId, 1);
    uint8_t* last[3] = {&c->flag_x, &c->flag_y, &c->flag_z};
    // A save without these fields gives 0, 1 and 1 in this order.
    for (int i = 0; i < 3; ++i) read_bool_member(ctx, kLastFlags[i], last[i], kLastFlagDefaults[i]);
}

// Bundles the layout name with the three functions, for code that handles record types
// generically; the static functions below use the same name and functions directly.
const SchemaRecordType kType{kLayout, declare, write, read};

}  // namespace match_config_schema

// Fills the layout just when this call created it, so a repeated call returns the existing one
// without adding its fields twice. The result is null if the database could not provide a layout.
// Object, buffer and blob are null in the context because declaring has no data to work on.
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
    // The context has a single non-const object pointer that serves reading as well as writing,
    // hence the cast.
    SchemaContext ctx{layout, &db, const_cast<MatchConfig*>(&config), &buffer, nullptr, base, 0};
    match_config_schema::write(ctx);
}

void MatchConfig::read_schema(MatchConfig& config, RecordDatabase& saved_db, const RecordBlob& blob, uint32_t base) {
    // The layout comes from the database that belongs to the saved data, so offsets and widths are
    // those the data was written with, even if the current declaration has changed.
    SchemaContext ctx{saved_db.find_layout(match_config_schema::kLayout), &saved_db, &config, nullptr, &blob, base, 0};
    match_config_schema::read(ctx);
}
