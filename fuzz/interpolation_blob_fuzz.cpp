// Interpolation-set blobs: any bytes load into at most eight sets of at most 32 samples each, every
// read inside the blob; each loaded set is sampled at a point from the input.
#include <cmath>
#include <cstring>
#include <memory>

#include "fuzz/fuzz_support.h"
#include "game/types/interpolation_sets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::begin_input(data, size);
    auto list = std::make_unique<InterpolationSetList>();
    InterpolationSetList::construct(list.get());
    // The blob is copied so that a read past its end is a sanitizer report, not a read of the input.
    std::unique_ptr<uint8_t[]> blob(new uint8_t[size ? size : 1]);
    if (size) std::memcpy(blob.get(), data, size);
    const int32_t added = list->load(blob.get(), static_cast<uint32_t>(size));
    fuzz::expect(added >= 0 && added == list->count && list->count <= InterpolationSetList::kCapacity,
                 "the list count does not match the sets added");
    float q[2] = {0.5f, 0.25f};
    if (size >= 8) std::memcpy(q, data, 8);
    for (int32_t i = 0; i < list->count; ++i) {
        const InterpolationSet& s = list->sets[i];
        fuzz::expect(s.sample_count >= 0 && s.sample_count <= InterpolationSet::kCapacity &&
                         s.sample_count == s.mesh.point_count,
                     "a set holds more samples than its list or its mesh");
        TargetSample r{{0, 0}, {0, 0}, 0.0f, 6};
        if (std::isfinite(q[0]) && std::isfinite(q[1])) s.sample({q[0], q[1]}, {1.0f, 1.0f}, &r);
        fuzz::consume(static_cast<uint64_t>(r.radius != 0.0f));
    }
    InterpolationSetList::destruct(list.get());
    return 0;
}

#include "tests/game/types/interpolation_blob_writer.h"

std::vector<FuzzSeed> fuzz_seeds() {
    InterpolationBlobWriter w;
    BlobSet tri;
    tri.code = 7;
    tri.samples = {{0, 0, 10, 0, 1, 0, 1}, {4, 0, 0, 10, 0, 1, 2}, {0, 4, 0, 0, -1, 0, 3}};
    w.sets = {tri};
    std::vector<FuzzSeed> seeds{{"triangle", w.write()}};
    BlobSet square = tri;
    square.samples.push_back({4, 4, 5, 5, 0, -1, 4});
    BlobSet empty;
    empty.code = 2;
    empty.active = 0;
    w.sets = {square, empty};
    seeds.push_back({"two_sets", w.write()});
    return seeds;
}
