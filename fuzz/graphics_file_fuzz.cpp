// The built-in graphics file: the bytes are the file, read through an in-memory file system into
// a graphic table; every present graphic and every template is then walked. The load must stop
// at the file's end and never write outside the table's slots or category bits.
#include <algorithm>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "script/binding/file_system.h"
#include "vector/graphics/graphic_item.h"

namespace {

// Holds the input by pointer without copying it, so the bytes must outlive this object. There is
// one handle, and opening again resets its position to 0 for whoever still holds it.
class BytesFile final : public FileSystem {
public:
    BytesFile(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    FileHandle* open(const char*, int32_t write, int32_t, int32_t) override {
        if (write) return nullptr;
        handle_ = FileHandle{this, 0};
        return &handle_;
    }
    // Clamps the request to what is left: with 10 bytes, position 8 and n 4, left is 2 and 2 is
    // returned; at position 12, left is -2 and the result is 0. The position is not moved here, so
    // repeated reads return the same bytes unless the holder of the handle advances it.
    int64_t read(FileHandle* h, void* buffer, int64_t n) override {
        const int64_t left = static_cast<int64_t>(size_) - h->position;
        const int64_t k = std::max<int64_t>(0, std::min(n, left));
        if (k) std::memcpy(buffer, data_ + h->position, static_cast<size_t>(k));
        return k;
    }
    int64_t write(FileHandle*, const void*, int64_t) override { return 0; }
    int64_t size(FileHandle*) override { return static_cast<int64_t>(size_); }
    void close(FileHandle*) override {}

private:
    const uint8_t* data_;
    size_t size_;
    FileHandle handle_{};
};

// Appends v lowest byte first: 1023 becomes FF 03 00 00.
void u32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::begin_input(data, size);
    BytesFile file(data, size);
    GraphicTable table;
    table.load_from(&file, GraphicTable::kFilePath);
    uint64_t sum = 0;
    for (uint32_t id = 0; id < static_cast<uint32_t>(GraphicTable::kSlots); ++id) {
        const GraphicItem* item = table.get(id);
        if (!item) continue;
        fuzz::expect(item->id == static_cast<int32_t>(id) && id != 0, "a slot holds another id");
        fuzz::expect(item->name[GraphicItem::kNameBytes - 1] == 0, "a name without its end");
        fuzz::expect(item->data && item->data->used == item->data->capacity, "a block of another length");
        // Reading each byte up to used makes a block shorter than its recorded length show under a
        // sanitizer.
        for (uint32_t k = 0; k < item->data->used; ++k) sum += item->data->bytes()[k];
    }
    for (int32_t i = 0; i < table.template_count(); ++i) {
        const GraphicItem& t = table.template_at(i);
        // Exactly one category bit may be set. 4 & 3 is 0 and passes, 6 & 5 is 4 and fails; 0
        // would pass the second test, hence the first.
        fuzz::expect(t.category_mask != 0 && (t.category_mask & (t.category_mask - 1)) == 0, "a template of no kind");
        for (uint32_t k = 0; k < t.data->used; ++k) sum += t.data->bytes()[k];
    }
    fuzz::consume(sum);
    return 0;
}

std::vector<FuzzSeed> fuzz_seeds() {
    const std::vector<uint8_t> square = {0x00, 0x13, 0x88, 0x13, 0x88, 0x01, 0x02, 0x08, 0x00, 0x10, 0x00, 0x10,
                                         0x0D, 0x05, 0x40, 0x00, 0x00, 0x10, 0x05, 0x40, 0x00, 0x40, 0x00, 0x03,
                                         0x06, 0x10, 0x20, 0x30, 0x40, 0x07, 0x09, 0x01};
    // Builds version byte, graphic count, graphics, template count, templates. With the 32-byte
    // square a graphic takes 4 + 64 + 1 + 4 + 32 = 105 bytes and a template 1 + 4 + 32 = 37.
    auto file = [&](uint8_t version, const std::vector<int32_t>& ids, const std::vector<uint8_t>& kinds) {
        std::vector<uint8_t> out{version};
        u32(out, static_cast<uint32_t>(ids.size()));
        for (int32_t id : ids) {
            u32(out, static_cast<uint32_t>(id));
            // The initializer zero-fills the rest of the array, so the name's last byte is 0, as
            // the walk demands.
            char name[64] = "graphic";
            out.insert(out.end(), name, name + 64);
            out.push_back(static_cast<uint8_t>(id & 1));
            u32(out, static_cast<uint32_t>(square.size()));
            out.insert(out.end(), square.begin(), square.end());
        }
        u32(out, static_cast<uint32_t>(kinds.size()));
        for (uint8_t k : kinds) {
            out.push_back(k);
            u32(out, static_cast<uint32_t>(square.size()));
            out.insert(out.end(), square.begin(), square.end());
        }
        return out;
    };
    std::vector<FuzzSeed> seeds;
    seeds.push_back({"builtins.bin", file(4, {1, 2, 1023}, {1, 3, 32})});
    seeds.push_back({"ids_outside.bin", file(4, {0, 1024, -1, 5}, {0, 33})});
    std::vector<uint8_t> cut = file(4, {7, 8}, {2});
    // The full file is 1 + 4 + 210 + 4 + 37 = 256 bytes. Dropping 10 leaves the template
    // announcing 32 bytes with only 22 present.
    cut.resize(cut.size() - 10);
    seeds.push_back({"cut.bin", cut});
    seeds.push_back({"version5.bin", file(5, {1}, {})});
    return seeds;
}
