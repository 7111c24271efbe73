// The eight document builders. Each works on a heap copy of its record, writes its items in the
// kind's fixed order and prints the object formatted; blobs go through the checked compression so
// that a blob that does not fit fails the save instead of giving a cut-short data item.
#include "game/records/documents/doc_builders.h"

#include <cjson/cJSON.h>

#include <memory>
#include <vector>

#include "game/bindings/graph_slot.h"
#include "game/records/documents/doc_codec.h"
#include "game/records/documents/team_record.h"
#include "game/records/match_record.h"
#include "game/records/setup/match_setup.h"
#include "game/records/setup/team_services.h"
#include "records/layouts/schema_blob.h"
#include "vector/graphics/graphic_item.h"

// Turns game records into printed JSON documents, one builder for each kind of record. Builders
// whose record refers to others by local id work on a copy: they collect the matching document ids
// into comma-separated lists, rewrite the ids inside the copy, and then serialise the copy into
// the Base64 data item. That order matters, since the collecting needs the local ids and the blob
// is made from the rewritten ones. The JSON tree belongs to a local JsonDoc, so an early return
// also frees it. The output text is assigned only in the final print, so a failed build leaves it
// as it was.
bool g_team_name_replacement_on = false;
const char* g_team_replacement_name = "Custom team";

namespace {

// Capacities count the terminator, so a list holds one character less. With 261, 23 ten-digit ids
// and their commas take 253 characters; a 24th would need 265 and is dropped, while a later id of
// up to six digits still fits.
constexpr uint32_t kListText = 1537;
constexpr uint32_t kShortListText = 261;
constexpr uint32_t kTeamGraphicText = 1025;

// The cJSON tree of one document, deleted with the builder.
struct JsonDoc {
    cJSON* root = cJSON_CreateObject();
    ~JsonDoc() { cJSON_Delete(root); }
    // The tree takes ownership of the new item and appends it, so the order of calls is the order
    // of items in the document. cJSON copies the text, which lets callers pass temporaries.
    void text(const char* key, const std::string& value) { cJSON_AddItemToObject(root, key, cJSON_CreateString(value.c_str())); }
    void number(const char* key, double value) { cJSON_AddItemToObject(root, key, cJSON_CreateNumber(value)); }
    // An absent flag leaves the key out altogether, which differs from writing false. When
    // present, only the value 1 becomes true.
    void optional_bool(const char* key, OptionalFlag flag) {
        if (flag.present) JsonBlobItemWriter::add_bool(root, key, flag.value);
    }
    // An empty list normally leaves its key out; even_empty writes the key with an empty text
    // instead.
    void list(const char* key, const IdListText& ids, bool even_empty = false) {
        if (even_empty || !ids.empty()) text(key, ids.text());
    }
    void data(const uint8_t* bytes, uint32_t n) { JsonBlobItemWriter::add_binary(root, doc_keys::kData, bytes, n); }
    // Compresses into the kind's buffer; false when it does not fit.
    bool compressed_data(const ByteBuffer& blob, uint32_t capacity) {
        std::vector<uint8_t> packed;
        // The packed vector is trimmed to the compressed length, so the capacity is only a limit
        // and no padding reaches the document.
        if (!compress_blob(blob.data, blob.size, capacity, packed)) return false;
        data(packed.data(), static_cast<uint32_t>(packed.size()));
        return true;
    }
    void print(std::string& out) {
        // cJSON allocates the printed text, so it is copied into the result and then handed back
        // to cJSON. A failed print gives an empty text.
        char* printed = cJSON_Print(root);
        out = printed ? printed : "";
        cJSON_free(printed);
    }
};

// The values of a collected {id -> document id} map that are not -1, in slot order.
void append_values(const HeapIntHashMap& map, IdListText& text) {
    for (int32_t i = 0; i < map.capacity(); ++i)
        if (map.is_live(i)) text.append(*reinterpret_cast<const int32_t*>(map.slot(i) + 4));
}

// Ties the map's set-up and release to a block, so each collecting step starts with an empty map
// and gives its memory back when the block ends.
struct ScopedMap {
    HeapIntHashMap map;
    ScopedMap() { map.init(-1, -1, 8); }
    ~ScopedMap() { map.release(); }
};

// Reads the first character, so the name must not be null. Only an empty name gets the fallback; a
// single blank counts as a name.
const char* name_or(const char* name, const char* fallback) { return name[0] ? name : fallback; }
const char* variant_text(uint8_t flag) { return flag == 0 ? doc_keys::kVariantPlain : doc_keys::kVariantOther; }

// The graphic id list of a record (collected before the copy's ids are rewritten).
IdListText graphic_list(DocKind kind, void* copy, const SaveContext* context, uint32_t capacity) {
    IdListText ids(capacity);
    ScopedMap m;
    const void* scene = context ? context->graphics : nullptr;
    doc_record_services().collect_graphic_ids(kind, copy, scene, m.map);
    append_values(m.map, ids);
    // Has to follow the collecting, which looks the graphics up by the ids the copy still holds at
    // that point.
    doc_record_services().remap_graphic_ids(kind, copy, scene);
    return ids;
}

// The picture id followed by one comma; empty when either half is 0.
std::string picture_list(const DocPropertySet& p) {
    if (p.picture_low == 0 || p.picture_high == 0) return std::string();
    // With halves 1 and 2 the text is 0000000000000001, then 0000000000000002, then the comma: 33
    // characters. The comma keeps the form of the other id lists.
    return format_picture_id(p.picture_high, p.picture_low) + ",";
}

}  // namespace

