// Record catalogues: the bind-time check, random picks, candidates and string lists.
#include <gtest/gtest.h>

#include "geometry/random.h"
#include "script/hosting/catalogue.h"
#include "script/hosting/data_blob.h"
#include "tests/support/memory_blob_files.h"
#include "tests/support/script_fixture.h"
#include "tests/support/test_catalogue_writer.h"

namespace {

// The order of the records matters, since random picks are checked by index. In greet the kinds
// run 1, 1, 2, 1, so kind 1 has three records and kind 2 has one; wave appears twice to test
// lookups by name.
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

// Copies the bytes into 64-bit words, so the block starts on an 8-byte boundary. size keeps the
// exact byte count, so a cut block is bound as short as it was cut although its storage is longer:
// 11 bytes get 11 / 8 + 2 = 3 words, the rest zero.
struct Block {
    std::vector<uint64_t> words;
    size_t size;
    explicit Block(const std::vector<uint8_t>& b) : words(b.size() / 8 + 2), size(b.size()) {
        // An empty vector may give a null data pointer, which memcpy must not get even for zero
        // bytes.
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
    // 11 + 64 + 64 is 139; clearing the low four bits gives 128, a multiple of 16.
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
    // Two offsets lead to the count: the word at byte 8 gives the group table, the table's first
    // word gives the first record, and the alias count lies 44 bytes into that record.
    int32_t table;
    std::memcpy(&table, bad.data() + 8, 4);
    int32_t first;
    std::memcpy(&first, bad.data() + table, 4);
    std::memcpy(bad.data() + first + 44, &aliases, 4);
    Block damaged(bad);
    StringTableAsset refused;
    EXPECT_FALSE(refused.bind(damaged.data(), damaged.size));
}

// Reads by memcpy, since the offset need not be aligned and a byte vector may not be read through
// an int32_t pointer. Nothing checks the range: at + 4 must not pass the end.
int32_t word_of(const std::vector<uint8_t>& b, size_t at) {
    int32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
void set_word(std::vector<uint8_t>& b, size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); }

// Damaged catalogues: each names where a word goes and what it becomes, read from the sound block.
struct CatalogueDamage {
    const char* what;
    size_t (*where)(const std::vector<uint8_t>& b);
    int32_t (*value)(const std::vector<uint8_t>& b);
};
// The header's words as the table below uses them: group count at byte 0, directory offset at 4,
// group table offset at 8, and at 12 a string list's offset, which leads to that list's count.
size_t directory_at(const std::vector<uint8_t>& b) { return static_cast<size_t>(word_of(b, 4)); }
size_t groups_at(const std::vector<uint8_t>& b) { return static_cast<size_t>(word_of(b, 8)); }
// A group's row is three words: first record offset, record count at + 4 and string list index at
// + 8. The directory's name offsets follow its count and one word per group, hence + 4 + 4 * 2
// with two groups. A group table at size - 8 starts inside the block but leaves 8 bytes where the
// first row needs 12.
const CatalogueDamage kCatalogueDamage[] = {
    {"directory offset past the end", [](const auto&) { return size_t{4}; },
     [](const auto& b) { return static_cast<int32_t>(b.size()); }},
    {"group count beyond the block", [](const auto&) { return size_t{0}; }, [](const auto&) { return 1 << 26; }},
    {"directory count beyond the block", directory_at, [](const auto&) { return 1 << 26; }},
    {"group name offset out of range", [](const auto& b) { return directory_at(b) + 4 + 4 * 2; },
     [](const auto&) { return 1 << 24; }},
    {"group name offset negative", [](const auto& b) { return directory_at(b) + 4 + 4 * 2; },
     [](const auto&) { return -(1 << 20); }},
    {"group table past the end", [](const auto&) { return size_t{8}; },
     [](const auto& b) { return static_cast<int32_t>(b.size()) - 8; }},
    {"first record past the end", groups_at, [](const auto& b) { return static_cast<int32_t>(b.size()); }},
    {"record count runs over the block", [](const auto& b) { return groups_at(b) + 4; }, [](const auto&) { return 1000; }},
    {"string list index out of range", [](const auto& b) { return groups_at(b) + 8; }, [](const auto&) { return 1 << 20; }},
    {"string list offset out of range", [](const auto&) { return size_t{12}; }, [](const auto&) { return 1 << 24; }},
    {"string list count beyond the block", [](const auto& b) { return static_cast<size_t>(word_of(b, 12)); },
     [](const auto&) { return 1 << 24; }},
};

TEST(Catalogue, DamagedCountsAndOffsetsAreRefused) {
    const std::vector<uint8_t> sound = catalogue();
    ASSERT_FALSE(sound.empty());
    for (const CatalogueDamage& d : kCatalogueDamage) {
        std::vector<uint8_t> bad = sound;
        set_word(bad, d.where(bad), d.value(sound));
        Block block(bad);
        StringTableAsset refused;
        EXPECT_FALSE(refused.bind(block.data(), block.size)) << d.what;
        EXPECT_FALSE(refused.has_group("greet")) << d.what;
    }
}

// Groups may share records, but a block whose groups walk far more records than its size can
// hold (a hostile count cost) is refused rather than checked for ever.
TEST(Catalogue, SharedRecordsAreWalkedWithinTheBlocksSize) {
    TestCatalogWriter w;
    w.groups.push_back(TestCatalogGroup{"g0", {}});
    for (int i = 0; i < 100; ++i) w.groups[0].records.push_back(TestCatalogRecord{{}, "r", 0, {}, ""});
    for (int g = 1; g < 100; ++g) w.groups.push_back(TestCatalogGroup{"g" + std::to_string(g), {}});
    const std::vector<uint8_t> sound = w.build();
    ASSERT_FALSE(sound.empty());
    const size_t table = static_cast<size_t>(word_of(sound, 8));
    // Points groups 1 up to groups - 1 at g0's first record, with g0's count of 100; rows are 12
    // bytes apart. With 2 groups a check walks 200 records, which is accepted. With 100 it would
    // walk 100 x 100 = 10,000 over a block that stores 100, which is refused.
    const auto sharing = [&](int groups) {
        std::vector<uint8_t> b = sound;
        for (int g = 1; g < groups; ++g) {
            set_word(b, table + 12 * static_cast<size_t>(g), word_of(sound, table));
            set_word(b, table + 12 * static_cast<size_t>(g) + 4, 100);
        }
        return b;
    };
    Block two(sharing(2));
    StringTableAsset shared;
    ASSERT_TRUE(shared.bind(two.data(), two.size));
    EXPECT_EQ(shared.records(shared.group("g1")).size(), 100u);
    Block all(sharing(100));
    StringTableAsset refused;
    EXPECT_FALSE(refused.bind(all.data(), all.size));
}

// Choosing a record steps the state and takes it modulo the number of choices, but a single choice
// leaves the state alone. A record with aliases gives an alias instead of its text: hello yields
// hi, not Hello there.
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
    // The state is still 12345, as the pick above had a single choice, so it steps to the same
    // number as before; index 0 of kind 1 is hello.
    EXPECT_STREQ(asset.pick_random_of_kind(&state, "greet", 1), "hi");  // 1126322325 mod 3 = 0
    EXPECT_EQ(asset.pick_random(&state, "absent"), nullptr);
    EXPECT_EQ(asset.pick_random_of_kind(&state, "greet", 9), nullptr);
}

// Candidates come in record order and include those that fail to match; nod is missing because its
// kind is 2. A record whose n tags are all required scores n x (n + 1) / 2 + 1, so 1 without tags,
// while a tag outside the required set brings the score to 0.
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
    // hello cools until 500 and now is 200; cooling changes the match but not the score.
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
    // select('#') counts returned values: an unknown group gives none at all, whereas a returned
    // nil would count as 1. records_named gives an empty table instead.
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

// A group with an empty name has no entry in the index: the lists leave it out instead of reading
// a list through a group that was not found.
TEST_F(CatalogueScript, AGroupWithAnEmptyNameIsLeftOutOfTheLists) {
    TestCatalogWriter w;
    // The nameless group has a record and a string, so its absence from the lists comes from the
    // name and not from being empty.
    w.groups = {TestCatalogGroup{"", {TestCatalogRecord{{}, "lost", 0, {}, "Lost"}}, {"lost"}},
                TestCatalogGroup{"kept", {}, {"x"}}};
    Block odd_block(w.build());
    StringTableAsset odd;
    ASSERT_TRUE(odd.bind(odd_block.data(), odd_block.size));
    LuaBinding::push_object(L, &g_string_table_asset_class.descriptor, &odd);
    lua_setglobal(L, "odd");
    run("lists = odd:string_lists()");
    EXPECT_EQ(text("table.concat(lists.kept, ',')"), "x");
    EXPECT_TRUE(truth("lists[''] == nil and not odd:has_group('')"));
    EXPECT_EQ(number("select('#', odd:string_list(''))"), 0);
}

}  // namespace

