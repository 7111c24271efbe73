// The saved members of the match record: each member layout is declared once per database under
// its fixed name, written in native order at the declared offsets and read back by name from the
// layouts saved with a blob. Members missing from a saved layout keep the record's values (texts
// are cleared).
#include <cstring>
#include <iterator>

#include "game/records/id_map_member.h"
#include "game/records/match_record.h"
#include "game/records/match_rules_schema.h"
#include "game/records/schema_members.h"

namespace {

// ---- member and layout names ---------------------------------------------------------------

constexpr const char* kSetupLayout = "MatchSetupBlock";
// The scene, sheet and date names come from the schema namespaces that also publish these layouts,
// so a nested member and a stand-alone blob refer to one layout by one name.
constexpr const char* kSceneLayout = buffer_set_header_schema::kLayout;
constexpr const char* kSideLayout = "MatchSide";
constexpr const char* kSheetLayout = team_sheet_schema::kLayout;
constexpr const char* kDateLayout = packed_date_schema::kLayout;
constexpr const char* kDocumentLayout = "DocumentInfo";
constexpr const char* kPairLayout = "IdValuePair";
constexpr const char* kI64Layout = "I64Box";
constexpr const char* kSetupSpareA = "spareA";
constexpr const char* kSetupSpareB = "spareB";

// ---- small records -------------------------------------------------------------------------

void declare_i64(SchemaContext& ctx) { RecordField::add_builtin(*ctx.layout, *ctx.db, "value", BuiltinLayout::Int64, 1); }
// The signed value is handed over as its raw 64 bits, so a negative number comes back unchanged
// through read_i64. The object must point at one 8-byte integer, as the created and modified
// members do.
void write_i64(SchemaContext& ctx) { write_u64_member(ctx, "value", *static_cast<const uint64_t*>(ctx.object)); }
void read_i64(SchemaContext& ctx) { read_i64_member(ctx, "value", static_cast<int64_t*>(ctx.object), nullptr); }

// The stored pair is a 4-byte id and a 2-byte value. The names and widths here must agree with
// write_pair and read_pair, since both passes look the members up by name.
void declare_pair(SchemaContext& ctx) {
    RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, "id", 1);
    RecordField::add_u16(*ctx.layout, *ctx.db, "value", 1);
}
void write_pair(SchemaContext& ctx) {
    const auto* p = static_cast<const IdValuePair*>(ctx.object);
    // The cast keeps the bit pattern: an id of -1 goes out as 0xFFFFFFFF and read_i32 brings it
    // back as -1.
    write_u32_member(ctx, "id", static_cast<uint32_t>(p->id));
    write_u16_member(ctx, "value", p->value);
}
void read_pair(SchemaContext& ctx) {
    auto* p = static_cast<IdValuePair*>(ctx.object);
    RecordField::read_i32(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &p->id, "id");
    // The present value is passed as the fallback, so a layout without this member leaves the
    // pair's value as it was.
    read_u16_member(ctx, "value", &p->value, p->value);
}

// ---- document header -----------------------------------------------------------------------

