// The id map (slots, limits, value streams, its saved form) and the graphic sets (entries in
// insertion order, capped copies, renaming after a byte copy, the saved form of the 19-entry set).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "records/layouts/schema_blob.h"
#include "script/binding/fatal_error.h"
#include "tests/game/records/blob_reshape.h"
#include "vector/graphics/graphic_sets.h"
#include "vector/graphics/vector_id_map.h"

namespace {

// Thrown by the hook in place of ending the process, so EXPECT_THROW can tell a fatal error from
// other exceptions.
struct FatalCalled {};
// Holds the process-wide fatal error hook for one scope. The destructor sets it to null rather
// than to an earlier hook, so two of these must not be nested.
struct FatalHook {
    FatalHook() { g_fatal_error_hook = [](uintptr_t, uintptr_t, uintptr_t, uintptr_t) { throw FatalCalled(); }; }
    ~FatalHook() { g_fatal_error_hook = nullptr; }
};

// A value stream recording {value, range} pairs, replayed by a reading stream.
class RecordingStream : public IdValueStream {
public:
    // The flag fixes the direction for the stream's life: a writing stream appends to values, a
    // reading one walks them with at.
    explicit RecordingStream(bool w) : write(w) {}
    bool writing() const override { return write; }
    void transfer(uint64_t& value, uint64_t range) override {
        if (write) {
            values.push_back({value, range});
        } else {
            EXPECT_LT(at, values.size());
            // The reader must ask for the same ranges in the same order as the writer did, or the
            // replay fails here.
            EXPECT_EQ(values[at].second, range);
            value = at < values.size() ? values[at].first : 0;
            ++at;
        }
    }
    bool write;
    size_t at = 0;
    std::vector<std::pair<uint64_t, uint64_t>> values;
};

TEST(VectorIdMap, HoldsSixHundredSixtyFiveKeysInEightHundredEightySixSlots) {
    auto m = std::make_unique<VectorIdMap>();
    EXPECT_EQ(m->capacity(), 886);
    EXPECT_EQ(m->fields.limit, 665);
    EXPECT_TRUE(m->uses_inline_storage());
    EXPECT_FALSE(m->get(5).found);
    m->set(5, 9);
    // A second set on a known key replaces its value and takes no new slot, hence a count of 1.
    m->set(5, 11);
    EXPECT_EQ(m->count(), 1);
    EXPECT_EQ(m->get(5).value, 11);
    // Keys 100 to 763 are 664 new ones; with key 5 that makes 665, exactly the limit.
    for (int32_t k = 100; k < 764; ++k) m->set(k, -k);
    EXPECT_EQ(m->count(), 665);
    EXPECT_EQ(m->get(763).value, -763);
    // Outside pairs stop at the limit; engine callers past it end the program.
    EXPECT_FALSE(m->try_set(9999, 1));
    // A full map still takes a new value for a key it already holds, because the count does not
    // grow.
    EXPECT_TRUE(m->try_set(5, 12));
    EXPECT_FALSE(m->try_set(-1, 1));
    FatalHook hook;
    EXPECT_THROW(m->set(9999, 1), FatalCalled);
}

TEST(VectorIdMap, StreamsCountThenPairsAndMergesOnRead) {
    VectorIdMap a;
    a.set(1, 10);
    a.set(2, 20);
    a.set(3, -30);
    RecordingStream out(true);
    a.transfer(out);
    ASSERT_EQ(out.values.size(), 7u);
    // The count goes first with its own range of 65536. Three pairs then give 1 + 3 * 2 = 7
    // entries.
    EXPECT_EQ(out.values[0], (std::pair<uint64_t, uint64_t>{3, 65536}));
    for (size_t i = 1; i < 7; ++i) EXPECT_EQ(out.values[i].second, 1ull << 32);
    VectorIdMap b;
    b.set(4, 40);
    RecordingStream in(false);
    in.values = out.values;
    // The result is the number of pairs that were not taken, so 0 means all three went in.
    EXPECT_EQ(b.transfer(in), 0);
    // Reading does not clear the map: its own key 4 stays beside the three keys read.
    EXPECT_EQ(b.count(), 4);
    EXPECT_EQ(b.get(3).value, -30);
    EXPECT_EQ(b.get(4).value, 40);

    // A stream of 700 pairs (one with the key -1) fills the map to its limit and reports the rest.
    RecordingStream many(false);
    many.values.push_back({700, 65536});
    // This is the key -1 as 32 bits. It comes while the map is still empty, so its refusal cannot
    // be put down to the limit.
    many.values.push_back({0xFFFFFFFFull, 1ull << 32});
    many.values.push_back({5, 1ull << 32});
    for (uint64_t k = 1; k < 700; ++k) {
        many.values.push_back({k, 1ull << 32});
        many.values.push_back({k * 2, 1ull << 32});
    }
    VectorIdMap c;
    // Of 699 usable keys 665 fit, which leaves 34; the refused key -1 makes 35. The stream is read
    // to its end even after the map is full.
    EXPECT_EQ(c.transfer(many), 35);
    EXPECT_EQ(c.count(), 665);
    EXPECT_FALSE(c.get(-1).found);
}

struct MapRecord {
    VectorIdMap map;
};
// The three callbacks must pass the same prefix, since it forms the field names ids_count,
// ids_keys and ids_values.
void declare_map_record(SchemaContext& ctx) { VectorIdMap::declare_layout(ctx, "ids"); }
// The cast is unchecked: save and load must be given a MapRecord with this record type.
void write_map_record(SchemaContext& ctx) { static_cast<MapRecord*>(ctx.object)->map.write_schema(ctx, "ids"); }
void read_map_record(SchemaContext& ctx) { static_cast<MapRecord*>(ctx.object)->map.read_schema(ctx, "ids"); }
// The tests look fields up under this layout name, so it has to match the string they pass to the
// blob helpers.
const SchemaRecordType kMapRecordType{"MapRecord", declare_map_record, write_map_record, read_map_record};

TEST(VectorIdMap, SavedFormRoundTripsAndNeedsBothArrays) {
    MapRecord r;
    r.map.set(7, 70);
    r.map.set(1500, 3);
    const std::vector<uint8_t> blob = blob_test::save(kMapRecordType, &r);
    // The count, then the first keys and values in slot order.
    const long count_at = blob_test::root_field_pos(blob, "MapRecord", "ids_count");
    const long keys_at = blob_test::root_field_pos(blob, "MapRecord", "ids_keys");
    ASSERT_GT(count_at, 0);
    EXPECT_EQ(blob[static_cast<size_t>(count_at)] | blob[static_cast<size_t>(count_at) + 1] << 8, 2);
    int32_t first_key;
    // Copied out with memcpy because the position in the byte blob need not be aligned for an
    // int32_t.
    std::memcpy(&first_key, blob.data() + keys_at, 4);
    // Slot order is not insertion order, so either key may come first.
    EXPECT_TRUE(first_key == 7 || first_key == 1500);
    for (const std::vector<uint8_t>& b : {blob, blob_test::other_order(blob, "MapRecord")}) {
        MapRecord back;
        // Key 99 shows that loading replaces the contents: a merge would give a count of 3. This
        // differs from transfer, which merges.
        back.map.set(99, 1);
        blob_test::load(kMapRecordType, &back, b);
        EXPECT_EQ(back.map.count(), 2);
        EXPECT_EQ(back.map.get(1500).value, 3);
        EXPECT_FALSE(back.map.get(99).found);
    }
    const std::vector<uint8_t> no_values =
        blob_test::reshape(blob, "MapRecord", {{.layout = "MapRecord", .field = "ids_values", .drop = true}});
    MapRecord empty;
    empty.map.set(99, 1);
    blob_test::load(kMapRecordType, &empty, no_values);
    // With one array gone the map ends up empty. It neither keeps the old key 99 nor takes keys
    // that have no values.
    EXPECT_EQ(empty.map.count(), 0);
}

// Builds a block in memory form: capacity, used, then capacity bytes of fill. A capacity of 100
// gives 108 bytes, whatever used says.
std::vector<uint8_t> block_bytes(uint32_t capacity, uint32_t used, uint8_t fill) {
    std::vector<uint8_t> b(8 + capacity, fill);
    std::memcpy(b.data(), &capacity, 4);
    std::memcpy(b.data() + 4, &used, 4);
    return b;
}
// A view into the vector, not a copy, so the vector must outlive the use of the reference.
const GraphicData& as_block(const std::vector<uint8_t>& b) { return *reinterpret_cast<const GraphicData*>(b.data()); }

TEST(GraphicSets, SlotCountsFollowTheLimits) {
    EXPECT_EQ(GraphicSet2().slot_map.capacity(), 3);
    // The larger sets go on the heap because they carry their buffers inside, which would strain
    // the stack.
    auto s19 = std::make_unique<GraphicSet19>();
    EXPECT_EQ(s19->slot_map.capacity(), 25);
    auto s25 = std::make_unique<GraphicSet25>();
    EXPECT_EQ(s25->slot_map.capacity(), 33);
    auto s666 = std::make_unique<GraphicSet666>();
    // At 8 bytes a slot, 888 slots make the 7,104 bytes asserted below; 3 and 33 slots make 24 and
    // 264 in the same way.
    EXPECT_EQ(s666->slot_map.capacity(), 888);
    // The slot areas of 24, 264 and 7,104 bytes lie in the set, the map header right after them.
    static_assert(offsetof(GraphicSet2, payloads) == 24 + 24 && offsetof(GraphicSet25, payloads) == 264 + 24 &&
                  offsetof(GraphicSet666, payloads) == 7104 + 24);
}

TEST(GraphicSets, EntriesInInsertionOrderWithCappedCopies) {
    auto s = std::make_unique<GraphicSet2>();
    const std::vector<uint8_t> a = block_bytes(100, 60, 0x11);
    // Larger than a set's buffer of 8,192 data bytes, so this block has to be cut on the way in.
    const std::vector<uint8_t> b = block_bytes(10000, 10000, 0x22);
    s->set(5, as_block(a));
    s->set(2000, as_block(b));
    // Entry numbers follow the order of the set calls and not the ids or their slots.
    EXPECT_EQ(s->entry_of(5), 0);
    EXPECT_EQ(s->entry_of(2000), 1);
    EXPECT_FALSE(s->get(5)->is_user());
    EXPECT_TRUE(s->get(2000)->is_user());
    // The entry points at the set's own buffer, so the caller's block may go away after set.
    EXPECT_EQ(s->get(5)->data, s->payloads[0].as_data());
    EXPECT_EQ(uint32_t{s->get(5)->data->capacity}, 100u);
    EXPECT_EQ(uint32_t{s->get(5)->data->used}, 60u);
    // The last of the 100 data bytes is there although used is 60: the copy goes by capacity.
    EXPECT_EQ(s->payloads[0].bytes[99], 0x11);
    EXPECT_EQ(s->payloads[0].bytes[100], 0);  // 108 bytes copied, no more
    // Both header numbers are cut from 10000 to 8192, so the stored header never claims more than
    // the buffer holds.
    EXPECT_EQ(s->payloads[1].capacity, 8192u);
    EXPECT_EQ(s->payloads[1].used, 8192u);
    EXPECT_EQ(s->payloads[1].bytes[8191], 0x22);
    EXPECT_EQ(s->get(7), nullptr);
    char expected[64];
    // The expected name is built from the set's own pattern with the set's limit and the id, so a
    // changed pattern does not break the test.
    std::snprintf(expected, sizeof expected, GraphicSetEntryMap::kNamePattern, 2, 2000);
    EXPECT_STREQ(s->get(2000)->name, expected);

    // A known id is left as it is; a full set ends the program.
    s->set(5, as_block(b));
    // Had the second block been taken, this would read 8192.
    EXPECT_EQ(s->payloads[0].capacity, 100u);
    {
        // The inner scope removes the hook before the set is used again.
        FatalHook hook;
        EXPECT_THROW(s->set(6, as_block(a)), FatalCalled);
    }
    // Cleared, the next id takes entry 0 again.
    s->clear();
    s->set(77, as_block(b));
    EXPECT_EQ(s->entry_of(77), 0);
    EXPECT_EQ(s->payloads[0].capacity, 8192u);
    EXPECT_EQ(s->get(5), nullptr);
}

TEST(GraphicSets, CopiesPointIntoTheirOwnBuffers) {
    auto a = std::make_unique<GraphicSet25>();
    const std::vector<uint8_t> blk = block_bytes(16, 16, 0x33);
    a->set(1100, as_block(blk));
    auto b = std::make_unique<GraphicSet25>();
    *b = *a;
    // A plain byte copy would leave this pointer aimed into the buffers of a, so the assignment
    // must aim it at b's own.
    EXPECT_EQ(b->get(1100)->data, b->payloads[0].as_data());
    a->clear();
    EXPECT_NE(b->get(1100), nullptr);
}

struct SetRecord {
    GraphicSet19 set;
};
void declare_set_record(SchemaContext& ctx) { graphic_set19_schema::declare(ctx, "graphic_ids", "graphic_data"); }
void write_set_record(SchemaContext& ctx) {
    graphic_set19_schema::write(ctx, static_cast<SetRecord*>(ctx.object)->set, "graphic_ids", "graphic_data");
}
// The read callback returns nothing, so the skip count leaves through this global. It holds the
// result of the latest load and must be checked before the next one.
int32_t g_skipped = 0;
void read_set_record(SchemaContext& ctx) {
    g_skipped = graphic_set19_schema::read(ctx, static_cast<SetRecord*>(ctx.object)->set, "graphic_ids", "graphic_data");
}
const SchemaRecordType kSetRecordType{"SetRecord", declare_set_record, write_set_record, read_set_record};

TEST(GraphicSets, NineteenEntrySetRoundTripsInBothOrders) {
    auto r = std::make_unique<SetRecord>();
    const std::vector<uint8_t> blk = block_bytes(20, 12, 0x44);
    r->set.set(1030, as_block(blk));
    // The temporary block lives until the end of this statement, which is enough because set
    // copies it.
    r->set.set(3, as_block(block_bytes(4, 4, 0x55)));
    const std::vector<uint8_t> blob = blob_test::save(kSetRecordType, r.get());
    for (const std::vector<uint8_t>& b : {blob, blob_test::other_order(blob, "SetRecord")}) {
        auto back = std::make_unique<SetRecord>();
        back->set.set(9, as_block(blk));
        blob_test::load(kSetRecordType, back.get(), b);
        EXPECT_EQ(g_skipped, 0);
        EXPECT_EQ(back->set.count(), 2);
        EXPECT_EQ(back->set.get(9), nullptr);
        ASSERT_NE(back->set.get(1030), nullptr);
        EXPECT_EQ(uint32_t{back->set.get(1030)->data->capacity}, 20u);
        EXPECT_EQ(uint32_t{back->set.get(1030)->data->used}, 12u);
        // Byte 19 is beyond used (12) but inside capacity (20), so the saved form keeps the whole
        // capacity.
        EXPECT_EQ(back->set.get(1030)->data->bytes()[19], 0x44);
        EXPECT_TRUE(back->set.get(1030)->is_user());
        EXPECT_EQ(back->set.get(3)->data->bytes()[0], 0x55);
    }
    // An index of 19 or more is skipped; a blob cut off inside its buffers is refused whole.
    std::vector<uint8_t> bad = blob;
    const long slots = blob_test::root_field_pos(blob, "SetRecord", "graphic_ids_slots");
    // Overwrites the first saved index with 19, low byte first. Valid indices run from 0 to 18, so
    // this is the smallest bad one.
    bad[static_cast<size_t>(slots)] = 19;
    bad[static_cast<size_t>(slots) + 1] = 0;
    auto back = std::make_unique<SetRecord>();
    blob_test::load(kSetRecordType, back.get(), bad);
    EXPECT_EQ(g_skipped, 1);
    // A bad index costs its own entry alone; the other id still loads.
    EXPECT_EQ(back->set.count(), 1);
    // The 19 buffers of 8,200 bytes close the blob. Taking them off and adding 100 back leaves
    // buffer 0 its 8-byte header and 92 data bytes.
    const std::vector<uint8_t> cut(blob.begin(), blob.begin() + (blob.size() - 19 * 8200 + 100));
    auto short_back = std::make_unique<SetRecord>();
    // Buffer 0: its header lies inside, its data does not; nothing is taken.
    EXPECT_EQ(blob_test::load(kSetRecordType, short_back.get(), cut).status, SchemaLoadStatus::Cut);
    // Checks all buffers, so a load that copied some of them before noticing the cut would fail
    // here.
    for (int32_t i = 0; i < 19; ++i) EXPECT_EQ(short_back->set.payloads[i].capacity, 0u) << i;
    EXPECT_EQ(short_back->set.count(), 0);
}

}  // namespace