namespace {

class TextMapScript : public ScriptFixture {};

TEST_F(TextMapScript, NamesGiveTheTextAfterTheRecordHead) {
    // The text starts after a 16-byte head. Its 15 characters and the terminator fill the other 16
    // bytes exactly, so the copy takes the terminator along.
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

std::vector<uint8_t> text_map() {
    return build_test_text_map({{"over", "Over the wicket"}, {"round", "Round the wicket"}, {"over", "Later over"}});
}

TEST(TextMap, ABoundBlockMapsNamesToTheirTexts) {
    const std::vector<uint8_t> bytes = text_map();
    // Independent layout vector: count 3, the directory right after the three record offsets.
    ASSERT_EQ(word_of(bytes, 0), 3);
    // Two header words and three record offsets, at 8, 12 and 16, take 8 + 3 x 4 = 20 bytes.
    ASSERT_EQ(word_of(bytes, 4), 20);
    Block block(bytes);
    TextMapAsset map;
    ASSERT_TRUE(map.bind(block.data(), block.size));
    EXPECT_STREQ(map.get("round"), "Round the wicket");
    EXPECT_STREQ(map.get("over"), "Later over");  // a name given twice keeps its later record
    EXPECT_EQ(map.get("under"), nullptr);
    EXPECT_EQ(map.count(), 2);
}

TEST(TextMap, TruncatedOrDamagedBlocksAreRefused) {
    const std::vector<uint8_t> sound = text_map();
    // The third record's offset is the word at byte 16; adding the 16-byte head and the text's
    // length lands on its terminator. A block cut there holds the whole text but no closing zero,
    // so reading it would run past the end.
    const size_t last_terminator = static_cast<size_t>(word_of(sound, 16)) + 16 + std::strlen("Later over");
    // 7 ends inside the second header word, and 19 is one byte short of the last record offset.
    for (size_t n : {size_t{0}, size_t{7}, size_t{19}, sound.size() / 2, last_terminator}) {
        Block cut(std::vector<uint8_t>(sound.begin(), sound.begin() + static_cast<long>(n)));
        TextMapAsset refused;
        EXPECT_FALSE(refused.bind(cut.data(), n)) << n;
    }
    const size_t dir = static_cast<size_t>(word_of(sound, 4));
    // dir + 4 + 4 * 3 skips the directory's count and one word per record to reach the first name
    // offset. A record at size - 8 starts inside the block but has room for just half of its
    // 16-byte head.
    const struct {
        const char* what;
        size_t at;
        int32_t value;
    } damage[] = {
        {"count beyond the block", 0, 1 << 28},
        {"directory count disagrees", dir, 2},
        {"directory offset past the end", 4, static_cast<int32_t>(sound.size())},
        {"name offset out of range", dir + 4 + 4 * 3, 1 << 24},
        {"record offset out of range", 8, static_cast<int32_t>(sound.size()) - 8},
        {"record offset negative", 12, -16},
    };
    for (const auto& d : damage) {
        std::vector<uint8_t> bad = sound;
        set_word(bad, d.at, d.value);
        Block block(bad);
        TextMapAsset refused;
        EXPECT_FALSE(refused.bind(block.data(), block.size)) << d.what;
        // A refusal must leave no names behind, even those of records before the damaged one.
        EXPECT_EQ(refused.get("round"), nullptr) << d.what;
    }
}

// The asset library over files in memory, collecting what it reports.
class AssetLibraryScript : public ScriptFixture {
protected:
    MemoryBlobFiles files;
    BlobLibrary* library = nullptr;
    std::vector<std::string> reports;
    // Static, because the library takes a plain function and a context pointer; SetUp passes this
    // as the context, which the cast turns back into the fixture.
    static void collect(void* context, const char* name, const char* problem) {
        static_cast<AssetLibraryScript*>(context)->reports.push_back(std::string(name) + " " + problem);
    }
    void SetUp() override {
        ScriptFixture::SetUp();
        files.files["lines.catalogue"] = catalogue();
        files.files["lines.textmap"] = text_map();
        const std::vector<uint8_t>& whole = files.files["lines.catalogue"];
        files.files["cut.catalogue"] = std::vector<uint8_t>(whole.begin(), whole.begin() + 40);
        files.files["lines.blob"] = whole;  // catalogue bytes under a data blob's name
        std::vector<uint8_t> overrun = text_map();
        set_word(overrun, 0, 1 << 28);
        files.files["overrun.textmap"] = overrun;
        library = new BlobLibrary(&files, collect, this);
        LuaBinding::push_object(L, &g_blob_library_class.descriptor, library);
        lua_setglobal(L, "library");
    }
    void TearDown() override {
        // The script state holds a pointer to the library, so the base teardown runs before the
        // library is deleted.
        ScriptFixture::TearDown();
        delete library;
    }
};

TEST_F(AssetLibraryScript, FilesLoadAsTheAssetTheirNameTells) {
    EXPECT_EQ(asset_kind_of("a/lines.catalogue"), AssetKind::catalogue);
    EXPECT_EQ(asset_kind_of("lines.textmap"), AssetKind::text_map);
    EXPECT_EQ(asset_kind_of(".catalogue"), AssetKind::blob);  // an extension alone names no catalogue
    EXPECT_EQ(asset_kind_of("lines.catalogue.bak"), AssetKind::blob);
    run("cat = library:load('lines.catalogue'); texts = library:load('lines.textmap')");
    // This second load counts: lookup gives 2 for the catalogue below, while each file was opened
    // once.
    EXPECT_TRUE(truth("getmetatable(cat) == getmetatable(library:load('lines.catalogue'))"));
    EXPECT_TRUE(truth("cat:has_group('greet')"));
    run("out = {}; for i, s in cat:string_list('greet'):entries() do out[i] = s end");
    EXPECT_EQ(text("table.concat(out, ',')"), "alpha,beta");
    EXPECT_EQ(text("texts:get('round')"), "Round the wicket");
    EXPECT_EQ(number("library:lookup('lines.catalogue')"), 2);
    EXPECT_EQ(files.opens, 2);  // the second load shares the first
    // The refused call must leave the count at 2, since the two releases of cat below bring it to
    // 0.
    EXPECT_EQ(library->load("lines.catalogue"), nullptr);  // not a data blob
    run("library:release(cat); library:release(cat); library:release(texts)");
    EXPECT_EQ(number("library:lookup('lines.catalogue') + library:lookup('lines.textmap')"), 0);
    // Released to the last load, the assets stay readable through the values a script still holds,
    // and loading the name again takes the same asset up without reading the file.
    EXPECT_TRUE(truth("cat:has_group('single')"));
    run("out = {}; for i, s in cat:string_list('greet'):entries() do out[i] = s end");
    EXPECT_EQ(text("table.concat(out, ',')"), "alpha,beta");
    EXPECT_EQ(text("library:load('lines.textmap'):get('round')"), "Round the wicket");
    EXPECT_EQ(number("library:lookup('lines.textmap')"), 1);
    EXPECT_EQ(files.opens, 2);
    const std::string wrong = run_error("library:release({})");
    EXPECT_NE(wrong.find("bad argument"), std::string::npos) << wrong;
    EXPECT_NE(wrong.find("StringTableAsset"), std::string::npos) << wrong;
    // The callback has run by the time the call returns, so got can be read at once.
    run("got = nil; library:load_async({}, function(o, a) got = a:get('over') end, nil, 'lines.textmap')");
    EXPECT_EQ(text("got"), "Later over");
    // The message is evaluated on failure alone, so front is not called on an empty vector.
    EXPECT_TRUE(reports.empty()) << reports.front();
}

// Four names loaded twice make eight failed loads but four reports: the second pass still gives
// nil, without a new report.
TEST_F(AssetLibraryScript, BadFilesGiveNothingAndAreReportedOnceByName) {
    for (int pass = 0; pass < 2; ++pass)
        for (const char* name : {"cut.catalogue", "overrun.textmap", "lines.blob", "absent.catalogue"})
            EXPECT_TRUE(truth("library:load('" + std::string(name) + "') == nil")) << name;
    ASSERT_EQ(reports.size(), 4u);
    // rfind with position 0 tests for a prefix, since the message may go on; the unreadable file's
    // message is compared whole.
    EXPECT_EQ(reports[0].rfind("cut.catalogue is not a record catalogue", 0), 0u) << reports[0];
    EXPECT_EQ(reports[1].rfind("overrun.textmap is not a text map", 0), 0u) << reports[1];
    EXPECT_EQ(reports[2].rfind("lines.blob is not a data blob", 0), 0u) << reports[2];
    EXPECT_EQ(reports[3], "absent.catalogue cannot be read");
    EXPECT_EQ(number("library:lookup('cut.catalogue')"), 0);
}

}  // namespace