void declare_document(SchemaContext& ctx) {
    // Texts are declared as plain byte arrays of their full buffer size. The same sizes (128 and
    // 32) appear again in the write and read passes and have to change together.
    RecordField::add_u8(*ctx.layout, *ctx.db, "textA", 128);
    RecordField::add_u8(*ctx.layout, *ctx.db, "textB", 128);
    RecordField::add_u8(*ctx.layout, *ctx.db, "byteA", 1);
    RecordField::add_u8(*ctx.layout, *ctx.db, "byteB", 1);
    RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, "number", 1);
    RecordField::add_bool(*ctx.layout, *ctx.db, "optionA", 1);
    RecordField::add_bool(*ctx.layout, *ctx.db, "optionB", 1);
    RecordField::add_u8(*ctx.layout, *ctx.db, "shortA", 32);
    RecordField::add_u8(*ctx.layout, *ctx.db, "shortB", 32);
    // Both times share the one-member I64Box layout. Declaring it under the same name twice is
    // expected, because a layout is set up once per database and then reused.
    SchemaBlob::declare_nested(ctx, "created", kI64Layout, declare_i64);
    SchemaBlob::declare_nested(ctx, "modified", kI64Layout, declare_i64);
}
void write_document(SchemaContext& ctx) {
    auto* d = static_cast<DocumentInfo*>(ctx.object);
    // The whole 128-byte buffer is written, not just the text up to its terminator, so bytes after
    // the terminator end up in the blob too.
    write_bytes_member(ctx, "textA", d->text_a, 128);
    write_bytes_member(ctx, "textB", d->text_b, 128);
    write_byte_member(ctx, "byteA", d->byte_a);
    write_byte_member(ctx, "byteB", d->byte_b);
    write_u32_member(ctx, "number", static_cast<uint32_t>(d->number));
    write_byte_member(ctx, "optionA", d->option_a);
    write_byte_member(ctx, "optionB", d->option_b);
    write_bytes_member(ctx, "shortA", d->short_a, 32);
    write_bytes_member(ctx, "shortB", d->short_b, 32);
    // The trailing 8 and 1 are the in-memory element size and the element count: one 64-bit
    // integer per member.
    SchemaBlob::write_nested(ctx, "created", kI64Layout, write_i64, &d->created, 8, 1);
    SchemaBlob::write_nested(ctx, "modified", kI64Layout, write_i64, &d->modified, 8, 1);
}
void read_document(SchemaContext& ctx) {
    auto* d = static_cast<DocumentInfo*>(ctx.object);
    // The final true makes a missing text read as empty instead of keeping the old one. A stored
    // text that fills the buffer is cut to leave room for the terminator, here to 127 characters.
    read_text_member(ctx, "textA", d->text_a, 128, true);
    read_text_member(ctx, "textB", d->text_b, 128, true);
    // The fallback -1 means "leave the field alone" when the member is missing. A fallback of 0 or
    // more would be stored instead, as read_option does with 0.
    read_u8_member(ctx, "byteA", &d->byte_a, -1);
    read_u8_member(ctx, "byteB", &d->byte_b, -1);
    RecordField::read_i32(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &d->number, "number");
    read_bool_member(ctx, "optionA", &d->option_a, -1);
    read_bool_member(ctx, "optionB", &d->option_b, -1);
    read_text_member(ctx, "shortA", d->short_a, 32, true);
    read_text_member(ctx, "shortB", d->short_b, 32, true);
    SchemaBlob::read_nested(ctx, "created", kI64Layout, read_i64, &d->created, 8, 1);
    SchemaBlob::read_nested(ctx, "modified", kI64Layout, read_i64, &d->modified, 8, 1);
}

// ---- sides ---------------------------------------------------------------------------------

void declare_sheet(SchemaContext& ctx) {
    // Each list is declared as a counted array: a count, plus a fixed run of elements under a name
    // composed from the member's name. The run always has room for the full capacity, however few
    // players are in use.
    CountedArray::declare(ctx, "players", builtin_index(BuiltinLayout::Int32), TeamSheet::kCapacity);
    CountedArray::declare(ctx, "rolePlayers", builtin_index(BuiltinLayout::Int32), TeamSheet::kRoles);
    RecordField::add_u8(*ctx.layout, *ctx.db, "label", 16);
    RecordField::add_bool(*ctx.layout, *ctx.db, "flagB", 1);
}
void write_sheet(SchemaContext& ctx) {
    const auto* s = static_cast<const TeamSheet*>(ctx.object);
    // The count is clamped to 0..kCapacity before it is used as a length: -3 becomes 0 and 15
    // becomes 12. This keeps the array write inside players and makes the narrowing to uint16_t
    // below lossless.
    const int32_t n = s->count < 0 ? 0 : (s->count > TeamSheet::kCapacity ? TeamSheet::kCapacity : s->count);
    CountedArray::write_count(ctx, "players", static_cast<uint16_t>(n));
    // Count and elements are written separately, the elements under their composed name. The
    // temporary name lives until the end of the call, so passing its c_str() is valid. Only n
    // elements are written; later slots of the stored array are not touched here.
    RecordField::write_u32_array(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base,
                                 reinterpret_cast<const uint32_t*>(s->players),
                                 counted_array_element_name("players").c_str(), n);
    // Role slots have no count of their own in the sheet, so the full kRoles is written every
    // time.
    CountedArray::write_count(ctx, "rolePlayers", TeamSheet::kRoles);
    RecordField::write_u32_array(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base,
                                 reinterpret_cast<const uint32_t*>(s->role_players),
                                 counted_array_element_name("rolePlayers").c_str(), TeamSheet::kRoles);
    write_bytes_member(ctx, "label", s->label, 16);
    write_byte_member(ctx, "flagB", s->flag_b);
}
void read_sheet(SchemaContext& ctx) {
    auto* s = static_cast<TeamSheet*>(ctx.object);
    // The composed name is kept in a local because its c_str() is used in two separate statements;
    // a temporary would be gone after the first.
    const ComposedName players = counted_array_element_name("players");
    // The element member is looked up first because this branch overwrites s->count. Without the
    // test, a layout lacking the list could replace the sheet's count while its players stayed as
    // they were.
    if (ctx.layout->find_field(players.c_str())) {
        // A stored count beyond the sheet's twelve players is cut to twelve.
        uint16_t n = CountedArray::read_count(ctx, "players");
        if (n > TeamSheet::kCapacity) n = TeamSheet::kCapacity;
        // The count is set to the number of players actually requested, so the two agree. Entries
        // of players from n onwards keep their earlier contents and lie outside the count.
        s->count = n;
        RecordField::read_i32_array(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, s->players, players.c_str(), n);
    }
    const ComposedName roles = counted_array_element_name("rolePlayers");
    // No lookup is needed here, since no field of the sheet records this count; it only limits how
    // many slots are read. If fewer than kRoles were stored, the remaining slots keep their
    // values.
    uint16_t r = CountedArray::read_count(ctx, "rolePlayers");
    if (r > TeamSheet::kRoles) r = TeamSheet::kRoles;
    RecordField::read_i32_array(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, s->role_players, roles.c_str(), r);
    read_text_member(ctx, "label", s->label, 16, true);
    read_bool_member(ctx, "flagB", &s->flag_b, -1);
}

