// The saved form of a rules preset: one record type of 43 members, written in native order at the
// declared offsets and read back by name through the blob's stored layouts. Each member's value
// when a blob lacks it is listed beside it; kKeep keeps the field.
#include <cstring>

#include "game/bindings/rules_preset.h"
#include "game/records/match_rules_schema.h"
#include "game/records/nested_members.h"
#include "game/records/schema_members.h"

namespace {

// Lies outside 0 to 255, so it cannot be mistaken for a real byte default. Only Byte and Bool rows
// hand the fourth column to their reader; for the other kinds read_member decides what a missing
// member does, and changing their number in the table has no effect.
constexpr int32_t kKeep = -1;

// {stored name, field, kind, value when missing}. Kinds: Text (fixed text), Byte, Bool, Id1 (a
// 32-bit word with a fallback), U32, I32, Box (one int-box element), Date, List, Rules.
#define RULES_PRESET_MEMBERS(X)                   \
    X("text_g1", text_g1, Text, 0)                \
    X("text_g2", text_g2, Text, 0)                \
    X("pref_a1", pref_a1, Byte, 3)                \
    X("pref_a2", pref_a2, Byte, 3)                \
    X("pref_b1", pref_b1, Byte, 0)                \
    X("pref_b2", pref_b2, Byte, 0)                \
    X("pref_c1", pref_c1, Byte, 0)                \
    X("pref_c2", pref_c2, Byte, 0)                \
    X("pref_d1", pref_d1, Byte, 2)                \
    X("pref_d2", pref_d2, Byte, 2)                \
    X("pref_e1", pref_e1, Byte, 1)                \
    X("pref_e2", pref_e2, Byte, 1)                \
    X("id_1", id_1, Id1, 0)                       \
    X("id_2", id_2, U32, kKeep)                   \
    X("code67_n", code67_n, Byte, kKeep)          \
    X("code67_s", code67_s, Byte, kKeep)          \
    X("choice_s", choice_s, Byte, 0)              \
    X("choice_i", choice_i, Byte, 1)              \
    X("value_u2", value_u2, Byte, 5)              \
    X("code_index", code_index, Box, 0)           \
    X("code", code, Byte, 26)                     \
    X("date", date, Date, 0)                      \
    X("saved_choice_b", choice_b, Byte, 0)        \
    X("choice_f", choice_f, Byte, 0)              \
    X("choice_g", choice_g, Byte, 1)              \
    X("choice_a2", choice_a2, Byte, 0)            \
    X("choice_w", choice_w, Byte, 0)              \
    X("flag_3", flag_3, Bool, 1)                  \
    X("flag_4", flag_4, Bool, 0)                  \
    X("choice_e", choice_e, Byte, 0)              \
    X("flag_5", flag_5, Bool, 1)                  \
    X("entries", entries, List, kKeep)            \
    X("choice_t", choice_t, Byte, 1)              \
    X("choice_r", choice_r, Byte, 2)              \
    X("choice_c", choice_c, Byte, 4)              \
    X("choice_r2", choice_r2, Byte, 0)            \
    X("value_u1", value_u1, Byte, 2)              \
    X("choice_a1", choice_a1, Byte, 29)           \
    X("match_seed", match_seed, I32, kKeep)       \
    X("match_uid", match_uid, Text, 0)            \
    X("flag_1", flag_1, Bool, kKeep)              \
    X("flag_2", flag_2, Bool, kKeep)              \
    X("match_rules", rules, Rules, kKeep)

// Each row expands to +1, so the sum is the number of rows. Adding or removing a member fails to
// compile until the 43 is changed too.
#define COUNT_MEMBER(name, field, kind, missing) +1
static_assert(0 RULES_PRESET_MEMBERS(COUNT_MEMBER) == 43);
#undef COUNT_MEMBER

// ---- declaring -----------------------------------------------------------------------------

void declare_member(SchemaContext& ctx, const char* name, char kind, uint16_t size) {
    // size matters only for text, which is declared as an array of that many bytes. The letters
    // are case-sensitive: 'B' is a Bool, while 'b' is a Byte and takes the default branch.
    switch (kind) {
        case 'T': RecordField::add_u8(*ctx.layout, *ctx.db, name, size); break;
        case 'B': RecordField::add_bool(*ctx.layout, *ctx.db, name, 1); break;
        case 'I': RecordField::add_by_type_name_b(*ctx.layout, *ctx.db, name, 1); break;  // Id1
        // Declared exactly like Id1. The two kinds are separate because they treat a missing
        // member differently when read.
        case 'U': RecordField::add_by_type_name_b(*ctx.layout, *ctx.db, name, 1); break;
        case 'S': RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, name, 1); break;  // I32
        case 'X': IntBox::declare_member(ctx, name, 1); break;
        case 'D': SchemaBlob::declare_nested(ctx, name, packed_date_schema::kLayout, packed_date_schema::declare); break;
        case 'L': NestedMembers::declare_pair_member(*ctx.layout, *ctx.db, name); break;
        case 'R': SchemaBlob::declare_nested(ctx, name, match_rules_schema::kLayout, match_rules_schema::declare); break;
        // A letter without its own case also lands here and is declared as a single byte, so a new
        // wider kind needs a case.
        default: RecordField::add_u8(*ctx.layout, *ctx.db, name, 1); break;
    }
}

