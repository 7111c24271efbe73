// The saved members of the match record: each member layout is declared once per database under
// its fixed name, written in native order at the declared offsets and read back by name from the
// layouts saved with a blob. Members missing from a saved layout keep the record's values (texts
// are cleared).
#include <cstring>

#include "game/records/id_map_member.h"
#include "game/records/match_record.h"
#include "game/records/match_rules_schema.h"
#include "game/records/schema_members.h"

namespace {

// ---- member and layout names ---------------------------------------------------------------

constexpr const char* kSetupLayout = "MatchSetupBlock";
constexpr const char* kSceneLayout = buffer_set_header_schema::kLayout;
constexpr const char* kSideLayout = "MatchSide";
constexpr const char* kSheetLayout = team_sheet_schema::kLayout;
constexpr const char* kDateLayout = packed_date_schema::kLayout;
constexpr const char* kDocumentLayout = "DocumentInfo";
constexpr const char* kPairLayout = "IdValuePair";
constexpr const char* kI64Layout = "I64Box";

// ---- small records -------------------------------------------------------------------------

void declare_i64(SchemaContext& ctx) { RecordField::add_builtin(*ctx.layout, *ctx.db, "value", BuiltinLayout::Int64, 1); }
void write_i64(SchemaContext& ctx) { write_u64_member(ctx, "value", *static_cast<const uint64_t*>(ctx.object)); }
void read_i64(SchemaContext& ctx) { read_i64_member(ctx, "value", static_cast<int64_t*>(ctx.object), nullptr); }

void declare_pair(SchemaContext& ctx) {
    RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, "id", 1);
    RecordField::add_u16(*ctx.layout, *ctx.db, "value", 1);
}
void write_pair(SchemaContext& ctx) {
    const auto* p = static_cast<const IdValuePair*>(ctx.object);
    write_u32_member(ctx, "id", static_cast<uint32_t>(p->id));
    write_u16_member(ctx, "value", p->value);
}
void read_pair(SchemaContext& ctx) {
    auto* p = static_cast<IdValuePair*>(ctx.object);
    RecordField::read_i32(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &p->id, "id");
    read_u16_member(ctx, "value", &p->value, p->value);
}

// ---- document header -----------------------------------------------------------------------

void declare_document(SchemaContext& ctx) {
    RecordField::add_u8(*ctx.layout, *ctx.db, "textA", 128);
    RecordField::add_u8(*ctx.layout, *ctx.db, "textB", 128);
    RecordField::add_u8(*ctx.layout, *ctx.db, "byteA", 1);
    RecordField::add_u8(*ctx.layout, *ctx.db, "byteB", 1);
    RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, "number", 1);
    RecordField::add_bool(*ctx.layout, *ctx.db, "optionA", 1);
    RecordField::add_bool(*ctx.layout, *ctx.db, "optionB", 1);
    RecordField::add_u8(*ctx.layout, *ctx.db, "shortA", 32);
    RecordField::add_u8(*ctx.layout, *ctx.db, "shortB", 32);
    SchemaBlob::declare_nested(ctx, "created", kI64Layout, declare_i64);
    SchemaBlob::declare_nested(ctx, "modified", kI64Layout, declare_i64);
}
void write_document(SchemaContext& ctx) {
    auto* d = static_cast<DocumentInfo*>(ctx.object);
    write_bytes_member(ctx, "textA", d->text_a, 128);
    write_bytes_member(ctx, "textB", d->text_b, 128);
    write_byte_member(ctx, "byteA", d->byte_a);
    write_byte_member(ctx, "byteB", d->byte_b);
    write_u32_member(ctx, "number", static_cast<uint32_t>(d->number));
    write_byte_member(ctx, "optionA", d->option_a);
    write_byte_member(ctx, "optionB", d->option_b);
    write_bytes_member(ctx, "shortA", d->short_a, 32);
    write_bytes_member(ctx, "shortB", d->short_b, 32);
    SchemaBlob::write_nested(ctx, "created", kI64Layout, write_i64, &d->created, 8, 1);
    SchemaBlob::write_nested(ctx, "modified", kI64Layout, write_i64, &d->modified, 8, 1);
}
void read_document(SchemaContext& ctx) {
    auto* d = static_cast<DocumentInfo*>(ctx.object);
    read_text_member(ctx, "textA", d->text_a, 128, true);
    read_text_member(ctx, "textB", d->text_b, 128, true);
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
    CountedArray::declare(ctx, "players", builtin_index(BuiltinLayout::Int32), TeamSheet::kCapacity);
    CountedArray::declare(ctx, "rolePlayers", builtin_index(BuiltinLayout::Int32), TeamSheet::kRoles);
    RecordField::add_u8(*ctx.layout, *ctx.db, "label", 16);
    RecordField::add_bool(*ctx.layout, *ctx.db, "flagB", 1);
}
void write_sheet(SchemaContext& ctx) {
    const auto* s = static_cast<const TeamSheet*>(ctx.object);
    const int32_t n = s->count < 0 ? 0 : (s->count > TeamSheet::kCapacity ? TeamSheet::kCapacity : s->count);
    CountedArray::write_count(ctx, "players", static_cast<uint16_t>(n));
    RecordField::write_u32_array(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base,
                                 reinterpret_cast<const uint32_t*>(s->players),
                                 counted_array_element_name("players").c_str(), n);
    CountedArray::write_count(ctx, "rolePlayers", TeamSheet::kRoles);
    RecordField::write_u32_array(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base,
                                 reinterpret_cast<const uint32_t*>(s->role_players),
                                 counted_array_element_name("rolePlayers").c_str(), TeamSheet::kRoles);
    write_bytes_member(ctx, "label", s->label, 16);
    write_byte_member(ctx, "flagB", s->flag_b);
}
void read_sheet(SchemaContext& ctx) {
    auto* s = static_cast<TeamSheet*>(ctx.object);
    const ComposedName players = counted_array_element_name("players");
    if (ctx.layout->find_field(players.c_str())) {
        // A stored count beyond the sheet's twelve players is cut to twelve.
        uint16_t n = CountedArray::read_count(ctx, "players");
        if (n > TeamSheet::kCapacity) n = TeamSheet::kCapacity;
        s->count = n;
        RecordField::read_i32_array(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, s->players, players.c_str(), n);
    }
    const ComposedName roles = counted_array_element_name("rolePlayers");
    uint16_t r = CountedArray::read_count(ctx, "rolePlayers");
    if (r > TeamSheet::kRoles) r = TeamSheet::kRoles;
    RecordField::read_i32_array(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, s->role_players, roles.c_str(), r);
    read_text_member(ctx, "label", s->label, 16, true);
    read_bool_member(ctx, "flagB", &s->flag_b, -1);
}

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
    RecordField::read_bytes_b(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, s->settings, "settings", 5);
    read_i64_member(ctx, "value64", &s->value64, nullptr);
    RecordField::read_i32(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &s->value32, "value32");
}

