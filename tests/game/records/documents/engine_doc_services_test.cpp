// The engine's document record services: the graph and graphic documents carry their records'
// saved forms, which read back; records' graphic ids are collected and remapped against the
// vector scene; the team summary, the structure texts and the picture check.
#include "game/records/documents/engine_doc_services.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "game/bindings/graph_slot.h"
#include "game/records/documents/doc_builders.h"
#include "game/records/documents/team_record.h"
#include "game/records/setup/team_services.h"
#include "script/binding/compress.h"
#include "tests/game/records/documents/doc_json_fixture.h"
#include "tests/records/struct_fixture.h"
#include "vector/graphics/graphic_item.h"
#include "vector/scene/vector_scene.h"

namespace {

using namespace doc_test;
namespace k = doc_keys;

// The member order matters: previous is initialised with the address of services, so services has
// to be declared, and so built, before it. The destructor body runs before the members are
// destroyed, so the earlier services are back in place by the time this object's own are gone,
// even when a failed ASSERT leaves the test early.
struct Installed {
    EngineDocRecordServices services;
    DocRecordServices* previous = set_doc_record_services(&services);
    ~Installed() { set_doc_record_services(previous); }
};

// The size passed in n is the room in the buffer, 1 MiB, and comes back as the number of bytes
// produced. A failed decompression gives an empty vector, so a caller has to check the size before
// computing offsets from it.
std::vector<uint8_t> inflate(const std::vector<uint8_t>& packed) {
    std::vector<uint8_t> out(1 << 20);
    uint32_t n = static_cast<uint32_t>(out.size());
    if (uncompress_bytes(out.data(), &n, packed.data(), static_cast<uint32_t>(packed.size())) != kCompressOk) return {};
    out.resize(n);
    return out;
}

// A scene with one published user graphic (document id 0x400777) and one unpublished.
struct Scene {
    std::unique_ptr<VectorScene> scene = std::make_unique<VectorScene>();
    int32_t shown = 0, hidden = 0;
    Scene() {
        shown = scene->store_a.add("shown");
        // The header of this graphic is left as the store made it, so it has an id in the scene
        // but no document id to be saved under.
        hidden = scene->store_a.add("private");
        GraphicHeader& h = scene->store_a.find_by_id(shown)->header;
        // The published state takes more than the document id: linked has to be nonzero and both
        // references have to be set as well.
        h.linked = 1, h.ref_a = 3, h.ref_b = 4, h.document_id = 0x400777;
    }
};

// A saved graph document's data is the slot's saved form with its graph: read back, it is the
// slot with its graph, whose graphics are named by their document ids.
TEST(EngineDocServices, AGraphDocumentReadsBackWithItsGraphAndGraphics) {
    Installed installed;
    Scene s;
    GraphSlot slot;
    slot.construct();
    slot.id = 1030;
    GraphSlot::set_text(slot.name, GraphSlot::kNameBytes, "Evening", 7);
    // The three layers cover the three outcomes of saving a reference: layer 0 is published and
    // becomes its document id, layer 1 is built in and stays 9, layer 2 is unpublished and becomes
    // 0xFFFFFFFF, which is -1 as a signed value.
    slot.graph->set_layer_ref_id(0, static_cast<uint32_t>(s.shown));
    slot.graph->set_layer_ref_id(1, 9);
    slot.graph->set_layer_ref_id(2, static_cast<uint32_t>(s.hidden));
    // A plain parameter shows that the rest of the graph is carried too, not just its layer
    // references.
    slot.graph->int_params[0] = 41;
    SaveContext ctx;
    // The scene is what lets the builder turn a graphic's id into its document id.
    ctx.graphics = s.scene.get();
    std::string doc;
    ASSERT_TRUE(GraphDocStore::record_to_json(doc, slot, ctx, OptionalFlag{}));
    // 0x400777 is 4196215, so the whole list is "4196215," with the comma after its last entry.
    // Neither the built-in 9 nor the unpublished graphic is listed.
    EXPECT_EQ(item(doc, k::kGraphicIds), std::to_string(0x400777) + ",");
    const std::vector<uint8_t> form = inflate(decoded(doc, k::kData));
    // This stops the test on an empty result; otherwise form.size() - 1 further down would wrap
    // round to a huge length.
    ASSERT_GT(form.size(), 8u);

    GraphSlot back;
    back.construct();
    ASSERT_TRUE(read_graph_slot_form(form.data(), form.size(), back));
    EXPECT_EQ(back.id, 1030);
    EXPECT_STREQ(back.name, "Evening");
    ASSERT_NE(back.graph, nullptr);
    EXPECT_EQ(back.graph->int_params[0], 41);
    EXPECT_EQ(back.graph->graphic_ref(0).id, 0x400777u) << "the published graphic by its document id";
    EXPECT_EQ(back.graph->graphic_ref(1).id, 9u) << "a built-in graphic keeps its id";
    EXPECT_EQ(back.graph->graphic_ref(2).id, 0xFFFFFFFFu) << "an unpublished graphic has no document id";
    // Bytes that do not hold a whole form are refused.
    for (size_t cut : {size_t{0}, size_t{3}, form.size() / 2, form.size() - 1})
        EXPECT_FALSE(read_graph_slot_form(form.data(), cut, back)) << cut;
    // The graphs made by construct() are released by hand, one for each slot.
    slot.release_graph();
    back.release_graph();
}

TEST(EngineDocServices, AGraphicDocumentCarriesTheGraphicsRecordAndStream) {
    Installed installed;
    GraphicItem item;
    item.id = 1100;
    std::strcpy(item.name, "crest");
    item.header.linked = 1, item.header.ref_a = 2, item.header.ref_b = 3, item.header.document_id = 0x400123;
    const uint8_t stream[] = {4, 0, 10, 0, 20, 1};
    // The item gets data of its own, which the last line of the test releases, while the local
    // array stays as the reference to compare with.
    item.data = GraphicData::copy_of(stream, sizeof stream);
    std::string doc;
    ASSERT_TRUE(VectorGraphicDocStore::record_to_json(doc, item, nullptr, OptionalFlag{}));
    const std::vector<uint8_t> form = inflate(decoded(doc, k::kData));
    GraphicItem back;
    std::vector<uint8_t> bytes;
    // The record goes into back and the stream into a separate vector, so there is no graphic data
    // in back for the test to release.
    ASSERT_TRUE(read_graphic_form(form.data(), form.size(), back, bytes));
    EXPECT_EQ(back.id, 1100);
    EXPECT_STREQ(back.name, "crest");
    EXPECT_EQ(back.header.document_id, 0x400123);
    EXPECT_EQ(bytes, std::vector<uint8_t>(stream, stream + sizeof stream));
    EXPECT_FALSE(read_graphic_form(form.data(), form.size() - 1, back, bytes));
    GraphicData::release(item.data);
}

TEST(EngineDocServices, RecordsGraphicIdsAreCollectedAndRemappedAgainstTheScene) {
    EngineDocRecordServices services;
    Scene s;
    StructItemRecord record;
    record.init();
    // One id for each case: 12 is built in, then a published graphic, an unpublished one, and
    // 3000.
    const int32_t ids[4] = {12, s.shown, s.hidden, 3000};  // 3000: a user id the scene lacks
    std::memcpy(record.graphic_ids, ids, sizeof ids);
    HeapIntHashMap map;
    map.init(-1, -1, 8);
    services.collect_graphic_ids(DocKind::kStructItem, &record, s.scene.get(), map);
    // A find that fails gives a slot at or past the capacity. In a slot the key is the first int32
    // and the value the second. The -2 for an absent key keeps it apart from -1, which is a stored
    // value meaning that the id has no document id.
    auto value_of = [&](int32_t id) {
        const int32_t slot = map.find(id);
        return slot < map.capacity() ? reinterpret_cast<const int32_t*>(map.slot(slot))[1] : -2;
    };
    EXPECT_EQ(map.count(), 3);
    EXPECT_EQ(value_of(12), -1);
    EXPECT_EQ(value_of(s.shown), 0x400777);
    EXPECT_EQ(value_of(s.hidden), -1);
    EXPECT_EQ(value_of(3000), -2) << "not collected";
    map.release();
    // The id the scene lacks makes way for an empty entry, -1, so that the remap can be checked on
    // that case.
    record.graphic_ids[3] = -1;
    // The remap works in place, and two entries that look alike must not be confused: an
    // unpublished graphic turns into -1, while an entry that was already -1 turns into 0.
    services.remap_graphic_ids(DocKind::kStructItem, &record, s.scene.get());
    EXPECT_EQ(record.graphic_ids[0], 12);
    EXPECT_EQ(record.graphic_ids[1], 0x400777);
    EXPECT_EQ(record.graphic_ids[2], -1);
    EXPECT_EQ(record.graphic_ids[3], 0);
    // A kind without graphic ids collects nothing.
    TeamRecord team;
    HeapIntHashMap none;
    none.init(-1, -1, 8);
    services.collect_graphic_ids(DocKind::kTeam, &team, s.scene.get(), none);
    EXPECT_EQ(none.count(), 0);
    none.release();
}

TEST(EngineDocServices, TeamSummaryAndPictureCheck) {
    EngineDocRecordServices services;
    auto team = std::make_unique<TeamRecord>();
    // The squad gets the ids 500 to 513, with count serving both as the write position and as the
    // total.
    for (int32_t p = 0; p < 14; ++p) team->squad.entries[team->squad.count++] = 500 + p;
    TeamSheet& first = team->sheets.entries[team->sheets.count++];
    first.init();
    for (int32_t p = 0; p < 11; ++p) first.players[first.count++] = 500 + p;
    // Roles 0 and 2 are set and role 1 between them stays as init() left it, so the expected list
    // {503, 507} shows that unset roles are skipped and the order of the roles is kept.
    first.role_players[0] = 503;
    first.role_players[2] = 507;
    const TeamSummary summary = services.team_summary(*team, nullptr);
    EXPECT_EQ(summary.count, 14);
    EXPECT_EQ(summary.lists[1].size(), 14u);
    EXPECT_EQ(summary.lists[1][13], 513);
    EXPECT_EQ(summary.lists[0].size(), 11u);
    EXPECT_EQ(summary.lists[2], (std::vector<int32_t>{503, 507}));
    // The first two arguments are the same in both calls, so it is the last one that decides: 0 is
    // refused and 5 accepted.
    EXPECT_FALSE(services.picture_accepts(nullptr, 0, 0));
    EXPECT_TRUE(services.picture_accepts(nullptr, 0, 5));
}

class EngineDocStructTexts : public StructFixture {};

TEST_F(EngineDocStructTexts, TheStructureTextOfAFieldAndElement) {
    define(R"(return {kinds = {{card = ordered{"title", {type = "string", width = 16, default = "Opener"},
                                              "tags", {type = "string", width = 8, count = 2, default = "t"}}}}})");
    StructKind* card = kind("card");
    ASSERT_NE(card, nullptr);
    StructItemRecord record;
    record.init();
    StructValue* value = make("card");
    ASSERT_NE(value, nullptr);
    // This guards the memcpy below, which copies the full length of the value into the fixed bytes
    // of the record.
    ASSERT_LE(value->length(), StructItemRecord::kContentBytes);
    // The kind index has to go with the bytes, because it tells which layout they are read by.
    record.content.kind_index = value->kind_index;
    std::memcpy(record.content_bytes, value->data(), value->length());
    // Elements count from 0, so index 1 is the second of the two tags, the one that "tags#1" names
    // below.
    StructSchema::set_field_string(&record.content, StructSchema::find_field(*card, "tags"), "second", 1);
    EngineDocRecordServices services;
    EXPECT_EQ(services.struct_text(record, "title"), "Opener");
    EXPECT_EQ(services.struct_text(record, "tags#1"), "second");
    EXPECT_EQ(services.struct_text(record, "missing"), "");
    // The content bytes are still those of a valid card, so the empty text comes from the kind
    // index alone.
    record.content.kind_index = 200;
    EXPECT_EQ(services.struct_text(record, "title"), "") << "an unknown kind";
}

}  // namespace
