// The instance file index, part runs and slot geometry with its gather.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "instance_file_writer.h"
#include "render/model_loader.h"
#include "scene/objects/interactive_object.h"
#include "scene/script/interactive_assets.h"
#include "script/binding/heap.h"

namespace {

// One record as the slot and gather buffers hold it: 12 + 12 + 24 + 4 + 8 = 60 bytes. It is filled
// by memcpy, so the field order is the byte layout, and the assertion below catches padding or a
// changed size.
struct OutRecord {
    float pos[3], euler[3], copied[6];
    uint32_t flags;
    float tail[2];
};
static_assert(sizeof(OutRecord) == 60);

// The buffer begins with a 4-byte count, so record i starts at 4 + 60 * i. The index is not
// checked against that count.
OutRecord record_at(const ByteBufferRecord* b, int32_t i) {
    OutRecord r;
    std::memcpy(&r, b->data + 4 + 60 * static_cast<size_t>(i), 60);
    return r;
}
int32_t count_of(const ByteBufferRecord* b) {
    int32_t c;
    std::memcpy(&c, b->data, 4);
    return c;
}

class SlotGeometry : public testing::Test {
protected:
    InteractiveAssets assets;
    std::vector<uint8_t> file;
    void load(const InstanceFileWriter& w) {
        // The bytes are handed over as a bare pointer, so they live in a member that lasts for the
        // whole test. An ASSERT that fails in here leaves only this function, and the test body
        // goes on.
        file = w.bytes();
        assets.set_instance_file(file.data(), static_cast<int32_t>(file.size()), false);
        ASSERT_TRUE(assets.is_loaded());
    }
    // Kind 2 (name "stand_main"), one part of variant 0: key "stand_main_p1_v1_-1_100".
    static InteractiveObjectDesc slot_desc() {
        InteractiveObjectDesc d;
        d.kind = 2;
        return d;
    }
};

TEST_F(SlotGeometry, IndexEntriesAdvanceByLengthPlusThirteenAndRepeatsOverwrite) {
    EXPECT_FALSE(assets.is_loaded());  // nothing arrived yet
    InstanceFileWriter w;
    w.run("a", 0, 1).run("stand_main_p1_v1_-1_100", 1, 2).run("a", 2, 1);
    w.record(0, 0, 0, 0, 0).record(1, 0, 0, 0, 0).record(2, 0, 0, 0, 0);
    load(w);
    // Each entry takes its name plus 13 bytes: length 4, terminator 1, first 4, count 4. With
    // names of 1, 23 and 1 bytes the records start at 4 + 14 + 36 + 14 = 68.
    EXPECT_EQ(assets.instance_data_offset, 4 + (1 + 13) + (23 + 13) + (1 + 13));
    EXPECT_EQ(assets.part_runs.count, 2);
    const int32_t slot = NameIndexMap::index_of(assets.part_runs, StringPool::instance().intern("a"));
    ASSERT_LT(slot, assets.part_runs.capacity);
    EXPECT_EQ(assets.run_at(slot)->first, 2);
    EXPECT_EQ(assets.run_at(slot)->count, 1);

    PartRunEntry* run = InteractiveObject::find_part_run(assets, slot_desc(), 0);
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->count, 2);
    // Record 1 becomes byte 68 + 60 = 128 on the first lookup, and the entry itself is changed. A
    // second lookup must not convert it again, as 128 would then be taken for a record number.
    EXPECT_EQ(run->first, assets.instance_data_offset + 60);  // resolved to a byte offset once
    EXPECT_EQ(InteractiveObject::find_part_run(assets, slot_desc(), 0)->first, assets.instance_data_offset + 60);
    InteractiveObjectDesc none;
    EXPECT_EQ(InteractiveObject::find_part_run(assets, none, 0), nullptr);  // kind 0
}

