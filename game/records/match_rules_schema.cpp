/*
 * Saves a MatchRules by field name and reads it back the same way. The three routines declare,
 * write and read walk one settings list, so the declared, written and read settings stay in step;
 * the four arrays go through CountedArray with a small declare, write and read routine for each
 * element type. The entry points at the end build the SchemaContext cursor these routines work on:
 * a layout and database for declaring, plus rules and a buffer for writing, or rules and a blob
 * for reading. The layout has to be declared in a database before rules can be written there.
 * Reading finishes by repairing an empty code list and an uneven byte5.
 */
#include "game/records/match_rules_schema.h"
#include "game/records/nested_members.h"

#include <cstring>

namespace {

using namespace match_rules_schema;

// The names must match the third column of MATCH_RULES_SETTINGS, which the macros below paste
// behind Kind::. Declaring uses the kind in full; reading only asks whether it is Bool, because
// the width comes from the member's size.
enum class Kind { Char, U8, Bool, U16 };

void declare_field(SchemaContext& ctx, const char* name, Kind kind) {
    switch (kind) {
        case Kind::Char: RecordField::add_builtin(*ctx.layout, *ctx.db, name, BuiltinLayout::Char, 1); break;
        case Kind::U8: RecordField::add_u8(*ctx.layout, *ctx.db, name, 1); break;
        case Kind::Bool: RecordField::add_bool(*ctx.layout, *ctx.db, name, 1); break;
        case Kind::U16: RecordField::add_u16(*ctx.layout, *ctx.db, name, 1); break;
    }
}

// A setting declared as Bool has to be read with the bool reader, so the choice made in
// declare_field is repeated here. A fallback of -1 keeps the byte already in out.
void read_byte(SchemaContext& ctx, const char* name, uint8_t* out, int32_t fallback, bool as_bool) {
    if (as_bool) {
        read_bool_member(ctx, name, out, fallback);
    } else {
        read_u8_member(ctx, name, out, fallback);
    }
}

// ---- element layouts -----------------------------------------------------------------------

void declare_period(SchemaContext& ctx) {
    // The declared order differs from the order in memory, where value and kind come first. Fields
    // are found by name, so the two need not agree, but the names and widths must match
    // write_period.
    RecordField::add_u16(*ctx.layout, *ctx.db, kFirstOver, 1);
    RecordField::add_u16(*ctx.layout, *ctx.db, kLastOver, 1);
    RecordField::add_u16(*ctx.layout, *ctx.db, kLength, 1);
    RecordField::add_u8(*ctx.layout, *ctx.db, kValue, 1);
    RecordField::add_builtin(*ctx.layout, *ctx.db, kKind, BuiltinLayout::Char, 1);
}
void write_period(SchemaContext& ctx) {
    const auto* p = static_cast<const MatchRulesEntry*>(ctx.object);
    write_u16_member(ctx, kFirstOver, p->first_over);
    write_u16_member(ctx, kLastOver, p->last_over);
    write_u16_member(ctx, kLength, p->length);
    write_byte_member(ctx, kValue, p->value);
    write_byte_member(ctx, kKind, p->kind);
}
void read_period(SchemaContext& ctx) {
    // Unlike the other elements, a period is read by the shared nested reader, which gets the
    // database, blob and base but not ctx.layout.
    NestedMembers::read_nested_member_f(*static_cast<MatchRulesEntry*>(ctx.object), *ctx.db, *ctx.blob, ctx.base);
}

void declare_pair(SchemaContext& ctx) {
    RecordField::add_u16(*ctx.layout, *ctx.db, kOversFirst, 1);
    RecordField::add_u16(*ctx.layout, *ctx.db, kOversSecond, 1);
}
void write_pair(SchemaContext& ctx) {
    const auto* p = static_cast<const OverLimitPair*>(ctx.object);
    write_u16_member(ctx, kOversFirst, p->overs_first);
    write_u16_member(ctx, kOversSecond, p->overs_second);
}
void read_pair(SchemaContext& ctx) {
    auto* p = static_cast<OverLimitPair*>(ctx.object);
    // A missing limit becomes 0, which means no limit, so an absent field does not restrict an
    // innings.
    read_u16_member(ctx, kOversFirst, &p->overs_first, 0);
    read_u16_member(ctx, kOversSecond, &p->overs_second, 0);
}

void declare_day_part(SchemaContext& ctx) {
    RecordField::add_u8(*ctx.layout, *ctx.db, kOvers, 1);
    RecordField::add_u8(*ctx.layout, *ctx.db, kAux, 1);
}
void write_day_part(SchemaContext& ctx) {
    const auto* d = static_cast<const DayPart*>(ctx.object);
    write_byte_member(ctx, kOvers, d->overs);
    write_byte_member(ctx, kAux, d->aux);
}
void read_day_part(SchemaContext& ctx) {
    auto* d = static_cast<DayPart*>(ctx.object);
    read_byte(ctx, kOvers, &d->overs, 0, false);
    // The two fallbacks differ: missing overs become 0, which marks the part as not in use, while
    // a missing aux becomes 10.
    read_byte(ctx, kAux, &d->aux, 10, false);
}

void declare_code(SchemaContext& ctx) {
    for (const char* field : kCodeFields) RecordField::add_u8(*ctx.layout, *ctx.db, field, 1);
}
void write_code(SchemaContext& ctx) {
    const auto* c = static_cast<const uint8_t*>(ctx.object);
    // The code is walked as plain bytes, so kCodeFields must list the names in the byte order of
    // RulesCode: index 0 is key, index 5 is flag, index 6 is attr6.
    for (int i = 0; i < 7; ++i) write_byte_member(ctx, kCodeFields[i], c[i]);
}
// A missing code field keeps the byte (a code appended for the read holds the default code).
void read_code(SchemaContext& ctx) {
    auto* c = static_cast<uint8_t*>(ctx.object);
    for (int i = 0; i < 7; ++i) read_byte(ctx, kCodeFields[i], &c[i], -1, false);
}

// The comparison is done in int, so the cast applies only when b is the smaller or equal value: 6
// against 4 gives 4, 3 against 4 gives 3.
uint16_t min16(uint16_t a, int32_t b) { return a < b ? a : static_cast<uint16_t>(b); }

}  // namespace