namespace TeamDocStore {

bool record_to_json(std::string& out, const TeamRecord& source, const SaveContext& context, OptionalFlag flag) {
    JsonDoc doc;
    auto copy = std::make_unique<TeamRecord>();
    *copy = source;
    // Taken while the copy still holds its own graphic and graph ids, before the steps below
    // rewrite them.
    const TeamSummary summary = doc_record_services().team_summary(*copy, context.player_table);

    doc.list(doc_keys::kGraphicIds, graphic_list(DocKind::kTeam, copy.get(), &context, kTeamGraphicText));
    IdListText graphs(kShortListText);
    {
        ScopedMap m;
        doc_record_services().collect_graph_ids(*copy, context.graphs, m.map);
        append_values(m.map, graphs);
        // Like the graphic ids, the graph ids are changed only after they have been collected, and
        // before the team is saved into its blob.
        doc_record_services().adjust_graph_ids(*copy, context.graphs);
    }
    doc.list(doc_keys::kGraphIds, graphs);
    // All three conditions are needed: the record's flag, an unlocked name and the global switch.
    // Only the title item is replaced; the name inside the copy is not touched here.
    const bool replaced = (copy->flags & TeamRecord::kFlagNameReplaced) && copy->info.name_lock == 0 &&
                          g_team_name_replacement_on;
    doc.text(doc_keys::kName, replaced ? g_team_replacement_name : copy->info.name);
    doc.text(doc_keys::kVariant, variant_text(copy->info.variant_flag));
    IdListText members(kListText);
    // The summary's count may exceed the ids its list really holds, so the smaller of the two
    // bounds the loop. With a count of 25 and 20 ids, 20 are written.
    const size_t n = summary.lists[1].size() < summary.count ? summary.lists[1].size() : summary.count;
    for (size_t i = 0; i < n; ++i) members.append(summary.lists[1][i]);
    doc.list(doc_keys::kMembers, members);
    doc.optional_bool(doc_keys::kFlag, flag);
    doc.number(doc_keys::kNumber, copy->id1);

    // The summary record, then the team's own blob after it, not compressed.
    ByteBuffer team_blob;
    team_blob.init();
    if (!SchemaBlob::save(doc_record_schema::kTeam, copy.get(), team_blob)) return false;
    std::vector<uint8_t> blob = team_summary_blob(summary);
    // The insert copies the team's bytes, so its buffer can be released right after. Nothing is
    // added between the two parts here, so a reader has to know where the summary record ends.
    blob.insert(blob.end(), team_blob.data, team_blob.data + team_blob.size);
    team_blob.release();
    doc.data(blob.data(), static_cast<uint32_t>(blob.size()));
    doc.print(out);
    return true;
}

}  // namespace TeamDocStore

