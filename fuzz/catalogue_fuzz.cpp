// Record catalogues and text maps. Input: a data file as a user might leave in the data folder; the
// asset library binds it both as a catalogue and as a text map. A catalogue that binds is walked
// whole: every group's records, texts and aliases, its string list, a pick, a pick of a kind and a
// candidate search; a text map that binds answers every name of its directory.
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/fuzz_support.h"
#include "script/hosting/catalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::begin_input(data, size);
    // The library's buffers start on 16 bytes; a copy of that alignment makes a read past the end
    // a sanitizer report, not a read of the input.
    std::unique_ptr<uint64_t[]> words(new uint64_t[size / 8 + 1]);
    auto* block = reinterpret_cast<unsigned char*>(words.get());
    if (size) std::memcpy(block, data, size);

    auto catalogue = std::make_unique<StringTableAsset>();
    if (catalogue->bind(block, size)) {
        NameCooldownMap cooldowns;
        Bitset256 required;
        required.set(1);
        for (int32_t g = 0; g < catalogue->group_count(); ++g) {
            const std::string name = catalogue->group_name(g);
            const CatalogGroup* group = catalogue->group(name.c_str());
            // An empty name is no key of the index, so its group cannot be asked for.
            fuzz::expect(group != nullptr || name.empty(), "a group of the directory is not found by its name");
            if (!group) continue;
            uint64_t sum = 0;
            for (const CatalogRecord* r : catalogue->records(group)) {
                sum += std::strlen(r->text()) + std::strlen(r->name) + r->tags.count();
                for (int32_t k = 0; k < r->alias_count; ++k) sum += std::strlen(r->alias(k));
                cooldowns.set(r->name, 0, 1 + (r->kind & 3));
            }
            const StringTableRef list{catalogue->string_list(group)};
            for (int32_t i = 0; i < list.count(); ++i) sum += std::strlen(list.text(i));
            int32_t state = 12345;
            if (const char* t = catalogue->pick_random(&state, name.c_str())) sum += std::strlen(t);
            if (const char* t = catalogue->pick_random_of_kind(&state, name.c_str(), 0)) sum += std::strlen(t);
            for (const CatalogCandidate& c : catalogue->collect_candidates(name.c_str(), required, 0, cooldowns, 2))
                sum += static_cast<uint64_t>(c.match) + static_cast<uint64_t>(c.remaining);
            fuzz::consume(sum);
        }
    }
    catalogue.reset();

    auto map = std::make_unique<TextMapAsset>();
    if (map->bind(block, size)) {
        int32_t n;
        int32_t dir;
        std::memcpy(&n, block, 4);
        std::memcpy(&dir, block + 4, 4);
        for (int32_t i = 0; i < n; ++i) {
            int32_t offset;
            std::memcpy(&offset, block + dir + 4 + 4 * (static_cast<int64_t>(n) + i), 4);
            const char* name = reinterpret_cast<const char*>(block + dir + offset);
            const char* text = map->get(name);
            fuzz::expect(text != nullptr || *name == 0, "a name of the directory has no text");
            if (text) fuzz::consume(std::strlen(text));
        }
    }
    return 0;
}

#include "tests/support/test_catalogue_writer.h"

std::vector<FuzzSeed> fuzz_seeds() {
    TestCatalogWriter w;
    w.groups = {TestCatalogGroup{"greet",
                                 {TestCatalogRecord{{}, "hello", 1, {"hi", "hey"}, "Hello there"},
                                  TestCatalogRecord{{1, 70}, "wave", 0, {}, "A wave"},
                                  TestCatalogRecord{{1}, "nod", 0, {"n"}, "A nod"}},
                                 {"alpha", "beta"}},
                TestCatalogGroup{"single", {TestCatalogRecord{{}, "only", 0, {}, "Only one"}}}};
    std::vector<FuzzSeed> seeds{{"two_groups.catalogue", w.build()}};
    seeds.push_back({"three_names.textmap",
                     build_test_text_map({{"over", "Over the wicket"}, {"round", "Round the wicket"}, {"over", "Later"}})});
    return seeds;
}