TEST_F(SlotGeometry, EmptyIndexAndMalformedIndexesLeaveNoRuns) {
    InstanceFileWriter empty;
    load(empty);
    EXPECT_EQ(assets.instance_data_offset, 4);
    EXPECT_EQ(assets.part_runs.count, 0);
    EXPECT_TRUE(assets.is_loaded());

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    InstanceFileWriter one;
    one.run("ab", 0, 1).record(0, 0, 0, 0, 0);
    // The layout that the cases below damage: count at 0, name length at 4, the name at 8,
    // terminator at 10, first at 11, run count at 15, then one 60-byte record from 19, 79 bytes in
    // all.
    const std::vector<uint8_t> good = one.bytes();
    std::vector<Case> cases;
    {
        auto b = good;
        b[0] = 0xFF;  // count far past the file
        cases.push_back({"count", b});
    }
    {
        auto b = good;
        b[4] = 200;  // name length past the file
        cases.push_back({"length", b});
    }
    {
        auto b = good;
        b[10] = 'x';  // no terminator after the name
        cases.push_back({"terminator", b});
    }
    {
        InstanceFileWriter w;
        w.run("ab", 0, 2).record(0, 0, 0, 0, 0);  // the run ends past the records
        cases.push_back({"run", w.bytes()});
    }
    {
        InstanceFileWriter w;
        w.run("ab", -1, 1).record(0, 0, 0, 0, 0);
        cases.push_back({"negative first", w.bytes()});
    }
    cases.push_back({"short", {1, 0}});
    for (Case& c : cases) {
        InteractiveAssets a;
        a.set_instance_file(c.bytes.data(), static_cast<int32_t>(c.bytes.size()), false);
        // A refused index still counts as loaded, so a caller waiting on is_loaded does not wait
        // for ever; index_refused marks the refusal, and no run is kept.
        EXPECT_TRUE(a.is_loaded()) << c.what;
        EXPECT_EQ(a.part_runs.count, 0) << c.what;
        EXPECT_EQ(a.index_refused, 1) << c.what;
        EXPECT_TRUE(a.is_loaded()) << c.what;  // reported once, still loaded
    }
}

// A file service whose loads finish when the test says so, with bytes from the engine heap.
class ScriptedFileService : public ModelFileService {
public:
    std::vector<std::string> requested;
    // 0 means still loading, 1 arrived and 2 failed.
    int32_t answer = 0;  // what load_state reports next
    std::vector<uint8_t> file;
    int32_t polls = 0;
    // Goes up in load_file and down in end_load, so 0 means that each request was given back.
    int32_t live_requests = 0;
    // Its address serves as the request value, so a record that belongs to another service fails
    // the checks in load_state and end_load.
    int32_t token = 0;

    FileLoadRecord load_file(const NameArg& name) override {
        requested.emplace_back(name.c_str());
        ++live_requests;
        FileLoadRecord r;
        FileLoadRecord::clear(&r);
        r.request = &token;
        return r;
    }
    int32_t load_state(FileLoadRecord& r) override {
        ++polls;
        EXPECT_EQ(r.request, &token);
        // The bytes are made on the first poll that answers 1; a later poll with the same record
        // must not allocate again and lose the first block.
        if (answer == 1 && !r.bytes.data) {
            auto* data = static_cast<uint8_t*>(engine_heap().allocate(file.size()));
            std::memcpy(data, file.data(), file.size());
            const auto n = static_cast<int32_t>(file.size());
            r.bytes = ByteBufferRecord{data, n, n, 1};
        }
        return answer;
    }
    void end_load(FileLoadRecord& r) override {
        EXPECT_EQ(r.request, &token);
        --live_requests;
    }
};

class FileServiceLoader : public ModelLoader {
public:
    ModelFileService* service = nullptr;
    ModelFileService* file_service() override { return service; }
    ModelInstance* load(const NameArg&, void*, const uint8_t*, int32_t, uint8_t, bool) override { return nullptr; }
};

