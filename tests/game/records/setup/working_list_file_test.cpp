// The working list's saved form: records and raw map images in a schema blob, read back in place,
// written through the user file store on real files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>

#include "game/records/match_record_book.h"
#include "platform/files/user_file_script.h"
#include "platform/files/user_file_store.h"
#include "script/binding/script_state.h"
#include "tests/game/records/blob_reshape.h"
#include "tests/platform/user_file_test_support.h"

extern LuaBoundClass g_match_record_list_class;

namespace {

// Ties construct and destroy to the holder's lifetime, so a list is also taken down when an assert
// leaves the test early. The destructor body runs before the unique_ptr frees the memory.
struct ListHolder {
    std::unique_ptr<MatchRecordList> list = std::make_unique<MatchRecordList>();
    ListHolder() { list->construct(); }
    ~ListHolder() { list->destroy(); }
};

// The bytes are copied out before the buffer is released, so the result stands on its own.
std::vector<uint8_t> saved(const MatchRecordList& list) {
    ByteBuffer b;
    b.init();
    EXPECT_TRUE(list.save_blob(b));
    std::vector<uint8_t> v(b.data, b.data + b.size);
    b.release();
    return v;
}
// Reads four bytes in the machine's own order. memcpy is used because the position in the blob
// need not be aligned for an int32_t.
int32_t le32(const std::vector<uint8_t>& b, size_t at) {
    int32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// Three copies (100, 101, 102) with team ids 1, 2, 3 and flags on 101.
void fill(MatchRecordList& list) {
    auto r = std::make_unique<MatchRecord>();
    for (int32_t t = 1; t <= 3; ++t) {
        r->side1.team_id = t;
        // One record is reused for all three adds, which works because the list stores a copy each
        // time.
        list.add_copy(*r);
    }
    list.set_flags(101, 3);
}

TEST(WorkingListBlob, RecordsAndMapImagesRoundTrip) {
    ListHolder a;
    fill(*a.list);
    const std::vector<uint8_t> blob = saved(*a.list);
    const long map = blob_test::root_field_pos(blob, "MatchRecordList", "mapSlotFlags");
    ASSERT_GT(map, 0);
    // The image: 161 slots of 8 bytes, then {-1, 161, 121, count, 0, 8}.
    const int32_t header[6] = {-1, 161, 121, 3, 0, 8};
    // The slots take 161 * 8 = 1288 bytes, so the header starts at that offset. Its six words are
    // the empty key -1, the capacity 161, the limit 121, the count 3, a 0 and the entry size 8.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(le32(blob, static_cast<size_t>(map) + 1288 + 4 * i), header[i]) << i;
    int32_t keys = 0;
    for (int s = 0; s < 161; ++s) {
        const int32_t k = le32(blob, static_cast<size_t>(map) + 8 * s);
        // -1 is the empty key, so this slot holds nothing. Slots are scanned rather than looked up
        // because the test does not rely on where a key lands.
        if (k == -1) continue;
        ++keys;
        EXPECT_TRUE(k >= 100 && k <= 102) << k;
        // A slot is a four-byte key followed by its flags, hence the offset of 4.
        EXPECT_EQ(blob[static_cast<size_t>(map) + 8 * s + 4], k == 101 ? 3 : 0);
    }
    EXPECT_EQ(keys, 3);

    // Read into a list holding eight records: the last five reset, the first three read in place.
    ListHolder b;
    // The old records carry no side 1 team, so ids 1 to 3 after the read must come from the blob.
    // Starting with eight also shows that the count goes down.
    auto r = std::make_unique<MatchRecord>();
    r->side2.team_id = 77;
    for (int i = 0; i < 8; ++i) b.list->add_copy(*r);
    b.list->read_blob(blob.data(), static_cast<uint32_t>(blob.size()));
    ASSERT_EQ(b.list->count, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(b.list->at(i).side1.team_id, i + 1);
        EXPECT_EQ(b.list->at(i).slot, 100 + i);
    }
    EXPECT_EQ(b.list->flags_of(101), 3);
    // record_at gives null outside 0 to count - 1, at both ends.
    EXPECT_EQ(b.list->record_at(3), nullptr);
    EXPECT_EQ(b.list->record_at(-1), nullptr);
}

TEST(WorkingListBlob, OtherByteOrderConvertsRecordsButNotImages) {
    ListHolder a;
    fill(*a.list);
    const std::vector<uint8_t> blob = saved(*a.list);
    // The map images are raw bytes, so the reader has no field types by which to convert them.
    // Converting them anyway would garble the keys, and 101 would no longer be found.
    const std::vector<uint8_t> swapped = blob_test::other_order(blob, "MatchRecordList");
    ListHolder b;
    b.list->read_blob(swapped.data(), static_cast<uint32_t>(swapped.size()));
    ASSERT_EQ(b.list->count, 3);
    EXPECT_EQ(b.list->at(2).side1.team_id, 3) << "records are converted";
    EXPECT_EQ(b.list->flags_of(101), 3) << "the image was stored in this machine's order and taken as stored";
}

TEST(WorkingListBlob, BadMapImagesAreReplacedByTheCopiesKeys) {
    ListHolder a;
    fill(*a.list);
    const std::vector<uint8_t> good = saved(*a.list);
    const size_t map = static_cast<size_t>(blob_test::root_field_pos(good, "MatchRecordList", "mapSlotFlags"));
    struct Case {
        const char* what;
        size_t at;
        int32_t value;
    };
    // Each case spoils one header word, addressed from the start of the image: the empty key at
    // 1288, the capacity at 1292, the count at 1300 and the entry size at 1308. A count of 4 is
    // within the limit of 121, but only three keys are present, so the reader has to compare the
    // count with the slots.
    for (const Case& c : std::vector<Case>{{"capacity", 1292, 160},
                                           {"count above the limit", 1300, 122},
                                           {"count without its keys", 1300, 4},
                                           {"entry size", 1308, 4},
                                           {"empty key", 1288, 0}}) {
        std::vector<uint8_t> bad = good;
        std::memcpy(bad.data() + map + c.at, &c.value, 4);
        ListHolder b;
        b.list->read_blob(bad.data(), static_cast<uint32_t>(bad.size()));
        ASSERT_EQ(b.list->count, 3) << c.what;
        EXPECT_EQ(b.list->slot_ids.count(), 3) << c.what;
        // The keys can be rebuilt because each record carries its slot id. The flags existed in
        // the rejected image alone, so 101 loses its 3.
        EXPECT_EQ(b.list->flags_of(101), 0) << c.what << ": keys re-entered with flags 0";
        // find returns the capacity when a key is absent, so a smaller result means that 102 was
        // found.
        EXPECT_LT(b.list->slot_ids.find(102), b.list->slot_ids.capacity()) << c.what;
    }
    // A blob cut inside a map image is refused whole: the list keeps its records and maps.
    std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(map) + 100);
    // The list is filled before the read, so a refusal that changes nothing can be told from one
    // that empties the list.
    ListHolder b;
    fill(*b.list);
    EXPECT_FALSE(b.list->read_blob(cut.data(), static_cast<uint32_t>(cut.size())));
    EXPECT_EQ(b.list->count, 3);
    EXPECT_EQ(b.list->flags_of(101), 3);
    EXPECT_EQ(b.list->slot_ids.capacity(), 161);
    // Garbage: no layout table, nothing changes.
    ListHolder c;
    fill(*c.list);
    std::vector<uint8_t> junk(64, 0x33);
    c.list->read_blob(junk.data(), static_cast<uint32_t>(junk.size()));
    EXPECT_EQ(c.list->count, 3);
    EXPECT_EQ(c.list->flags_of(101), 3);
}

class WorkingListSave : public user_file_test::UserFileFixture {};

TEST_F(WorkingListSave, SavesThroughTheStoreOnceAtATimeAndSkipsAnUnchangedBlob) {
    ListHolder h;
    fill(*h.list);
    UserFileDescriptor d = descriptor("matches", "working");
    // 16u << 20 is 16777216 bytes, and the read buffer further down is given the same size.
    d.max_data_size = 16u << 20;
    ASSERT_TRUE(h.list->write_blob(&user_, d, {nullptr, 0}, 0, store_));
    EXPECT_FALSE(h.list->write_blob(&user_, d, {nullptr, 0}, 0, store_)) << "a save is pending";
    // The handle is kept here because its state is read before the poll, and the list lets go of
    // it in poll_task.
    UserFileRequestHandle* pending = h.list->pending_task;
    run(pending);
    EXPECT_EQ(pending->state(), kAsyncSucceeded);
    // Finishing the request is not enough to allow another save: pending_task stays set until the
    // list is polled.
    h.list->poll_task(0.016f);
    EXPECT_EQ(h.list->pending_task, nullptr);
    const std::string path = data_path("matches", "working");
    EXPECT_EQ(host::path_kind(path.c_str()), host::PathKind::file);

    // Load the saved bytes back, then save unchanged: nothing is written.
    const std::vector<uint8_t> expected = saved(*h.list);
    std::string bytes(16u << 20, '\0');
    ASSERT_EQ(read(d, &bytes), kAsyncSucceeded);
    // The buffer was made as large as the descriptor allows, so it is cut to the blob's length
    // before the bytes are compared and loaded.
    bytes.resize(expected.size());
    EXPECT_EQ(std::memcmp(bytes.data(), expected.data(), expected.size()), 0) << "the file holds the list's blob";
    ListHolder back;
    back.list->read_blob(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
    ASSERT_EQ(back.list->count, 3);
    EXPECT_EQ(back.list->at(1).side1.team_id, 2);
    // Saved unchanged over the file it was loaded from: the file already holds the bytes and is
    // not written again (a write replaces it through a temporary, so it would be a new file).
    struct stat before {}, after {};
    // The inode number identifies the file itself, so it shows a replacement even when the content
    // is the same.
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    // The call still returns true and leaves a request to run and poll, although nothing is
    // written in the end. A caller handles a skipped save like any other.
    ASSERT_TRUE(back.list->write_blob(&user_, d, {nullptr, 0}, 0, store_));
    run(back.list->pending_task);
    EXPECT_EQ(back.list->pending_task->state(), kAsyncSucceeded);
    back.list->poll_task(0.016f);
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "an unchanged blob over its own file is not written";
    // Once the file is gone, the same unchanged save writes it.
    host::file_delete(path.c_str());
    ASSERT_TRUE(back.list->write_blob(&user_, d, {nullptr, 0}, 0, store_));
    run(back.list->pending_task);
    EXPECT_EQ(back.list->pending_task->state(), kAsyncSucceeded);
    back.list->poll_task(0.016f);
    EXPECT_EQ(host::path_kind(path.c_str()), host::PathKind::file) << "an unchanged blob whose file is gone is written";
}

// The list's save and load methods from a script, over real files.
class WorkingListScript : public user_file_test::UserFileFixture {
protected:
    lua_State* L = nullptr;
    // The file fixture comes up first, then the shared script state is reset before a new one is
    // created, so nothing from an earlier test is left in it.
    void SetUp() override {
        UserFileFixture::SetUp();
        ScriptState::reset_for_tests();
        L = ScriptState::create();
        ASSERT_NE(L, nullptr);
        ScriptState::bring_up(L);
    }
    // Runs in the reverse order of SetUp: the script state is closed while the file fixture is
    // still up.
    void TearDown() override {
        ScriptState::close(L);
        UserFileFixture::TearDown();
    }
    // False means that the chunk failed to compile or raised an error; the text is then in
    // last_script_error.
    bool run_chunk(const char* code) { return script_run_string(L, code, "=test", 0); }
    // Pops what it pushed, so repeated calls leave the Lua stack level. A global that was never
    // set is nil and reads as false.
    bool global_truth(const char* name) {
        lua_getglobal(L, name);
        const bool v = lua_toboolean(L, -1);
        lua_pop(L, 1);
        return v;
    }
};

TEST_F(WorkingListScript, SavesThroughTheStoreAndLoadsAByteBuffer) {
    ListHolder h;
    fill(*h.list);
    UserFileDescriptor d = descriptor("matches", "working");
    d.max_data_size = 16u << 20;
    UserFileDescriptor unsafe = descriptor("matches", "..");
    LuaBinding::push_object(L, &g_match_record_list_class.descriptor, h.list.get());
    lua_setglobal(L, "list");
    push_user_file_store(L, store_);
    lua_setglobal(L, "store");
    LuaBinding::push_object(L, &g_user_file_descriptor_class.descriptor, &d);
    lua_setglobal(L, "file");
    LuaBinding::push_object(L, &g_user_file_descriptor_class.descriptor, &unsafe);
    lua_setglobal(L, "unsafe");

    // Both saves are in one chunk, before the request gets a chance to run, so the second is sure
    // to meet the first one still pending.
    ASSERT_TRUE(run_chunk("first = list:save(nil, file, nil, 0, store) second = list:save(nil, file, nil, 0, store) busy = list.saving"));
    EXPECT_TRUE(global_truth("first"));
    EXPECT_FALSE(global_truth("second")) << "a save is pending";
    EXPECT_TRUE(global_truth("busy"));
    run(h.list->pending_task);
    ASSERT_TRUE(run_chunk("list:poll(0.016) busy = list.saving"));
    EXPECT_FALSE(global_truth("busy"));
    EXPECT_EQ(host::path_kind(data_path("matches", "working").c_str()), host::PathKind::file);
    // An unacceptable file name raises a script error, unlike a pending save, which just returns
    // false.
    EXPECT_FALSE(run_chunk("list:save(nil, unsafe, nil, 0, store)"));
    EXPECT_NE(last_script_error().find("unsafe user file name"), std::string::npos) << last_script_error();

    // The saved blob, handed back in a byte buffer, replaces another list's records.
    const std::vector<uint8_t> blob = saved(*h.list);
    SharedBytes* bytes = shared_bytes_create();
    ASSERT_TRUE(bytes->bytes.assign(blob.data(), static_cast<uint32_t>(blob.size())));
    ListHolder back;
    LuaBinding::push_object(L, &g_match_record_list_class.descriptor, back.list.get());
    lua_setglobal(L, "back");
    push_user_file_bytes(L, bytes);
    lua_setglobal(L, "blob");
    // The test gives up its own reference once the script holds the buffer. The load below still
    // works, so the script value keeps the bytes alive.
    shared_bytes_release(bytes);
    ASSERT_TRUE(run_chunk("back:load(blob)"));
    ASSERT_EQ(back.list->count, 3);
    EXPECT_EQ(back.list->at(1).side1.team_id, 2);
    // An argument of the wrong type is an error that names the expected class, not a load that
    // quietly does nothing.
    EXPECT_FALSE(run_chunk("back:load(5)"));
    EXPECT_NE(last_script_error().find("UserFileBytes"), std::string::npos) << last_script_error();
}

}  // namespace
