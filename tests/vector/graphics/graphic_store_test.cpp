// The graphic store: ids, block placement in the arena, the directory and id map written into
// the arena, replacing and releasing data, saved blobs in both byte orders (also cut, oversized
// and with bad offsets), duplicate merging on load, and a save through the user file store.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/game/records/blob_reshape.h"
#include "tests/platform/user_file_test_support.h"
#include "vector/graphics/graphic_store.h"

namespace {

constexpr uint32_t kDir = 0, kPairs = 485000, kData = 525000;

uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
void put_le32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// A graphic block of the given stream bytes (capacity = length).
struct Block {
    std::vector<uint8_t> bytes;
    explicit Block(std::vector<uint8_t> stream, uint32_t capacity = 0) {
        const uint32_t n = static_cast<uint32_t>(stream.size());
        const uint32_t cap = capacity ? capacity : n;
        bytes.assign(8 + cap, 0);
        put_le32(bytes.data(), cap);
        put_le32(bytes.data() + 4, n);
        std::memcpy(bytes.data() + 8, stream.data(), n);
    }
    const GraphicData& data() const { return *reinterpret_cast<const GraphicData*>(bytes.data()); }
};

std::unique_ptr<GraphicStore> fresh() { return std::make_unique<GraphicStore>(); }

std::vector<uint8_t> blob_of(GraphicStore& s) {
    ByteBuffer b;
    b.init();
    EXPECT_TRUE(s.build_blob(b));
    std::vector<uint8_t> v(b.data, b.data + b.size);
    b.release();
    return v;
}

// Directory entry j written by hand into an arena image.
void put_entry(uint8_t* arena, int j, uint32_t id, const char* name, uint16_t kind = 0, int32_t a = -1, int32_t b = -1,
               int32_t data_id = -1, uint8_t b1 = 0) {
    uint8_t* e = arena + kDir + j * 97;
    std::memset(e, 0, 97);
    put_le32(e, id);
    std::memcpy(e + 4, name, std::strlen(name));
    e[68] = static_cast<uint8_t>(kind);
    put_le32(e + 72, static_cast<uint32_t>(a));
    put_le32(e + 76, static_cast<uint32_t>(b));
    put_le32(e + 80, static_cast<uint32_t>(data_id));
    e[84] = 9;
    e[85] = b1;
    e[86] = 7;
    e[87] = 6;
    e[88] = 1;
    e[89] = 2;
    e[90] = 3;
    e[92] = 0x20;
    put_le32(e + 93, 0x00010002);
}
void put_pair(uint8_t* arena, int j, uint32_t id, uint32_t offset) {
    put_le32(arena + kPairs + j * 8, id);
    put_le32(arena + kPairs + j * 8 + 4, offset);
}
void put_block(uint8_t* arena, uint32_t offset, const std::vector<uint8_t>& stream) {
    put_le32(arena + kData + offset, static_cast<uint32_t>(stream.size()));
    put_le32(arena + kData + offset + 4, static_cast<uint32_t>(stream.size()));
    std::memcpy(arena + kData + offset + 8, stream.data(), stream.size());
}

// A saved blob around a hand-made arena: the header of a real save with the arena replaced.
std::vector<uint8_t> blob_with_arena(const std::vector<uint8_t>& arena) {
    auto s = fresh();
    std::vector<uint8_t> blob = blob_of(*s);
    const size_t head = blob.size() - GraphicStore::kArenaSize;
    std::memcpy(blob.data() + head, arena.data(), arena.size());
    return blob;
}

const std::vector<uint8_t> kEmptyStream = {0x00, 0x13, 0x88, 0x13, 0x88, 0x01, 0x01};

TEST(GraphicStore, AddsHandOutIdsAndWriteTheDirectoryAndEmptyBlocks) {
    auto s = fresh();
    EXPECT_EQ(s->add("first"), 1024);
    EXPECT_EQ(s->add("second"), 1025);
    ASSERT_EQ(s->count, 2);
    const uint8_t* a = s->arena.data;
    // Entry 1: id, name, default header (kind 0, ids -1, 0 0 5 5, rgb 255), flags and mask.
    const uint8_t* e = a + 97;
    EXPECT_EQ(le32(e), 1025u);
    EXPECT_STREQ(reinterpret_cast<const char*>(e + 4), "second");
    EXPECT_EQ(e[68] | e[69] << 8, 0);
    EXPECT_EQ(le32(e + 72), 0xFFFFFFFFu);
    EXPECT_EQ(le32(e + 76), 0xFFFFFFFFu);
    EXPECT_EQ(le32(e + 80), 0xFFFFFFFFu);
    EXPECT_EQ(std::vector<uint8_t>(e + 84, e + 92), (std::vector<uint8_t>{0, 0, 5, 5, 255, 255, 255, 0}));
    EXPECT_EQ(e[92], 0);
    EXPECT_EQ(le32(e + 93), 0u);
    EXPECT_EQ(le32(a + 2 * 97), 0u);  // entry 2 is empty
    // Blocks of 15 bytes placed one behind the other from the start of the data region.
    const std::vector<uint8_t> block = {7, 0, 0, 0, 7, 0, 0, 0, 0x00, 0x13, 0x88, 0x13, 0x88, 0x01, 0x01};
    EXPECT_EQ(std::vector<uint8_t>(a + kData, a + kData + 15), block);
    EXPECT_EQ(std::vector<uint8_t>(a + kData + 15, a + kData + 30), block);
    EXPECT_EQ(s->find_by_id(1025)->data, reinterpret_cast<const GraphicData*>(a + kData + 15));
    // The id map: both live pairs, the rest zero.
    uint32_t offsets[2] = {99, 99};
    for (int j = 0; j < 2; ++j) {
        const uint32_t id = le32(a + kPairs + j * 8);
        ASSERT_TRUE(id == 1024 || id == 1025);
        offsets[id - 1024] = le32(a + kPairs + j * 8 + 4);
    }
    EXPECT_EQ(offsets[0], 0u);
    EXPECT_EQ(offsets[1], 15u);
    EXPECT_EQ(le32(a + kPairs + 16), 0u);
}

TEST(GraphicStore, FullStoreRefusesTheNextAdd) {
    auto s = fresh();
    for (int i = 0; i < 3072; ++i) ASSERT_EQ(s->add("g"), 1024 + i);
    EXPECT_EQ(s->add("one more"), 0);
    EXPECT_EQ(s->count, 3072);
    EXPECT_EQ(s->free_slots(), 0);
}

TEST(GraphicStore, RemovingFreesTheBlockSpace) {
    auto s = fresh();
    const int32_t id = s->add("only");
    s->remove(id);
    EXPECT_EQ(s->count, 0);
    EXPECT_FALSE(s->has_id(id));
    const int32_t next = s->add("again");
    EXPECT_EQ(next, id + 1);
    EXPECT_EQ(s->find_by_id(next)->data, reinterpret_cast<const GraphicData*>(s->arena.data + kData));
    // A removed middle block's space is not reused by first fit behind the first block when
    // the gap is too small, but blocks after the last one are.
    const int32_t b = s->add("b");
    const int32_t c = s->add("c");
    s->remove(b);
    const Block big({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20});
    ASSERT_TRUE(s->set_data(*s->find_by_id(c), big.data()));
    // The new block of c (28 bytes) does not fit the 15-byte hole left by b.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(s->find_by_id(c)->data) - (s->arena.data + kData), 45);
}

TEST(GraphicStore, SetDataNeedsExistingDataAndStoresWhatTheBlockHolds) {
    auto s = fresh();
    GraphicItem stranger;
    stranger.id = 4000;
    const Block b({0x00, 0x13, 0x88, 0x13, 0x88, 0x01, 0x05, 0x10, 0x10, 0x01}, 100);
    EXPECT_FALSE(s->set_data(stranger, b.data()));
    EXPECT_EQ(s->data_map.count(), 0);

    const int32_t id = s->add("g");
    GraphicItem& it = *s->find_by_id(id);
    ASSERT_TRUE(s->set_data(it, b.data()));
    // Capacity is the length: a block never claims the space behind it.
    EXPECT_EQ(uint32_t{it.data->capacity}, 10u);
    EXPECT_EQ(uint32_t{it.data->used}, 10u);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(it.data) - (s->arena.data + kData), 15);
    EXPECT_EQ(s->data_of(id), it.data);
    EXPECT_TRUE(s->release_data(it));
    EXPECT_EQ(it.data, nullptr);
    EXPECT_FALSE(s->release_data(it));
    EXPECT_FALSE(s->can_edit(it));
}

