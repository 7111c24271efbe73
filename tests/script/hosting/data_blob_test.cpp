// Data blobs: the load-time check, group and parameter lookups, and the script classes.
#include <gtest/gtest.h>

#include "script/hosting/data_blob.h"
#include "script/hosting/weighted_list.h"
#include "tests/support/memory_blob_files.h"
#include "tests/support/script_fixture.h"
#include "tests/support/test_blob_writer.h"

namespace {

// Groups "walks" (three children, the second unnamed) and "caf\xE9" (one child, two tags).
TestBlobWriter sample_writer() {
    // Groups name their children by position in w.entries: 0 is stroll, 1 the unnamed entry, 2
    // dash and 3 sip. Reordering the entries changes what the groups contain, and many
    // expectations below rest on these positions.
    TestBlobWriter w;
    TestBlobEntry stroll{"stroll"};
    stroll.alt_name = "amble";
    // The parameter "odd" has a kind the script side gives no value for, and "count" shares its
    // name with a property of the parameter list class. Both are there for the parameter list
    // test.
    stroll.params = {TestBlobParam::integer("steps", 12), TestBlobParam::number("pace", 1.5f),
                     TestBlobParam::boolean("brisk", true), TestBlobParam::name("mood", "calm"),
                     TestBlobParam{"odd", 7, 99}, TestBlobParam::integer("count", 4)};
    stroll.name_lists = {{"left", "right"}};
    stroll.nested = {TestBlobEntry{"inner_a"}, TestBlobEntry{""}, TestBlobEntry{"inner_c"}};
    w.entries = {stroll, TestBlobEntry{""}, TestBlobEntry{"dash"}, TestBlobEntry{"sip"}};
    w.groups = {TestBlobGroup{"walks", {0, 1, 2}}, TestBlobGroup{"caf\xE9", {3}, {"warm", "cup"}}};
    // The default group holds only dash, so a lookup that fell back to it is recognised by that
    // name.
    w.default_group = TestBlobGroup{"", {2}};
    return w;
}

TEST(DataBlob, NamesHashWithSignExtendedBytes) {
    // Independent vectors: the byte 0xE9 enters as 0xFFFFFFE9, unlike the textbook form.
    EXPECT_EQ(blob_name_hash32("\xE9"), 0xEBF38B44u);
    // This is the plain FNV-1a value of the byte. Sign extension changes only bytes from 0x80 up,
    // which is why "a" below still hashes to its usual FNV-1a value.
    EXPECT_NE(blob_name_hash32("\xE9"), 0x6C0B6C44u);
    EXPECT_EQ(blob_name_hash32("a"), 0xE40C292Cu);
}

TEST(DataBlob, GroupsAreFoundByNameAndUnknownNamesGiveTheDefaultGroup) {
    AlignedBlob bytes(sample_writer().build());
    // The check comes before the cast because the readers follow offsets and indexes stored in the
    // bytes themselves.
    ASSERT_TRUE(data_blob_validate(bytes.data(), bytes.size));
    const auto* blob = static_cast<const DataBlob*>(bytes.data());
    const BlobGroup* walks = blob->find_group("walks");
    EXPECT_STREQ(walks->name(), "walks");
    ASSERT_EQ(walks->child_count(), 3);
    EXPECT_STREQ(walks->child(0)->name(), "stroll");
    // An unnamed entry reads as a null name, not as an empty text, so callers must test the
    // pointer before using it.
    EXPECT_EQ(walks->child(1)->name(), nullptr);
    EXPECT_STREQ(blob->find_group("caf\xE9")->tag(1), "cup");
    const BlobGroup* fallback = blob->find_group("nothing");
    // Index -1 selects the default group, and a failed search returns that same object. Callers
    // therefore get no null to tell them that the name was unknown.
    EXPECT_EQ(fallback, blob->group(-1));
    EXPECT_STREQ(fallback->child(0)->name(), "dash");
    EXPECT_STREQ(blob->find_entry_by_name("sip")->name(), "sip");
    EXPECT_STREQ(blob->find_entry_by_name("nobody")->name(), "default_entry");

    const BlobParamList* params = walks->child(0)->params();
    int32_t kind = -1, raw = -1;
    ASSERT_TRUE(params->find_param("mood", &kind, &raw));
    EXPECT_EQ(kind, 3);
    EXPECT_STREQ(params->directory()->text(raw), "calm");
    // "moo" is a prefix of the existing key "mood" and must not match it. The -5 shows that a
    // failed search leaves the outputs as the caller set them.
    kind = raw = -5;
    EXPECT_FALSE(params->find_param("moo", &kind, &raw));
    EXPECT_EQ(kind, -5);
}

TEST(DataBlob, EveryTruncationAndEveryOutOfRangeReferenceIsRefused) {
    const std::vector<uint8_t> good = sample_writer().build();
    // Each length from 0 up to one byte short of the whole is tried, so a cut inside any structure
    // is covered.
    for (size_t n = 0; n < good.size(); ++n) {
        AlignedBlob cut(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(n)));
        EXPECT_FALSE(data_blob_validate(cut.data(), n)) << n;
    }
    // Patches of single words of a good blob, found through the readers.
    AlignedBlob probe(good);
    const auto* blob = static_cast<const DataBlob*>(probe.data());
    const auto* base = static_cast<const uint8_t*>(probe.data());
    const BlobEntry* stroll = blob->find_group("walks")->child(0);
    // Turns a reader's pointer into a byte offset, counted in 32-bit words from the structure's
    // start. Offsets taken from probe also hold in the copies patched below, since those start out
    // as the same bytes.
    const auto at = [&](const void* p, int32_t word) { return static_cast<size_t>(static_cast<const uint8_t*>(p) - base) + 4 * word; };
    struct Patch {
        size_t position;
        int32_t value;
    };
    // A parameter list has three leading words and then four words per parameter. The key of the
    // first is at word 3 + 1 = 4, and the value of the fourth, "mood", at 3 + 4 * 3 + 3 = 18.
    const Patch patches[] = {
        {12, static_cast<int32_t>(good.size()) + 8},    // directory past the end
        {at(stroll, 2), 5000},                          // entry name index outside the directory
        {at(stroll, 4), 9},                             // more sub-entries than its table holds
        {at(stroll->params(), 3 + 1), -2},              // parameter key index
        {at(stroll->params(), 3 + 4 * 3 + 3), 7777},    // text parameter's name index
        {at(blob->find_group("walks"), 2), 1 << 20},    // child count
        {at(blob->find_group("walks"), 4), 8},          // group not pointing at the blob start
        {at(stroll->name_list(0), 2), 1 << 29},         // name list count
    };
    for (const Patch& p : patches) {
        // Every patch goes into a fresh copy, so a refusal can come only from that one changed
        // word.
        std::vector<uint8_t> bad = good;
        std::memcpy(bad.data() + p.position, &p.value, 4);
        AlignedBlob patched(bad);
        EXPECT_FALSE(data_blob_validate(patched.data(), patched.size)) << p.position;
    }
    TestBlobWriter w = sample_writer();
    w.groups[0].children.push_back(40);  // no such entry
    AlignedBlob missing(w.build());
    EXPECT_FALSE(data_blob_validate(missing.data(), missing.size));
}