// The stored names differ from the field names: team_ref holds second_team_id and side_byte holds
// entry_choice. Saved blobs are matched by the stored name, so a field may be renamed freely but
// these strings may not.
void declare_side(SchemaContext& ctx) {
    RecordField::add_by_type_name_b(*ctx.layout, *ctx.db, "team_id", 1);
    RecordField::add_by_type_name_b(*ctx.layout, *ctx.db, "team_ref", 1);
    RecordField::add_u8(*ctx.layout, *ctx.db, "side_byte", 1);
    SchemaBlob::declare_nested(ctx, "sheet", kSheetLayout, declare_sheet);
}
void write_side(SchemaContext& ctx) {
    auto* s = static_cast<MatchSide*>(ctx.object);
    write_u32_member(ctx, "team_id", static_cast<uint32_t>(s->team_id));
    write_u32_member(ctx, "team_ref", static_cast<uint32_t>(s->second_team_id));
    write_byte_member(ctx, "side_byte", s->entry_choice);
    // The sheet goes through the same write_sheet that team_sheet_schema publishes, so a change to
    // the sheet's members affects both the sides and any sheet saved by itself.
    SchemaBlob::write_nested(ctx, "sheet", kSheetLayout, write_sheet, &s->sheet, sizeof(TeamSheet), 1);
}
void read_side(SchemaContext& ctx) {
    auto* s = static_cast<MatchSide*>(ctx.object);
    RecordField::read_i32(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &s->team_id, "team_id");
    RecordField::read_i32(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &s->second_team_id, "team_ref");
    read_u8_member(ctx, "side_byte", &s->entry_choice, -1);
    SchemaBlob::read_nested(ctx, "sheet", kSheetLayout, read_sheet, &s->sheet, sizeof(TeamSheet), 1);
}

// ---- set-up block --------------------------------------------------------------------------

