// Entry library files: the bytes are the library file of the data file system. Any bytes load
// without harm; every list holds at most 25 entries afterwards, and a library that loaded saves
// again and loads back to the same counts.
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "game/bindings/entry_library.h"
#include "platform/services/file_system_service.h"
#include "platform/services/service_registry.h"
#include "tests/support/memory_file_system.h"

namespace {

struct Library {
    EntryLibrary* lib;
    Library() : lib(static_cast<EntryLibrary*>(::operator new(sizeof(EntryLibrary), std::align_val_t{16}))) {
        lib->init();
    }
    ~Library() {
        lib->destroy();
        ::operator delete(lib, std::align_val_t{16});
    }
};

// A library with a few entries in three lists, its blob cut after `keep` record bytes.
std::vector<uint8_t> sample_blob(uint32_t keep) {
    Library l;
    alignas(16) static LibraryEntry e;
    e.construct();
    for (int i = 0; i < 3; ++i) {
        e.flags[i] = 1;
        e.signed_value = -i;
        e.unsigned_a = 7u * static_cast<uint32_t>(i);
        e.definition.codes.count = 2;
        l.lib->groups[i].lists[i].add(e);
    }
    ByteBuffer buffer;
    l.lib->save_blob(buffer);
    RecordDatabase db;
    db.init();
    const uint32_t root = db.read_table({buffer.data, buffer.size}, 0);
    db.destroy();
    std::vector<uint8_t> bytes(buffer.data, buffer.data + (root + keep < buffer.size ? root + keep : buffer.size));
    buffer.release();
    return bytes;
}

// Two libraries of about 10 MB each and the file system live across inputs: a fresh pair per
// input spent most of its time faulting in new pages.
struct Harness {
    MemoryFileSystem fs;
    ServiceRegistry services;
    Library first, second;
    Harness() { services.set(kDataFileSystemName, static_cast<FileSystemService*>(&fs)); }
    static void reset(Library& l) {
        l.lib->destroy();
        l.lib->init();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::begin_input(data, size);
    static Harness h;
    h.fs.files[kEntryLibraryPath].assign(data, data + size);
    Harness::reset(h.first);
    const bool loaded = h.first.lib->load(&h.services);
    for (const EntryGroup& g : h.first.lib->groups)
        for (const EntryList& l : g.lists)
            fuzz::expect(l.count >= 0 && l.count <= kEntryListCapacity, "list count outside 0 to 25");
    // Only a library that loaded goes through the save and the second load.
    if (!loaded) return 0;
    fuzz::expect(h.first.lib->save(&h.services), "save failed");
    Harness::reset(h.second);
    h.second.lib->load(&h.services);
    for (int g = 0; g < kEntryGroupCount; ++g)
        for (int l = 0; l < kEntryListsPerGroup; ++l)
            fuzz::expect(h.first.lib->groups[g].lists[l].count == h.second.lib->groups[g].lists[l].count,
                         "saved counts differ on loading back");
    return 0;
}

// Seeds: a small library's table with the start of its records (the rest reads as zeros).
std::vector<FuzzSeed> fuzz_seeds() { return {{"start.bin", sample_blob(2048)}, {"table.bin", sample_blob(0)}}; }