class DataBlobScript : public ScriptFixture {
protected:
    MemoryBlobFiles files;
    BlobLibrary* library = nullptr;
    void SetUp() override {
        ScriptFixture::SetUp();
        files.files["sample"] = sample_writer().build();
        const std::vector<uint8_t>& whole = files.files["sample"];
        // Dropping the last four bytes gives a file that opens but fails the load-time check,
        // unlike "absent", which has no file at all.
        files.files["broken"] = std::vector<uint8_t>(whole.begin(), whole.end() - 4);
        library = new BlobLibrary(&files);
        LuaBinding::push_object(L, &g_blob_library_class.descriptor, library);
        lua_setglobal(L, "library");
        // This load already counts as one use of the blob, which the counts in the library test
        // include.
        run("asset = library:load('sample'); blob = asset.blob");
    }
    void TearDown() override {
        // The base class tears down first because the script global still refers to the library,
        // which this fixture owns and deletes.
        ScriptFixture::TearDown();
        delete library;
    }
};

TEST_F(DataBlobScript, TheLibraryLoadsSharesAndRefusesBlobs) {
    EXPECT_TRUE(truth("library:load('sample') == nil") == false);
    // One use comes from SetUp and one from the load just above. The file was opened once, so the
    // second load shared the first one's blob.
    EXPECT_EQ(number("library:lookup('sample')"), 2);
    EXPECT_EQ(files.opens, 1);
    EXPECT_TRUE(truth("library:load('broken') == nil"));
    EXPECT_TRUE(truth("library:load('absent') == nil"));
    run("library:release(asset)");
    EXPECT_EQ(number("library:lookup('sample')"), 1);
    // The result is read straight after run, so the callback must have been called by the time run
    // returns.
    run("got = nil; library:load_async({}, function(o, a) got = a.blob:find('walks').name end, nil, 'sample')");
    EXPECT_EQ(text("got"), "walks");
}

