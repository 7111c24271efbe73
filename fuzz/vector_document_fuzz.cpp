// The vector document's opening of a graphic: the bytes are the item's stream, split into shapes
// and then edited (every shape selected, replaced, moved, removed), transformed and imported into
// the current shape. The tables must always describe shapes inside the working stream.
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/services/service_registry.h"
#include "vector/editor/vector_document.h"
#include "vector/renderer/vector_renderer.h"

namespace {

void check(const VectorDocument& d) {
    // Tested before the loop, which reads both tables with one index.
    fuzz::expect(d.shape_offsets.count == d.shape_lengths.count, "tables out of step");
    fuzz::expect(d.working && d.working->used <= VectorDocument::kDocumentBytes, "working stream too long");
    for (int32_t i = 0; i < d.shape_count(); ++i) {
        // Summed in 64 bits: an offset of 2147483647 with a length of 1 would overflow int32_t and
        // could slip under the limit.
        const int64_t end = static_cast<int64_t>(d.shape_offset(i)) + d.shape_length(i);
        fuzz::expect(d.shape_offset(i) >= 0 && d.shape_length(i) >= 0 && end <= d.working->used,
                     "a shape lies outside the stream");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::begin_input(data, size);
    // The registry and renderer are made once and kept for the whole run; the document is new for
    // each input, so no edit carries over.
    static ServiceRegistry* registry = new ServiceRegistry();
    static VectorRenderer* renderer = new VectorRenderer(nullptr);
    auto doc = std::make_unique<VectorDocument>();
    doc->load(registry);
    GraphicItem item;
    item.data = GraphicData::copy_of(data, static_cast<uint32_t>(size));
    doc->open_item(registry, &item, renderer);
    check(*doc);
    // The count is read again on each pass, as the replacement inside the loop edits the document
    // it walks.
    for (int32_t i = 0; i < doc->shape_count(); ++i) {
        doc->decode_shape(i);
        doc->replace_shape(registry, renderer, i);
        check(*doc);
    }
    // A move by one place needs a second shape to change places with.
    if (doc->shape_count() > 1) doc->move_shape(registry, renderer, 0, +1);
    doc->transform({3.0f, 4.0f}, {1.5f, 0.5f}, nullptr);
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    // With offset 0 and scale 1 the geometry is meant to stay put, which leaves the colour
    // argument as the part exercised.
    doc->transform({0, 0}, {1, 1}, grey);
    check(*doc);
    // Emptied first, so the import does not add to the shape left by the last decode.
    doc->shape.reset();
    doc->decode_record_stream(registry, renderer, &item);
    doc->copy_to_clipboard();
    doc->paste_clipboard();
    if (doc->shape_count() > 0) doc->remove_shape(0);
    check(*doc);
    fuzz::consume(static_cast<uint64_t>(doc->total_size()));
    GraphicData::release(item.data);
    return 0;
}

std::vector<FuzzSeed> fuzz_seeds() {
    auto doc = std::make_unique<VectorDocument>();
    doc->load(nullptr);
    for (int k = 0; k < 3; ++k) {
        doc->shape.move_to(100.0f + k * 300, 100.0f, 0);
        doc->shape.line_to(300.0f + k * 300, 150.0f, 0);
        doc->shape.quad_to(200.0f + k * 300, 400.0f, 250.0f, 350.0f, 0);
        // The first shape has no index to go by; the later ones pass the index of the last shape,
        // 0 for k = 1 and 1 for k = 2.
        if (k == 0) doc->add_first_shape(nullptr, nullptr);
        else doc->insert_shape(nullptr, nullptr, doc->shape_count() - 1);
    }
    // Copies just the used part of the working stream, while the document still owns it.
    const std::vector<uint8_t> three(doc->working->bytes(), doc->working->bytes() + doc->working->used);
    const std::vector<uint8_t> plain = {0x00, 0x13, 0x88, 0x13, 0x88, 0x01, 0x02, 0x08, 0x00, 0x10, 0x00,
                                        0x10, 0x05, 0x40, 0x00, 0x00, 0x10, 0x06, 1, 2, 3, 4, 0x07, 0x01};
    return {{"three_shapes", three}, {"no_end_of_shape", plain}};
}
