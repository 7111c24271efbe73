// The graph library: slot operations, library files of old and current slot records, and saves
// through the user file store into a real file.
#include <memory>

#include "graph_test_support.h"
#include "game/records/graphs/graph_library.h"
#include "platform/files/user_file_script.h"
#include "script/binding/script_state.h"
#include "tests/platform/user_file_test_support.h"

using namespace graph_test;

namespace {

// A slot record built byte by byte: version, id, name and text fields (long ones for versions 0
// and 1), graphic id, the link's 24 little-endian bytes, flag, then a graph record.
std::vector<uint8_t> slot_record(uint8_t version, int32_t id, const std::string& name, const std::string& text,
                                 int32_t graphic_id, const GraphicHeader& link, uint8_t flag,
                                 const std::vector<uint8_t>& graph) {
    // The writer puts numbers in big-endian order, unlike the link, whose bytes are laid out by
    // hand below.
    BeWriter w;
    w.u8(version).u32(static_cast<uint32_t>(id));
    const size_t name_field = version <= 1 ? 127 : 29, text_field = version <= 1 ? 63 : 17;
    std::vector<uint8_t> field(name_field, 0);
    std::memcpy(field.data(), name.data(), name.size());
    // The filler starts right after the 29 bytes that a slot keeps, so a reader that took more of
    // the long field, or skipped too little of it, would show X characters or misread what
    // follows.
    if (version <= 1) std::fill(field.begin() + 29, field.end(), 'X');  // unused tail of the long field
    w.raw(field.data(), field.size());
    field.assign(text_field, 0);
    std::memcpy(field.data(), text.data(), text.size());
    if (version <= 1) std::fill(field.begin() + 17, field.end(), 'Y');
    w.raw(field.data(), field.size());
    w.u32(static_cast<uint32_t>(graphic_id));
    // Offsets in the link: linked at 0 with two zero bytes after it, ref_a at 4, ref_b at 8,
    // document_id at 12, b0 to b3 at 16 to 19, the tail at 20 to 22 and a zero byte at 23.
    const uint8_t le[24] = {
        uint8_t(link.linked), uint8_t(link.linked >> 8), 0, 0,
        uint8_t(link.ref_a), uint8_t(link.ref_a >> 8), uint8_t(link.ref_a >> 16), uint8_t(link.ref_a >> 24),
        uint8_t(link.ref_b), uint8_t(link.ref_b >> 8), uint8_t(link.ref_b >> 16), uint8_t(link.ref_b >> 24),
        uint8_t(link.document_id), uint8_t(link.document_id >> 8), uint8_t(link.document_id >> 16),
        uint8_t(link.document_id >> 24), link.b0, link.b1, link.b2, link.b3, link.tail[0], link.tail[1], link.tail[2], 0};
    w.raw(le, 24).u8(flag);
    w.raw(graph.data(), graph.size());
    return w.bytes;
}

// The count is passed apart from the records, so a test can write a file whose count does not
// match what follows it.
std::vector<uint8_t> library_file(const std::vector<std::vector<uint8_t>>& records, uint32_t count) {
    BeWriter w;
    w.u32(count);
    for (const auto& r : records) w.raw(r.data(), r.size());
    return w.bytes;
}

GraphicHeader link_of(uint16_t linked, int32_t ref_a, int32_t ref_b, int32_t document_id) {
    GraphicHeader h;
    h.init();
    h.linked = linked;
    h.ref_a = ref_a;
    h.ref_b = ref_b;
    h.document_id = document_id;
    // These bytes differ from the defaults that init() sets (0, 0, 5, 5 and a tail of 255), so a
    // test can tell a value that was copied from one that was reset.
    h.b0 = 3;
    h.b1 = 4;
    h.b2 = 6;
    h.b3 = 7;
    h.tail[0] = 1;
    return h;
}

// The same number goes into an item and into a parameter, so either is enough to tell which graph
// a slot ended up with.
std::vector<uint8_t> graph_with_item(int32_t item_id) {
    SetupGraph g;
    g.add_item(new_item(item_id, 2, 0, 0));
    g.int_params[0] = item_id;
    return encode(g);
}

// A copy is returned because the library rewrites its buffer on the next save and empties it when
// a save is done.
std::vector<uint8_t> file_bytes(const GraphLibrary& lib) {
    const ByteBuffer& b = lib.file_buffer();
    return std::vector<uint8_t>(b.data, b.data + b.size);
}

TEST(GraphLibrary, FilesWithOldAndCurrentSlotRecordsLoad) {
    const GraphicHeader in_force = link_of(1, 10, 11, 4242);
    const std::string name29 = "abcdefghijklmnopqrstuvwxyz012";  // fills its field: no terminator
    ASSERT_EQ(name29.size(), 29u);
    // The text is exactly 17 characters, so it fills the part that is kept and the Y filler
    // follows with no zero between them.
    const auto v1 = slot_record(1, 1030, "old slot", "old text 17 chars", 77, in_force, 1, graph_with_item(5));
    const auto v5 = slot_record(5, 7, name29, "t", 0, link_of(0, -1, -1, -1), 0, graph_with_item(6));
    // The long record is 224 bytes before its graph and 346 with it; the short one is 80 and 202.
    // The 122 bytes are a graph with a single item.
    ASSERT_EQ(v1.size(), 1 + 4 + 127 + 63 + 4 + 24 + 1 + 122u);
    ASSERT_EQ(v5.size(), 80 + 122u);
    GraphLibrary lib;
    ASSERT_TRUE(lib.load(blob_of(library_file({v1, v5}, 2)), 1));
    ASSERT_EQ(lib.count(), 2);
    GraphSlot* a = lib.slot_at(0);
    EXPECT_EQ(a->id, 1030);
    EXPECT_STREQ(a->name, "old slot");
    EXPECT_STREQ(a->text, "old text 17 chars");
    EXPECT_EQ(a->graphic_id, 77);
    EXPECT_EQ(a->link.document_id, 4242);
    EXPECT_EQ(a->link.b3, 7);
    EXPECT_EQ(a->link.tail[0], 1);
    EXPECT_EQ(a->flag, 1);
    ASSERT_EQ(a->graph->item_count(), 1);
    EXPECT_EQ(a->graph->item_at(0)->id, 5);
    GraphSlot* b = lib.slot_at(1);
    EXPECT_EQ(b->id, 7);
    // The field in the file has no terminator, so this comparison holds only if the slot adds one
    // after the 29 characters.
    EXPECT_EQ(std::string(b->name), name29);
    EXPECT_STREQ(b->text, "t");
    EXPECT_EQ(b->graph->int_params[0], 6);
    // The highest id is 1030, so the next is 1031; the slot with id 7 has no effect on it.
    EXPECT_EQ(lib.next_free_id(), 1031);
    EXPECT_EQ(lib.find_id_by_document(4242), 1030);
    // The second slot's link does hold a document id of -1, yet it must not be found, since -1
    // means no document.
    EXPECT_EQ(lib.find_slot_by_document(-1), nullptr);

    // Written back, the file holds version-5 records: the v1 record is rewritten short, the v5
    // record byte for byte.
    lib.write_file();
    const std::vector<uint8_t> out = file_bytes(lib);
    // Two short records and the count make 4 + 2 * 202 = 408 bytes.
    ASSERT_EQ(out.size(), 4 + 2 * (80 + 122u));
    const auto v1_as_v5 = slot_record(5, 1030, "old slot", "old text 17 chars", 77, in_force, 1, graph_with_item(5));
    EXPECT_EQ(out, library_file({v1_as_v5, v5}, 2));
    EXPECT_EQ(be32_at(out, 4 + 1), 1030u);
    // The first record starts at 4, after the count, and its link lies 55 bytes in: version 1, id
    // 4, name 29, text 17, graphic id 4.
    EXPECT_EQ(out[4 + 55], 1);   // linked, little-endian
    // 4242 is 0x1092, so the low byte 0x92 comes first and 0x10 after it.
    EXPECT_EQ(out[4 + 55 + 12], 4242 & 0xFF);
    EXPECT_EQ(out[4 + 55 + 13], 4242 >> 8);
}

TEST(GraphLibrary, BytesThatDoNotHoldTheWholeLibraryAreRefusedAndKeepTheSlots) {
    GraphLibrary lib;
    const GraphicHeader link = link_of(0, -1, -1, -1);
    const auto record = slot_record(5, 1024, "name", "text", 3, link, 0, graph_with_item(1));
    ASSERT_TRUE(lib.load(blob_of(library_file({record}, 1)), 1));
    ASSERT_EQ(lib.count(), 1);

    EXPECT_FALSE(lib.load(blob_of(library_file({}, 0)), 2));  // refused mode: nothing changes
    EXPECT_EQ(lib.count(), 1);
    // Cut inside the count, inside a record's text, one byte before the end; a count above the
    // capacity even when every record it names is there.
    std::vector<uint8_t> cut_text = library_file({record}, 1);
    // The text field covers bytes 34 to 50 of a short record, so 40 bytes of it end inside the
    // text.
    cut_text.resize(4 + 40);
    std::vector<uint8_t> one_short = library_file({record}, 1);
    one_short.pop_back();
    // 130 is above the capacity of 128, and all 130 records are present, so the count alone is the
    // reason for refusing.
    const std::vector<std::vector<uint8_t>> refused = {std::vector<uint8_t>(3, 0xFF), cut_text, one_short,
                                                       library_file(std::vector<std::vector<uint8_t>>(130, record), 130)};
    // Every refusal is followed by a look at the id, the text and the graph, because a load that
    // failed halfway must not have replaced any part of the slot.
    for (size_t i = 0; i < refused.size(); ++i) {
        EXPECT_FALSE(lib.load(blob_of(refused[i]), 1)) << i;
        ASSERT_EQ(lib.count(), 1) << i;
        EXPECT_EQ(lib.slot_at(0)->id, 1024) << i;
        EXPECT_STREQ(lib.slot_at(0)->text, "text") << i;
        EXPECT_EQ(lib.slot_at(0)->graph->item_count(), 1) << i;
    }
    // No bytes and counts of 0 or below are an empty library; mode 0 reads records like mode 1.
    EXPECT_TRUE(lib.load(blob_of(library_file({record}, 0xFFFFFFFFu)), 1));
    EXPECT_EQ(lib.count(), 0);
    const auto second = slot_record(5, 1025, "two", "", 0, link, 0, graph_with_item(2));
    EXPECT_TRUE(lib.load(blob_of(library_file({record, second}, 2)), 0));
    ASSERT_EQ(lib.count(), 2);
    EXPECT_EQ(lib.slot_at(1)->id, 1025);
    EXPECT_TRUE(lib.load(blob_of(std::vector<uint8_t>{}), 1));
    EXPECT_EQ(lib.count(), 0);
    // The capacity itself loads.
    EXPECT_TRUE(lib.load(blob_of(library_file(std::vector<std::vector<uint8_t>>(128, record), 128)), 1));
    EXPECT_EQ(lib.count(), 128);
    EXPECT_EQ(lib.free_count(), 0);
}

TEST(GraphLibrary, IdsCopiesAndRemoval) {
    GraphLibrary lib;
    EXPECT_EQ(lib.next_free_id(), 1024);
    const GraphicHeader link = link_of(1, 21, 22, 500);
    const auto only7 = slot_record(5, 7, "seven", "x", 0, link, 0, graph_with_item(1));
    lib.load(blob_of(library_file({only7}, 1)), 1);
    // Ids given out by the library start at 1024, and a loaded slot below that does not move the
    // start.
    EXPECT_EQ(lib.next_free_id(), 1024);

    // The copy gets the next free id and a link that is no longer in force, since it is not the
    // published graph itself: linked goes to 0, and ref_b and the document id to -1.
    const int32_t dup = lib.duplicate(7);
    ASSERT_EQ(dup, 1024);
    const GraphSlot* d = lib.find_slot(dup);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->name, "seven copy");
    EXPECT_STREQ(d->text, "x");
    EXPECT_EQ(d->link.linked, 0);
    // The source has 4 here, so 1 is set by duplicate() and is neither copied nor the default of
    // 0.
    EXPECT_EQ(d->link.b1, 1);
    EXPECT_EQ(d->link.ref_a, 21);  // ref_a and b3 stay the source's
    EXPECT_EQ(d->link.b3, 7);
    EXPECT_EQ(d->link.ref_b, -1);
    EXPECT_EQ(d->link.document_id, -1);
    EXPECT_EQ(d->link.b0, 0);
    EXPECT_EQ(d->link.b2, 5);
    EXPECT_EQ(d->link.tail[0], 255);
    // The two slots must not share a graph, or editing one would change the other and both would
    // release it.
    EXPECT_NE(d->graph, lib.find_slot(7)->graph);
    EXPECT_EQ(d->graph->item_at(0)->id, 1);
    EXPECT_EQ(lib.duplicate(99), -1);