// One letter per kind, so that the member table drives a plain switch.
constexpr char kText = 'T', kByte = 'b', kBool = 'B', kId1 = 'I', kU32 = 'U', kI32 = 'S', kBox = 'X', kDate = 'D',
               kList = 'L', kRules = 'R';
// Pastes a kind from the table onto k: KIND(Byte) becomes kByte, which is 'b'. A kind without such
// a constant does not compile.
#define KIND(kind) k##kind

// Adds the members in table order. The layout has to be filled this way before write can use it,
// as the writers look members up by name.
void declare(SchemaContext& ctx) {
#define DECLARE_MEMBER(name, field, kind, missing) \
    declare_member(ctx, name, KIND(kind), static_cast<uint16_t>(sizeof(RulesPreset::field)));
    RULES_PRESET_MEMBERS(DECLARE_MEMBER)
#undef DECLARE_MEMBER
}

// ---- writing -------------------------------------------------------------------------------

uint32_t write_member(SchemaContext& ctx, const char* name, char kind, const void* field, uint32_t size) {
    const auto* p = static_cast<const RulesPreset*>(ctx.object);
    switch (kind) {
        // This and the next three cases take their field from p and ignore the field argument.
        // Each kind therefore serves one member only; a second Box row, for instance, would store
        // code_index again under another name.
        case 'X': IntBox::write_member(ctx, name, &p->code_index, 1); return 4;
        case 'D':
            SchemaBlob::write_nested(ctx, name, packed_date_schema::kLayout, packed_date_schema::write,
                                     const_cast<PackedDate*>(&p->date), sizeof(PackedDate), 1);
            return sizeof(PackedDate);
        case 'L': return NestedMembers::write_pair_member(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, p->entries, name);
        case 'R':
            return NestedMembers::write_element_array_g(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, &p->rules, name, 1);
        // Text, Byte, Bool, Id1, U32 and I32 are stored as the field's raw bytes. A text goes out
        // at full length, 32 bytes for text_g1, whatever its string length.
        default: write_bytes_member(ctx, name, field, static_cast<int32_t>(size)); return size;
    }
}

uint32_t write(SchemaContext& ctx) {
    const auto* p = static_cast<const RulesPreset*>(ctx.object);
    // Overwritten by each row, so the result is what the last row, match_rules, returned and not a
    // total.
    uint32_t last = 0;
#define WRITE_MEMBER(name, field, kind, missing) last = write_member(ctx, name, KIND(kind), &p->field, sizeof(p->field));
    RULES_PRESET_MEMBERS(WRITE_MEMBER)
#undef WRITE_MEMBER
    return last;
}

// ---- reading -------------------------------------------------------------------------------