void declare_scene(SchemaContext& ctx) {
    RecordField::add_u8(*ctx.layout, *ctx.db, "sceneName", 32);
    RecordField::add_u8(*ctx.layout, *ctx.db, "textB", 32);
    RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, "graphId", 1);
    // The settings are five separate bytes, not a text, and all five carry data.
    RecordField::add_u8(*ctx.layout, *ctx.db, "settings", 5);
    RecordField::add_builtin(*ctx.layout, *ctx.db, "value64", BuiltinLayout::Int64, 1);
    RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, "value32", 1);
}
void write_scene(SchemaContext& ctx) {
    auto* s = static_cast<BufferSetHeader*>(ctx.object);
    write_bytes_member(ctx, "sceneName", s->scene_name, 32);
    write_bytes_member(ctx, "textB", s->text_b, 32);
    write_u32_member(ctx, "graphId", static_cast<uint32_t>(s->graph_id));
    write_bytes_member(ctx, "settings", s->settings, 5);
    write_u64_member(ctx, "value64", static_cast<uint64_t>(s->value64));
    write_u32_member(ctx, "value32", static_cast<uint32_t>(s->value32));
}
void read_scene(SchemaContext& ctx) {
    auto* s = static_cast<BufferSetHeader*>(ctx.object);
    read_text_member(ctx, "sceneName", s->scene_name, 32, true);
    read_text_member(ctx, "textB", s->text_b, 32, true);
    RecordField::read_i32(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &s->graph_id, "graphId");
    // Read as bytes rather than with read_text_member, which would reserve the last byte for a
    // terminator and so keep only four of the five.
    RecordField::read_bytes_b(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, s->settings, "settings", 5);
    read_i64_member(ctx, "value64", &s->value64, nullptr);
    RecordField::read_i32(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &s->value32, "value32");
}

// The set-up nests two further layouts and adds the id map. declare_setup runs when the record's
// "setup" member is declared, and it declares the config and scene layouts in turn, so the whole
// tree exists before anything is written.
void declare_setup(SchemaContext& ctx) {
    SchemaBlob::declare_nested(ctx, "config", match_config_schema::kLayout, match_config_schema::declare);
    SchemaBlob::declare_nested(ctx, "scene", kSceneLayout, declare_scene);
    // Two members kept for other readers of the set-up: declared, never written or read, so a
    // written blob holds the zeroed buffer's bytes there.
    RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, kSetupSpareA, 1);
    RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, kSetupSpareB, 1);
    // The id map helper receives the layout and database directly instead of the context, and
    // declares whatever it stores under the single prefix "ids".
    IdMapMember::declare_schema(*ctx.layout, *ctx.db, "ids");
}
void write_setup(SchemaContext& ctx) {
    auto* s = static_cast<MatchSetupBlock*>(ctx.object);
    SchemaBlob::write_nested(ctx, "config", match_config_schema::kLayout, match_config_schema::write, &s->config,
                             sizeof(MatchConfig), 1);
    SchemaBlob::write_nested(ctx, "scene", kSceneLayout, write_scene, &s->scene, sizeof(BufferSetHeader), 1);
    // The ids and their texts are two fields of the block but are saved together under "ids";
    // read_setup must pass the same pair in the same order.
    IdMapMember::write_schema(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, s->ids, s->texts, "ids");
}
void read_setup(SchemaContext& ctx) {
    auto* s = static_cast<MatchSetupBlock*>(ctx.object);
    SchemaBlob::read_nested(ctx, "config", match_config_schema::kLayout, match_config_schema::read, &s->config,
                            sizeof(MatchConfig), 1);
    SchemaBlob::read_nested(ctx, "scene", kSceneLayout, read_scene, &s->scene, sizeof(BufferSetHeader), 1);
    IdMapMember::read_schema(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, s->ids, s->texts, "ids");
}

}  // namespace

namespace buffer_set_header_schema {
// These forwarders give other code access to the functions in the unnamed namespace above, so the
// scene has one definition whether it is saved alone or inside a set-up.
void declare(SchemaContext& ctx) { declare_scene(ctx); }
void write(SchemaContext& ctx) { write_scene(ctx); }
void read(SchemaContext& ctx) { read_scene(ctx); }
}  // namespace buffer_set_header_schema

namespace team_sheet_schema {
// The same arrangement for the sheet: the published functions and the sides' nested member run
// identical code.
void declare(SchemaContext& ctx) { declare_sheet(ctx); }
void write(SchemaContext& ctx) { write_sheet(ctx); }
void read(SchemaContext& ctx) { read_sheet(ctx); }
}  // namespace team_sheet_schema