TEST(GraphicStore, CopiesAndFindOrAdd) {
    auto s = fresh();
    const int32_t id = s->add("tree");
    s->find_by_id(id)->header.linked = 3;
    s->find_by_id(id)->header.ref_a = 11;
    s->find_by_id(id)->header.b3 = 9;
    const int32_t dup = s->duplicate(id);
    ASSERT_EQ(dup, id + 1);
    const GraphicItem& d = *s->find_by_id(dup);
    EXPECT_STREQ(d.name, "tree copy");
    EXPECT_EQ(d.header.linked, 0);   // reset
    EXPECT_EQ(d.header.ref_a, 11);  // kept
    EXPECT_EQ(d.header.b3, 9);      // kept
    EXPECT_EQ(std::memcmp(d.data, s->find_by_id(id)->data, 15), 0);
    EXPECT_EQ(s->duplicate(77), 0);

    // An equal graphic is found; another gets a new item named after the source.
    GraphicItem src;
    src.set_name("tree");
    Block stream(kEmptyStream);
    src.data = const_cast<GraphicData*>(&stream.data());
    src.header.b0 = 42;
    EXPECT_EQ(s->find_or_add(src, true), id);
    EXPECT_EQ(s->find_by_id(id)->header.b0, 42);
    src.set_name("bush");
    const int32_t added = s->find_or_add(src, true);
    EXPECT_EQ(added, dup + 1);
    EXPECT_STREQ(s->find_by_id(added)->name, "bush");
}