namespace MatchDocStore {

bool record_to_json(std::string& out, const MatchRecord& source, const SaveContext& context, OptionalFlag flag) {
    JsonDoc doc;
    auto copy = std::make_unique<MatchRecord>();
    // The steps below rewrite player, team and graph references, so they must work on this copy
    // and not on the caller's record.
    copy->assign_keep_slot(source);
    // Custom players travel under their published ids; built-in ones keep theirs.
    remap_custom_player_ids(*copy, context.players);

    IdListText teams(kListText);
    {
        ScopedMap m;
        // With a team service the collecting is left to it; without one, only the teams of the two
        // sides are looked up here.
        if (context.team_service) {
            collect_team_refs(*copy, context.teams, *context.team_service, m.map, false);
        } else {
            for (const MatchSide* s : {&copy->side1, &copy->side2}) {
                // A team id of 0 means the side has no team to list.
                if (s->team_id == 0) continue;
                const TeamRecord* team = context.teams.find(s->team_id);
                bool found = false;
                // The map is keyed by team id, so when both sides name the same team they share
                // one slot and the team is listed once.
                const int32_t slot = m.map.find_or_insert(&s->team_id, &found);
                if (slot < 0) continue;
                int32_t* e = reinterpret_cast<int32_t*>(m.map.slot(slot));
                e[0] = s->team_id;
                // A team that is not found, or whose link is not in force, gets -1 and so drops
                // out of the list. If side 1's team has document 900 and side 2's has no link, the
                // list is "900,".
                e[1] = team && team->link.in_force() ? team->link.document_id : -1;
            }
        }
        append_values(m.map, teams);
        // Runs after the collecting, which needs the team ids the copy held until now.
        resolve_side_teams_in_array(*copy, context.teams);
    }
    doc.list(doc_keys::kTeamIds, teams);
    IdListText graphs(kListText);
    {
        ScopedMap m;
        collect_block_refs(*copy, context.graphs, m.map);
        append_values(m.map, graphs);
        check_block_name(*copy, context.graphs);
    }
    doc.list(doc_keys::kGraphIds, graphs);
    doc.text(doc_keys::kName, name_or(copy->name, kMatchDefaultName));
    doc.optional_bool(doc_keys::kFlag, flag);

    ByteBuffer blob;
    blob.init();
    const bool saved = SchemaBlob::save(match_record_schema::kType, copy.get(), blob);
    // The result is kept instead of returned at once, so that the blob is released and the copy
    // reset on failure too. Compression is skipped when the save has already failed.
    const bool ok = saved && doc.compressed_data(blob, kMatchCompressBytes);
    blob.release();
    copy->reset();
    if (ok) doc.print(out);
    return ok;
}

}  // namespace MatchDocStore

namespace VectorGraphicDocStore {

bool record_to_json(std::string& out, const GraphicItem& source, const SaveContext*, OptionalFlag flag) {
    JsonDoc doc;
    // Here the flag item is a number and is always present: the caller's value if given, else the
    // byte stored in the graphic's header.
    doc.number(doc_keys::kFlag, flag.present ? flag.value : source.header.b0);
    // The item is written even for an unset link, whose text is empty.
    doc.text(doc_keys::kLinkBytes, LinkBytes::to_text(source.header.tail));
    doc.text(doc_keys::kName, name_or(source.name, kGraphicDefaultName));
    const std::vector<uint8_t> form = doc_record_services().serialize_graphic(source);
    ByteBuffer blob;
    blob.init();
    // The buffer only borrows the vector's bytes, so it is not released here and the vector must
    // outlive the compression. Casting away const is harmless because compress_blob only reads its
    // input.
    blob.data = const_cast<uint8_t*>(form.data());
    blob.size = static_cast<uint32_t>(form.size());
    if (!doc.compressed_data(blob, kDocCompressBytes)) return false;
    doc.print(out);
    return true;
}

}  // namespace VectorGraphicDocStore

