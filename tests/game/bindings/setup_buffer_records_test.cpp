/*
 * Checks how setup buffer records are built, copied and exchanged with a table of tagged slots.
 * Copies have to rebuild internal pointers, since graphic items refer to payloads stored in the
 * same set. The holder tests then follow data both ways: state and helper values go out into a
 * slot, and a slot comes back through a scene node that yields the cached transform. Fill patterns
 * such as 0xEE and 0xAB expose bytes that should stay unwritten.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "game/bindings/setup_buffer_records.h"

namespace {

// Builds a block of two 32-bit words, both holding the payload size, followed by that many fill
// bytes. A size of 32 gives 40 bytes in total.
std::vector<uint8_t> graphic_block(uint32_t used, uint8_t fill) {
    std::vector<uint8_t> b(8 + used, fill);
    std::memcpy(b.data(), &used, 4);
    std::memcpy(b.data() + 4, &used, 4);
    return b;
}
void add_graphic(SetupBufferSet& r, int32_t id, uint8_t fill) {
    const std::vector<uint8_t> b = graphic_block(32, fill);
    // The block is a local that dies on return, so the set must copy the bytes. Later checks on
    // the payload contents depend on that.
    r.graphics.set(id, *reinterpret_cast<const GraphicData*>(b.data()));
}

TEST(SetupBufferRecords, SizesAndConstruction) {
    EXPECT_EQ(sizeof(Bytes8K), 8200u);
    EXPECT_EQ(sizeof(SetupRecordHolder), 193968u);
    auto r = std::make_unique<SetupBufferRecord>();
    EXPECT_EQ(r->scale, 6.0f);
    EXPECT_EQ(r->limit, 666.0f);
    // Only the upper bound's sign is checked; the lower bound just has to be infinite.
    EXPECT_TRUE(std::isinf(r->bound_lo) && std::isinf(r->bound_hi) && r->bound_hi > 0);
    EXPECT_EQ(r->buffers.engine.byte_d, 29);
    EXPECT_EQ(r->buffers.engine.word_c, 0u);
    EXPECT_EQ(r->buffers.graphics.slot_map.capacity(), 25);
    EXPECT_EQ(r->buffers.has_optional_word, 0);
}

TEST(SetupBufferRecords, CopyRangeCopiesWholeBuffersAndReturnsTheEnd) {
    auto src = std::make_unique<Bytes8K[]>(3);
    auto dst = std::make_unique<Bytes8K[]>(4);
    std::memset(src.get(), 0, 3 * sizeof(Bytes8K));
    std::memset(dst.get(), 0xEE, 4 * sizeof(Bytes8K));
    for (int i = 0; i < 3; ++i) {
        src[i].used = static_cast<uint32_t>(i + 1);
        // The last byte lies far beyond the used count of 1 to 3, so a copy limited to the used
        // bytes would miss it.
        src[i].bytes[8191] = static_cast<uint8_t>(0x40 + i);
    }
    // As with std::copy, the result points one past the last element written.
    EXPECT_EQ(copy_bytes8k_range(src.get(), src.get() + 3, dst.get()), dst.get() + 3);
    EXPECT_EQ(dst[2].used, 3u);
    EXPECT_EQ(dst[2].bytes[8191], 0x42);
    EXPECT_EQ(dst[3].bytes[0], 0xEE);  // past the range: untouched
}

TEST(SetupBufferRecords, AssignedItemsPointIntoTheDestinationsOwnBuffers) {
    auto src = std::make_unique<SetupBufferRecord>();
    auto dst = std::make_unique<SetupBufferRecord>();
    add_graphic(src->buffers, 7, 0x11);
    add_graphic(src->buffers, 9, 0x22);
    src->buffers.engine.word_a = 0x1122334455667788ull;
    src->buffers.engine.tail[SetupEnginePart::kTailBytes - 1] = 0x5A;
    src->items[11][59] = 0x77;
    src->words_b[12] = 1234;
    src->buffers.has_optional_word = 1;
    src->buffers.optional_word = -8;
    src->flag = 1;

    *dst = *src;
    const GraphicSet19& g = dst->buffers.graphics;
    ASSERT_EQ(g.count(), 2);
    for (int32_t id : {7, 9}) {
        const int32_t e = g.entry_of(id);
        ASSERT_GE(e, 0);
        // A plain member-wise copy would leave this pointer aimed at the source's payloads, and it
        // would dangle once the source is destroyed.
        EXPECT_EQ(g.items[e].data, g.payloads[e].as_data()) << id;
        EXPECT_EQ(g.items[e].id, id);
    }
    EXPECT_EQ(g.payloads[g.entry_of(9)].bytes[0], 0x22);
    EXPECT_EQ(dst->buffers.engine.word_a, 0x1122334455667788ull);
    EXPECT_EQ(dst->buffers.engine.tail[SetupEnginePart::kTailBytes - 1], 0x5A);
    EXPECT_EQ(dst->items[11][59], 0x77);
    EXPECT_EQ(dst->words_b[12], 1234u);
    EXPECT_EQ(dst->buffers.optional_word, -8);
    EXPECT_EQ(dst->flag, 1);
    // The source's items still point at the source.
    EXPECT_EQ(src->buffers.graphics.items[0].data, src->buffers.graphics.payloads[0].as_data());
}

TEST(SetupBufferRecords, UnsetOptionalWordAndSelfAssignment) {
    auto src = std::make_unique<SetupBufferSet>();
    auto dst = std::make_unique<SetupBufferSet>();
    dst->has_optional_word = 1;
    dst->optional_word = 55;
    SetupBufferSet::assign(*dst, *src);
    EXPECT_EQ(dst->optional_word, 55);  // the source holds none: the word is kept
    // The flag is copied even when the word is not, so the retained 55 no longer counts as set.
    EXPECT_EQ(dst->has_optional_word, 0);

    add_graphic(*src, 3, 0x33);
    src->engine.tail[0] = 9;
    // Self-assignment must not clear the set before reading from it; the graphic, its payload, its
    // pointer and the engine tail all have to survive.
    SetupBufferSet::assign(*src, *src);
    EXPECT_EQ(src->graphics.count(), 1);
    EXPECT_EQ(src->graphics.payloads[0].bytes[31], 0x33);
    EXPECT_EQ(src->graphics.get(3)->data, src->graphics.payloads[0].as_data());
    EXPECT_EQ(src->engine.tail[0], 9);
}

// Records which slot the holder passes on, and derives a predictable transform: value i is the
// first input times i, so an input of 2 gives 14 at index 7.
struct RecordingNode : SetupSceneNode {
    SetupSlot* applied = nullptr;
    float applied_x = 0;
    void apply_slot(SetupSlot& slot, const SetupTransform& value) override {
        applied = &slot;
        applied_x = value.values[0];
    }
    void transform_for(const SetupTransform& value, SetupCachedTransform& out) override {
        for (int i = 0; i < 8; ++i) out.values[i] = value.values[0] * static_cast<float>(i);
    }
};

// The static counter outlives single objects and tests, so a test has to reset it before relying
// on it.
struct CountedObject : SetupSharedObject {
    static inline int destroyed = 0;
    ~CountedObject() override { ++destroyed; }
};

TEST(SetupBufferRecords, HolderExchangesItsTaggedSlot) {
    auto table = std::make_unique<TaggedSlotTable>();
    std::memset(table.get(), 0xAB, sizeof *table);
    // With two tagged slots, the first one found is used: slot 40 is written and slot 70 keeps its
    // fill.
    table->tags[40] = kSetupSlotTag;
    table->tags[70] = kSetupSlotTag;
    // Declared outside the holder's scope, so the node outlives the holder that points to it.
    RecordingNode node;
    auto* helper = new CountedObject;
    helper->exported_int = 17;
    helper->exported_byte = 3;
    CountedObject::destroyed = 0;
    {
        auto holder = std::make_unique<SetupRecordHolder>();
        holder->attach(&node, helper, nullptr);
        holder->state_vectors[4].values[3] = 2.5f;
        holder->state_ints[0] = -1;
        holder->state_ints[2] = 9;
        // State vectors and ints go to the same indices in the slot, whereas ints[3] and the
        // marker come from the helper's exported values, 17 and 3.
        ASSERT_TRUE(holder->write_slot(*table));
        const SetupSlot& s = table->slots[40];
        EXPECT_EQ(s.vectors[4][3], 2.5f);
        EXPECT_EQ(s.ints[0], -1);
        EXPECT_EQ(s.ints[2], 9);
        EXPECT_EQ(s.ints[3], 17);
        EXPECT_EQ(s.marker, 3);
        EXPECT_EQ(s.reserved[0], 0xAB);  // the two bytes before the marker are not written
        EXPECT_EQ(table->slots[70].ints[0], static_cast<int32_t>(0xABABABAB));

        holder->transform_value.values[0] = 2.0f;
        // Reading hands the slot and transform_value to the node, then leaves current_transform
        // pointing at the holder's own cache, which the node's transform_for has filled.
        ASSERT_TRUE(holder->read_slot(*table));
        EXPECT_EQ(node.applied, &table->slots[40]);
        EXPECT_EQ(node.applied_x, 2.0f);
        ASSERT_EQ(holder->current_transform, &holder->cached_transform);
        EXPECT_EQ(holder->cached_transform.values[7], 14.0f);
        helper->release();  // the caller's reference; the holder keeps one
        EXPECT_EQ(CountedObject::destroyed, 0);
    }
    // Leaving the scope destroyed the holder, which dropped the last reference exactly once.
    EXPECT_EQ(CountedObject::destroyed, 1);
}

TEST(SetupBufferRecords, NoTagNoChange) {
    auto table = std::make_unique<TaggedSlotTable>();
    std::memset(table.get(), 0, sizeof *table);
    RecordingNode node;
    auto holder = std::make_unique<SetupRecordHolder>();
    // Both optional pointers may be null here, as neither call gets past the search for a tag.
    holder->attach(&node, nullptr, nullptr);
    holder->state_ints[0] = 5;
    EXPECT_FALSE(holder->write_slot(*table));
    EXPECT_FALSE(holder->read_slot(*table));
    EXPECT_EQ(holder->current_transform, nullptr);
    EXPECT_EQ(node.applied, nullptr);
    // The pending state value 5 must not have reached any slot.
    for (const SetupSlot& s : table->slots) EXPECT_EQ(s.ints[0], 0);
}

}  // namespace