TEST(GraphicStore, FindByDataIdLooksOnlyAtSetHeaders) {
    auto s = fresh();
    const int32_t id = s->add("g");
    GraphicHeader& h = s->find_by_id(id)->header;
    h.document_id = 0x400001;
    EXPECT_EQ(s->find_by_data_id(0x400001), nullptr);  // kind 0: not set
    h.linked = 1;
    h.ref_a = 1;
    h.ref_b = 2;
    EXPECT_EQ(s->find_by_data_id(0x400001), s->find_by_id(id));
    h.document_id = 0x3FFFFF;
    EXPECT_EQ(s->find_by_data_id(0x3FFFFF), nullptr);
    EXPECT_EQ(s->find_by_data_id(0xFFFFFFFFu), nullptr);
}

TEST(GraphicStore, MarkUserItemsSwitchesTheFlags) {
    auto s = fresh();
    const int32_t id = s->add("g");
    s->find_by_id(id)->flags = kGraphicBuiltin;
    s->mark_user_items();
    EXPECT_EQ(s->find_by_id(id)->flags, kGraphicUser);
}

TEST(GraphicStoreBlob, RoundTripsInBothByteOrders) {
    auto s = fresh();
    const int32_t a = s->add("alpha");
    const int32_t b = s->add("beta");
    s->find_by_id(b)->category_mask = 0x81;
    const Block data({0x00, 0x13, 0x88, 0x13, 0x88, 0x01, 0x06, 1, 2, 3, 4, 0x01});
    ASSERT_TRUE(s->set_data(*s->find_by_id(a), data.data()));
    int32_t key = 5000, kept = a;
    bool found = false;
    const int32_t slot = s->id_remap.find_or_insert(&key, &found);
    reinterpret_cast<int32_t*>(s->id_remap.slot(slot))[0] = key;
    reinterpret_cast<int32_t*>(s->id_remap.slot(slot))[1] = kept;
    const std::vector<uint8_t> little = blob_of(*s);
    const size_t head = little.size() - GraphicStore::kArenaSize;
    std::vector<uint8_t> big = blob_test::other_order(std::vector<uint8_t>(little.begin(), little.begin() + head),
                                                      GraphicStore::kRootLayout);
    ASSERT_EQ(big.size(), head);
    ASSERT_NE(big, std::vector<uint8_t>(little.begin(), little.begin() + head));
    big.insert(big.end(), little.begin() + static_cast<long>(head), little.end());
    for (const std::vector<uint8_t>* blob : {&little, static_cast<const std::vector<uint8_t>*>(&big)}) {
        auto t = fresh();
        EXPECT_TRUE(t->load(blob->data(), static_cast<uint32_t>(blob->size())));
        ASSERT_EQ(t->count, 2);
        EXPECT_STREQ(t->find_by_id(a)->name, "alpha");
        EXPECT_EQ(t->find_by_id(b)->category_mask, 0x81u);
        EXPECT_EQ(uint32_t{t->find_by_id(a)->data->used}, 12u);
        EXPECT_EQ(t->find_by_id(a)->data->bytes()[7], 1);
        const int32_t* kept_id = nullptr;
        const int32_t rs = t->id_remap.find(5000);
        if (rs < t->id_remap.capacity()) kept_id = reinterpret_cast<const int32_t*>(t->id_remap.slot(rs)) + 1;
        ASSERT_NE(kept_id, nullptr);
        EXPECT_EQ(*kept_id, a);
        EXPECT_EQ(t->next_id, b + 1);
        EXPECT_EQ(t->add("gamma"), b + 1);
    }
}

