// The document's text listing of its stream (and its file export) and the random drawing
// generator.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/services/service_registry.h"
#include "tests/vector/support/memory_files.h"
#include "vector/editor/vector_document.h"

namespace {

std::unique_ptr<VectorDocument> opened(const std::vector<uint8_t>& stream) {
    auto d = std::make_unique<VectorDocument>();
    d->load(nullptr);
    GraphicItem it;
    it.data = GraphicData::copy_of(stream.data(), static_cast<uint32_t>(stream.size()));
    ServiceRegistry registry;
    int dummy_renderer = 0;
    d->open_item(&registry, &it, reinterpret_cast<VectorRenderer*>(&dummy_renderer));
    GraphicData::release(it.data);
    return d;
}

// Coordinate codes are 1/12.8 units: 0x0010 is 1.25, 0x0020 2.5, 0x0100 20, 0x0200 40.
const std::vector<uint8_t> kStream = {
    0x00, 0x13, 0x88, 0x13, 0x88, 0x01,                          // frame 5,000 x 5,000, ratio 1
    0x02,                                                        // begin path
    0x08, 0x00, 0x10, 0x00, 0x20,                                // move to (1.25, 2.5)
    0x06, 0xFF, 0x80, 0x00, 0x10,                                // solid colour
    0x0A, 1, 2, 3, 4, 5, 6, 7, 8, 0x01, 0x00, 0x02, 0x00,        // linear default, centre (20, 40)
    0x0C, 0x01, 0x00, 0x02, 0x00, 0x00, 0x10, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00,  // bezier
    0x07, 0x09, 0x01,                                            // fill, end shape, end
};

TEST(VectorDocumentExport, ListsEveryCommandWithDecodedOperands) {
    auto d = opened(kStream);
    ASSERT_EQ(d->shape_count(), 1);
    EXPECT_EQ(d->stream_text(),
              "0 5000 5000 1\n"
              "2\n"
              "8 1.250 2.500\n"
              "6 255 128 0 16\n"
              "10 1 2 3 4 5 6 7 8 20.000 40.000\n"
              "12 20.000 40.000 1.250 2.500 0.000 0.000\n"
              "7\n"
              "9\n"
              "1\n");
}

TEST(VectorDocumentExport, WritesTheListingThroughTheRegistryFileSystem) {
    auto d = opened(kStream);
    MemoryFiles files;
    ServiceRegistry registry;
    // Without a file system in the registry nothing is written anywhere.
    d->export_text(&registry, "listing.txt");
    d->export_text(nullptr, "listing.txt");
    EXPECT_TRUE(files.files.empty());
    registry.set(GraphicTable::kFileSystemName, static_cast<FileSystem*>(&files));
    files.files["listing.txt"] = {'o', 'l', 'd'};
    d->export_text(&registry, "listing.txt");
    const std::string text = d->stream_text();
    ASSERT_EQ(files.files.count("listing.txt"), 1u);
    EXPECT_EQ(std::string(files.files["listing.txt"].begin(), files.files["listing.txt"].end()), text);
}

TEST(VectorDocumentExport, RandomDrawingsFillTheDocumentWithinItsBudget) {
    auto d = std::make_unique<VectorDocument>();
    d->load(nullptr);
    std::srand(7);
    d->fill_random(nullptr, nullptr);
    // Ten shapes of two 48-point paths do not all fit in 8,192 bytes; every stored one does, and
    // passes past the stored count still insert after the last shape.
    EXPECT_GT(d->shape_count(), 2);
    EXPECT_LE(d->shape_count(), 10);
    EXPECT_LE(d->working->used, VectorDocument::kDocumentBytes);
    int32_t at = 6;
    for (int32_t i = 0; i < d->shape_count(); ++i) {
        EXPECT_EQ(d->shape_offset(i), at) << i;
        at += d->shape_length(i);
    }
    EXPECT_EQ(static_cast<uint32_t>(at + 1), uint32_t{d->working->used});
    ASSERT_TRUE(d->decode_shape(0));
    EXPECT_EQ(d->shape.path_count(), 2);
    EXPECT_TRUE(d->shape.path_ref(1).started);
    EXPECT_GT(d->shape.path_ref(1).point_count(), 0);
}

}  // namespace