    GraphSlot outside;
    outside.construct();
    outside.id = 5000;
    // The name and the text are exactly 29 and 17 characters, the longest that fit, so nothing may
    // be cut off in copying.
    outside.set_name("a name of exactly 29 letters!");
    outside.set_text("seventeen letters");
    outside.graphic_id = 1500;
    outside.link = link;
    // Unlike duplicate(), add_copy() keeps the name and the link as they are. The source's id of
    // 5000 is replaced by the next free one, 1025.
    const int32_t added = lib.add_copy(outside);
    EXPECT_EQ(added, 1025);
    const GraphSlot* c = lib.find_slot(added);
    EXPECT_STREQ(c->name, "a name of exactly 29 letters!");
    EXPECT_STREQ(c->text, "seventeen letters");
    EXPECT_EQ(c->graphic_id, 1500);
    EXPECT_EQ(c->link.linked, 1);
    EXPECT_EQ(c->link.document_id, 500);
    EXPECT_TRUE(lib.contains(c));
    // The slot outside has the same contents as the added one, so contains() has to go by the slot
    // itself and not by what is in it.
    EXPECT_FALSE(lib.contains(&outside));

    lib.append_copy(outside);  // keeps the id
    lib.append_copy(outside);
    // The slots are now 7, 1024, 1025, 5000 and 5000, in that order.
    EXPECT_EQ(lib.count(), 5);
    GraphSlot* later = lib.slot_at(4);
    // The two slots with id 5000 are alike, so each gets a flag of its own to show which one
    // remove() takes.
    later->flag = 9;
    lib.slot_at(3)->flag = 8;
    lib.remove(5000);
    EXPECT_EQ(lib.count(), 4);
    EXPECT_EQ(lib.find_slot(5000)->flag, 8);  // the later one went
    lib.remove(31337);
    EXPECT_EQ(lib.count(), 4);

