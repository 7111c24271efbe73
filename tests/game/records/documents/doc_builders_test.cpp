/*
 * Saves records of each document kind through their stores and checks the resulting JSON by item
 * name, type, order and value. Where a record's content matters, the data item is decoded and
 * loaded back into a fresh record, so the blob is judged by what it restores and not byte by byte.
 * FakeServices replaces the installed record services for as long as it lives, so a test declares
 * it before it saves and tunes its fields to steer what the builder sees. Checks on the source
 * record after a save show that ids are exchanged in a copy.
 */
#include "game/records/documents/doc_builders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "game/bindings/graph_slot.h"
#include "game/records/documents/team_record.h"
#include "game/records/match_record.h"
#include "game/records/setup/team_services.h"
#include "records/layouts/schema_blob.h"
#include "script/binding/compress.h"
#include "tests/game/records/documents/doc_json_fixture.h"
#include "vector/graphics/graphic_item.h"

namespace {

using namespace doc_test;
namespace k = doc_keys;

// Writes both words of the slot itself, the key in word 0 and the value in word 1. The found
// result is not looked at, so a slot that already held the key is simply overwritten.
void put_pair(HeapIntHashMap& map, int32_t key, int32_t value) {
    bool found = false;
    const int32_t slot = map.find_or_insert(&key, &found);
    int32_t* e = reinterpret_cast<int32_t*>(map.slot(slot));
    e[0] = key;
    e[1] = value;
}

// Services that report a fixed set of graphics for every record and rewrite nothing else.
struct FakeServices : DocRecordServices {
    std::vector<std::pair<int32_t, int32_t>> graphics;  // graphic id -> document id
    TeamSummary summary;
    // Thirty-two bytes of 7 serve as the serialized form of whatever graphic or graph is saved.
    // Tests compare the uncompressed data item with this vector, or enlarge it to force a failure.
    std::vector<uint8_t> graphic_form = std::vector<uint8_t>(32, 7);
    StructItemRecord struct_item{};
    // The one id that find_struct_item answers for. While it keeps its default, a lookup of id 0
    // gets struct_item and not null.
    int32_t struct_item_id = 0;
    // Counts the remap calls, the only trace they leave, because the fake does not touch the
    // record.
    int remaps = 0;
    DocRecordServices* previous;
    // Installs this object and keeps the pointer it gets in return, which the destructor installs
    // again. Nested fakes therefore have to end in the reverse order of their creation.
    FakeServices() { previous = set_doc_record_services(this); }
    ~FakeServices() override { set_doc_record_services(previous); }
    // Pairs with document id -1 are put into the map as well, so that leaving them out of the text
    // is the builder's task and can be tested.
    void collect_graphic_ids(DocKind, const void*, const void*, HeapIntHashMap& map) override {
        for (auto [g, d] : graphics) put_pair(map, g, d);
    }
    void remap_graphic_ids(DocKind, void*, const void*) override { ++remaps; }
    TeamSummary team_summary(const TeamRecord&, const void*) override { return summary; }
    std::vector<uint8_t> serialize_graphic(const GraphicItem&) override { return graphic_form; }
    // Notes the seven graph references as they stand at the moment of writing, which lets a test
    // see the ids in the copy that is being saved. A slot without a graph notes seven zeros.
    std::vector<uint8_t> write_graph_slot(const GraphSlot& slot) override {
        written_refs.clear();
        for (int32_t r = 0; r < 7; ++r) written_refs.push_back(slot.graph ? slot.graph->graphic_ref(r).id : 0);
        return graphic_form;
    }
    std::vector<uint32_t> written_refs;  // the graph references of the last slot written
    // Echoes the field name, so a test can tell which field the builder asked for.
    std::string struct_text(const StructItemRecord&, const char* field) override { return std::string("text:") + field; }
    const StructItemRecord* find_struct_item(const void*, int32_t id) override {
        return id == struct_item_id ? &struct_item : nullptr;
    }
};

// The length goes in as the capacity of 1 MiB and comes back as the number of bytes written. A
// failure gives an empty vector, which several callers assert against before they load the result.
std::vector<uint8_t> inflate(const std::vector<uint8_t>& packed) {
    std::vector<uint8_t> out(1 << 20);
    uint32_t n = static_cast<uint32_t>(out.size());
    if (uncompress_bytes(out.data(), &n, packed.data(), static_cast<uint32_t>(packed.size())) != kCompressOk) return {};
    out.resize(n);
    return out;
}

// Stands for a flag that was not given. Team, match, struct item, graph and companion documents
// then leave the flag item out, while graphic and player documents still write a number.
const OptionalFlag kNoFlag{};
// The second member marks the value as given, so flag_of(0) writes a false where kNoFlag writes no
// item.
constexpr OptionalFlag flag_of(uint8_t v) { return OptionalFlag{v, true}; }

// With no graphics, an untouched summary and no flag, the items for graphic ids, members and flag
// are absent and the other four remain.
TEST(TeamDocumentTest, BareTeamHasNameVariantNumberAndData) {
    FakeServices services;
    auto team = std::make_unique<TeamRecord>();
    // The number item is taken from id1 and comes out as the JSON number 77.
    team->id1 = 77;
    std::strcpy(team->info.name, "Harbour");
    SaveContext ctx;
    std::string doc;
    ASSERT_TRUE(TeamDocStore::record_to_json(doc, *team, ctx, kNoFlag));
    EXPECT_EQ(shape_of(doc), (Shape{{k::kName, J::Str}, {k::kVariant, J::Str}, {k::kNumber, J::Num}, {k::kData, J::Str}}));
    EXPECT_EQ(item(doc, k::kName), "Harbour");
    EXPECT_EQ(item(doc, k::kVariant), k::kVariantPlain);
    EXPECT_EQ(item(doc, k::kNumber), "77");
    EXPECT_NE(doc.find("\n\t"), std::string::npos);  // formatted output
}

// A team's data item is not compressed as a whole. It holds two parts in a row, and the test has
// to step over the first to load the second.
TEST(TeamDocumentTest, FullTeamKeepsItemOrderAndItsBlobLoadsBack) {
    FakeServices services;
    // Three graphics are collected, but two have no document id, so the list becomes "501,".
    services.graphics = {{1030, 501}, {1031, -1}, {5, -1}};
    services.summary.count = 2;
    services.summary.lists[1] = {9, 8, 7};
    auto team = std::make_unique<TeamRecord>();
    team->id0 = 31;
    team->id1 = 32;
    // A flag of 1 gives kVariantOther; the bare team, whose flag is untouched, gives
    // kVariantPlain.
    team->info.variant_flag = 1;
    std::strcpy(team->info.name, "Ridge");
    SaveContext ctx;
    std::string doc;
    ASSERT_TRUE(TeamDocStore::record_to_json(doc, *team, ctx, flag_of(1)));
    EXPECT_EQ(shape_of(doc), (Shape{{k::kGraphicIds, J::Str}, {k::kName, J::Str}, {k::kVariant, J::Str},
                                    {k::kMembers, J::Str}, {k::kFlag, J::Bool}, {k::kNumber, J::Num},
                                    {k::kData, J::Str}}));
    EXPECT_EQ(item(doc, k::kGraphicIds), "501,");
    EXPECT_EQ(item(doc, k::kMembers), "9,8,");  // as many as the count byte says
    EXPECT_EQ(item(doc, k::kVariant), k::kVariantOther);
    EXPECT_EQ(item(doc, k::kFlag), "true");
    // The fake's remap changes nothing, so this shows just that the save called it once.
    EXPECT_EQ(services.remaps, 1);
    EXPECT_EQ(team->id0, 31);

    // Summary table and record, then the team's own blob.
    const std::vector<uint8_t> blob = decoded(doc, k::kData);
    RecordDatabase db;
    db.init();
    // The result is used as the offset of the first byte behind the table, so it has to be above
    // zero before it may index the blob.
    const uint32_t table = db.read_table(RecordBlob{blob.data(), static_cast<uint32_t>(blob.size())}, 0);
    ASSERT_GT(table, 0u);
    // The summary record fills the largest layout of its table, so the team's part starts that
    // many bytes further on. The size is asked for before destroy gives the database up.
    const uint32_t team_at = table + db.largest_layout_size();
    EXPECT_EQ(blob[table], 2);  // the count byte is the record's first field
    db.destroy();
    auto back = std::make_unique<TeamRecord>();
    // Pointer and length are both moved by team_at, so the loader sees the second part as a
    // complete blob that starts at its own table.
    const SchemaLoadResult r = SchemaBlob::load(doc_record_schema::kTeam, back.get(),
                                                RecordBlob{blob.data() + team_at, static_cast<uint32_t>(blob.size() - team_at)});
    EXPECT_EQ(r.status, SchemaLoadStatus::Loaded);
    EXPECT_EQ(back->id0, 31);
    EXPECT_EQ(back->id1, 32);
    EXPECT_STREQ(back->info.name, "Ridge");
}

// The global switch must be on, name_lock must be 0 and the record must carry kFlagNameReplaced.
// The first case meets all three conditions, and each later case breaks exactly one, which brings
// back "Own".
TEST(TeamDocumentTest, ReplacementNameNeedsFlagUnlockedAndSwitch) {
    FakeServices services;
    auto team = std::make_unique<TeamRecord>();
    std::strcpy(team->info.name, "Own");
    team->flags = TeamRecord::kFlagNameReplaced;
    SaveContext ctx;
    struct Case {
        bool on;
        uint8_t lock;
        uint16_t flags;
        const char* expected;
    };
    for (const Case& c : {Case{true, 0, TeamRecord::kFlagNameReplaced, g_team_replacement_name},
                          Case{true, 1, TeamRecord::kFlagNameReplaced, "Own"}, Case{false, 0, TeamRecord::kFlagNameReplaced, "Own"},
                          Case{true, 0, 0, "Own"}}) {
        g_team_name_replacement_on = c.on;
        team->info.name_lock = c.lock;
        team->flags = c.flags;
        std::string doc;
        ASSERT_TRUE(TeamDocStore::record_to_json(doc, *team, ctx, flag_of(0)));
        EXPECT_EQ(item(doc, k::kName), c.expected);
        EXPECT_EQ(item(doc, k::kFlag), "false");
    }
    // The switch is global and the last case leaves it on, so without this line later tests in the
    // same program would start with replacement enabled.
    g_team_name_replacement_on = false;
}

TEST(MatchDocumentTest, SharedLinkedTeamGivesOneIdAndTheBlobCarriesDocumentIds) {
    auto team = std::make_unique<TeamRecord>();
    team->id0 = 2001;
    // These link fields publish the team as document 88, which is the id the saved match has to
    // carry in place of the local 2001.
    team->link.linked = 1;
    team->link.ref_a = team->link.ref_b = 0;
    team->link.document_id = 88;
    SaveContext ctx;
    // The context gets a plain pointer, so the team must stay alive until the save is over.
    ctx.teams.custom = team.get();
    ctx.teams.custom_count = 1;
    auto record = std::make_unique<MatchRecord>();
    record->slot = 7;
    // Both sides name the same team, so a list built without a check for repeats would read
    // "88,88,".
    record->side1.team_id = 2001;
    record->side2.team_id = 2001;
    std::strcpy(record->name, "Final");
    std::string doc;
    ASSERT_TRUE(MatchDocStore::record_to_json(doc, *record, ctx, kNoFlag));
    EXPECT_EQ(shape_of(doc), (Shape{{k::kTeamIds, J::Str}, {k::kName, J::Str}, {k::kData, J::Str}}));
    EXPECT_EQ(item(doc, k::kTeamIds), "88,");
    EXPECT_EQ(record->side1.team_id, 2001);  // the source is unchanged
    EXPECT_EQ(record->slot, 7);

    // Unlike the team's data, a match blob is compressed, so it has to be inflated before it can
    // be loaded.
    const std::vector<uint8_t> blob = inflate(decoded(doc, k::kData));
    ASSERT_FALSE(blob.empty());
    auto back = std::make_unique<MatchRecord>();
    // The value 3 is neither the source's 7 nor the expected -1. The check below therefore proves
    // two things: the load wrote the field, and the save had reset it to -1 in its copy.
    back->slot = 3;
    SchemaBlob::load(match_record_schema::kType, back.get(), RecordBlob{blob.data(), static_cast<uint32_t>(blob.size())});
    EXPECT_EQ(back->slot, -1);
    EXPECT_EQ(back->side1.team_id, 88);
    EXPECT_STREQ(back->name, "Final");
}

TEST(MatchDocumentTest, CustomPlayersTravelUnderTheirPublishedIds) {
    // Built-in player 12, custom player 20,005 published as 777 (also holding a role), and an
    // unknown custom id that stays as it is.
    std::vector<int16_t> index(PlayerTables::kIndexedIds, -1);
    // Id 12 gets table entry 0 and the other places stay at -1, so 12 is the one built-in player
    // this context knows.
    index[12] = 0;
    auto custom = std::make_unique<PlayerCardRecord>();
    custom->init();
    custom->local_player_id = 20005;
    custom->link.document_id = 777;
    SaveContext ctx;
    ctx.players.index = index.data();
    ctx.players.has_custom = true;
    ctx.players.custom = custom.get();
    ctx.players.custom_count = 1;
    auto record = std::make_unique<MatchRecord>();
    TeamSheet& sheet = record->side2.sheet;
    sheet.count = 3;
    sheet.players[0] = 12;
    sheet.players[1] = 20005;
    sheet.players[2] = 30000;
    // Role holders are stored as player ids too and need the same exchange. Otherwise the loaded
    // sheet would list player 777 while the role still named 20005.
    sheet.role_players[1] = 20005;
    std::string doc;
    ASSERT_TRUE(MatchDocStore::record_to_json(doc, *record, ctx, kNoFlag));
    EXPECT_EQ(record->side2.sheet.players[1], 20005);  // the source is unchanged

    const std::vector<uint8_t> blob = inflate(decoded(doc, k::kData));
    ASSERT_FALSE(blob.empty());
    auto back = std::make_unique<MatchRecord>();
    SchemaBlob::load(match_record_schema::kType, back.get(), RecordBlob{blob.data(), static_cast<uint32_t>(blob.size())});
    ASSERT_EQ(back->side2.sheet.count, 3);
    EXPECT_EQ(back->side2.sheet.players[0], 12);
    EXPECT_EQ(back->side2.sheet.players[1], 777);
    EXPECT_EQ(back->side2.sheet.players[2], 30000);
    EXPECT_EQ(back->side2.sheet.role_players[1], 777);
}

TEST(MatchDocumentTest, UnlinkedRecordBeginsWithNameAndFlagFollowsTheArgument) {
    SaveContext ctx;
    auto record = std::make_unique<MatchRecord>();
    // Just the value 1 counts as true here: a given 2 is written as false, the same as 0, and
    // without a flag there is no item at all.
    struct Case {
        OptionalFlag flag;
        const char* expected;
    };
    for (const Case& c : {Case{kNoFlag, "<missing>"}, Case{flag_of(0), "false"}, Case{flag_of(1), "true"}, Case{flag_of(2), "false"}}) {
        std::string doc;
        ASSERT_TRUE(MatchDocStore::record_to_json(doc, *record, ctx, c.flag));
        const Shape s = shape_of(doc);
        ASSERT_FALSE(s.empty());
        EXPECT_EQ(s.front().first, k::kName);
        EXPECT_EQ(item(doc, k::kName), kMatchDefaultName);
        EXPECT_EQ(item(doc, k::kFlag), c.expected);
    }
}

TEST(VectorGraphicDocumentTest, FlagNumberLinkBytesAndDefaultName) {
    FakeServices services;
    GraphicItem g;
    g.header.b0 = 9;
    // Each byte is written as two hex digits, so 1, 2, 3 become "010203".
    g.header.tail[0] = 1;
    g.header.tail[1] = 2;
    g.header.tail[2] = 3;
    // Without a flag the item falls back on header.b0, here 9; a given flag takes its place, even
    // when it is 0.
    for (const auto& [flag, expected] : {std::pair{kNoFlag, "9"}, std::pair{flag_of(0), "0"}, std::pair{flag_of(1), "1"}}) {
        std::string doc;
        ASSERT_TRUE(VectorGraphicDocStore::record_to_json(doc, g, nullptr, flag));
        // The flag is a number in this kind, not a boolean, and it stands before the name.
        EXPECT_EQ(shape_of(doc), (Shape{{k::kFlag, J::Num}, {k::kLinkBytes, J::Str}, {k::kName, J::Str}, {k::kData, J::Str}}));
        EXPECT_EQ(item(doc, k::kFlag), expected);
        EXPECT_EQ(item(doc, k::kLinkBytes), "010203");
        EXPECT_EQ(item(doc, k::kName), kGraphicDefaultName);
        EXPECT_EQ(inflate(decoded(doc, k::kData)), services.graphic_form);
    }
    EXPECT_STRNE(kGraphicDefaultName, kMatchDefaultName);
}

TEST(VectorGraphicDocumentTest, FormThatDoesNotCompressIntoItsBufferFailsTheSave) {
    FakeServices services;
    // Noise hardly shrinks, so 200,000 bytes of it stay too large for the store's compression
    // buffer.
    services.graphic_form.resize(200000);
    uint32_t x = 99;
    // The top byte of a linear congruential sequence looks random, yet the same bytes appear on
    // every run because unsigned arithmetic wraps in a defined way.
    for (auto& b : services.graphic_form) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
    GraphicItem g;
    std::string doc = "untouched";
    EXPECT_FALSE(VectorGraphicDocStore::record_to_json(doc, g, nullptr, kNoFlag));
    // A failed save must leave the caller's string alone, so the text may be handed over only once
    // everything has succeeded.
    EXPECT_EQ(doc, "untouched");
}

TEST(StructItemDocumentTest, ItemsInOrderAndADoubleBlob) {
    FakeServices services;
    services.graphics = {{1100, 12}};
    StructItemRecord rec;
    rec.init();
    rec.word_a = 41;
    SaveContext ctx;
    std::string doc;
    ASSERT_TRUE(StructItemDocStore::record_to_json(doc, rec, ctx, flag_of(1)));
    EXPECT_EQ(shape_of(doc), (Shape{{k::kGraphicIds, J::Str}, {k::kFixedName, J::Str}, {k::kStructTextA, J::Str},
                                    {k::kStructTextB, J::Str}, {k::kFlag, J::Bool}, {k::kData, J::Str}}));
    EXPECT_EQ(item(doc, k::kFixedName), k::kFixedNameText);
    // Text A is read from a field whose name differs from its item key, whereas text B uses its
    // key as the field name too.
    EXPECT_EQ(item(doc, k::kStructTextA), std::string("text:") + k::kStructFieldA);
    EXPECT_EQ(item(doc, k::kStructTextB), std::string("text:") + k::kStructTextB);

    // A table of built-in layouts only, then directly the record's own table and the record.
    const std::vector<uint8_t> blob = decoded(doc, k::kData);
    RecordDatabase outer;
    outer.init();
    const RecordBlob whole{blob.data(), static_cast<uint32_t>(blob.size())};
    const uint32_t first = outer.read_table(whole, 0);
    ASSERT_GT(first, 0u);
    // A largest size of 0 means that the first table describes no record. Nothing lies between it
    // and the record's own table, so the inner blob starts directly at first.
    EXPECT_EQ(outer.largest_layout_size(), 0u);
    outer.destroy();
    StructItemRecord back;
    back.init();
    const RecordBlob inner{blob.data() + first, static_cast<uint32_t>(blob.size() - first)};
    EXPECT_EQ(SchemaBlob::load(doc_record_schema::kStructItem, &back, inner).status, SchemaLoadStatus::Loaded);
    EXPECT_EQ(back.word_a, 41);
}

TEST(StructItemDocumentTest, CopyTakesTheContentLengthCappedAtTheRecord) {
    StructItemRecord src;
    src.init();
    src.content.kind_index = 4;
    // Length 3 takes bytes 0 to 2, so index 2 holds 0x5A and index 3 keeps its zero.
    src.content.set_length(3);
    std::memset(src.content_bytes, 0x5A, sizeof src.content_bytes);
    StructItemRecord dst;
    dst.init();
    dst.assign(src);
    EXPECT_EQ(dst.content.kind_index, 4);
    EXPECT_EQ(dst.content_bytes[2], 0x5A);
    EXPECT_EQ(dst.content_bytes[3], 0);
    src.content.set_length(60000);  // a damaged length never copies past the record
    dst.assign(src);
    // The source is filled with 0x5A, so finding it in the last byte shows that an oversized
    // length is cut to kContentBytes and the copy is not refused.
    EXPECT_EQ(dst.content_bytes[StructItemRecord::kContentBytes - 1], 0x5A);
}

TEST(PictureDocumentTest, ThreeItemsWithHexIdAndBase64Images) {
    PictureRecord p;
    p.id_high = 1;
    p.id_low = 2;
    // The 24 bits of FF D8 FF split into the six-bit values 63, 61, 35 and 63, which Base64 writes
    // as "/9j/".
    p.picture.jpeg = {0xFF, 0xD8, 0xFF};
    std::string doc;
    ASSERT_TRUE(PictureDocStore::record_to_json(doc, p));
    EXPECT_EQ(shape_of(doc), (Shape{{k::kPictureId, J::Str}, {k::kPicture, J::Str}, {k::kThumbnail, J::Str}}));
    EXPECT_EQ(item(doc, k::kPictureId), "0000000000000001" "0000000000000002");
    EXPECT_EQ(item(doc, k::kPicture), "/9j/");
    // The thumbnail was not filled, but its item is still written, with empty text.
    EXPECT_EQ(item(doc, k::kThumbnail), "");
}

TEST(GraphDocumentTest, ListAlwaysPresentDefaultNameAndFlag) {
    FakeServices services;
    GraphSlot slot;
    // Gives the slot its graph, which release_graph drops at the end of the test. The two calls
    // belong together.
    slot.construct();
    SaveContext ctx;
    std::string doc;
    ASSERT_TRUE(GraphDocStore::record_to_json(doc, slot, ctx, flag_of(2)));
    EXPECT_EQ(shape_of(doc), (Shape{{k::kGraphicIds, J::Str}, {k::kName, J::Str}, {k::kFlag, J::Bool}, {k::kData, J::Str}}));
    // With no graphics the list is empty but present; a team document leaves the item out in that
    // case.
    EXPECT_EQ(item(doc, k::kGraphicIds), "");
    EXPECT_EQ(item(doc, k::kName), kGraphDefaultName);
    EXPECT_EQ(item(doc, k::kFlag), "false");
    slot.set_name("Nets");
    ASSERT_TRUE(GraphDocStore::record_to_json(doc, slot, ctx, kNoFlag));
    EXPECT_EQ(shape_of(doc).size(), 3u);
    EXPECT_EQ(item(doc, k::kName), "Nets");
    slot.release_graph();
}

// The graph's graphics are listed by the document ids of their scene graphics, and the saved
// copy refers to them by those ids; the source keeps its own.
TEST(GraphDocumentTest, GraphicsAreListedAndSavedByTheirDocumentIds) {
    FakeServices services;
    auto scene = std::make_unique<VectorScene>();
    // Both graphics are added the same way. Only the first gets a link below, which makes the
    // other one custom but unpublished.
    const int32_t shown = scene->store_a.add("shown");
    const int32_t hidden = scene->store_a.add("private");
    GraphicHeader& h = scene->store_a.find_by_id(shown)->header;
    h.linked = 1, h.ref_a = 3, h.ref_b = 4, h.document_id = 0x400777;
    GraphSlot slot;
    slot.construct();
    slot.graph->set_layer_ref_id(0, static_cast<uint32_t>(shown));
    slot.graph->set_layer_ref_id(1, 9);  // built-in: collected with no document id
    slot.graph->set_layer_ref_id(2, static_cast<uint32_t>(hidden));
    SaveContext ctx;
    ctx.graphics = scene.get();
    std::string doc;
    ASSERT_TRUE(GraphDocStore::record_to_json(doc, slot, ctx, kNoFlag));
    // Three references are set, but only the first has a document id, so the list holds one entry.
    EXPECT_EQ(item(doc, k::kGraphicIds), std::to_string(0x400777) + ",");
    // The fake filled written_refs during the save. Reference 0 now names the document id, the
    // built-in 9 is kept, and the unpublished graphic becomes -1, seen here as unsigned.
    ASSERT_EQ(services.written_refs.size(), 7u);
    EXPECT_EQ(services.written_refs[0], 0x400777u);
    EXPECT_EQ(services.written_refs[1], 9u);
    EXPECT_EQ(services.written_refs[2], 0xFFFFFFFFu) << "an unpublished graphic has no document id";
    EXPECT_EQ(slot.graph->graphic_ref(0).id, static_cast<uint32_t>(shown));
    slot.release_graph();
}

TEST(CompanionDocumentTest, ItemsAndPictureIdText) {
    FakeServices services;
    TeamCompanionRecord rec;
    rec.init();
    std::strcpy(rec.first_text, "Kit");
    // The value 3 gives the same variant text as 1 does in a team document.
    rec.variant_flag = 3;
    rec.properties.picture_high = 1;
    SaveContext ctx;
    std::string doc;
    ASSERT_TRUE(TeamCompanionDocStore::record_to_json(doc, rec, ctx, kNoFlag));
    EXPECT_EQ(shape_of(doc), (Shape{{k::kFirstText, J::Str}, {k::kSecondText, J::Str}, {k::kVariant, J::Str},
                                    {k::kPictureIds, J::Str}, {k::kData, J::Str}}));
    EXPECT_EQ(item(doc, k::kPictureIds), "");  // a zero half: no picture
    EXPECT_EQ(item(doc, k::kVariant), k::kVariantOther);
    // Now both halves are non-zero, so the picture id is written as 32 hex digits, the high half
    // first, with a closing comma.
    rec.properties.picture_low = 2;
    services.graphics = {{1024, 70}};
    ASSERT_TRUE(TeamCompanionDocStore::record_to_json(doc, rec, ctx, flag_of(1)));
    // Flag and graphic ids follow the variant in this kind, whereas a team document begins with
    // the graphic ids.
    EXPECT_EQ(shape_of(doc), (Shape{{k::kFirstText, J::Str}, {k::kSecondText, J::Str}, {k::kVariant, J::Str},
                                    {k::kFlag, J::Bool}, {k::kGraphicIds, J::Str}, {k::kPictureIds, J::Str},
                                    {k::kData, J::Str}}));
    EXPECT_EQ(item(doc, k::kPictureIds), "0000000000000001" "0000000000000002,");
    TeamCompanionRecord back;
    back.init();
    const std::vector<uint8_t> blob = inflate(decoded(doc, k::kData));
    SchemaBlob::load(doc_record_schema::kCompanion, &back, RecordBlob{blob.data(), static_cast<uint32_t>(blob.size())});
    EXPECT_STREQ(back.first_text, "Kit");
}

TEST(PlayerDocumentTest, FlagNumberAndOptionalItems) {
    FakeServices services;
    auto rec = std::make_unique<PlayerCardRecord>();
    rec->init();
    SaveContext ctx;
    std::string doc;
    ASSERT_TRUE(PlayerDocStore::record_to_json(doc, *rec, ctx, kNoFlag));
    EXPECT_EQ(shape_of(doc), (Shape{{k::kFlag, J::Num}, {k::kLinkBytes, J::Str}, {k::kFirstText, J::Str},
                                    {k::kSecondText, J::Str}, {k::kVariant, J::Str}, {k::kData, J::Str}}));
    // Without a given flag the item is still there, as the number 0.
    EXPECT_EQ(item(doc, k::kFlag), "0");
    // A number of -1 is written as an ordinary value and does not mean unset. After init alone,
    // the item was absent.
    rec->trailing_number = -1;
    rec->properties.picture_high = rec->properties.picture_low = 5;
    ASSERT_TRUE(PlayerDocStore::record_to_json(doc, *rec, ctx, flag_of(0)));
    EXPECT_EQ(shape_of(doc), (Shape{{k::kFlag, J::Num}, {k::kLinkBytes, J::Str}, {k::kPlayerNumber, J::Num},
                                    {k::kPictureIds, J::Str}, {k::kFirstText, J::Str}, {k::kSecondText, J::Str},
                                    {k::kVariant, J::Str}, {k::kData, J::Str}}));
    EXPECT_EQ(item(doc, k::kPlayerNumber), "-1");
}

TEST(PlayerDocumentTest, StructItemIdNeedsThreeLeadingZerosModEightAndALink) {
    FakeServices services;
    services.struct_item.init();
    services.struct_item.link.linked = 1;
    services.struct_item.link.ref_a = services.struct_item.link.ref_b = 0;
    services.struct_item.link.document_id = 640;
    auto rec = std::make_unique<PlayerCardRecord>();
    rec->init();
    SaveContext ctx;
    // The leading zero bits of the 32-bit id are counted modulo 8, and the result must be 3. Both
    // 3 and 11 zeros pass, 2 zeros do not. The last case passes this check but has document id 0,
    // so nothing is listed.
    struct Case {
        int32_t id;
        int32_t document_id;
        const char* expected;
    };
    // 0x10000000 and 0x00100000 have 3 and 11 leading zero bits; 0x20000000 has 2.
    for (const Case& c : {Case{0x10000000, 640, "640,"}, Case{0x00100000, 640, "640,"}, Case{0x20000000, 640, "<missing>"},
                          Case{0x10000000, 0, "<missing>"}}) {
        // The fake finds whichever id the case uses, so a missing item cannot be blamed on a
        // failed lookup.
        services.struct_item_id = c.id;
        services.struct_item.link.document_id = c.document_id;
        rec->properties.struct_item_id = c.id;
        std::string doc;
        ASSERT_TRUE(PlayerDocStore::record_to_json(doc, *rec, ctx, kNoFlag));
        EXPECT_EQ(item(doc, k::kStructIds), c.expected) << c.id;
    }
}

}  // namespace
