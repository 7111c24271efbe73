// The gated entry file: any bytes are loaded into a table, and what the table accepts is walked
// (ids, codes, names and the index by id).
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "game/state/entries/gated_entry.h"
#include "tests/game/data/memory_device.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::begin_input(data, size);
    MemoryFiles files;
    files.files[kGatedEntryFilePath] = std::vector<uint8_t>(data, data + size);
    auto table = std::make_unique<GatedEntryTable>();
    table->init();
    table->load(&files);
    fuzz::expect(table->count >= 0 && table->count <= GatedEntryTable::kCapacity, "entry count past the table");
    uint64_t sum = 0;
    for (int32_t i = 0; i < table->count; ++i) {
        const GatedEntry& e = table->entries[i];
        fuzz::expect(e.id >= 0 && e.id < GatedEntryTable::kIndexSize, "an entry id outside the index");
        fuzz::expect(e.name != nullptr, "an entry without a name");
        for (const char* p = e.name->c_str(); *p; ++p) fuzz::expect(!(*p >= 'A' && *p <= 'Z'), "a name not lower-case");
        sum += e.name->length() + static_cast<unsigned char>(e.code[19]) + static_cast<uint32_t>(e.key);
    }
    for (int32_t id = -1; id <= GatedEntryTable::kIndexSize; ++id) {
        const GatedEntry* e = table->find(id);
        if (e) fuzz::expect(e->id == id, "the index points at another id");
    }
    fuzz::expect(files.closes == (files.opened.empty() ? 0 : 1), "the file was not closed once");
    fuzz::consume(sum);
    table->clear();
    return 0;
}

// Seeds: an empty table and a table of two entries (one with a code that fills its field).
std::vector<FuzzSeed> fuzz_seeds() {
    auto entry = [](LeWriter& w, uint32_t id, const std::string& code, const std::string& name) {
        w.u32(id).text(code, 20).u32(static_cast<uint32_t>(name.size()));
        w.bytes.insert(w.bytes.end(), name.begin(), name.end());
        w.u32(3).u32(8).u8(1);
    };
    LeWriter empty;
    empty.u32(0).u32(0);
    LeWriter two;
    two.u32(1).u32(2);
    entry(two, 7, "gate", "North Gate");
    entry(two, 299, std::string(20, 'z'), "Far");
    return {{"empty.bin", empty.bytes}, {"two.bin", two.bytes}};
}