void read_member(SchemaContext& ctx, const char* name, char kind, void* field, uint32_t size, int32_t missing) {
    auto* p = static_cast<RulesPreset*>(ctx.object);
    const RecordLayout& stored = *ctx.layout;
    // Looks in the layout stored with the blob, which may lack members that the table has.
    const bool present = stored.find_field(name) != nullptr;
    switch (kind) {
        case 'T': read_text_member(ctx, name, static_cast<char*>(field), size, true); return;
        // If choice_a1 is missing, for example, the reader is handed 29 from the table.
        case 'b': read_u8_member(ctx, name, static_cast<uint8_t*>(field), missing); return;
        case 'B': read_bool_member(ctx, name, static_cast<uint8_t*>(field), missing); return;
        case 'I': {
            // A missing id_1 becomes kNoId, the value the constructor sets, and not the 0 in its
            // table row.
            const uint32_t fallback = RulesPreset::kIdReadDefault;
            NestedMembers::read_float_or_default(stored, *ctx.db, *ctx.blob, ctx.base, field, name, &fallback);
            return;
        }
        case 'U':
            // Reads into id_2 by name and not through field, so the kind fits that member only.
            // When the member is absent the preset keeps its id. I32 works the same way for
            // match_seed.
            if (present) RecordField::read_u32_array(stored, *ctx.db, *ctx.blob, ctx.base, &p->id_2, name, 1);
            return;
        case 'S':
            if (present) RecordField::read_i32_array(stored, *ctx.db, *ctx.blob, ctx.base, &p->match_seed, name, 1);
            return;
        case 'X':
            // A missing index is reset to 0 rather than kept.
            if (!present) p->code_index = 0;
            else IntBox::read_member(ctx, name, &p->code_index, 1);
            return;
        case 'D':
            // A missing date is initialised again, so a date already in the preset does not
            // survive.
            if (!present) p->date.init();
            else SchemaBlob::read_nested(ctx, name, packed_date_schema::kLayout, packed_date_schema::read, &p->date,
                                         sizeof(PackedDate), 1);
            return;
        // No presence test is made here for the list or for the rules below; a missing member is
        // left to the helper.
        case 'L': NestedMembers::read_pair_member(stored, *ctx.db, *ctx.blob, ctx.base, p->entries, name); return;
        case 'R': NestedMembers::read_element_array_g(stored, *ctx.db, *ctx.blob, ctx.base, &p->rules, name, 1); return;
    }
}

void read(SchemaContext& ctx) {
    // A database without a layout for this type leaves the whole preset as it was.
    if (!ctx.layout) return;
    auto* p = static_cast<RulesPreset*>(ctx.object);
#define READ_MEMBER(name, field, kind, missing) \
    read_member(ctx, name, KIND(kind), &p->field, sizeof(p->field), missing);
    // option_c, option_o, option_l and option_s have no row in the table, so they are never saved
    // and keep their current values through a read.
    RULES_PRESET_MEMBERS(READ_MEMBER)
#undef READ_MEMBER
}

}  // namespace

RecordLayout* RulesPreset::declare_schema(RecordDatabase& db) {
    bool existed = false;
    RecordLayout* layout = db.find_or_create_layout(kTypeName, &existed);
    // Members are added only to a layout that was just created; an existing one would otherwise
    // receive all 43 again.
    if (layout && !existed) {
        // Declaring needs just the layout and the database, so object, buffer and blob stay null.
        SchemaContext ctx{layout, &db, nullptr, nullptr, nullptr, 0, 0};
        declare(ctx);
    }
    return layout;
}

uint32_t RulesPreset::write_schema(const RulesPreset& preset, RecordDatabase& db, ByteBuffer& buffer, uint32_t base) {
    // Only looks the layout up, so declare_schema must have run on the same database. Otherwise
    // nothing is written and the result is 0.
    RecordLayout* layout = db.find_layout(kTypeName);
    if (!layout) return 0;
    // The context is shared with reading and holds a mutable object pointer, hence the cast; write
    // goes through a const pointer.
    SchemaContext ctx{layout, &db, const_cast<RulesPreset*>(&preset), &buffer, nullptr, base, 0};
    return write(ctx);
}

void RulesPreset::read_schema(RulesPreset& preset, RecordDatabase& saved_db, const RecordBlob& blob, uint32_t base) {
    // Uses the layout from the saved database, so members are found where the blob put them. The
    // lookup may give null, which read accepts.
    SchemaContext ctx{saved_db.find_layout(kTypeName), &saved_db, &preset, nullptr, &blob, base, 0};
    read(ctx);
}

namespace rules_preset_schema {
void declare_root(SchemaContext& ctx) { declare(ctx); }
// Drops the size that write returns, to fit the record type's callback.
void write_root(SchemaContext& ctx) { write(ctx); }
void read_root(SchemaContext& ctx) { read(ctx); }
// A const object at namespace scope is local to its file unless declared extern first.
extern const SchemaRecordType kType;
const SchemaRecordType kType{RulesPreset::kTypeName, declare_root, write_root, read_root};
}  // namespace rules_preset_schema