TEST(GraphicStoreBlob, LoadMergesEqualGraphicsAndRecomputesNextId) {
    std::vector<uint8_t> arena(GraphicStore::kArenaSize, 0);
    put_entry(arena.data(), 0, 1200, "same");
    put_entry(arena.data(), 1, 1100, "other");
    put_entry(arena.data(), 2, 1300, "same");
    put_block(arena.data(), 0, kEmptyStream);
    put_block(arena.data(), 15, kEmptyStream);
    put_block(arena.data(), 30, kEmptyStream);
    put_pair(arena.data(), 0, 1200, 0);
    put_pair(arena.data(), 1, 1100, 15);
    put_pair(arena.data(), 2, 1300, 30);
    const std::vector<uint8_t> blob = blob_with_arena(arena);
    auto s = fresh();
    EXPECT_TRUE(s->load(blob.data(), static_cast<uint32_t>(blob.size())));
    ASSERT_EQ(s->count, 2);
    EXPECT_EQ(s->item(0).id, 1200);
    EXPECT_EQ(s->item(1).id, 1100);
    const int32_t r = s->id_remap.find(1300);
    ASSERT_LT(r, s->id_remap.capacity());
    EXPECT_EQ(reinterpret_cast<const int32_t*>(s->id_remap.slot(r))[1], 1200);
    EXPECT_EQ(s->next_id, 1201);  // the largest id left + 1

    // Ids all below 1,024: next_id is 1,024 whatever the root record held.
    std::vector<uint8_t> low(GraphicStore::kArenaSize, 0);
    put_entry(low.data(), 0, 50, "low", /*kind*/ 0, 4, 4, 4, /*b1*/ 77);
    put_block(low.data(), 0, kEmptyStream);
    put_pair(low.data(), 0, 50, 0);
    const std::vector<uint8_t> low_blob = blob_with_arena(low);
    auto t = fresh();
    t->next_id = 9999;
    EXPECT_TRUE(t->load(low_blob.data(), static_cast<uint32_t>(low_blob.size())));
    EXPECT_EQ(t->next_id, 1024);
    // A header with kind 0 loads as the default header apart from b1.
    const GraphicHeader& h = t->item(0).header;
    EXPECT_EQ(h.ref_a, -1);
    EXPECT_EQ(h.b0, 0);
    EXPECT_EQ(h.b1, 77);
    EXPECT_EQ(h.b2, 5);
    EXPECT_EQ(h.tail[0], 255);
    EXPECT_EQ(t->item(0).flags, 0x20);
    EXPECT_EQ(t->item(0).category_mask, 0x00010002u);
}