namespace packed_date_schema {

void declare(SchemaContext& ctx) {
    RecordField::add_u16(*ctx.layout, *ctx.db, "year", 1);
    // The four remaining parts take one byte each and are declared in this order. The strings must
    // match the literals used in write and read below.
    for (const char* f : {"month", "day", "hour", "minute"}) RecordField::add_u8(*ctx.layout, *ctx.db, f, 1);
}
void write(SchemaContext& ctx) {
    const auto* d = static_cast<const PackedDate*>(ctx.object);
    // The year is signed in memory but stored as an unsigned 16-bit value; the bits are kept, so
    // -1 is stored as 65535.
    write_u16_member(ctx, "year", static_cast<uint16_t>(d->year));
    write_byte_member(ctx, "month", d->month);
    write_byte_member(ctx, "day", d->day);
    write_byte_member(ctx, "hour", d->hour);
    write_byte_member(ctx, "minute", d->minute);
}
void read(SchemaContext& ctx) {
    auto* d = static_cast<PackedDate*>(ctx.object);
    // The reader needs a uint16_t, so the year passes through a local. It starts from the present
    // year, which makes a missing member write the same value back; the cast afterwards turns
    // 65535 into -1 again.
    uint16_t year = static_cast<uint16_t>(d->year);
    read_u16_member(ctx, "year", &year, year);
    d->year = static_cast<int16_t>(year);
    read_u8_member(ctx, "month", &d->month, -1);
    read_u8_member(ctx, "day", &d->day, -1);
    read_u8_member(ctx, "hour", &d->hour, -1);
    read_u8_member(ctx, "minute", &d->minute, -1);
}

// Bundles the layout name with its three passes in the order declare, write, read. The functions
// have the same signature, so swapping two of them would still compile.
const SchemaRecordType kType{kLayout, declare, write, read};

}  // namespace packed_date_schema