namespace match_rules_schema {

void declare(SchemaContext& ctx) {
    RecordField::add_by_type_name_b(*ctx.layout, *ctx.db, kId, 1);
    RecordField::add_builtin(*ctx.layout, *ctx.db, kName, BuiltinLayout::Char, MatchRules::kNameBytes);
    RecordField::add_builtin(*ctx.layout, *ctx.db, kShortName, BuiltinLayout::Char, MatchRules::kShortNameBytes);
    CountedArray::declare_records(ctx, kCodes, kCodeLayout, declare_code, MatchRules::kCodeCapacity);
    CountedArray::declare_records(ctx, kPeriods, kPeriodLayout, declare_period, MatchRules::kPeriodCount);
    CountedArray::declare_records(ctx, kOverLimits, kPairLayout, declare_pair, MatchRules::kPairCount);
    CountedArray::declare_records(ctx, kDayParts, kDayPartLayout, declare_day_part, MatchRules::kDayPartCount);
// Only the field name and the kind matter for declaring; the member and the default are ignored.
#define DECLARE_SETTING(member, field, kind, missing) declare_field(ctx, field, Kind::kind);
    MATCH_RULES_SETTINGS(DECLARE_SETTING)
#undef DECLARE_SETTING
}

void write(SchemaContext& ctx) {
    auto* r = static_cast<MatchRules*>(ctx.object);
    // The id is signed in memory but saved as 32 unsigned bits. The cast here and its reverse in
    // read keep negative ids intact: -1 is saved as 0xFFFFFFFF and comes back as -1.
    const uint32_t id = static_cast<uint32_t>(r->id);
    RecordField::write_u32_array(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, &id, kId, 1);
    RecordField::write_bytes(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, reinterpret_cast<const uint8_t*>(r->name),
                             kName, MatchRules::kNameBytes);
    RecordField::write_bytes(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base,
                             reinterpret_cast<const uint8_t*>(r->short_name), kShortName, MatchRules::kShortNameBytes);
    // The count is forced into 0..4 so that a bad one cannot make the writer run past the four
    // code slots: -1 writes none, 6 writes four.
    const int32_t codes = r->codes.count < 0 ? 0 : (r->codes.count > 4 ? 4 : r->codes.count);
    CountedArray::write_records(ctx, kCodes, kCodeLayout, write_code, r->codes.codes, sizeof(Code7),
                                static_cast<uint16_t>(codes));
    // All four periods are written whatever period_count says, so entries beyond the count are
    // saved too. The pairs and day parts are likewise written in full.
    CountedArray::write_records(ctx, kPeriods, kPeriodLayout, write_period, r->periods, sizeof(MatchRulesEntry),
                                MatchRules::kPeriodCount);
    CountedArray::write_records(ctx, kOverLimits, kPairLayout, write_pair, r->over_limits, sizeof(OverLimitPair),
                                MatchRules::kPairCount);
    CountedArray::write_records(ctx, kDayParts, kDayPartLayout, write_day_part, r->day_parts, sizeof(DayPart),
                                MatchRules::kDayPartCount);
// The member's size picks the writer. This is not a template, so the branch not taken must still
// compile; the casts see to that for both widths.
#define WRITE_SETTING(member, field, kind, missing)                              \
    if constexpr (sizeof(r->member) == 2) {                                    \
        write_u16_member(ctx, field, static_cast<uint16_t>(r->member));               \
    } else {                                                                   \
        write_byte_member(ctx, field, static_cast<uint8_t>(r->member));               \
    }
    MATCH_RULES_SETTINGS(WRITE_SETTING)
#undef WRITE_SETTING
}

void read(SchemaContext& ctx) {
    // read_schema passes on the result of find_layout unchecked. Without a layout the rules keep
    // their values, and the repairs at the end are skipped as well.
    if (!ctx.layout) return;
    auto* r = static_cast<MatchRules*>(ctx.object);
    // Starts from the current id and is stored back only after a successful read, so a blob
    // without the field leaves the id alone.
    uint32_t id = static_cast<uint32_t>(r->id);
    if (RecordField::read_u32_array(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &id, kId, 1)) {
        r->id = static_cast<int32_t>(id);
    }
    read_text_member(ctx, kName, r->name, MatchRules::kNameBytes, true);
    read_text_member(ctx, kShortName, r->short_name, MatchRules::kShortNameBytes, true);

    const uint16_t codes = min16(CountedArray::read_count(ctx, kCodes), MatchRules::kCodeCapacity);
    if (r->codes.count < 0) r->codes.count = 0;
    // Slots the rules do not hold yet start as the default code, because read_code keeps the byte
    // of a missing field. With one code held and three saved, slots 1 and 2 are added, while slot
    // 0 keeps its old bytes as fallback. The loop relies on insert_at raising the count.
    while (r->codes.count < codes) {
        Code7* slot = r->codes.insert_at(r->codes.count);
        if (!slot) break;
        std::memcpy(slot->bytes, &kDefaultRulesCode, sizeof(Code7));
    }
    // Also shortens the list: four codes held and two saved leave two.
    r->codes.count = codes;
    CountedArray::read_records(ctx, kCodes, kCodeLayout, read_code, r->codes.codes, sizeof(Code7), codes,
                               MatchRules::kCodeCapacity);
    CountedArray::read_records(ctx, kPeriods, kPeriodLayout, read_period, r->periods, sizeof(MatchRulesEntry),
                               CountedArray::read_count(ctx, kPeriods), MatchRules::kPeriodCount);
    CountedArray::read_records(ctx, kOverLimits, kPairLayout, read_pair, r->over_limits, sizeof(OverLimitPair),
                               CountedArray::read_count(ctx, kOverLimits), MatchRules::kPairCount);
    CountedArray::read_records(ctx, kDayParts, kDayPartLayout, read_day_part, r->day_parts, sizeof(DayPart),
                               CountedArray::read_count(ctx, kDayParts), MatchRules::kDayPartCount);

// The default is cast to 16 bits for the wide members, so -1 would not mean "keep" there; in the
// list only byte0, a single byte, uses it.
#define READ_SETTING(member, field, kind, missing)                                                   \
    if constexpr (sizeof(r->member) == 2) {                                                        \
        read_u16_member(ctx, field, reinterpret_cast<uint16_t*>(&r->member), static_cast<uint16_t>(missing)); \
    } else {                                                                                       \
        read_byte(ctx, field, reinterpret_cast<uint8_t*>(&r->member), missing,                     \
                  Kind::kind == Kind::Bool);                                                       \
    }
    MATCH_RULES_SETTINGS(READ_SETTING)
#undef READ_SETTING

    if (r->codes.count == 0) r->reset_codes();
    // Rounds byte5 to a multiple of ten, halves upward, by adding 5 and dropping the last digit:
    // 14 becomes 19 and then 10, 15 becomes 20. Multiples of ten pass untouched.
    if (r->byte5 % 10 != 0) {
        const uint8_t v = static_cast<uint8_t>(r->byte5 + 5);
        r->byte5 = static_cast<uint8_t>(v - v % 10);
    }
}

const SchemaRecordType kType{kLayout, declare, write, read};

}  // namespace match_rules_schema

