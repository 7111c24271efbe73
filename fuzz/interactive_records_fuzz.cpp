// Description (245-byte) and layout (28-byte) records read with read_be from any bytes. Input: a
// selector byte (even: description, odd: layout), then the record's bytes. Every read must stay
// inside the buffer; an accepted full-length record written back and read again gives the same
// bytes.
#include <cstring>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "scene/records/interactive_desc.h"

namespace {

template <typename Record>
void walk(const uint8_t* b, size_t n) {
    const RecordBlob blob{b, static_cast<uint32_t>(n)};
    Record r;
    const uint32_t end = r.read_be(blob, 0);
    if (end > Record::kEncodedSize) fuzz::fail("a record read past its size");
    std::vector<uint8_t> first(Record::kEncodedSize, 0), second(Record::kEncodedSize, 0);
    r.write_be(first.data(), 0);
    Record again;
    again.read_be(RecordBlob{first.data(), static_cast<uint32_t>(first.size())}, 0);
    again.write_be(second.data(), 0);
    if (first != second) fuzz::fail("a written record did not read back byte for byte");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::begin_input(data, size);
    if (size < 1) return 0;
    // An exact-size copy so reads past the end are caught.
    std::vector<uint8_t> copy(data + 1, data + size);
    if ((data[0] & 1) == 0)
        walk<InteractiveObjectDesc>(copy.data(), copy.size());
    else
        walk<InteractiveLayout>(copy.data(), copy.size());
    return 0;
}

std::vector<FuzzSeed> fuzz_seeds() {
    std::vector<FuzzSeed> seeds;
    InteractiveObjectDesc d;
    d.kind = 3;
    d.slot_index = 7;
    std::vector<uint8_t> b(1 + InteractiveObjectDesc::kEncodedSize, 0);
    d.write_be(b.data() + 1, 0);
    seeds.push_back({"description.bin", b});
    std::vector<uint8_t> v3(b.begin(), b.begin() + 1 + 241);
    v3[1] = 3;
    seeds.push_back({"description_v3.bin", v3});
    InteractiveLayout l;
    std::vector<uint8_t> lb(1 + InteractiveLayout::kEncodedSize, 0);
    lb[0] = 1;
    l.write_be(lb.data() + 1, 0);
    seeds.push_back({"layout.bin", lb});
    return seeds;
}