TEST_F(DataBlobScript, GroupsAndEntriesReadAsScriptValues) {
    run("keys, names = {}, {}\n"
        "for i, g in blob:each() do keys[#keys + 1] = i; names[#names + 1] = g.name end");
    // Keys have to run 1, 2, 3 and so on without gaps, also across positions that hold no group.
    run("for i = 1, #keys do assert(keys[i] == i) end");
    EXPECT_GT(number("#keys"), 3);
    EXPECT_EQ(text("names[1] .. ',' .. names[2] .. ',' .. names[3]"), "walks,caf\xE9,");  // third name: no group
    run("walks = blob:find('walks')");
    // The names list leaves out the unnamed child, while entries keeps it. Positions in the two
    // therefore differ: dash is second in names but third in entries.
    EXPECT_EQ(text("table.concat(walks.names, ',')"), "stroll,dash");
    EXPECT_EQ(number("#walks.entries"), 3);
    // Lua writes the byte 0xE9 as the decimal escape \233.
    EXPECT_EQ(text("table.concat(blob:find('caf\\233').tags, ',')"), "warm,cup");
    EXPECT_EQ(text("blob:find('zzz').names[1]"), "dash");
    run("seen = {}; for i, e in walks:each() do seen[i] = e.name or '-' end");
    EXPECT_EQ(text("table.concat(seen, ',')"), "stroll,-,dash");
    run("stroll = walks.entries[1]");
    EXPECT_EQ(text("stroll.alt_name"), "amble");
    EXPECT_EQ(text("walks.entries[2].alt_name"), "nil");
    // The nested entries follow the same rule: two names are listed, though child_count is 3.
    EXPECT_EQ(text("table.concat(stroll.names, ',')"), "inner_a,inner_c");
    EXPECT_EQ(number("stroll.child_count"), 3);
    EXPECT_EQ(text("stroll.extra"), "nil");
    EXPECT_EQ(text("walks.entries[2].params"), "nil");
    EXPECT_EQ(text("table.concat(stroll:name_list(1).texts, ',')"), "left,right");
}

// Indexing looks for a parameter key first and for a class member second. The list has six
// parameters, yet p.count reads 4, the value of the parameter called "count".
TEST_F(DataBlobScript, ParameterListsIndexByKeyThenFallBackToTheClass) {
    run("p = blob:find('walks').entries[1].params");
    EXPECT_EQ(number("p.steps"), 12);
    EXPECT_EQ(number("p.pace"), 1.5);
    EXPECT_TRUE(truth("p.brisk == true"));
    EXPECT_EQ(text("p.mood"), "calm");
    EXPECT_EQ(text("p.odd"), "nil");                 // kind 7: no value even though the key exists
    EXPECT_EQ(number("p.count"), 4);                 // a parameter hides the property of its name
    EXPECT_EQ(text("type(p.values)"), "table");      // properties stay reachable
    EXPECT_EQ(text("p.values.mood .. p.values.steps"), "calm12");
    EXPECT_TRUE(truth("p.values.odd == nil"));
    // The call raises no error, but the parameter still reads 12 afterwards. A text as the third
    // argument does raise one, as does indexing the list with a table.
    run("p:set('steps', 0, 99)");
    EXPECT_EQ(number("p.steps"), 12);
    EXPECT_FALSE(run_error("p:set('steps', 0, 'many')").empty());
    EXPECT_FALSE(run_error("return p[{}]").empty());
}

}  // namespace
