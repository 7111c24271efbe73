// Recordings: captures of two frame tracks, the recording file and loading it back.
#include <gtest/gtest.h>

#include <cstring>

#include "script/hosting/recording.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/script_fixture.h"

namespace {

// An item is an 8-byte tick followed by the payload without its terminator, so "aa" makes 10 bytes
// and "bbb" 11. The local buffer limits a payload to 56 characters.
void push_item(FrameTrack& track, int64_t tick, const char* payload) {
    unsigned char item[64];
    std::memcpy(item, &tick, 8);
    const size_t n = std::strlen(payload);
    std::memcpy(item + 8, payload, n);
    track.append(item, static_cast<int32_t>(8 + n));
}

// Sets up track a with ticks 10, 20, 30 and 40 and track b with 15 and 35. Both file system names
// lead to the same memory files, so a save and a later load meet in one place. The pair holds
// pointers to the fixture's tracks.
struct RecordingFixture : ScriptFixture {
    ServiceRegistry services;
    MemoryFileSystem fs;
    FrameTrack a, b;
    TrackPair pair;
    void SetUp() override {
        ScriptFixture::SetUp();
        services.set(kPrimaryFsName, &fs);
        services.set(kSecondaryFsName, &fs);
        pair.tracks[0] = &a;
        pair.tracks[1] = &b;
        for (int64_t t : {10, 20, 30, 40}) push_item(a, t, "aa");
        for (int64_t t : {15, 35}) push_item(b, t, "bbb");
    }
};

TEST_F(RecordingFixture, CapturesTakeTheItemsInsideTheRange) {
    Recording r(&services, false);
    struct Case {
        int64_t from, to;
        int32_t count_a, count_b;
        int64_t first_a;
    };
    // Both ends of the range count: 15..35 takes 20 and 30 from a and both items of b, and 0..10
    // still takes the item at 10. The last columns are the expected counts and the first tick of
    // a.
    for (const Case& c : {Case{15, 35, 2, 2, 20}, Case{10, 40, 4, 2, 10}, Case{41, 50, 0, 0, 0}, Case{21, 29, 0, 0, 0},
                          Case{0, 10, 1, 0, 10}}) {
        // One recording serves all the cases, so a capture must replace what the one before it
        // left behind.
        r.capture(c.from, c.to, pair);
        // A buffer may be null when nothing was captured; otherwise it begins with the item count.
        const int32_t n_a = r.buffers[0] ? *reinterpret_cast<int32_t*>(r.buffers[0]) : 0;
        const int32_t n_b = r.buffers[1] ? *reinterpret_cast<int32_t*>(r.buffers[1]) : 0;
        EXPECT_EQ(n_a, c.count_a) << c.from << ".." << c.to;
        EXPECT_EQ(n_b, c.count_b) << c.from << ".." << c.to;
        if (c.count_a) {
            // {count, word, size 10, tick, "aa"}: 8 + 4 + 10 per item.
            EXPECT_EQ(r.sizes[0], 8 + 14 * c.count_a);
            int64_t first;
            // The first tick lies at 12, after the 8-byte head and the 4-byte item size. That is
            // not a multiple of 8, hence memcpy instead of a cast.
            std::memcpy(&first, r.buffers[0] + 12, 8);
            EXPECT_EQ(first, c.first_a);
        }
    }
    EXPECT_EQ(r.byte_size(), 88 + r.sizes[0] + r.sizes[1]);
    r.clear();
    // 88 is the size without buffers; clear takes their bytes out of the sum.
    EXPECT_EQ(r.byte_size(), 88);
}

TEST_F(RecordingFixture, EmptyTracksCopyAsAnOpenRange) {
    Recording r(&services, false);
    FrameTrack empty_a, empty_b;
    r.copy_from_tracks(TrackPair{{&empty_a, &empty_b}});
    EXPECT_EQ(r.start, 0);
    // Tracks without items have no first or last tick to narrow the range, so it stays 0 to 2^62.
    EXPECT_EQ(r.end, int64_t{1} << 62);
    r.copy_from_tracks(pair);
    // The range is the part that both tracks cover: max(10, 15) to min(40, 35).
    EXPECT_EQ(r.start, 15);  // the later first tick
    EXPECT_EQ(r.end, 35);    // the earlier last tick
}

TEST_F(RecordingFixture, ASavedRecordingLoadsBackIntoTwoTracks) {
    Recording r(&services, false);
    r.copy_from_tracks(pair);
    ASSERT_TRUE(r.save("take1", 77, 15, 35));
    ASSERT_EQ(fs.files.count("recordings/take1.rec"), 1u);
    const std::vector<uint8_t>& file = fs.files["recordings/take1.rec"];
    // magic, id, start, end, then per track a size and its bytes.
    ASSERT_EQ(file.size(), 4 + 24 + 4u + r.sizes[0] + 4u + r.sizes[1]);
    uint32_t magic;
    int64_t id, start, end;
    std::memcpy(&magic, file.data(), 4);
    std::memcpy(&id, file.data() + 4, 8);
    std::memcpy(&start, file.data() + 12, 8);
    std::memcpy(&end, file.data() + 20, 8);
    EXPECT_EQ(magic, 0x31434552u);
    EXPECT_EQ(id, 77);
    EXPECT_EQ(start, 15);
    EXPECT_EQ(end, 35);
    uint32_t size0;
    // The first size follows the magic and three 8-byte fields: 4 + 24 = 28.
    std::memcpy(&size0, file.data() + 28, 4);
    EXPECT_EQ(static_cast<int32_t>(size0), r.sizes[0]);

    FrameTrack c, d;
    // An old item is put in so that the count below shows that applying a recording replaces the
    // track's contents and does not append.
    push_item(c, 99, "old");
    Recording back(&services, false);
    const RecordingHeader h = back.load("take1");  // not under its plain name: through the path
    EXPECT_TRUE(h.read);
    EXPECT_EQ(h.id, 77);
    back.apply_to_tracks(TrackPair{{&c, &d}});
    ASSERT_EQ(c.count(), 4);
    ASSERT_EQ(d.count(), 2);
    // Tick 10 lies before the recording's start of 15 and is still here: copying takes whole
    // tracks, and the range does not trim them.
    EXPECT_EQ(c.tick_at(c.head), 10);
    EXPECT_EQ(d.tick_at(d.head + 1), 35);
    EXPECT_EQ(std::memcmp(d.at(d.head).item + 8, "bbb", 3), 0);

    // A named recording uses the named format.
    Name label("match");
    name_assign(r.name, label.get());
    ASSERT_TRUE(r.save("take2", 1, 0, 0));
    EXPECT_EQ(fs.files.count("recordings/match_take2.rec"), 1u);
    // File names follow the file layer's rules: none leaves the folder; sub-folders are names too.
    const size_t before = fs.opened.size();
    for (const char* refused : {"../escape", "a:b", "line\nbreak", "/abs"})
        EXPECT_FALSE(r.save(refused, 1, 0, 0)) << refused;
    ASSERT_TRUE(r.save("a/b", 1, 0, 0));
    EXPECT_EQ(fs.files.count("recordings/match_a/b.rec"), 1u);
    // Four names were refused and one was accepted, so the list of opened files grows by one.
    EXPECT_EQ(fs.opened.size(), before + 1) << "a refused name opens no file";
}

TEST_F(RecordingFixture, DamagedFilesLeaveTheRecordingEmpty) {
    Recording r(&services, false);
    r.copy_from_tracks(pair);
    ASSERT_TRUE(r.save("take", 5, 1, 2));
    const std::vector<uint8_t> good = fs.files["recordings/take.rec"];
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> bad_magic = good;
    // Flipping the bits of one byte is enough to make the magic differ.
    bad_magic[0] ^= 0xFF;
    std::vector<uint8_t> big_size = good;
    const uint32_t huge = 1u << 30;
    // Offset 28 holds the size of track 0, which now claims 2^30 bytes, far more than the file
    // has.
    std::memcpy(big_size.data() + 28, &huge, 4);
    // The short file loses three bytes at the end of track 1, after track 0 is complete. Both
    // buffers must still come out null, so a half-read file leaves nothing behind. The header-only
    // file stops inside the id.
    for (const Case& c : {Case{"short", std::vector<uint8_t>(good.begin(), good.end() - 3)}, Case{"magic", bad_magic},
                          Case{"size", big_size}, Case{"header only", std::vector<uint8_t>(good.begin(), good.begin() + 10)}}) {
        fs.files["recordings/bad.rec"] = c.bytes;
        Recording back(&services, false);
        back.load("bad");
        EXPECT_EQ(back.buffers[0], nullptr) << c.what;
        EXPECT_EQ(back.buffers[1], nullptr) << c.what;
        EXPECT_EQ(back.byte_size(), 88) << c.what;
    }
    // Items that claim more bytes than their buffer hold stop the refill of that track.
    Recording damaged(&services, false);
    damaged.copy_from_tracks(pair);
    const uint32_t lie = 1000;
    // The first item fills bytes 8 to 21, so the second item's size field is at 22.
    std::memcpy(damaged.buffers[0] + 8 + 14, &lie, 4);  // the second item of track 0
    FrameTrack c, d;
    damaged.apply_to_tracks(TrackPair{{&c, &d}});
    // The item before the false size is kept and the refill stops there. Track 1 is refilled on
    // its own and gets both items.
    EXPECT_EQ(c.count(), 1);
    EXPECT_EQ(d.count(), 2);
    Recording nothing(&services, false);
    EXPECT_FALSE(nothing.load("absent").read);
}

TEST_F(RecordingFixture, ScriptsCaptureSaveAndLoadThroughASet) {
    LuaBinding::push_object(L, &g_service_registry_class.descriptor, &services);
    lua_setglobal(L, "services");
    // Captures 20..40 from ticks 10 to 50 in steps of 10, so three items of a and the one of b are
    // taken. The pair is read from set.tracks, changed and then assigned back. For the load the
    // second slot is nil, so just the first track is refilled. 'end' needs brackets because it is
    // a Lua keyword.
    run("a, b = FrameTrack(), FrameTrack()\n"
        "for t = 1, 5 do a:push(t * 10, 'x') end\n"
        "b:push(25, 'yy')\n"
        "set = RecordingSet(services)\n"
        "local pair = set.tracks; pair:set(TrackSlot.first, a); pair:set(TrackSlot.second, b); set.tracks = pair\n"
        "r = Recording(services, false)\n"
        "set:capture(r, 20, 40)\n"
        "saved = r:save('clip', {id = 9, start = 20, ['end'] = 40})\n"
        "header = set:read_header('clip')\n"
        "c = FrameTrack(); local p = set.tracks; p:set(TrackSlot.first, c); p:set(TrackSlot.second, nil); set.tracks = p\n"
        "loaded = set:load_and_apply('clip')");
    EXPECT_TRUE(truth("saved"));
    EXPECT_EQ(text("header.id"), "9");
    EXPECT_EQ(text("loaded['end']"), "40");
    EXPECT_EQ(number("c.count"), 3);
    EXPECT_EQ(text("c:tick(1)"), "20");
    // read_header and load_and_apply each add one to the count.
    EXPECT_EQ(number("set.load_count"), 2);
    // An item of a is 8 + 1 = 9 bytes plus 4 for its size, b's is 10 plus 4. The sum is 88 + 47 +
    // 22 = 157.
    EXPECT_EQ(number("r.byte_size"), 88 + (8 + 3 * (4 + 9)) + (8 + 4 + 10));
    run("set:clear_loads()");
    EXPECT_EQ(number("set.load_count"), 0);
    // A header for a file that does not exist still comes back as an object, with nil as its id.
    EXPECT_EQ(text("set:read_header('absent').id"), "nil");
    run("st = RecordingStamp(); st.tick = 12; st.owner = set");
    EXPECT_TRUE(truth("st.tick:to_number() == 12 and st.owner == set"));
}

}  // namespace
