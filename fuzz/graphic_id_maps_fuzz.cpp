// The readers of id maps and graphic sets: the bytes are a schema blob read into a record with a
// VectorIdMap and a GraphicSet19, and a value stream read into an id map. Maps must stop at
// their limits and every set entry must point into its own buffers.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "records/layouts/schema_blob.h"
#include "vector/graphics/graphic_sets.h"
#include "vector/graphics/vector_id_map.h"

namespace {

// Holds both containers so that one blob load fills them together.
struct MapsRecord {
    VectorIdMap map;
    GraphicSet19 set;
};

// The declare, write and read callbacks must use the same field names, since these tie a saved
// value to its place in the record.
void declare(SchemaContext& ctx) {
    VectorIdMap::declare_layout(ctx, "ids");
    graphic_set19_schema::declare(ctx, "graphic_ids", "graphic_data");
}
void write(SchemaContext& ctx) {
    // The object arrives untyped, so kType may only be used with a MapsRecord.
    auto* r = static_cast<MapsRecord*>(ctx.object);
    r->map.write_schema(ctx, "ids");
    graphic_set19_schema::write(ctx, r->set, "graphic_ids", "graphic_data");
}
void read(SchemaContext& ctx) {
    auto* r = static_cast<MapsRecord*>(ctx.object);
    r->map.read_schema(ctx, "ids");
    graphic_set19_schema::read(ctx, r->set, "graphic_ids", "graphic_data");
}
const SchemaRecordType kType{"MapsRecord", declare, write, read};

// Reads 9-byte groups: a range selector byte and a little-endian value.
class BytesStream final : public IdValueStream {
public:
    BytesStream(const uint8_t* d, size_t n) : data_(d), size_(n) {}
    bool writing() const override { return false; }
    // Takes up to 8 bytes, low byte first. Bytes past the end count as zero, so a short stream
    // yields small values and then zeros instead of failing: 2C 01 at the very end reads as 300.
    void transfer(uint64_t& value, uint64_t range) override {
        value = 0;
        for (int i = 0; i < 8 && at_ < size_; ++i) value |= static_cast<uint64_t>(data_[at_++]) << (8 * i);
        // A nonzero range folds the value below it, so 300 with a range of 256 becomes 44. Zero
        // leaves the value whole and must not reach the modulo.
        if (range) value %= range;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

void check(MapsRecord& r) {
    fuzz::expect(r.map.count() <= VectorIdMap::kLimit, "id map past its limit");
    fuzz::expect(r.set.count() <= GraphicSet19::kEntries, "set past its limit");
    for (int32_t s = 0; s < r.set.slot_map.capacity(); ++s) {
        if (!r.set.slot_map.is_live(s)) continue;
        // The key is looked up again through get, so a live slot that the lookup cannot reach is
        // caught as well.
        const GraphicItem* it = r.set.get(r.set.slot_map.key_at(s));
        fuzz::expect(it != nullptr, "a set entry is not found");
        const auto* p = reinterpret_cast<const uint8_t*>(it->data);
        const auto* lo = reinterpret_cast<const uint8_t*>(r.set.payloads);
        fuzz::expect(p >= lo && p < lo + sizeof r.set.payloads, "an entry's data is outside the set");
        // The block's own size fields come from the input, so they are held against the fixed
        // buffer size before anything may trust them.
        fuzz::expect(it->data->capacity <= Bytes8K::kDataBytes && it->data->used <= it->data->capacity,
                     "an entry's block claims more than its buffer");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::begin_input(data, size);
    // The record is kept across inputs, so each load runs over what the last one left, and the
    // checks must hold from any such state.
    static MapsRecord* r = new MapsRecord();
    SchemaBlob::load(kType, r, RecordBlob{data, static_cast<uint32_t>(size)});
    check(*r);
    BytesStream stream(data, size);
    // The same bytes are read again as a stream, into the map the blob load has just filled.
    // Checking after each step shows which reader broke a limit.
    r->map.transfer(stream);
    check(*r);
    return 0;
}

std::vector<FuzzSeed> fuzz_seeds() {
    auto r = std::make_unique<MapsRecord>();
    r->map.set(7, 70);
    r->map.set(1500, 3);
    // An 8-byte head whose two 32-bit values are both 7, then 7 bytes of data, so the block is
    // exactly full.
    const uint8_t block[8 + 7] = {7, 0, 0, 0, 7, 0, 0, 0, 0x00, 0x13, 0x88, 0x13, 0x88, 0x01, 0x01};
    r->set.set(1030, *reinterpret_cast<const GraphicData*>(block));
    r->set.set(5, *reinterpret_cast<const GraphicData*>(block));
    ByteBuffer b;
    b.init();
    SchemaBlob::save(kType, r.get(), b);
    // The bytes are copied out before the buffer is released.
    std::vector<uint8_t> saved(b.data, b.data + b.size);
    b.release();
    // The stream is five 8-byte values: 2, then 5, 6, 0xFFFFFFFF and 1. The large one lets the
    // reader meet a value far above the small ids.
    std::vector<uint8_t> stream(8, 0);
    stream[0] = 2;
    for (uint64_t v : {5ull, 6ull, 0xFFFFFFFFull, 1ull}) {
        for (int i = 0; i < 8; ++i) stream.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    return {{"saved_maps", saved}, {"stream", stream}};
}