    SetupGraph replacement;
    replacement.int_params[3] = 31;
    // A slot that is not in the library is refused, even though its contents match one that is.
    EXPECT_FALSE(lib.replace_graph(&outside, replacement));
    GraphSlot* own = lib.find_slot(1024);
    EXPECT_TRUE(lib.replace_graph(own, replacement));
    EXPECT_EQ(own->graph->int_params[3], 31);
    // The library worked on copies, so the graph of this slot still belongs to the test.
    outside.release_graph();

    lib.clear();
    EXPECT_EQ(lib.count(), 0);
}

class GraphLibrarySave : public user_file_test::UserFileFixture {};

TEST_F(GraphLibrarySave, SavesThroughTheStoreAndReloads) {
    GraphLibrary lib;
    const auto record = slot_record(5, 1024, "saved", "kept", 12, link_of(0, -1, -1, -1), 2, graph_with_item(44));
    lib.load(blob_of(library_file({record}, 1)), 1);
    const UserFileDescriptor d = descriptor("graphs", "library");
    EXPECT_FALSE(lib.save(&user_, d, {nullptr, 0}, nullptr));  // no store
    ASSERT_TRUE(lib.save(&user_, d, {nullptr, 0}, store_));
    EXPECT_TRUE(lib.is_busy());
    // The bytes are taken while the save is pending, because the buffer is empty once it has
    // finished.
    const std::vector<uint8_t> saved = file_bytes(lib);
    EXPECT_EQ(saved, library_file({record}, 1));

    // A second save while one is pending is refused but still rewrites the file buffer; the
    // write in progress keeps its own copy.
    lib.slot_at(0)->set_name("renamed");
    // No slot can be duplicated during a save: the id 1024 exists, and the answer is -1 all the
    // same.
    EXPECT_EQ(lib.duplicate(1024), -1);  // busy
    EXPECT_FALSE(lib.save(&user_, d, {nullptr, 0}, store_));
    // The buffer now holds the new name, although the save that rewrote it was refused.
    EXPECT_NE(file_bytes(lib), saved);
    // Nothing advances by itself here: each round updates the store and then polls the library,
    // whose poll is what ends the busy state. The limit of 5000 rounds keeps a save that never
    // ends from hanging the test.
    for (int i = 0; i < 5000 && lib.is_busy(); ++i) {
        store_->update(0.016f);
        lib.poll(0.016f);
        if (lib.is_busy()) host::sleep_ms(1);
    }
    ASSERT_FALSE(lib.is_busy());
    EXPECT_EQ(lib.file_buffer().size, 0u);

    std::string on_disk(4096, 0);
    ASSERT_EQ(read(d, &on_disk), kAsyncSucceeded);
    // The read buffer is larger than the file, so it is cut to the 206 bytes saved (4 for the
    // count, 202 for the record) before comparing.
    on_disk.resize(saved.size());
    EXPECT_EQ(std::vector<uint8_t>(on_disk.begin(), on_disk.end()), saved);
    GraphLibrary back;
    ASSERT_TRUE(back.load(RecordBlob{reinterpret_cast<const uint8_t*>(on_disk.data()), static_cast<uint32_t>(on_disk.size())}, 1));
    ASSERT_EQ(back.count(), 1);
    // The old name proves that the write used the bytes of the first save and not the buffer
    // rewritten after the rename.
    EXPECT_STREQ(back.slot_at(0)->name, "saved");
    EXPECT_EQ(back.slot_at(0)->graph->item_at(0)->id, 44);
}

