// Record catalogues: the bind-time check, random picks, candidates and string lists.
#include <gtest/gtest.h>

#include "geometry/random.h"
#include "script/hosting/catalogue.h"
#include "tests/support/script_fixture.h"
#include "tests/support/test_catalogue_writer.h"

namespace {

std::vector<uint8_t> catalogue() {
    TestCatalogWriter w;
    w.groups = {
        TestCatalogGroup{"greet",
                         {TestCatalogRecord{{}, "hello", 1, {"hi", "hey"}, "Hello there"},
                          TestCatalogRecord{{3, 70, 255}, "wave", 1, {}, "A wave"},
                          TestCatalogRecord{{4}, "nod", 2, {}, "A nod"},
                          TestCatalogRecord{{3, 9}, "wave", 1, {"w"}, "Second wave"}},
                         {"alpha", "beta"}},
        TestCatalogGroup{"single", {TestCatalogRecord{{}, "only", 0, {}, "Only one"}}},
    };
    return w.build();
}

struct Block {
    std::vector<uint64_t> words;
    size_t size;
    explicit Block(const std::vector<uint8_t>& b) : words(b.size() / 8 + 2), size(b.size()) {
        if (!b.empty()) std::memcpy(words.data(), b.data(), b.size());
    }
    const unsigned char* data() const { return reinterpret_cast<const unsigned char*>(words.data()); }
};

TEST(Catalogue, RecordSizesAndTheBindCheck) {
    const std::vector<uint8_t> bytes = catalogue();
    ASSERT_FALSE(bytes.empty());
    Block block(bytes);
    StringTableAsset asset;
    ASSERT_TRUE(asset.bind(block.data(), block.size));
    const auto records = asset.records(asset.group("greet"));
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0]->padded_size(), (11u + 64 + 64) & ~15u);  // two aliases, "Hello there"
    EXPECT_STREQ(records[3]->text(), "Second wave");
    for (size_t n : {size_t{0}, size_t{11}, bytes.size() / 2, bytes.size() - 1}) {
        Block cut(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(n)));
        StringTableAsset refused;
        EXPECT_FALSE(refused.bind(cut.data(), n)) << n;
        EXPECT_FALSE(refused.has_block());
    }
    std::vector<uint8_t> bad = bytes;
    const int32_t aliases = 1 << 28;  // the first record's alias count
    int32_t table;
    std::memcpy(&table, bad.data() + 8, 4);
    int32_t first;
    std::memcpy(&first, bad.data() + table, 4);
    std::memcpy(bad.data() + first + 44, &aliases, 4);
    Block damaged(bad);
    StringTableAsset refused;
    EXPECT_FALSE(refused.bind(damaged.data(), damaged.size));
}

TEST(Catalogue, PicksAdvanceTheGeneratorOnlyForMoreThanOneChoice) {
    Block block(catalogue());
    StringTableAsset asset;
    ASSERT_TRUE(asset.bind(block.data(), block.size));
    int32_t state = 12345;
    EXPECT_STREQ(asset.pick_random(&state, "single"), "Only one");
    EXPECT_EQ(state, 12345);
    // 12345 steps to 1126322325 (independent vector): 1126322325 mod 4 = 1, the wave without aliases.
    EXPECT_STREQ(asset.pick_random(&state, "greet"), "A wave");
    EXPECT_EQ(state, 1126322325);
    state = 12345;
    EXPECT_STREQ(asset.pick_random_of_kind(&state, "greet", 2), "A nod");  // one of kind 2: untouched
    EXPECT_EQ(state, 12345);
    EXPECT_STREQ(asset.pick_random_of_kind(&state, "greet", 1), "hi");  // 1126322325 mod 3 = 0
    EXPECT_EQ(asset.pick_random(&state, "absent"), nullptr);
    EXPECT_EQ(asset.pick_random_of_kind(&state, "greet", 9), nullptr);
}