TEST(GraphicStoreBlob, DamagedBlobsStayInsideTheArenaAndTheBlob) {
    std::vector<uint8_t> arena(GraphicStore::kArenaSize, 0);
    put_entry(arena.data(), 0, 1500, "good");
    put_entry(arena.data(), 1, 1501, "past the end");
    put_entry(arena.data(), 2, 1502, "twin");
    put_entry(arena.data(), 3, 1502, "twin");
    put_block(arena.data(), 0, kEmptyStream);
    put_pair(arena.data(), 0, 1500, 0);
    put_pair(arena.data(), 1, 1501, GraphicStore::kDataRegionSize - 4);  // header leaves the region
    put_pair(arena.data(), 2, 1502, 0);
    put_pair(arena.data(), 3, 0xFFFFFFFFu, 0);  // the map's empty key
    const std::vector<uint8_t> blob = blob_with_arena(arena);
    auto s = fresh();
    // Two items linked to one pair: inconsistent, but what was linked is kept.
    EXPECT_FALSE(s->load(blob.data(), static_cast<uint32_t>(blob.size())));
    EXPECT_TRUE(s->has_id(1500));
    EXPECT_FALSE(s->has_id(1501));
    EXPECT_TRUE(s->has_id(1502));

    // Cut: only the bytes present are taken, the rest of the arena is zero.
    std::vector<uint8_t> cut(blob.begin(), blob.end() - static_cast<long>(GraphicStore::kArenaSize - 97));
    auto c = fresh();
    c->add("will be replaced");
    EXPECT_TRUE(c->load(cut.data(), static_cast<uint32_t>(cut.size())));
    EXPECT_EQ(c->count, 0);  // the entry survives but its pair was cut off

    // Oversized: the padding after the file's bytes is not copied past the arena.
    std::vector<uint8_t> padded = blob;
    padded.resize(blob.size() + GraphicStore::kHeaderAllowance, 0xAB);
    auto p = fresh();
    p->load(padded.data(), static_cast<uint32_t>(padded.size()));
    EXPECT_TRUE(p->has_id(1500));

    // A blob whose table is whole but whose root record is cut off is refused.
    const std::vector<uint8_t> head(blob.begin(), blob.end() - static_cast<long>(GraphicStore::kArenaSize + 100));
    auto r = fresh();
    const int32_t kept = r->add("kept");
    EXPECT_FALSE(r->load(head.data(), static_cast<uint32_t>(head.size())));
    EXPECT_TRUE(r->has_id(kept));
    // Foreign or cut-off table bytes: no root layout, the arena is still replaced and parsed.
    const std::vector<uint8_t> junk(blob.begin(), blob.begin() + 40);
    EXPECT_TRUE(r->load(junk.data(), static_cast<uint32_t>(junk.size())));
    EXPECT_EQ(r->count, 0);
}

class GraphicStoreSave : public user_file_test::UserFileFixture {};

TEST_F(GraphicStoreSave, SavesThroughTheUserFileStoreAndLoadsBackEqual) {
    auto s = fresh();
    const int32_t a = s->add("saved");
    const Block data({0x00, 0x13, 0x88, 0x13, 0x88, 0x01, 0x06, 9, 8, 7, 6, 0x01});
    ASSERT_TRUE(s->set_data(*s->find_by_id(a), data.data()));
    UserFileDescriptor d = descriptor("graphics", "store");
    d.max_data_size = GraphicStore::kArenaSize + GraphicStore::kHeaderAllowance;
    ASSERT_TRUE(s->save(&user_, d, {nullptr, 0}, store_));
    EXPECT_TRUE(s->is_writing());
    // Editing waits for the write; the id is consumed all the same.
    EXPECT_EQ(s->add("refused"), 0);
    EXPECT_FALSE(s->set_data(*s->find_by_id(a), data.data()));
    EXPECT_FALSE(s->save(&user_, d, {nullptr, 0}, store_));
    for (int i = 0; i < 20000 && s->is_writing(); ++i) {
        store_->update(0.016f);
        s->update(0.016f);
        host::sleep_ms(1);
    }
    ASSERT_FALSE(s->is_writing());
    EXPECT_EQ(s->add("after"), a + 2);

    std::string bytes(GraphicStore::kArenaSize + GraphicStore::kHeaderAllowance, '\0');
    ASSERT_EQ(read(d, &bytes), kAsyncSucceeded);
    auto t = fresh();
    EXPECT_TRUE(t->load(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size())));
    ASSERT_EQ(t->count, 1);
    EXPECT_STREQ(t->item(0).name, "saved");
    EXPECT_EQ(std::memcmp(t->item(0).data, data.bytes.data(), data.bytes.size()), 0);
    EXPECT_EQ(t->next_id, a + 1);
}

}  // namespace