void declare_setup(SchemaContext& ctx) {
    SchemaBlob::declare_nested(ctx, "config", match_config_schema::kLayout, match_config_schema::declare);
    SchemaBlob::declare_nested(ctx, "scene", kSceneLayout, declare_scene);
    IdMapMember::declare_schema(*ctx.layout, *ctx.db, "ids");
}
void write_setup(SchemaContext& ctx) {
    auto* s = static_cast<MatchSetupBlock*>(ctx.object);
    SchemaBlob::write_nested(ctx, "config", match_config_schema::kLayout, match_config_schema::write, &s->config,
                             sizeof(MatchConfig), 1);
    SchemaBlob::write_nested(ctx, "scene", kSceneLayout, write_scene, &s->scene, sizeof(BufferSetHeader), 1);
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
void declare(SchemaContext& ctx) { declare_scene(ctx); }
void write(SchemaContext& ctx) { write_scene(ctx); }
void read(SchemaContext& ctx) { read_scene(ctx); }
}  // namespace buffer_set_header_schema

namespace team_sheet_schema {
void declare(SchemaContext& ctx) { declare_sheet(ctx); }
void write(SchemaContext& ctx) { write_sheet(ctx); }
void read(SchemaContext& ctx) { read_sheet(ctx); }
}  // namespace team_sheet_schema

namespace packed_date_schema {

void declare(SchemaContext& ctx) {
    RecordField::add_u16(*ctx.layout, *ctx.db, "year", 1);
    for (const char* f : {"month", "day", "hour", "minute"}) RecordField::add_u8(*ctx.layout, *ctx.db, f, 1);
}
void write(SchemaContext& ctx) {
    const auto* d = static_cast<const PackedDate*>(ctx.object);
    write_u16_member(ctx, "year", static_cast<uint16_t>(d->year));
    write_byte_member(ctx, "month", d->month);
    write_byte_member(ctx, "day", d->day);
    write_byte_member(ctx, "hour", d->hour);
    write_byte_member(ctx, "minute", d->minute);
}
void read(SchemaContext& ctx) {
    auto* d = static_cast<PackedDate*>(ctx.object);
    uint16_t year = static_cast<uint16_t>(d->year);
    read_u16_member(ctx, "year", &year, year);
    d->year = static_cast<int16_t>(year);
    read_u8_member(ctx, "month", &d->month, -1);
    read_u8_member(ctx, "day", &d->day, -1);
    read_u8_member(ctx, "hour", &d->hour, -1);
    read_u8_member(ctx, "minute", &d->minute, -1);
}

const SchemaRecordType kType{kLayout, declare, write, read};

}  // namespace packed_date_schema