// ---- the record's own entry points ---------------------------------------------------------

RecordLayout* MatchRules::declare_schema(RecordDatabase& db) {
    bool existed = false;
    RecordLayout* layout = db.find_or_create_layout(match_rules_schema::kLayout, &existed);
    // Fields are added only to a layout just created, so declaring twice in one database does not
    // repeat them.
    if (layout && !existed) {
        SchemaContext ctx{layout, &db, nullptr, nullptr, nullptr, 0, 0};
        match_rules_schema::declare(ctx);
    }
    return layout;
}

void MatchRules::write_schema(const MatchRules& rules, RecordDatabase& db, ByteBuffer& buffer, uint32_t base) {
    RecordLayout* layout = db.find_layout(match_rules_schema::kLayout);
    // Without an earlier declare_schema on this database nothing is written, and the caller is not
    // told.
    if (!layout) return;
    // The cursor has one non-const object pointer for both directions; write only reads through
    // it, which is what makes the const_cast acceptable.
    SchemaContext ctx{layout, &db, const_cast<MatchRules*>(&rules), &buffer, nullptr, base, 0};
    match_rules_schema::write(ctx);
}

void MatchRules::read_schema(MatchRules& rules, RecordDatabase& saved_db, const RecordBlob& blob, uint32_t base) {
    // The layout comes from the database saved with the blob, so fields are located where that
    // build put them and not where the current one would.
    SchemaContext ctx{saved_db.find_layout(match_rules_schema::kLayout), &saved_db, &rules, nullptr, &blob, base, 0};
    match_rules_schema::read(ctx);
}
