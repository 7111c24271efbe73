// The saved members of the match record: each member layout is declared once per database under
// its fixed name, written in native order at the declared offsets and read back by name from the
// layouts saved with a blob. Members missing from a saved layout keep the record's values (texts
// are cleared).
#include <cstring>

#include "game/records/match_record.h"
#include "game/records/match_rules_schema.h"
#include "game/records/schema_members.h"

namespace {

// ---- member and layout names ---------------------------------------------------------------

constexpr const char* kSetupLayout = "MatchSetupBlock";
constexpr const char* kSceneLayout = "BufferSetHeader";
constexpr const char* kIdMapLayout = "IdMap";
constexpr const char* kIdPairLayout = "IdMapEntry";
constexpr const char* kTextEntryLayout = "TextEntry";
constexpr const char* kCountedTextLayout = "CountedText";
constexpr const char* kSideLayout = "MatchSide";
constexpr const char* kSheetLayout = "TeamSheet";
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

void declare_id_pair(SchemaContext& ctx) {
    RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, "key", 1);
    RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, "value", 1);
}
void write_id_pair(SchemaContext& ctx) {
    const auto* p = static_cast<const int32_t*>(ctx.object);
    write_u32_member(ctx, "key", static_cast<uint32_t>(p[0]));
    write_u32_member(ctx, "value", static_cast<uint32_t>(p[1]));
}
void read_id_pair(SchemaContext& ctx) {
    auto* p = static_cast<int32_t*>(ctx.object);
    RecordField::read_i32(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &p[0], "key");
    RecordField::read_i32(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &p[1], "value");
}

void declare_counted_text(SchemaContext& ctx) {
    RecordField::add_builtin(*ctx.layout, *ctx.db, "tag", BuiltinLayout::Int64, 1);
    RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, "length", 1);
    RecordField::add_u8(*ctx.layout, *ctx.db, "chars", CountedText::kCapacity);
}
void write_counted_text(SchemaContext& ctx) {
    const auto* t = static_cast<const CountedText*>(ctx.object);
    const int32_t length = t->length < 0 ? 0 : (t->length > CountedText::kCapacity ? CountedText::kCapacity : t->length);
    write_u64_member(ctx, "tag", static_cast<uint64_t>(t->tag));
    write_u32_member(ctx, "length", static_cast<uint32_t>(length));
    write_bytes_member(ctx, "chars", t->chars, length);
}
void read_counted_text(SchemaContext& ctx) {
    auto* t = static_cast<CountedText*>(ctx.object);
    t->reset();
    read_i64_member(ctx, "tag", &t->tag, nullptr);
    int32_t length = 0;
    RecordField::read_i32(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &length, "length");
    const RecordField* chars = ctx.layout->find_field("chars");
    // The length is held to the text's capacity and to the characters stored.
    if (length < 0 || !chars) length = 0;
    if (length > CountedText::kCapacity) length = CountedText::kCapacity;
    if (chars && length > chars->count) length = chars->count;
    if (length > 0) RecordField::read_bytes_b(*ctx.layout, *ctx.db, *ctx.blob, ctx.base,
                                              reinterpret_cast<uint8_t*>(t->chars), "chars", length);
    t->length = length;
}

void declare_text_entry(SchemaContext& ctx) {
    RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, "baseId", 1);
    RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, "baseKind", 1);
    SchemaBlob::declare_nested(ctx, "texts", kCountedTextLayout, declare_counted_text, 2);
    RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, "valueA", 1);
    RecordField::add_u8(*ctx.layout, *ctx.db, "byteA", 1);
    RecordField::add_u8(*ctx.layout, *ctx.db, "byteB", 1);
    RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, "valueB", 1);
    RecordField::add_u8(*ctx.layout, *ctx.db, "byteC", 1);
    RecordField::add_u8(*ctx.layout, *ctx.db, "byteD", 1);
}
void write_text_entry(SchemaContext& ctx) {
    auto* e = static_cast<TextEntry*>(ctx.object);
    write_u32_member(ctx, "baseId", static_cast<uint32_t>(e->base.id));
    write_u32_member(ctx, "baseKind", static_cast<uint32_t>(e->base.kind));
    SchemaBlob::write_nested(ctx, "texts", kCountedTextLayout, write_counted_text, e->texts, sizeof(CountedText), 2);
    write_u32_member(ctx, "valueA", static_cast<uint32_t>(e->value_a));
    write_byte_member(ctx, "byteA", e->byte_a);
    write_byte_member(ctx, "byteB", e->byte_b);
    write_u32_member(ctx, "valueB", static_cast<uint32_t>(e->value_b));
    write_byte_member(ctx, "byteC", e->byte_c);
    write_byte_member(ctx, "byteD", e->byte_d);
}
void read_text_entry(SchemaContext& ctx) {
    auto* e = static_cast<TextEntry*>(ctx.object);
    RecordField::read_i32(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &e->base.id, "baseId");
    RecordField::read_i32(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &e->base.kind, "baseKind");
    SchemaBlob::read_nested(ctx, "texts", kCountedTextLayout, read_counted_text, e->texts, sizeof(CountedText), 2);
    RecordField::read_i32(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &e->value_a, "valueA");
    read_u8_member(ctx, "byteA", &e->byte_a, -1);
    read_u8_member(ctx, "byteB", &e->byte_b, -1);
    RecordField::read_i32(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &e->value_b, "valueB");
    read_u8_member(ctx, "byteC", &e->byte_c, -1);
    read_u8_member(ctx, "byteD", &e->byte_d, -1);
}

