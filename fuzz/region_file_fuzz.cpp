// Region files: any bytes parse into groups of regions without storing a live entry under the
// empty name, and parsing the same bytes twice gives the same groups.
#include <vector>

#include "fuzz/fuzz_support.h"
#include "ui/controls/region_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::begin_input(data, size);
    RegionFileRequest request;
    request.parse(size ? data : nullptr, size);
    const size_t groups = request.groups->entries.size();
    if (request.groups->entries.count("")) fuzz::fail("a group under the empty name");
    for (const auto& [name, group] : request.groups->entries) {
        if (group->entries->entries.count("")) fuzz::fail("a region under the empty name");
    }
    request.parse(size ? data : nullptr, size);
    if (request.groups->entries.size() != groups) fuzz::fail("a second parse changed the group count");
    return 0;
}

std::vector<FuzzSeed> fuzz_seeds() {
    // One group "g" with one region "r" of two points.
    std::vector<uint8_t> s = {0, 1, 1, 'g', 1, 1, 'r'};
    for (int i = 0; i < 4 + 4; ++i) s.insert(s.end(), {0, 0, 0x80, 0x3F});
    s.insert(s.begin() + 7 + 16, {2, 0});
    return {{"one_group.bin", s}};
}