TEST(InstanceFileService, TheFileArrivesThroughTheLoadersServiceAndItsRequestIsGivenBack) {
    ScriptedFileService service;
    InstanceFileWriter w;
    w.run("ab", 0, 1).record(1, 2, 3, 0, 0);
    service.file = w.bytes();
    {
        InteractiveAssets assets;
        assets.request_instance_file(&service);
        ASSERT_EQ(service.requested.size(), 1u);
        EXPECT_EQ(service.requested[0], "models/interactive/slot_parts/instances.bin");
        EXPECT_FALSE(assets.is_loaded());
        EXPECT_FALSE(assets.is_loaded());
        EXPECT_EQ(service.polls, 2);  // asked while loading
        service.answer = 1;
        EXPECT_TRUE(assets.is_loaded());
        EXPECT_EQ(assets.instance_data_offset, 4 + 2 + 13);
        EXPECT_EQ(assets.part_runs.count, 1);
        EXPECT_EQ(assets.instance_file_size(), static_cast<int32_t>(service.file.size()));
        EXPECT_TRUE(assets.is_loaded());
        EXPECT_EQ(service.polls, 3);  // arrived: never asked again
        // The request stays open after the file has arrived and is given back when assets goes out
        // of scope at the close of this block.
        EXPECT_EQ(service.live_requests, 1);
    }
    EXPECT_EQ(service.live_requests, 0);  // released with the context (its bytes freed by it)

    // A file that could not be loaded never arrives; a new request gives the old one back.
    ScriptedFileService failing;
    failing.answer = 2;
    InteractiveAssets assets;
    assets.request_instance_file(&failing);
    EXPECT_FALSE(assets.is_loaded());
    EXPECT_FALSE(assets.is_loaded());
    EXPECT_EQ(assets.part_runs.count, 0);
    assets.request_instance_file(&service);
    EXPECT_EQ(failing.live_requests, 0);
    EXPECT_TRUE(assets.is_loaded());
    EXPECT_EQ(assets.part_runs.count, 1);
    // Bytes handed over directly replace the request.
    assets.set_instance_file(service.file.data(), static_cast<int32_t>(service.file.size()), false);
    EXPECT_EQ(service.live_requests, 0);
    EXPECT_TRUE(assets.is_loaded());
}