// The id map and its text list: the live entries as a counted list of {key, value} pairs.
struct IdMapMember {
    IdMap7088* ids;
    TextEntryList* texts;
};

void declare_id_map(SchemaContext& ctx) {
    CountedArray::declare_records(ctx, "entries", kIdPairLayout, declare_id_pair, kIdMapLimit);
    CountedArray::declare_records(ctx, "texts", kTextEntryLayout, declare_text_entry, TextEntryList::kCapacity);
}
void write_id_map(SchemaContext& ctx) {
    auto* m = static_cast<IdMapMember*>(ctx.object);
    static thread_local int32_t pairs[kIdMapLimit][2];
    int32_t n = 0;
    for (int32_t i = 0; i < m->ids->capacity() && n < kIdMapLimit; ++i) {
        if (!m->ids->is_live(i)) continue;
        std::memcpy(pairs[n], m->ids->slot(i), 8);
        ++n;
    }
    CountedArray::write_records(ctx, "entries", kIdPairLayout, write_id_pair, pairs, 8, static_cast<uint16_t>(n));
    const int32_t t = m->texts->count < 0 ? 0 : (m->texts->count > 2 ? 2 : m->texts->count);
    CountedArray::write_records(ctx, "texts", kTextEntryLayout, write_text_entry, m->texts->entries, sizeof(TextEntry),
                                static_cast<uint16_t>(t));
}
void read_id_map(SchemaContext& ctx) {
    auto* m = static_cast<IdMapMember*>(ctx.object);
    if (ctx.layout->find_field(counted_array_element_name("entries").c_str())) {
        static thread_local int32_t pairs[kIdMapLimit][2];
        const int32_t n = CountedArray::read_records(ctx, "entries", kIdPairLayout, read_id_pair, pairs, 8,
                                                     CountedArray::read_count(ctx, "entries"), kIdMapLimit);
        m->ids->clear();
        for (int32_t i = 0; i < n; ++i) {
            // A map without room (a released record) takes nothing rather than failing.
            if (pairs[i][0] == m->ids->fields.empty_key || m->ids->count() >= m->ids->fields.limit) continue;
            bool found = false;
            const int32_t s = m->ids->find_or_insert(&pairs[i][0], &found);
            if (s < 0) continue;
            std::memcpy(m->ids->slot(s), pairs[i], 8);
        }
    }
    if (ctx.layout->find_field(counted_array_element_name("texts").c_str())) {
        uint16_t n = CountedArray::read_count(ctx, "texts");
        if (n > TextEntryList::kCapacity) n = TextEntryList::kCapacity;
        m->texts->release();
        CountedArray::read_records(ctx, "texts", kTextEntryLayout, read_text_entry, m->texts->entries,
                                   sizeof(TextEntry), n, TextEntryList::kCapacity);
        m->texts->count = n;
    }
}

void declare_setup(SchemaContext& ctx) {
    SchemaBlob::declare_nested(ctx, "config", match_config_schema::kLayout, match_config_schema::declare);
    SchemaBlob::declare_nested(ctx, "scene", kSceneLayout, declare_scene);
    SchemaBlob::declare_nested(ctx, "ids", kIdMapLayout, declare_id_map);
}
void write_setup(SchemaContext& ctx) {
    auto* s = static_cast<MatchSetupBlock*>(ctx.object);
    SchemaBlob::write_nested(ctx, "config", match_config_schema::kLayout, match_config_schema::write, &s->config,
                             sizeof(MatchConfig), 1);
    SchemaBlob::write_nested(ctx, "scene", kSceneLayout, write_scene, &s->scene, sizeof(BufferSetHeader), 1);
    IdMapMember ids{&s->ids, &s->texts};
    SchemaBlob::write_nested(ctx, "ids", kIdMapLayout, write_id_map, &ids, sizeof ids, 1);
}
void read_setup(SchemaContext& ctx) {
    auto* s = static_cast<MatchSetupBlock*>(ctx.object);
    SchemaBlob::read_nested(ctx, "config", match_config_schema::kLayout, match_config_schema::read, &s->config,
                            sizeof(MatchConfig), 1);
    SchemaBlob::read_nested(ctx, "scene", kSceneLayout, read_scene, &s->scene, sizeof(BufferSetHeader), 1);
    IdMapMember ids{&s->ids, &s->texts};
    SchemaBlob::read_nested(ctx, "ids", kIdMapLayout, read_id_map, &ids, sizeof ids, 1);
}

}  // namespace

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