TEST(Catalogue, CandidatesScoreFittingTagsAndClassCooldowns) {
    Block block(catalogue());
    StringTableAsset asset;
    ASSERT_TRUE(asset.bind(block.data(), block.size));
    Bitset256 required;
    for (int b : {3, 70, 255}) required.set(b);
    NameCooldownMap cooldowns;
    cooldowns.set("hello", 0, 500);
    cooldowns.set("wave", 0, 100);  // expired at now = 200
    const auto found = asset.collect_candidates("greet", required, 1, cooldowns, 200);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].score, 1.0f);  // no tags: fits everything
    EXPECT_EQ(found[0].match, kCatalogCooling);
    EXPECT_EQ(found[0].remaining, 300);
    EXPECT_EQ(found[1].score, 7.0f);  // three tags, all required: 3 x 4 / 2 + 1
    EXPECT_EQ(found[1].match, kCatalogAvailable);
    EXPECT_EQ(cooldowns.uses("wave"), 0);  // the expired entry was removed
    EXPECT_EQ(found[2].score, 0.0f);  // tag 9 is not required
    EXPECT_EQ(found[2].match, kCatalogNoMatch);
}

class CatalogueScript : public ScriptFixture {
protected:
    Block block{catalogue()};
    StringTableAsset asset;
    void SetUp() override {
        ScriptFixture::SetUp();
        ASSERT_TRUE(asset.bind(block.data(), block.size));
        LuaBinding::push_object(L, &g_string_table_asset_class.descriptor, &asset);
        lua_setglobal(L, "cat");
    }
};

TEST_F(CatalogueScript, ScriptsReadListsRecordsAndCandidates) {
    EXPECT_EQ(text("table.concat(cat:string_lists().greet, ',')"), "alpha,beta");
    EXPECT_TRUE(truth("cat:string_lists().single == nil"));  // an empty list is left out
    run("out = {}; for i, s in cat:string_list('greet'):entries() do out[i] = s end");
    EXPECT_EQ(text("table.concat(out, ',')"), "alpha,beta");
    run("n = 0; for i in cat:string_list('single'):entries() do n = n + 1 end");
    EXPECT_EQ(number("n"), 0);
    EXPECT_EQ(number("select('#', cat:string_list('absent'))"), 0);
    run("named = cat:records_named('greet', 'wave')");
    EXPECT_EQ(text("#named .. named[1].text .. named[2].text"), "2A waveSecond wave");
    EXPECT_EQ(number("#cat:records_named('absent', 'wave')"), 0);
    run("tags = Bitset256(); tags:set(4); tags:set(71); tags:set(256)");  // bits 3, 70 and 255
    run("c = cat:candidates('greet', tags, 1, NameCooldownMap(), 0)");
    EXPECT_EQ(number("#c"), 3);
    EXPECT_EQ(text("c[1].aliases[2].name .. c[1].group .. c[2].score"), "heygreet7");
    EXPECT_TRUE(truth("c[3].match == CatalogMatch.no_match and c[2].match == CatalogMatch.available"));
    EXPECT_EQ(number("select('#', cat:candidates('greet', Bitset256(), 7, NameCooldownMap(), 0))"), 0);
    EXPECT_EQ(text("cat:pick(Lcg31(12345), 'single')"), "Only one");
    EXPECT_TRUE(truth("cat:has_group('greet') and not cat:has_group('nope')"));
    EXPECT_EQ(lua_gettop(L), 0);
}

}  // namespace

namespace {

class TextMapScript : public ScriptFixture {};

TEST_F(TextMapScript, NamesGiveTheTextAfterTheRecordHead) {
    unsigned char record[32] = {};
    std::memcpy(record + 16, "Over the wicket", 16);
    TextMapAsset map;
    ASSERT_TRUE(map.add("over", record));
    EXPECT_STREQ(map.get("over"), "Over the wicket");
    EXPECT_EQ(map.get("under"), nullptr);
    LuaBinding::push_object(L, &g_text_map_asset_class.descriptor, &map);
    lua_setglobal(L, "texts");
    EXPECT_EQ(text("texts:get('over')"), "Over the wicket");
    EXPECT_EQ(text("texts:get('under')"), "nil");
    run("texts:walk()");
}

}  // namespace