namespace StructItemDocStore {

bool record_to_json(std::string& out, const StructItemRecord& source, const SaveContext& context, OptionalFlag flag) {
    JsonDoc doc;
    auto copy = std::make_unique<StructItemRecord>();
    copy->init();
    copy->assign(source);
    // Comes first because it rewrites the graphic ids in the copy; the texts and the inner blob
    // below are taken from the rewritten copy.
    doc.list(doc_keys::kGraphicIds, graphic_list(DocKind::kStructItem, copy.get(), &context, kListText));
    doc.text(doc_keys::kFixedName, doc_keys::kFixedNameText);
    doc.text(doc_keys::kStructTextA, doc_record_services().struct_text(*copy, doc_keys::kStructFieldA));
    doc.text(doc_keys::kStructTextB, doc_record_services().struct_text(*copy, doc_keys::kStructTextB));
    doc.optional_bool(doc_keys::kFlag, flag);

    // The inner blob inside an outer blob whose table holds only the built-in layouts.
    ByteBuffer inner;
    inner.init();
    if (!SchemaBlob::save(doc_record_schema::kStructItem, copy.get(), inner)) return false;
    RecordDatabase outer_db;
    outer_db.init();
    const uint32_t table = outer_db.serialized_size();
    // A gap as large as the biggest layout separates the table from the inner blob. With a table
    // of 400 bytes, a gap of 120 and an inner blob of 1000, the inner blob starts at 520 and the
    // whole is 1520 bytes.
    const uint32_t room = outer_db.largest_layout_size();
    ByteBuffer outer;
    outer.init();
    const bool ok = outer.reserve(table + room + inner.size);
    // If the reserve fails nothing is written, yet both buffers and the database are still
    // released below before the failure is returned.
    if (ok) {
        outer_db.write_table(outer, 0);
        std::memcpy(outer.data + table + room, inner.data, inner.size);
        outer.size = table + room + inner.size;
        // The bytes become Base64 text inside the tree at once, so the outer buffer can go before
        // the document is printed. This kind is not compressed and has no size limit of its own
        // here.
        doc.data(outer.data, outer.size);
    }
    outer.release();
    outer_db.destroy();
    inner.release();
    if (ok) doc.print(out);
    return ok;
}

}  // namespace StructItemDocStore

namespace PictureDocStore {

// Nothing is rewritten, so the picture needs no working copy; both images are encoded straight
// from the source, uncompressed, and the build always reports success.
bool record_to_json(std::string& out, const PictureRecord& source) {
    JsonDoc doc;
    doc.text(doc_keys::kPictureId, format_picture_id(source.id_high, source.id_low));
    const auto& p = source.picture.jpeg;
    const auto& t = source.thumbnail.jpeg;
    doc.text(doc_keys::kPicture, Base64::encode(p.data(), static_cast<uint32_t>(p.size())));
    doc.text(doc_keys::kThumbnail, Base64::encode(t.data(), static_cast<uint32_t>(t.size())));
    doc.print(out);
    return true;
}

}  // namespace PictureDocStore

namespace GraphDocStore {

bool record_to_json(std::string& out, const GraphSlot& source, const SaveContext& context, OptionalFlag flag) {
    JsonDoc doc;
    // Copied field by field because the slot refers to its graph through a pointer; the graph's
    // contents are assigned into the copy's own graph, which keeps the id rewriting below away
    // from the source.
    GraphSlot copy;
    copy.construct();
    copy.id = source.id;
    std::memcpy(copy.name, source.name, sizeof copy.name);
    std::memcpy(copy.text, source.text, sizeof copy.text);
    copy.graphic_id = source.graphic_id;
    copy_graphic_header(copy.link, source.link);
    copy.flag = source.flag;
    // Needs a graph on both sides, and skips the case where both pointers name the same one.
    if (source.graph && copy.graph && source.graph != copy.graph) copy.graph->assign(*source.graph);

    // The document ids of the graph's graphics (collected before the copy's ids are rewritten
    // to them), in the map's slot order.
    IdListText ids(kShortListText);
    {
        VectorIdMap m;
        copy.collect_graphic_ids(context.graphics, m);
        for (int32_t i = 0; i < m.capacity(); ++i)
            if (m.is_live(i)) ids.append(m.value_of_slot(i));
        copy.remap_graphic_ids(context.graphics);
    }
    // Unlike the other kinds, a graph document keeps its graphics key even when the list is empty.
    doc.list(doc_keys::kGraphicIds, ids, true);
    doc.text(doc_keys::kName, name_or(copy.name, kGraphDefaultName));
    doc.optional_bool(doc_keys::kFlag, flag);
    const std::vector<uint8_t> form = doc_record_services().write_graph_slot(copy);
    ByteBuffer blob;
    blob.init();
    blob.data = const_cast<uint8_t*>(form.data());
    blob.size = static_cast<uint32_t>(form.size());
    const bool ok = doc.compressed_data(blob, kDocCompressBytes);
    // Allowed only now, since the serialising above reads the graph. It runs whether or not the
    // compression succeeded.
    copy.release_graph();
    if (ok) doc.print(out);
    return ok;
}

}  // namespace GraphDocStore

