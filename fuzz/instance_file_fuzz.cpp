// The instance file of the interactive assets: any bytes as the file; its index is parsed and,
// when accepted, every slot geometry is built from descriptions derived from the input and
// gathered. Input: byte 0 seeds the descriptions' kinds, part counts and variants; the rest is
// the file.
#include <cstring>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "scene/objects/interactive_object.h"
#include "scene/script/interactive_assets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::begin_input(data, size);
    if (size < 1) return 0;
    static InteractiveAssets* assets = new InteractiveAssets();
    std::vector<uint8_t> file(data + 1, data + size);
    assets->set_instance_file(file.data(), static_cast<int32_t>(file.size()), false);
    if (!assets->is_loaded()) fuzz::fail("an arrived file was not loaded");
    if (assets->index_refused && assets->part_runs.count != 0) fuzz::fail("a refused index kept runs");
    if (!assets->index_refused && (assets->instance_data_offset < 4 || assets->instance_data_offset > static_cast<int32_t>(file.size())))
        fuzz::fail("the data offset lies outside the file");
    const uint8_t seed = data[0];
    for (int32_t s = 0; s < InteractiveAssets::kSlotCount; ++s) {
        InteractiveObjectDesc d;
        d.kind = (seed + s) % 6;
        d.part_count = (seed >> 2) % 5;  // 3 and 4 exceed the parts a slot reads
        d.part_variant[0] = (seed >> 4) % 3;
        d.slot_index = s;
        d.extra_kind = seed & 1;
        d.link_index = seed & 2 ? 1 : -1;
        InteractiveObject::build_part_geometry(*assets, QuatTransform::identity(), d, s);
        int32_t count;
        std::memcpy(&count, assets->slot_buffers[s]->data, 4);
        if (count < 0 || count > InteractiveAssets::kSlotRecordLimit) fuzz::fail("a slot count beyond the buffer");
    }
    InteractiveObject::clear_geometry(*assets);
    // The next input brings another file; nothing may point into this one.
    assets->set_instance_file(nullptr, 0, false);
    return 0;
}

std::vector<FuzzSeed> fuzz_seeds() {
    std::vector<FuzzSeed> seeds;
    // A run "stand_main_p1_v1_-1_100" of two records, then the records.
    std::vector<uint8_t> b(1, 8);  // kind (8 + s) % 6, part count 2
    auto put = [&](uint32_t v) {
        const auto* p = reinterpret_cast<const uint8_t*>(&v);
        b.insert(b.end(), p, p + 4);
    };
    const char* name = "stand_main_p1_v1_-1_100";
    put(1);
    put(static_cast<uint32_t>(std::strlen(name)));
    b.insert(b.end(), name, name + std::strlen(name));
    b.push_back(0);
    put(0);
    put(2);
    b.resize(b.size() + 120, 0);
    seeds.push_back({"instance_file.bin", b});
    return seeds;
}