TEST_F(GraphLibrarySave, CloseCancelsAPendingSave) {
    GraphLibrary lib;
    ASSERT_TRUE(lib.save(&user_, descriptor("graphs", "library"), {nullptr, 0}, store_));
    // The busy state ends with close() itself, without a poll.
    lib.close();
    EXPECT_FALSE(lib.is_busy());
    drain();
}

TEST_F(GraphLibrarySave, ScriptsSaveThroughTheStore) {
    ScriptState::reset_for_tests();
    lua_State* L = ScriptState::create();
    ASSERT_NE(L, nullptr);
    ScriptState::bring_up(L);
    push_user_file_store(L, store_);
    lua_setglobal(L, "store");
    const char* code =
        "lib = GraphLibrary() "
        "d = UserFileDescriptor() d.folder = 'graphs' d.file = 'library' d.tag = 4660 d.max_size = 4096 "
        "assert(not lib:save(nil, d, nil, nil)) "
        "assert(lib:save(nil, d, UserFileBytes(8), store)) assert(lib:is_busy()) "
        "assert(not lib:save(nil, d, nil, store)) "
        "assert(lib:duplicate(1024) == -1)";
    ASSERT_TRUE(script_run_string(L, code, "=test", 0)) << last_script_error();
    for (int i = 0; i < 5000; ++i) {
        store_->update(0.016f);
        ASSERT_TRUE(script_run_string(L, "lib:poll(0.016) busy = lib:is_busy()", "=test", 0)) << last_script_error();
        lua_getglobal(L, "busy");
        const bool busy = lua_toboolean(L, -1);
        // The value is popped in every round, before the loop can break, so the Lua stack does not
        // grow.
        lua_pop(L, 1);
        if (!busy) break;
        host::sleep_ms(1);
    }
    // The library is dropped and collected while the state and the store still exist, and after
    // its save has ended.
    ASSERT_TRUE(script_run_string(L, "assert(not lib:is_busy()) lib = nil collectgarbage()", "=test", 0))
        << last_script_error();
    ScriptState::close(L);
    // An empty library: the file holds a zero slot count.
    std::string on_disk(16, '\xFF');
    ASSERT_EQ(read(descriptor("graphs", "library"), &on_disk), kAsyncSucceeded);
    EXPECT_EQ(on_disk.substr(0, 4), std::string(4, '\0'));
}

}  // namespace