namespace match_record_schema {

namespace {

// The record's thirteen saved members, in their stored order: one row each gives the stored name
// and how the member is declared, written and read, so the three passes cannot disagree.
struct RootMember {
    // The name is passed to all three functions, so each root member's stored name is spelled
    // once, in its table row.
    const char* name;
    void (*declare)(SchemaContext& ctx, const char* name);
    // The record is not const even for writing, because the nested members reach their field
    // through field_of, which takes and returns mutable references.
    void (*write)(SchemaContext& ctx, const char* name, MatchRecord& r);
    void (*read)(SchemaContext& ctx, const char* name, MatchRecord& r);
};

// Gives typed access to the field that starts Offset bytes into the record. The cast checks
// nothing, so T must be the type of the field at that offset; the aliases below pair each offsetof
// with its type by hand.
template <size_t Offset, typename T>
T& field_of(MatchRecord& r) {
    return *reinterpret_cast<T*>(reinterpret_cast<unsigned char*>(&r) + Offset);
}

// A nested record member over one field of the record.
template <typename T, size_t Offset, const char* const* Layout, void (*Declare)(SchemaContext&),
          void (*Write)(SchemaContext&), void (*Read)(SchemaContext&)>
struct Nested {
    // Layout points at a named pointer variable, hence the dereference to get the actual layout
    // name.
    static void declare(SchemaContext& ctx, const char* name) { SchemaBlob::declare_nested(ctx, name, *Layout, Declare); }
    static void write(SchemaContext& ctx, const char* name, MatchRecord& r) {
        // One object of sizeof(T) bytes is passed, with the field's address as the nested object.
        // The Write function casts that address back to its own type, so T and Write have to
        // belong together.
        SchemaBlob::write_nested(ctx, name, *Layout, Write, &field_of<Offset, T>(r), sizeof(T), 1);
    }
    static void read(SchemaContext& ctx, const char* name, MatchRecord& r) {
        SchemaBlob::read_nested(ctx, name, *Layout, Read, &field_of<Offset, T>(r), sizeof(T), 1);
    }
};

// A string literal cannot be a template argument, but the address of a namespace-scope variable
// can. Each layout name used by Nested therefore gets a variable here.
constexpr const char* kHeaderLayoutName = graphic_header_schema::kLayout;
constexpr const char* kSetupLayoutName = kSetupLayout;
constexpr const char* kSideLayoutName = kSideLayout;
constexpr const char* kDateLayoutName = kDateLayout;
constexpr const char* kDocumentLayoutName = kDocumentLayout;
constexpr const char* kOverridesLayoutName = override_block_schema::kLayout;

using LinkMember = Nested<GraphicHeader, offsetof(MatchRecord, link), &kHeaderLayoutName, graphic_header_schema::declare,
                          graphic_header_schema::write, graphic_header_schema::read>;
using SetupMember = Nested<MatchSetupBlock, offsetof(MatchRecord, setup), &kSetupLayoutName, declare_setup, write_setup,
                           read_setup>;
using Side1Member = Nested<MatchSide, offsetof(MatchRecord, side1), &kSideLayoutName, declare_side, write_side, read_side>;
using Side2Member = Nested<MatchSide, offsetof(MatchRecord, side2), &kSideLayoutName, declare_side, write_side, read_side>;
using DateMember = Nested<PackedDate, offsetof(MatchRecord, date), &kDateLayoutName, packed_date_schema::declare,
                          packed_date_schema::write, packed_date_schema::read>;
using DocumentMember = Nested<DocumentInfo, offsetof(MatchRecord, document), &kDocumentLayoutName, declare_document,
                              write_document, read_document>;
using OverridesMember = Nested<OverrideBlock, offsetof(MatchRecord, overrides), &kOverridesLayoutName,
                               override_block_schema::declare, override_block_schema::write,
                               override_block_schema::read>;

// The slot: a stored 4-byte element directly, other widths as unsigned integers (0xFFFF stays
// 65535).
void declare_slot(SchemaContext& ctx, const char* name) { RecordField::add_by_type_name_b(*ctx.layout, *ctx.db, name, 1); }
void write_slot(SchemaContext& ctx, const char* name, MatchRecord& r) {
    // A slot of -1 is stored as 0xFFFFFFFF in the 4-byte member.
    write_u32_member(ctx, name, static_cast<uint32_t>(r.slot));
}
void read_slot(SchemaContext& ctx, const char* name, MatchRecord& r) {
    // The local starts from the record's slot, so a missing member leaves the slot unchanged. It
    // is unsigned to suit the array reader, and the cast back turns a 4-byte 0xFFFFFFFF into -1,
    // whereas a 2-byte 0xFFFF arrives as 65535.
    uint32_t slot = static_cast<uint32_t>(r.slot);
    RecordField::read_u32_array(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &slot, name, 1);
    r.slot = static_cast<int32_t>(slot);
}

// The name: a missing member reads empty; a longer stored text is cut to 31 characters.
void declare_name(SchemaContext& ctx, const char* name) { RecordField::add_u8(*ctx.layout, *ctx.db, name, 32); }
void write_name(SchemaContext& ctx, const char* name, MatchRecord& r) { write_bytes_member(ctx, name, r.name, 32); }
void read_name(SchemaContext& ctx, const char* name, MatchRecord& r) { read_text_member(ctx, name, r.name, 32, true); }

void declare_flags(SchemaContext& ctx, const char* name) { RecordField::add_u8(*ctx.layout, *ctx.db, name, 1); }
void write_flags(SchemaContext& ctx, const char* name, MatchRecord& r) { write_byte_member(ctx, name, r.flags); }
// The -1 fallback keeps the record's flags when the member is missing, unlike the option below.
void read_flags(SchemaContext& ctx, const char* name, MatchRecord& r) { read_u8_member(ctx, name, &r.flags, -1); }

// The four innings behind a count written as 4; at most 4 are read.
void declare_innings(SchemaContext& ctx, const char* name) { Innings::declare_schema_array(ctx, name); }
void write_innings(SchemaContext& ctx, const char* name, MatchRecord& r) { Innings::write_schema_array(ctx, r.innings, name); }
void read_innings(SchemaContext& ctx, const char* name, MatchRecord& r) {
    // The stored count is read first and passed on as the number of innings to read. With a stored
    // count of 2, the record's last two innings are left as they were.
    Innings::read_schema_array(ctx, CountedArray::read_count(ctx, name), r.innings, name);
}

// The three pairs behind a count written as 3; a larger stored count reads 3, a smaller one
// leaves the later pairs alone.
void declare_pairs(SchemaContext& ctx, const char* name) {
    CountedArray::declare_records(ctx, name, kPairLayout, declare_pair, MatchRecord::kPairs);
}
void write_pairs(SchemaContext& ctx, const char* name, MatchRecord& r) {
    // The step between pairs is sizeof(IdValuePair), the size in memory, which may include
    // padding. The stored pair is laid out by its own members, so the two sizes need not be equal.
    CountedArray::write_records(ctx, name, kPairLayout, write_pair, r.pairs, sizeof(IdValuePair), MatchRecord::kPairs);
}
void read_pairs(SchemaContext& ctx, const char* name, MatchRecord& r) {
    // Takes both the stored count and the record's capacity, so the cut happens in the reader: a
    // stored 5 with a capacity of 3 fills three pairs, and a stored 2 leaves the third.
    CountedArray::read_records(ctx, name, kPairLayout, read_pair, r.pairs, sizeof(IdValuePair),
                               CountedArray::read_count(ctx, name), MatchRecord::kPairs);
}

// The option: a missing member reads 0.
void declare_option(SchemaContext& ctx, const char* name) { RecordField::add_bool(*ctx.layout, *ctx.db, name, 1); }
void write_option(SchemaContext& ctx, const char* name, MatchRecord& r) { write_byte_member(ctx, name, r.record_flag); }
// The fallback is 0, not -1: a record whose flag was 1 before loading ends with 0 if the saved
// layout has no recordFlag.
void read_option(SchemaContext& ctx, const char* name, MatchRecord& r) { read_bool_member(ctx, name, &r.record_flag, 0); }

// Each row lists the stored name, then declare, write and read. The order of rows is the order in
// which members are declared and visited, and the names are what saved blobs are matched by.
#define MATCH_RECORD_ROOT_MEMBERS(X)                                 \
    X("slot", declare_slot, write_slot, read_slot)                   \
    X("name", declare_name, write_name, read_name)                   \
    X("link", LinkMember::declare, LinkMember::write, LinkMember::read) \
    X("flags", declare_flags, write_flags, read_flags)               \
    X("setup", SetupMember::declare, SetupMember::write, SetupMember::read) \
    X("innings", declare_innings, write_innings, read_innings)       \
    X("pairs", declare_pairs, write_pairs, read_pairs)               \
    X("side1", Side1Member::declare, Side1Member::write, Side1Member::read) \
    X("side2", Side2Member::declare, Side2Member::write, Side2Member::read) \
    X("recordFlag", declare_option, write_option, read_option)       \
    X("date", DateMember::declare, DateMember::write, DateMember::read) \
    X("document", DocumentMember::declare, DocumentMember::write, DocumentMember::read) \
    X("overrides", OverridesMember::declare, OverridesMember::write, OverridesMember::read)

// Turns a row into one RootMember initializer. The arguments must follow the order of the struct's
// fields, since write and read have the same type and a swap would not be caught.
#define MATCH_RECORD_ROOT_ROW(name, d, w, r) {name, d, w, r},
constexpr RootMember kRootMembers[] = {MATCH_RECORD_ROOT_MEMBERS(MATCH_RECORD_ROOT_ROW)};
#undef MATCH_RECORD_ROOT_ROW
// Adding or removing a row stops the build until this number is changed as well, which makes a
// change to the saved format a deliberate step.
static_assert(std::size(kRootMembers) == 13);

}  // namespace

// Returns the stored name at position i, or nullptr outside the table: 0 gives "slot", 12 gives
// "overrides", and -1 or 13 gives nullptr. A caller can count up from 0 until it gets nullptr. The
// text is a literal and must not be freed.
const char* root_member_name(int32_t i) {
    return i >= 0 && i < static_cast<int32_t>(std::size(kRootMembers)) ? kRootMembers[i].name : nullptr;
}

// Runs before any write into the same layout, because the write pass finds each member's place by
// the name declared here.
void declare(SchemaContext& ctx) {
    for (const RootMember& m : kRootMembers) m.declare(ctx, m.name);
}

void write(SchemaContext& ctx) {
    // The context's object must be a whole MatchRecord: the nested members find their fields by
    // offset from its start.
    auto* r = static_cast<MatchRecord*>(ctx.object);
    for (const RootMember& m : kRootMembers) m.write(ctx, m.name, *r);
}

void read(SchemaContext& ctx) {
    // With no saved layout there is nothing to look members up in, so the record is left entirely
    // as it is. Even the texts and the option, which are reset when only their own member is
    // missing, keep their values.
    if (!ctx.layout) return;
    auto* r = static_cast<MatchRecord*>(ctx.object);
    // Members are found by name, not position, so a saved layout with another order or fewer
    // members still loads; each row handles its own missing case.
    for (const RootMember& m : kRootMembers) m.read(ctx, m.name, *r);
}

// The record's entry point for code that works with schema types: the root layout name and the
// three table-driven passes above.
const SchemaRecordType kType{kLayout, declare, write, read};

}  // namespace match_record_schema