TEST_F(SlotGeometry, RecordsArePlacedTurnedAndStamped) {
    InstanceFileWriter w;
    w.run("stand_main_p1_v1_-1_100", 0, 2);
    w.record(1, 2, 3, 0, 0x1u).record(0, 0, 5, 90.0f, 0x0u);
    load(w);
    InteractiveObjectDesc d = slot_desc();
    d.colour_sets[3][0][0] = 5;
    d.colour_sets[3][0][1] = 155;
    d.colour_sets[3][0][2] = 155;
    // The stamp packs colour 0 of set 3 and the slot: 5 << 24 | 155 << 16 | 155 << 8 | 5 << 1 =
    // 94083850. Bit 0 stays free for the source record's own flag, which is why record 0 comes out
    // below as the stamp with 1 added.
    EXPECT_EQ(InteractiveObject::slot_stamp(d, 5), 94083850u);

    QuatTransform t = QuatTransform::identity();
    t.translation[0] = 10;
    t.translation[1] = 20;
    t.translation[2] = 30;
    InteractiveObject::build_part_geometry(assets, t, d, 5);
    const ByteBufferRecord* b = assets.slot_buffers[5];
    ASSERT_EQ(count_of(b), 2);
    const OutRecord r0 = record_at(b, 0);
    EXPECT_EQ(r0.pos[0], 11.0f);
    EXPECT_EQ(r0.pos[1], 22.0f);
    EXPECT_EQ(r0.pos[2], 33.0f);
    for (float e : r0.euler) EXPECT_EQ(e, 0.0f);
    EXPECT_EQ(r0.flags, 94083850u | 1u);
    EXPECT_EQ(r0.copied[0], 0.5f);
    EXPECT_EQ(r0.tail[1], 8.0f);
    // A heading of 90 turns about y; an object turned by a quarter turn about y moves the position.
    EXPECT_NEAR(record_at(b, 1).euler[1], 3.14159265f / 2, 1e-5f);
    const float h = std::sqrt(0.5f);
    t.rotation[1] = h;
    t.rotation[3] = h;
    InteractiveObject::build_part_geometry(assets, t, d, 5);
    const OutRecord r1 = record_at(b, 1);
    // Record 1 lies at (0, 0, 5); the quarter turn about y takes it to (5, 0, 0) before the
    // translation, giving x 15 and z 30. The object's turn adds to the heading: pi/2 + pi/2 = pi.
    EXPECT_NEAR(r1.pos[0], 10 + 5.0f, 1e-5f);
    EXPECT_NEAR(r1.pos[2], 30.0f, 1e-5f);
    EXPECT_NEAR(r1.euler[1], 3.14159265f, 1e-4f);

    // Two parts finding the same run add it twice; part count 0 clears the buffer.
    d.part_count = 2;
    InteractiveObject::build_part_geometry(assets, t, d, 5);
    EXPECT_EQ(count_of(b), 2);  // part 1 has its own key (p2) and finds nothing
    d.part_count = 0;
    InteractiveObject::build_part_geometry(assets, t, d, 5);
    EXPECT_EQ(count_of(b), 0);
    // The whole buffer is zeroed, up to its capacity, so no old record remains behind the count.
    for (int32_t i = 0; i < b->capacity; ++i) ASSERT_EQ(b->data[i], 0) << i;
}

TEST_F(SlotGeometry, TwentyFullSlotsGatherBelowTheEndAndOversizedRunsAreClamped) {
    InstanceFileWriter w;
    w.run("stand_main_p1_v1_-1_100", 0, 5000).run("stand_main_p2_v1_-1_100", 0, 5000);
    for (int i = 0; i < 5000; ++i) w.record(static_cast<float>(i), 0, 0, 0, 0);
    load(w);
    InteractiveObjectDesc d = slot_desc();
    d.part_count = 2;
    for (int32_t s = 0; s < 20; ++s) {
        d.slot_index = s;
        InteractiveObject::build_part_geometry(assets, QuatTransform::identity(), d, s);
        // Two parts of 5000 records ask for 10000, and the slot keeps 4369: with the count, 4 +
        // 4369 * 60 = 262144 bytes.
        ASSERT_EQ(count_of(assets.slot_buffers[s]), InteractiveAssets::kSlotRecordLimit) << s;
    }
    // clear_geometry rebuilds geometry_buffer from the slot buffers: one count, then the records
    // of the filled slots in a row.
    InteractiveObject::clear_geometry(assets);
    const ByteBufferRecord* g = assets.geometry_buffer;
    EXPECT_EQ(count_of(g), 20 * 4369);
    const size_t end = 4 + size_t{20} * 4369 * 60;
    EXPECT_EQ(end, 5242804u);
    int32_t last_slot_flags;
    // The flags sit at byte 48 of a record, 12 before its end. The mask 0xFE keeps bits 1 to 7,
    // the slot number: 19 << 1 = 38 shows that slot 19 was gathered last.
    std::memcpy(&last_slot_flags, g->data + end - 12, 4);
    EXPECT_EQ(static_cast<uint32_t>(last_slot_flags) & 0xFEu, 19u << 1);
    for (size_t i = end; i < 5242880u; ++i) ASSERT_EQ(g->data[i], 0) << i;

    // A slot left empty is skipped by the gather.
    d.part_count = 0;
    InteractiveObject::build_part_geometry(assets, QuatTransform::identity(), d, 3);
    InteractiveObject::clear_geometry(assets);
    EXPECT_EQ(count_of(g), 19 * 4369);
}

}  // namespace
