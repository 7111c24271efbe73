// The vector document's stream: starting, committing, inserting, replacing, removing and moving
// shapes, opening items, drawing with the current shape spliced in, undo and redo against shape
// histories, imports of graphics and SVG text, and storing into a graphic store.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/services/service_registry.h"
#include "render/texture_resource.h"
#include "vector/editor/vector_document.h"
#include "vector/graphics/graphic_store.h"

namespace {

const std::vector<uint8_t> kEmptyDocument = {0x00, 0x13, 0x88, 0x13, 0x88, 0x01, 0x01};

std::vector<uint8_t> stream_of(const VectorDocument& d) {
    return std::vector<uint8_t>(d.working->bytes(), d.working->bytes() + d.working->used);
}
std::vector<uint8_t> shape_bytes(const VectorDocument& d, int32_t i) {
    const uint8_t* b = d.working->bytes() + d.shape_offset(i);
    return std::vector<uint8_t>(b, b + d.shape_length(i));
}

// Gives the current shape a triangle of n extra points at a position of its own.
void draw(VectorDocument& d, float at, int n = 2) {
    d.shape.move_to(at, at, 0);
    for (int i = 0; i < n; ++i) ASSERT_TRUE(d.shape.line_to(at + 20.0f * (i + 1), at + 5.0f * i, 0));
}

struct Doc {
    std::unique_ptr<VectorDocument> d = std::make_unique<VectorDocument>();
    Doc() { d->load(nullptr); }
    VectorDocument* operator->() { return d.get(); }
    VectorDocument& operator*() { return *d; }
    // Stores shapes one after another at positions 100, 200, ...
    void shapes(int n) {
        for (int i = 0; i < n; ++i) {
            draw(*d, 100.0f * (i + 1));
            if (d->shape_count() == 0) ASSERT_TRUE(d->add_first_shape(nullptr, nullptr));
            else ASSERT_TRUE(d->insert_shape(nullptr, nullptr, d->shape_count() - 1));
        }
    }
};

void expect_invariants(const VectorDocument& d) {
    int32_t at = 6;
    for (int32_t i = 0; i < d.shape_count(); ++i) {
        EXPECT_EQ(d.shape_offset(i), at) << i;
        EXPECT_EQ(d.working->bytes()[at], kOpBeginPath) << i;
        at += d.shape_length(i);
        EXPECT_EQ(d.working->bytes()[at - 1], kOpEndShape) << i;
    }
    EXPECT_EQ(static_cast<uint32_t>(at + 1), uint32_t{d.working->used});
    EXPECT_EQ(d.working->bytes()[uint32_t{d.working->used} - 1], kOpEnd);
}

TEST(VectorDocument, LoadStartsAnEmptyDocument) {
    Doc d;
    EXPECT_EQ(stream_of(*d), kEmptyDocument);
    EXPECT_EQ(uint32_t{d->working->capacity}, 8192u);
    EXPECT_EQ(d->shape_count(), 0);
    EXPECT_EQ(d->shape.byte_budget, 8192);
    EXPECT_NE(d->history, nullptr);
    EXPECT_NE(d->shape.history, nullptr);
    EXPECT_EQ(d->item.data, d->published);
}

TEST(VectorDocument, CommitsKeepOffsetsAndLengthsInStep) {
    Doc d;
    draw(*d, 100);
    const int32_t first = d->shape.encoded_size();
    ASSERT_TRUE(d->add_first_shape(nullptr, nullptr));
    EXPECT_EQ(d->shape_offset(0), 6);
    EXPECT_EQ(d->shape_length(0), first);
    EXPECT_EQ(d->shape.source_index, 0);
    EXPECT_EQ(uint32_t{d->working->used}, static_cast<uint32_t>(6 + first + 1));
    EXPECT_EQ(d->revision, 1);
    // After the last shape: appended. After a middle one: inserted at index + 1.
    draw(*d, 300);
    ASSERT_TRUE(d->insert_shape(nullptr, nullptr, 0));
    EXPECT_EQ(d->shape.source_index, 1);
    const std::vector<uint8_t> last = shape_bytes(*d, 1);
    draw(*d, 200, 4);
    const int32_t middle = d->shape.encoded_size();
    ASSERT_TRUE(d->insert_shape(nullptr, nullptr, 0));
    ASSERT_EQ(d->shape_count(), 3);
    EXPECT_EQ(d->shape_length(1), middle);
    EXPECT_EQ(d->shape_offset(2), 6 + first + middle);
    EXPECT_EQ(shape_bytes(*d, 2), last);
    expect_invariants(*d);

    // Removing shape 1 moves shape 2 down by its length.
    ASSERT_TRUE(d->remove_shape(1));
    ASSERT_EQ(d->shape_count(), 2);
    EXPECT_EQ(d->shape_offset(1), 6 + first);
    EXPECT_EQ(shape_bytes(*d, 1), last);
    expect_invariants(*d);
    EXPECT_FALSE(d->remove_shape(2));
    EXPECT_FALSE(d->decode_shape(-1));
}

TEST(VectorDocument, MovesSwapNeighbours) {
    Doc d;
    d.shapes(3);
    const std::vector<uint8_t> a = shape_bytes(*d, 0), b = shape_bytes(*d, 1);
    const int32_t rev = d->revision;
    EXPECT_FALSE(d->move_shape(nullptr, nullptr, 0, -1));
    EXPECT_EQ(d->revision, rev + 1);
    EXPECT_TRUE(d->move_shape(nullptr, nullptr, 0, +1));
    EXPECT_EQ(shape_bytes(*d, 0), b);
    EXPECT_EQ(shape_bytes(*d, 1), a);
    expect_invariants(*d);
    EXPECT_FALSE(d->move_shape(nullptr, nullptr, 2, +1));
}

TEST(VectorDocument, ReplaceIsRefusedNearTheBudget) {
    Doc d;
    d.shapes(1);
    ASSERT_TRUE(d->decode_shape(0));
    // Grow the current shape until the stream with it would come within 768 bytes of 8,192.
    const float y = 900.0f;
    for (int i = 0; d->working->used - d->shape_length(0) + d->shape.encoded_size() + 768 <= 8192; ++i)
        ASSERT_TRUE(d->shape.line_to(10.0f + (i % 400) * 10.0f, y + (i / 400) * 20.0f, 0)) << i;
    const std::vector<uint8_t> before = stream_of(*d);
    EXPECT_FALSE(d->replace_shape(nullptr, nullptr, 0));
    EXPECT_EQ(stream_of(*d), before);
}

TEST(VectorDocument, OpenItemSplitsAtEndOfShapeCommands) {
    Doc d;
    d.shapes(3);
    GraphicItem it;
    it.data = GraphicData::copy_of(d->working->bytes(), d->working->used);
    const std::vector<int32_t> lengths = {d->shape_length(0), d->shape_length(1), d->shape_length(2)};
    Doc e;
    int dummy_renderer = 0;
    ServiceRegistry* no_registry = nullptr;
    // Without a registry nothing is opened.
    e->open_item(no_registry, &it, reinterpret_cast<VectorRenderer*>(&dummy_renderer));
    EXPECT_EQ(e->shape_count(), 0);
    GraphicData::release(it.data);

    // The split itself, through a registry that holds nothing.
    ServiceRegistry registry;
    std::vector<uint8_t> s = stream_of(*d);
    it.data = GraphicData::copy_of(s.data(), static_cast<uint32_t>(s.size()));
    e->open_item(&registry, &it, reinterpret_cast<VectorRenderer*>(&dummy_renderer));
    ASSERT_EQ(e->shape_count(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(e->shape_length(i), lengths[static_cast<size_t>(i)]);
    EXPECT_EQ(e->shape_offset(0), 6);
    GraphicData::release(it.data);

    // 40 bytes without an end-of-shape command: one shape of 33 bytes from byte 6.
    std::vector<uint8_t> plain = {0x00, 0x13, 0x88, 0x13, 0x88, 0x01, 0x02, 0x08, 0x00, 0x10, 0x00, 0x10};
    while (plain.size() < 39) plain.push_back(0x07);
    plain.push_back(0x01);
    it.data = GraphicData::copy_of(plain.data(), 40);
    e->open_item(&registry, &it, reinterpret_cast<VectorRenderer*>(&dummy_renderer));
    ASSERT_EQ(e->shape_count(), 1);
    EXPECT_EQ(e->shape_offset(0), 6);
    EXPECT_EQ(e->shape_length(0), 33);
    GraphicData::release(it.data);

    // More than the document holds is refused.
    GraphicData* big = GraphicData::allocate(9000);
    big->used = 9000;
    std::memset(big->bytes(), 7, 9000);
    it.data = big;
    e->open_item(&registry, &it, reinterpret_cast<VectorRenderer*>(&dummy_renderer));
    EXPECT_EQ(e->shape_count(), 1);
    GraphicData::release(big);
}

TEST(VectorDocument, RenderSplicesTheCurrentShape) {
    Doc d;
    d.shapes(3);
    TextureResource target;
    d->view_target = &target;
    ASSERT_TRUE(d->decode_shape(1));
    draw(*d, 700, 3);  // a changed shape 1
    const std::vector<uint8_t> s0 = shape_bytes(*d, 0), s2 = shape_bytes(*d, 2);
    std::vector<uint8_t> enc(static_cast<size_t>(d->shape.encoded_size()));
    d->shape.encode(enc.data());
    EXPECT_FALSE(d->render(nullptr, nullptr));  // nothing to draw with, stays dirty
    std::vector<uint8_t> expected(kEmptyDocument.begin(), kEmptyDocument.begin() + 6);
    for (const std::vector<uint8_t>* part : {&s0, static_cast<const std::vector<uint8_t>*>(&enc), &s2}) expected.insert(expected.end(), part->begin(), part->end());
    expected.push_back(0x01);
    EXPECT_EQ(std::vector<uint8_t>(d->published->bytes(), d->published->bytes() + uint32_t{d->published->used}), expected);
    EXPECT_EQ(static_cast<int32_t>(uint32_t{d->published->used}), d->spliced_size());
    // With no source index the shape is added at the end.
    d->shape.source_index = -1;
    d->dirty = 1;
    d->render(nullptr, nullptr);
    std::vector<uint8_t> added = stream_of(*d);
    added.pop_back();
    added.insert(added.end(), enc.begin(), enc.end());
    added.push_back(0x01);
    EXPECT_EQ(std::vector<uint8_t>(d->published->bytes(), d->published->bytes() + uint32_t{d->published->used}), added);
    d->view_target = nullptr;
}

TEST(VectorDocument, UndoStepsWhicheverSnapshotIsNewer) {
    Doc d;
    d.shapes(1);
    const std::vector<uint8_t> one = stream_of(*d);
    d->push_history(nullptr, 5);
    d.shapes(1);
    d->push_history(nullptr, 20);
    ASSERT_EQ(d->history->count(), 2);
    EXPECT_EQ(d->history->cursor, 1);
    // Shape snapshots at tag 10 (older than the document's 20).
    draw(*d, 50);
    vector_shape_commit_with_history(d->shape, *d, 9);
    vector_shape_commit_with_history(d->shape, *d, 10);
    ASSERT_EQ(d->shape.history->count(), 2);
    EXPECT_TRUE(d->undo(nullptr, nullptr));
    EXPECT_EQ(d->history->cursor, 0);
    EXPECT_EQ(stream_of(*d), one);
    EXPECT_EQ(d->shape_count(), 1);
    // Redo moves the document forward again.
    EXPECT_TRUE(d->redo(nullptr, nullptr));
    EXPECT_EQ(d->history->cursor, 1);
    EXPECT_EQ(d->shape_count(), 2);

    // Tags exchanged: the shape history steps.
    Doc e;
    e.shapes(1);
    e->push_history(nullptr, 10);
    draw(*e, 60);
    vector_shape_commit_with_history(e->shape, *e, 19);
    vector_shape_commit_with_history(e->shape, *e, 20);
    ASSERT_EQ(e->shape.history->cursor, 1);
    EXPECT_TRUE(e->undo(nullptr, nullptr));
    EXPECT_EQ(e->shape.history->cursor, 0);
    EXPECT_EQ(e->history->cursor, 0);
    EXPECT_FALSE(e->undo(nullptr, nullptr));  // 19 >= 10 and the shape is at its first snapshot
}

// Snapshots dropped after the cursor by a new push leave the byte estimate: after any number of
// undo-and-push rounds it is what the history holds, so pushes are not refused for bytes long gone.
TEST(VectorDocument, DroppedSnapshotsLeaveTheByteEstimate) {
    Doc d;
    d.shapes(1);
    d->push_history(nullptr, 1);
    const uint32_t one = d->history->byte_total;
    ASSERT_GT(one, DocumentHistory::kSnapshotBytes);
    d->push_history(nullptr, 2);
    d->push_history(nullptr, 3);
    EXPECT_EQ(d->history->byte_total, 3 * one);
    for (int round = 0; round < 50; ++round) {
        ASSERT_TRUE(d->undo(nullptr, nullptr));
        ASSERT_TRUE(d->undo(nullptr, nullptr));
        ASSERT_EQ(d->history->cursor, 0);
        d->push_history(nullptr, 10 + round);  // drops the two snapshots after the cursor
        ASSERT_EQ(d->history->count(), 2);
        d->push_history(nullptr, 100 + round);
        ASSERT_EQ(d->history->count(), 3);
    }
    EXPECT_EQ(d->history->byte_total, 3 * one);
}

TEST(VectorDocument, ImportsItemsAndTellsWhatFits) {
    Doc d;
    GraphicItem it;
    EXPECT_FALSE(d->can_import(&it));
    uint8_t zero[8] = {};
    it.data = reinterpret_cast<GraphicData*>(zero);
    EXPECT_FALSE(d->can_import(&it));  // length 0
    EXPECT_FALSE(d->decode_record_stream(nullptr, nullptr, &it));
    Doc src;
    src.shapes(2);
    it.data = src->working;
    EXPECT_TRUE(d->can_import(&it));
    EXPECT_TRUE(d->decode_record_stream(nullptr, nullptr, &it));
    EXPECT_EQ(d->shape.path_count(), 2);  // the two shapes' paths into the current shape
    // A graphic whose length reaches 8,192 - total size cannot be imported.
    GraphicData* big = GraphicData::allocate(8192);
    big->used = static_cast<uint32_t>(8192 - d->total_size());
    it.data = big;
    EXPECT_FALSE(d->can_import(&it));
    big->used -= 1;
    EXPECT_TRUE(d->can_import(&it));
    GraphicData::release(big);
}

TEST(VectorDocument, SvgShapesReplaceTheCurrentStoredShape) {
    Doc d;
    d.shapes(3);
    ASSERT_TRUE(d->decode_shape(2));
    const std::vector<uint8_t> s0 = shape_bytes(*d, 0);
    std::string svg =
        "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'>"
        "<rect x='10' y='10' width='20' height='20' fill='#ff0000'/>"
        "<rect x='40' y='40' width='20' height='20' fill='#00ff00'/>"
        "<rect x='70' y='10' width='20' height='20' fill='#0000ff'/></svg>";
    EXPECT_EQ(d->import_svg_text(nullptr, nullptr, svg.data()), 3);
    ASSERT_EQ(d->shape_count(), 5);
    EXPECT_EQ(shape_bytes(*d, 0), s0);
    expect_invariants(*d);
    // The three imports carry their colours (solid colour commands 06 R G B A).
    const uint8_t reds[3] = {255, 0, 0};
    for (int i = 0; i < 3; ++i) {
        const std::vector<uint8_t> b = shape_bytes(*d, 2 + i);
        bool found = false;
        for (size_t k = 0; k + 4 < b.size(); ++k)
            if (b[k] == kOpSolidColour && b[k + 1] == reds[i] && b[k + 4] == 255) found = true;
        EXPECT_TRUE(found) << i;
    }
    // Into an empty document the first shape becomes shape 0.
    Doc e;
    std::string one = "<svg width='50' height='50'><rect x='5' y='5' width='10' height='10' fill='#112233'/></svg>";
    EXPECT_EQ(e->import_svg_text(nullptr, nullptr, one.data()), 1);
    EXPECT_EQ(e->shape_count(), 1);
    expect_invariants(*e);
    EXPECT_EQ(e->import_svg_text(nullptr, nullptr, nullptr), 0);
}

TEST(VectorDocument, StoresIntoAGraphicStoreAndOpensBackEqual) {
    Doc d;
    d.shapes(2);
    auto store = std::make_unique<GraphicStore>();
    const int32_t id = store->add("drawing");
    GraphicItem& it = *store->find_by_id(id);
    ASSERT_TRUE(d->store_into(it, *store));
    EXPECT_EQ(uint32_t{d->working->capacity}, 8192u);
    ASSERT_NE(it.data, nullptr);
    EXPECT_EQ(uint32_t{it.data->capacity}, uint32_t{d->working->used});
    EXPECT_EQ(std::vector<uint8_t>(it.data->bytes(), it.data->bytes() + uint32_t{it.data->used}), stream_of(*d));
    ServiceRegistry registry;
    int dummy = 0;
    Doc e;
    e->open_item(&registry, &it, reinterpret_cast<VectorRenderer*>(&dummy));
    EXPECT_EQ(stream_of(*e), stream_of(*d));
    EXPECT_EQ(e->shape_count(), 2);
}

TEST(VectorDocument, TransformMovesEveryCoordinate) {
    Doc d;
    d->shape.move_to(100, 200, 0);
    ASSERT_TRUE(d->shape.line_to(300, 400, 0));
    ASSERT_TRUE(d->add_first_shape(nullptr, nullptr));
    d->transform({10, 20}, {2, 1}, nullptr);
    const std::vector<uint8_t> b = shape_bytes(*d, 0);
    bool moved = false;
    for (size_t k = 0; k + 4 < b.size(); ++k)
        if (b[k] == kOpLineTo && decode_coordinate(&b[k + 1]) == 620.0f && decode_coordinate(&b[k + 3]) == 420.0f)
            moved = true;
    EXPECT_TRUE(moved);
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    d->transform({0, 0}, {1, 1}, grey);
    bool painted = false;
    const std::vector<uint8_t> c = stream_of(*d);
    for (size_t k = 0; k + 4 < c.size(); ++k)
        if (c[k] == kOpSolidColour && c[k + 4] == 255 && c[k + 1] == encode_colour(0.5f)) painted = true;
    EXPECT_TRUE(painted);
}

TEST(VectorDocument, ClipboardCopiesPathsUnderTheBudget) {
    Doc d;
    draw(*d, 100, 3);
    d->copy_to_clipboard();
    ASSERT_EQ(d->clipboard.path_count(), 1);
    EXPECT_EQ(d->clipboard.path_ref(0).point_count(), 3);
    EXPECT_EQ(d->clipboard.path_ref(0).start.x, 100.0f);
    d->shape.reset();
    d->paste_clipboard();
    EXPECT_EQ(d->shape.path_ref(0).point_count(), 3);
    EXPECT_EQ(d->shape.path_ref(0).point(2).x, d->clipboard.path_ref(0).point(2).x);
}

}  // namespace
