// Field grid files: the bytes are a grid file of a 64 x 32 grid, read through the file service;
// a file of another length loads nothing and leaves the grid as it was, a full one loads the
// complement of every byte, and saving it again writes the same bytes.
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "game/types/fieldgrid/field_grid.h"
#include "platform/services/service_registry.h"
#include "tests/support/memory_file_system.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::begin_input(data, size);
    MemoryFileSystem fs;
    fs.files["fieldgrids/in.grid"].assign(data, data + size);
    ServiceRegistry services;
    services.set("fsys", static_cast<FileSystemService*>(&fs));
    std::unique_ptr<uint8_t[]> raw(new uint8_t[FieldGrid::record_size(64, 32, 2) + 16]);
    FieldGrid* grid = FieldGrid::init(
        reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(raw.get()) + 15) & ~uintptr_t{15}), 64, 32, 2);
    const bool loaded = field_grid::load(*grid, &services, "in.grid");
    // A longer file still loads its first w x h bytes; a shorter one loads nothing.
    fuzz::expect(loaded == (size >= 64 * 32), "load result does not follow the file length");
    for (int32_t i = 0; i < 64 * 32; ++i) {
        const uint8_t want = loaded ? static_cast<uint8_t>(255 - data[i]) : 127;
        fuzz::expect(grid->cells()[i] == want, "cell differs from the file byte's complement");
    }
    fuzz::expect(grid->cells()[64 * 32] == 127, "load wrote past the base level");
    if (loaded) {
        fuzz::expect(field_grid::save(*grid, &services, "out.grid"), "save failed");
        const std::vector<uint8_t>& out = fs.files["fieldgrids/out.grid"];
        fuzz::expect(out.size() == 64 * 32 && std::memcmp(out.data(), data, out.size()) == 0,
                     "saved file differs from the loaded one");
    }
    return 0;
}

// Seeds: a saved test-pattern grid, and the same file cut short.
std::vector<FuzzSeed> fuzz_seeds() {
    MemoryFileSystem fs;
    ServiceRegistry services;
    services.set("fsys", static_cast<FileSystemService*>(&fs));
    std::unique_ptr<uint8_t[]> raw(new uint8_t[FieldGrid::record_size(64, 32, 2) + 16]);
    FieldGrid* grid = FieldGrid::init(
        reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(raw.get()) + 15) & ~uintptr_t{15}), 64, 32, 2);
    grid->fill_ramp(true);
    field_grid::save(*grid, &services, "ramp.grid");
    const std::vector<uint8_t>& bytes = fs.files["fieldgrids/ramp.grid"];
    return {{"ramp.grid", bytes}, {"ramp_cut.grid", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 1000)}};
}