namespace TeamCompanionDocStore {

bool record_to_json(std::string& out, const TeamCompanionRecord& source, const SaveContext& context,
                    OptionalFlag flag) {
    JsonDoc doc;
    auto copy = std::make_unique<TeamCompanionRecord>(source);
    doc.text(doc_keys::kFirstText, copy->first_text);
    doc.text(doc_keys::kSecondText, copy->second_text);
    doc.text(doc_keys::kVariant, variant_text(copy->variant_flag));
    doc.optional_bool(doc_keys::kFlag, flag);
    doc.list(doc_keys::kGraphicIds, graphic_list(DocKind::kCompanion, copy.get(), &context, kListText));
    // Written even when there is no picture, as an empty text; the player document leaves the key
    // out in that case.
    doc.text(doc_keys::kPictureIds, picture_list(copy->properties));
    ByteBuffer blob;
    blob.init();
    const bool saved = SchemaBlob::save(doc_record_schema::kCompanion, copy.get(), blob);
    const bool ok = saved && doc.compressed_data(blob, kDocCompressBytes);
    blob.release();
    if (ok) doc.print(out);
    return ok;
}

}  // namespace TeamCompanionDocStore

namespace PlayerDocStore {

bool record_to_json(std::string& out, const PlayerCardRecord& source, const SaveContext& context, OptionalFlag flag) {
    JsonDoc doc;
    auto copy = std::make_unique<PlayerCardRecord>(source);
    doc.number(doc_keys::kFlag, flag.present ? flag.value : copy->link.b0);
    doc.text(doc_keys::kLinkBytes, LinkBytes::to_text(copy->link.tail));
    // Zero stands for no number, and the key is then left out.
    if (copy->trailing_number != 0) doc.number(doc_keys::kPlayerNumber, copy->trailing_number);
    doc.list(doc_keys::kGraphicIds, graphic_list(DocKind::kPlayer, copy.get(), &context, kListText));

    // The struct item the property set names: only ids whose leading-zero count mod 8 is 3.
    IdListText items(kShortListText);
    const int32_t id = copy->properties.struct_item_id;
    // __builtin_clz is undefined for 0, so 32 is used instead, and 32 mod 8 is 0, which fails the
    // test below. Id 20 has 27 leading zeros, and 27 mod 8 is 3, so it is looked up; id 40 has 26,
    // which gives 2, so it is not.
    const int lz = id == 0 ? 32 : __builtin_clz(static_cast<uint32_t>(id));
    if (lz % 8 == 3) {
        const StructItemRecord* item = doc_record_services().find_struct_item(context.further_table, id);
        // The item is listed only if it exists, its link is in force and its document id is not 0.
        if (item && item->link.in_force() && item->link.document_id != 0) items.append(item->link.document_id);
    }
    doc.list(doc_keys::kStructIds, items);
    // Follows the lookup above, which needs the local id, and precedes the save, so that the blob
    // is made from the remapped copy.
    doc_record_services().remap_struct_item(*copy, context.further_table);
    const std::string pictures = picture_list(copy->properties);
    if (!pictures.empty()) doc.text(doc_keys::kPictureIds, pictures);
    doc.text(doc_keys::kFirstText, copy->first_text);
    doc.text(doc_keys::kSecondText, copy->second_text);
    doc.text(doc_keys::kVariant, variant_text(copy->variant_flag));
    ByteBuffer blob;
    blob.init();
    const bool saved = SchemaBlob::save(doc_record_schema::kPlayerCard, copy.get(), blob);
    const bool ok = saved && doc.compressed_data(blob, kDocCompressBytes);
    blob.release();
    // The save above reads the copy, so its entries are cleared only afterwards, on success and
    // failure alike.
    copy->clear_entries();
    if (ok) doc.print(out);
    return ok;
}

}  // namespace PlayerDocStore
