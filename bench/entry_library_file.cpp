// Saving and loading a full entry library (5 groups x 4 lists x 25 entries) through an in-memory
// data file system, against one plain copy of the saved blob's bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <new>
#include <vector>

#include "game/bindings/entry_library.h"
#include "platform/services/file_system_service.h"
#include "platform/services/service_registry.h"
#include "tests/support/memory_file_system.h"

namespace {

// Holds a filled library to save from and a second one to load into, both over the same in-memory
// files.
struct Fixture {
    MemoryFileSystem fs;
    ServiceRegistry services;
    EntryLibrary* lib;
    EntryLibrary* back;

    Fixture() {
        services.set(kDataFileSystemName, static_cast<FileSystemService*>(&fs));
        // Raw 16-byte aligned storage, set up by init() instead of a constructor. It therefore has
        // to be ended by destroy() and the matching aligned operator delete, not by a delete
        // expression.
        lib = static_cast<EntryLibrary*>(::operator new(sizeof(EntryLibrary), std::align_val_t{16}));
        back = static_cast<EntryLibrary*>(::operator new(sizeof(EntryLibrary), std::align_val_t{16}));
        lib->init();
        back->init();
        alignas(16) static LibraryEntry e;
        e.construct();
        for (int g = 0; g < kEntryGroupCount; ++g)
            for (int l = 0; l < kEntryListsPerGroup; ++l)
                for (int i = 0; i < kEntryListCapacity; ++i) {
                    e.signed_value = i;
                    // The entry is reused without being reset, so flags accumulate: the first
                    // entry has only flag 0 set, and from the eleventh on flags 0 to 10 are all
                    // set.
                    e.flags[i % 11] = 1;
                    e.definition.codes.count = 10;
                    std::memset(&e.definition.grid, i, sizeof e.definition.grid);
                    lib->groups[g].lists[l].add(e);
                }
        // Saves once up front, so the load and copy benchmarks find a file even when run alone.
        lib->save(&services);
    }
    ~Fixture() {
        lib->destroy();
        back->destroy();
        ::operator delete(lib, std::align_val_t{16});
        ::operator delete(back, std::align_val_t{16});
    }
};

Fixture& fixture() {
    // Built on the first call, which the benchmarks make before their timed loops.
    static Fixture f;
    return f;
}

void BM_EntryLibrarySave(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        f.lib->save(&f.services);
        benchmark::DoNotOptimize(f.fs.files[kEntryLibraryPath].data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.fs.files[kEntryLibraryPath].size()));
}
void BM_EntryLibraryLoad(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        // Loads over the same object each time, with no destroy() or init() in between.
        f.back->load(&f.services);
        benchmark::DoNotOptimize(f.back->groups[4].lists[3].count);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.fs.files[kEntryLibraryPath].size()));
}
// The baseline: one copy of the blob's bytes into a buffer of their size.
void BM_BlobCopy(benchmark::State& state) {
    Fixture& f = fixture();
    const std::vector<uint8_t>& blob = f.fs.files[kEntryLibraryPath];
    // Allocated before the loop, so only the copying is timed.
    std::vector<uint8_t> out(blob.size());
    for (auto _ : state) {
        std::memcpy(out.data(), blob.data(), blob.size());
        benchmark::DoNotOptimize(out.data());
        // Makes the compiler treat the copied bytes as read, so the memcpy cannot be dropped.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(blob.size()));
}

BENCHMARK(BM_BlobCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EntryLibrarySave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EntryLibraryLoad)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