namespace match_record_schema {

void declare(SchemaContext& ctx) {
    RecordField::add_by_type_name_b(*ctx.layout, *ctx.db, "slot", 1);
    RecordField::add_u8(*ctx.layout, *ctx.db, "name", 32);
    SchemaBlob::declare_nested(ctx, "link", graphic_header_schema::kLayout, graphic_header_schema::declare);
    RecordField::add_u8(*ctx.layout, *ctx.db, "flags", 1);
    SchemaBlob::declare_nested(ctx, "setup", kSetupLayout, declare_setup);
    Innings::declare_schema_array(ctx, "innings");
    CountedArray::declare_records(ctx, "pairs", kPairLayout, declare_pair, MatchRecord::kPairs);
    SchemaBlob::declare_nested(ctx, "side1", kSideLayout, declare_side);
    SchemaBlob::declare_nested(ctx, "side2", kSideLayout, declare_side);
    RecordField::add_bool(*ctx.layout, *ctx.db, "recordFlag", 1);
    SchemaBlob::declare_nested(ctx, "date", kDateLayout, packed_date_schema::declare);
    SchemaBlob::declare_nested(ctx, "document", kDocumentLayout, declare_document);
    SchemaBlob::declare_nested(ctx, "overrides", override_block_schema::kLayout, override_block_schema::declare);
}

void write(SchemaContext& ctx) {
    auto* r = static_cast<MatchRecord*>(ctx.object);
    write_u32_member(ctx, "slot", static_cast<uint32_t>(r->slot));
    write_bytes_member(ctx, "name", r->name, 32);
    SchemaBlob::write_nested(ctx, "link", graphic_header_schema::kLayout, graphic_header_schema::write, &r->link,
                             sizeof(GraphicHeader), 1);
    write_byte_member(ctx, "flags", r->flags);
    SchemaBlob::write_nested(ctx, "setup", kSetupLayout, write_setup, &r->setup, sizeof(MatchSetupBlock), 1);
    Innings::write_schema_array(ctx, r->innings, "innings");
    CountedArray::write_records(ctx, "pairs", kPairLayout, write_pair, r->pairs, sizeof(IdValuePair),
                                MatchRecord::kPairs);
    SchemaBlob::write_nested(ctx, "side1", kSideLayout, write_side, &r->side1, sizeof(MatchSide), 1);
    SchemaBlob::write_nested(ctx, "side2", kSideLayout, write_side, &r->side2, sizeof(MatchSide), 1);
    write_byte_member(ctx, "recordFlag", r->record_flag);
    SchemaBlob::write_nested(ctx, "date", kDateLayout, packed_date_schema::write, &r->date, sizeof(PackedDate), 1);
    SchemaBlob::write_nested(ctx, "document", kDocumentLayout, write_document, &r->document, sizeof(DocumentInfo), 1);
    SchemaBlob::write_nested(ctx, "overrides", override_block_schema::kLayout, override_block_schema::write,
                             &r->overrides, sizeof(OverrideBlock), 1);
}

void read(SchemaContext& ctx) {
    if (!ctx.layout) return;
    auto* r = static_cast<MatchRecord*>(ctx.object);
    uint32_t slot = static_cast<uint32_t>(r->slot);
    RecordField::read_u32_array(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &slot, "slot", 1);
    r->slot = static_cast<int32_t>(slot);
    read_text_member(ctx, "name", r->name, 32, true);
    SchemaBlob::read_nested(ctx, "link", graphic_header_schema::kLayout, graphic_header_schema::read, &r->link,
                            sizeof(GraphicHeader), 1);
    read_u8_member(ctx, "flags", &r->flags, -1);
    SchemaBlob::read_nested(ctx, "setup", kSetupLayout, read_setup, &r->setup, sizeof(MatchSetupBlock), 1);
    Innings::read_schema_array(ctx, CountedArray::read_count(ctx, "innings"), r->innings, "innings");
    CountedArray::read_records(ctx, "pairs", kPairLayout, read_pair, r->pairs, sizeof(IdValuePair),
                               CountedArray::read_count(ctx, "pairs"), MatchRecord::kPairs);
    SchemaBlob::read_nested(ctx, "side1", kSideLayout, read_side, &r->side1, sizeof(MatchSide), 1);
    SchemaBlob::read_nested(ctx, "side2", kSideLayout, read_side, &r->side2, sizeof(MatchSide), 1);
    read_bool_member(ctx, "recordFlag", &r->record_flag, 0);
    SchemaBlob::read_nested(ctx, "date", kDateLayout, packed_date_schema::read, &r->date, sizeof(PackedDate), 1);
    SchemaBlob::read_nested(ctx, "document", kDocumentLayout, read_document, &r->document, sizeof(DocumentInfo), 1);
    SchemaBlob::read_nested(ctx, "overrides", override_block_schema::kLayout, override_block_schema::read,
                            &r->overrides, sizeof(OverrideBlock), 1);
}

const SchemaRecordType kType{kLayout, declare, write, read};

}  // namespace match_record_schema
