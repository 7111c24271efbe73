/*
 * Builds tag table files as bytes in memory, loads them through TagTables and checks the records,
 * the draws made from them and what Lua scripts see of both. TableWriter lays out the bytes, and
 * the file map hands them to the loader under the three kTagTable paths. Loading appends to the
 * records already held, so positions run on from one load to the next until the tables are
 * cleared. The C++ fixture swaps the global report handler for a counter and restores it, while
 * the script fixture must set the Lua global devices before a script can load.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "game/data/tags/record_tags.h"
#include "game/data/tags/tag_tables.h"
#include "game/records/match_state.h"
#include "game/data/tags/file_service_device.h"
#include "tests//game/data/memory_device.h"
#include "tests/support/script_fixture.h"
#include "tests/support/size_refusing_heap.h"

extern LuaBoundClass g_match_state_class;

namespace {

// Turns a tag number into the text a file would hold, so the tests need not spell out tag names.
// The text is copied before the release, because it belongs to the handle and may go with it.
std::string tag_name(int32_t v) {
    NameHandle* n = enum_to_name(v);
    std::string s(n->c_str(), n->length());
    name_release(n);
    return s;
}
// The third table's tags have a numbering of their own, so its files must take their names from
// here and not from tag_name.
std::string tag_c_name(int32_t v) {
    NameHandle* n = tag_c_to_name(v);
    std::string s(n->c_str(), n->length());
    name_release(n);
    return s;
}

// Redeclares u8 and u32 so that they return TableWriter. The versions of LeWriter would end a
// chain such as name("next").u32(1).name("x"), as the base type has no name().
struct TableWriter : LeWriter {
    TableWriter& u8(uint8_t v) {
        LeWriter::u8(v);
        return *this;
    }
    TableWriter& u32(uint32_t v) {
        LeWriter::u32(v);
        return *this;
    }
    // A name is a 32-bit length followed by its characters, with no terminator: "one" takes 7
    // bytes and an empty name is four zero bytes.
    TableWriter& name(const std::string& s) {
        u32(static_cast<uint32_t>(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    TableWriter& names(const std::vector<std::string>& list) {
        u32(static_cast<uint32_t>(list.size()));
        for (const auto& s : list) name(s);
        return *this;
    }
    // The count is written as given and not checked against the records that follow. The tests for
    // cut and oversized files depend on that.
    TableWriter& head(uint32_t count) {
        u8(7).u32(count);
        return *this;
    }
    // A third-table record: name, pairs, required and role tags, flag.
    TableWriter& record_c(const std::string& n, int32_t pairs, const std::vector<std::string>& required,
                          const std::vector<std::string>& roles, uint8_t flag) {
        name(n).u32(static_cast<uint32_t>(pairs));
        // A count of -1 goes into the file as 0xFFFFFFFF while this loop writes no pairs. The
        // names carry the record and the position, such as five_f3, so a pair read from the wrong
        // place is easy to spot.
        for (int32_t p = 0; p < pairs; ++p) name(n + "_f" + std::to_string(p)).name(n + "_s" + std::to_string(p));
        names(required).names(roles).u8(flag);
        return *this;
    }
};

// A null handle becomes a visible text, so a missing name fails its comparison instead of crashing
// the test.
std::string str(const NameHandle* n) { return n ? std::string(n->c_str(), n->length()) : "<null>"; }

// The handler is a plain function pointer and cannot carry an object, so the count is static. It
// outlives a test for that reason, and SetUp has to set it back to 0.
struct Reports {
    static inline int count = 0;
    static void record(DataFileProblem, const char*, const char*) { ++count; }
};

class TagTablesTest : public testing::Test {
protected:
    MemoryFiles files;
    TagTables tables;
    DataFileReportFn saved = nullptr;
    void SetUp() override {
        tables.init();
        saved = g_data_file_report;
        g_data_file_report = Reports::record;
        Reports::count = 0;
    }
    void TearDown() override {
        tables.release();
        g_data_file_report = saved;
    }
};

TEST_F(TagTablesTest, FirstTableKeepsKnownTagsAndCountsEveryListedName) {
    TableWriter w;
    // The list names three tags, one of them unknown. tag_count takes in all three, while the mask
    // gets bits for the two known ones.
    w.head(2).name("one").name("two").name("three").names({tag_name(2), "NoSuchTag", tag_name(98)});
    w.name("a").name("").name("c").names({});
    files.files[kTagTableAPath] = w.bytes;
    tables.load(files.map());
    ASSERT_EQ(tables.records_a.count, 2);
    const TagRecordA& r = *tables.a(0);
    EXPECT_EQ(str(r.name_1) + str(r.name_2) + str(r.name_3), "onetwothree");
    EXPECT_EQ(r.tag_count, 3u);
    EXPECT_TRUE(r.has_tag(NameArg(tag_name(2).c_str())));
    EXPECT_TRUE(r.has_tag(NameArg(tag_name(98).c_str())));
    EXPECT_FALSE(r.has_tag(NameArg(tag_name(3).c_str())));
    EXPECT_FALSE(r.has_tag(NameArg("NoSuchTag")));
    // A tag's word is its number divided by 64 and its bit the remainder: tag 2 is bit 2 of word
    // 0, and tag 98 is bit 34 of word 1.
    EXPECT_EQ(r.tags.words[0], 1ull << 2);
    EXPECT_EQ(r.tags.words[1], 1ull << (98 - 64));
    // A name of length 0 becomes the pool's shared empty name, not a null handle.
    EXPECT_EQ(tables.a(1)->name_2, StringPool::instance().empty());

    // The second load appends, so the same two records appear again at positions 2 and 3. With two
    // files absent in both loads, the report count below comes to 4.
    tables.load(files.map());
    EXPECT_EQ(tables.records_a.count, 4);
    EXPECT_EQ(str(tables.a(2)->name_1), "one");
    tables.clear();
    EXPECT_EQ(tables.records_a.count + tables.records_b.count + tables.records_c.count, 0);
    // The second and third files are absent: reported, nothing read.
    EXPECT_EQ(Reports::count, 4);
}

TEST_F(TagTablesTest, PairsPastTheFourSlotsAreReadAndDropped) {
    TableWriter w;
    w.head(2).name("six").u32(6);
    // Pairs 4 and 5 have no slot, yet their bytes must be read. Otherwise the tag list and the
    // record "next" would start in the wrong place. pair_count keeps the file's 6, while
    // pairs.count stops at 4.
    for (int i = 0; i < 6; ++i) w.name("f" + std::to_string(i)).name("s" + std::to_string(i));
    w.names({tag_name(27)});
    w.name("next").u32(1).name("x").name("y").names({});
    files.files[kTagTableBPath] = w.bytes;
    tables.load_table_b(files.map());
    ASSERT_EQ(tables.records_b.count, 2);
    const TagRecordB& b = *tables.b(0);
    EXPECT_EQ(b.pair_count, 6u);
    ASSERT_EQ(b.pairs.count, 4);
    NamePair* last;
    // The slot holds a pointer to the pair, not the pair itself, so what is copied out is one
    // pointer. The const_cast is there because at() is called on a const record.
    std::memcpy(&last, const_cast<NamePairArray&>(b.pairs).at(3), sizeof last);
    EXPECT_EQ(str(last->first) + str(last->second), "f3s3");
    EXPECT_TRUE(b.has_tag(NameArg(tag_name(27).c_str())));
    EXPECT_EQ(str(tables.b(1)->name), "next");
    EXPECT_EQ(tables.b(1)->pairs.count, 1);
    EXPECT_EQ(Reports::count, 0);
}

TEST_F(TagTablesTest, ThirdTableReadsPairsAsTriplesWithTheFixedThirdName) {
    TableWriter w;
    w.head(4);
    w.record_c("none", 0, {}, {}, 0);
    // A negative count is treated as no pairs. The flag of 1 comes after it in the file, so
    // reading it back shows that the loader did not lose its place.
    w.record_c("negative", -1, {}, {}, 1);
    w.record_c("five", 5, {tag_c_name(3)}, {tag_c_name(63), "Unknown"}, 1);
    w.record_c("after", 4, {}, {}, 0);
    files.files[kTagTableCPath] = w.bytes;
    tables.load_table_c(files.map());
    ASSERT_EQ(tables.records_c.count, 4);
    EXPECT_EQ(tables.c(0)->triples.count, 0);
    EXPECT_EQ(tables.c(1)->triples.count, 0);
    EXPECT_EQ(tables.c(1)->flag, 1);
    const TagRecordC& five = *tables.c(2);
    ASSERT_EQ(five.triples.count, 4);
    EXPECT_EQ(str(five.triples.triple(3).first), "five_f3");
    EXPECT_EQ(str(five.triples.triple(3).second), "five_s3");
    EXPECT_EQ(str(five.triples.triple(0).third), kTripleThirdName);
    EXPECT_EQ(std::strlen(kTripleThirdName), 21u);
    EXPECT_EQ(five.required_tags.words[0], 1ull << 3);
    // Tag 63 is the top bit of word 0. The name "Unknown" next to it adds no bit, and the excluded
    // tags stay empty because record_c writes no such list.
    EXPECT_EQ(five.role_tags.words[0], 1ull << 63);
    EXPECT_TRUE(five.excluded_tags.empty());
    EXPECT_EQ(str(tables.c(3)->name), "after");
}

TEST_F(TagTablesTest, AFileCutShortKeepsTheWholeRecordsAndIsReported) {
    TableWriter w;
    // The header promises three records, but the second ends after two of its three names. The
    // first is complete and stays; the partial one is not added.
    w.head(3).name("a").name("b").name("c").names({tag_name(1)});
    w.name("cut").name("of");
    files.files[kTagTableAPath] = w.bytes;
    tables.load_table_a(files.map());
    EXPECT_EQ(tables.records_a.count, 1);
    EXPECT_EQ(Reports::count, 1);

    TableWriter huge;
    huge.head(0xFFFFFFFFu).name("x").u32(0x7FFFFFFF);  // counts past the bytes that remain
    files.files[kTagTableBPath] = huge.bytes;
    tables.load_table_b(files.map());
    EXPECT_EQ(tables.records_b.count, 0);
}

// A file of more records than the room for their list (its growth to 4096 entries refused):
// reported, and none of that file's records stay; those of an earlier load do, and the same file
// loads whole once the room is there.
TEST_F(TagTablesTest, AFileWhoseRecordsCannotAllBeHadKeepsNoneOfThem) {
    TableWriter small;
    small.head(2).name("a").name("b").name("c").names({}).name("d").name("e").name("f").names({});
    files.files[kTagTableAPath] = small.bytes;
    tables.load_table_a(files.map());
    ASSERT_EQ(tables.records_a.count, 2);

    TableWriter big;
    big.head(3000);
    for (int i = 0; i < 3000; ++i) big.name("x").name("y").name("z").names({tag_name(1)});
    files.files[kTagTableAPath] = big.bytes;
    SizeRefusingHeap heap;
    // The current heap is remembered here so that it can be put back. The refused size is a list
    // of 4096 pointers; the two records from the small file count towards the list, so 2046 new
    // ones reach 2048 entries and the 2047th needs the growth.
    heap.rest = engine_context().heap;
    heap.refused = 4096 * sizeof(void*);
    engine_context().heap = &heap;
    testing::internal::CaptureStderr();
    tables.load_table_a(files.map());
    const std::string said = testing::internal::GetCapturedStderr();
    // The heap goes back before the checks. An ASSERT that fails leaves the test at once, and the
    // engine would then keep a pointer to a local object that is gone.
    engine_context().heap = heap.rest;
    EXPECT_NE(said.find("tag tables: no memory for record 2047 of 3000 while loading 'tables/tag_table_a.bin'; none of its "
                        "records is kept"),
              std::string::npos)
        << said;
    ASSERT_EQ(tables.records_a.count, 2);
    EXPECT_EQ(str(tables.a(1)->name_3), "f");
    EXPECT_EQ(Reports::count, 0);  // the file itself is sound

    // With the room available, the same file adds its 3000 records to the 2 kept from before, so
    // the last one is at 3001.
    tables.load_table_a(files.map());
    EXPECT_EQ(tables.records_a.count, 3002);
    EXPECT_EQ(str(tables.a(3001)->name_3), "z");
}

TEST(TagRecordC, IdentityHashJoinsTheNamesWithoutASeparator) {
    auto make = [](const char* name, std::vector<const char*> firsts, const char* second) {
        TagRecordC r;
        r.init();
        name_assign(r.name, Name(name).get());
        for (const char* f : firsts) {
            NameTriple t{StringPool::instance().intern(f), StringPool::instance().intern(second),
                         StringPool::instance().intern("t")};
            // insert_at at the current count appends and returns the slot. The plain copy moves
            // the three references from intern into the record, so t must not release them; the
            // release call at the end of the test does.
            std::memcpy(r.triples.insert_at(r.triples.count), &t, sizeof t);
        }
        return r;
    };
    // The hash covers the record's name followed by the first name of its triples. "ab" + "c", "a"
    // + "bc" and "abc" alone all make "abc" and hash alike, and the different second names x and y
    // change nothing.
    TagRecordC ab = make("ab", {"c"}, "x"), a = make("a", {"bc"}, "y"), other = make("ab", {"d"}, "x");
    TagRecordC bare = make("abc", {}, "x");
    EXPECT_EQ(ab.identity_hash(), a.identity_hash());
    EXPECT_EQ(ab.identity_hash(), bare.identity_hash());
    EXPECT_NE(ab.identity_hash(), other.identity_hash());
    EXPECT_EQ(bare.identity_hash(), static_cast<uint32_t>(StringPool::string_hash("abc", 3)));
    for (TagRecordC* r : {&ab, &a, &other, &bare}) r->release();
}

// Drawing: a table of records with 4 triples and chosen roles.
class TagDrawing : public TagTablesTest {
protected:
    void load(const std::vector<std::pair<std::string, std::vector<std::string>>>& records) {
        TableWriter w;
        w.head(static_cast<uint32_t>(records.size()));
        // Four triples are written because selection leaves out a record with fewer, as the case
        // of "three" below shows.
        for (const auto& [name, roles] : records) w.record_c(name, 4, {}, roles, 0);
        files.files[kTagTableCPath] = w.bytes;
        tables.load_table_c(files.map());
    }
    // Draws n records with no history and returns their names. The list holds pointers to records
    // in the tables, so the names are copied to text while both are still there.
    std::vector<std::string> pick(int32_t n, const Mask128& have = Mask128{{0, 0}}) {
        DynArray8 out;
        out.init(-1);
        tables.pick_sequence(out, nullptr, have, n, false);
        std::vector<std::string> names;
        for (int32_t i = 0; i < out.count; ++i) names.push_back(str(out.as<TagRecordC*>(i)->name));
        out.release();
        return names;
    }
};

TEST_F(TagDrawing, ThreeDrawsGiveTheFirstRoleThenAMiddleRecordThenTheLastRole) {
    load({{"first", {tag_c_name(63)}}, {"m1", {}}, {"m2", {}}, {"last", {tag_c_name(64)}}});
    // The middle record may be m1 or m2, so the draw is repeated to meet both outcomes. The ends
    // are fixed by their roles, 63 for the first and 64 for the last.
    for (int round = 0; round < 20; ++round) {
        const auto seq = pick(3);
        ASSERT_EQ(seq.size(), 3u);
        EXPECT_EQ(seq[0], "first");
        EXPECT_TRUE(seq[1] == "m1" || seq[1] == "m2") << seq[1];
        EXPECT_EQ(seq[2], "last");
    }
    EXPECT_TRUE(pick(0).empty());
    EXPECT_TRUE(pick(-2).empty());
    for (int round = 0; round < 20; ++round) {
        const auto two = pick(2);
        ASSERT_EQ(two.size(), 2u);
        EXPECT_NE(two[0], two[1]);
    }
    const auto five = pick(5);  // only two middle candidates
    EXPECT_EQ(five.size(), 4u);
    // Without its two ends the sequence must hold two different names, which shows that a middle
    // record is not drawn twice to make up for the missing one.
    EXPECT_EQ(std::set<std::string>(five.begin() + 1, five.end() - 1).size(), 2u);
}

TEST_F(TagDrawing, SelectionRulesByCase) {
    load({{"role63", {tag_c_name(63)}}, {"plain", {}}});
    TableWriter w;
    w.head(2).record_c("needs3", 4, {tag_c_name(3)}, {}, 1).record_c("three", 3, {}, {}, 1);
    // Replacing the file's bytes before loading again adds just the two new records, so the table
    // holds role63, plain, needs3 and three, in that order. The expected lists follow this order.
    files.files[kTagTableCPath] = w.bytes;
    tables.load_table_c(files.map());
    const Mask128 none{{0, 0}};
    const Mask128 has3 = Mask128::bit(3);
    struct Case {
        Mask128 have, filter;
        bool force;
        std::vector<std::string> expected;
    } cases[] = {
        {none, Mask128::bit(63), false, {"role63"}},
        {none, none, false, {"plain"}},  // nothing required; needs3 lacks tag 3; three has 3 triples
        {has3, none, false, {"plain", "needs3"}},
        {none, none, true, {"plain", "needs3"}},
    };
    for (const Case& c : cases) {
        DynArray8 out;
        out.init(-1);
        tables.select_c(out, c.have, c.filter, nullptr, c.force);
        std::vector<std::string> got;
        for (int32_t i = 0; i < out.count; ++i) got.push_back(str(out.as<TagRecordC*>(i)->name));
        out.release();
        EXPECT_EQ(got, c.expected);
    }
    // The flagged query ignores records that require nothing and compares the flag.
    DynArray8 out;
    out.init(-1);
    tables.select_c_flagged(out, has3, none, nullptr, 1);
    ASSERT_EQ(out.count, 1);
    EXPECT_EQ(str(out.as<TagRecordC*>(0)->name), "needs3");
    // The list is reused, so its count is set back to 0 before the next query.
    out.count = 0;
    tables.select_c_flagged(out, has3, none, nullptr, 0);
    EXPECT_EQ(out.count, 0);
    // A record asking for the history is skipped while its hash is there.
    SelectionHistory history;
    history.init();
    TagRecordC* plain = tables.c(1);
    plain->check_history = 1;
    history.add(plain->identity_hash());
    tables.select_c(out, none, none, &history, false);
    EXPECT_EQ(out.count, 0);
    // The hash is still in the history here. Clearing check_history alone lets the record through
    // again.
    plain->check_history = 0;
    tables.select_c(out, none, none, &history, false);
    EXPECT_EQ(out.count, 1);
    out.release();
    history.release();
}

class TagTablesScript : public ScriptFixture {
protected:
    MemoryFiles files;
    void expose_devices() {
        LuaBinding::push_object(L, &g_file_device_map_class.descriptor, files.map());
        lua_setglobal(L, "devices");
    }
};

TEST_F(TagTablesScript, ScriptsIterateTestAndDraw) {
    TableWriter a;
    a.head(2).name("n1").name("n2").name("n3").names({tag_name(10)}).name("m1").name("m2").name("m3").names({});
    TableWriter b;
    b.head(1).name("b").u32(1).name("p").name("q").names({tag_name(11), tag_name(12)});
    TableWriter c;
    c.head(2).record_c("first", 4, {}, {tag_c_name(63)}, 0).record_c("last", 4, {}, {tag_c_name(64)}, 0);
    files.files[kTagTableAPath] = a.bytes;
    files.files[kTagTableBPath] = b.bytes;
    files.files[kTagTableCPath] = c.bytes;
    expose_devices();
    // The script joins values so that one string checks several: "n1" with tag count 1 and "m1"
    // with tag count 0 give n11m10, and "b" with one pair whose second name is q gives b1q.
    run("t = TagTables() t:load(devices) names = {} "
        "for i, r in t:iterate_a() do names[#names + 1] = r.name_1 .. r.tag_count end "
        "for i, r in t:iterate_b() do bn = r.name .. r.pairs.count .. r.pairs:get(1).second end");
    EXPECT_EQ(text("names[1] .. names[2]"), "n11m10");
    EXPECT_EQ(text("bn"), "b1q");
    // The iterator is called by hand with a position. Past the end or below zero it returns nil,
    // and 0 leads to the first record, which is the second value returned.
    EXPECT_TRUE(truth("t:iterate_a()(t, 5) == nil and t:iterate_a()(t, -1) == nil"));
    EXPECT_TRUE(truth("select(2, t:iterate_a()(t, 0)):has_tag('" + tag_name(10) + "')"));
    run("session = MatchSession() seq = t:pick_sequence(nil, session.state, 3, false)");
    EXPECT_EQ(number("#seq"), 2);  // no middle candidates
    EXPECT_EQ(text("seq[1].name .. seq[2].name"), "firstlast");
    // To scripts, second is the last name of a triple, the fixed one. The middle name from the
    // file is read as middle.
    EXPECT_EQ(text("seq[1].pairs:get(1).second"), kTripleThirdName);
    EXPECT_EQ(number("#t:pick_sequence_flagged(nil, RecordTagCSet(), 0, true, false)"), 0);
    run("h = SelectionHistory() h:add(seq[1])");
    EXPECT_TRUE(truth("h:contains(seq[1]) and not h:contains(seq[2])"));
    run("t:reset()");
    EXPECT_EQ(number("select(3, t:counts())"), 0);
}

// The situation of a script's draw is the match state's tag set: a record that requires a tag
// is drawn only once the state holds it; another class in the state's place is refused.
TEST_F(TagTablesScript, PickSequenceDrawsAgainstTheMatchStatesTags) {
    TableWriter c;
    c.head(3)
        .record_c("first", 4, {}, {tag_c_name(63)}, 0)
        .record_c("middle", 4, {tag_c_name(5)}, {}, 0)
        .record_c("last", 4, {}, {tag_c_name(64)}, 0);
    files.files[kTagTableCPath] = c.bytes;
    expose_devices();
    run("t = TagTables() t:load(devices) session = MatchSession()");
    // Just the first and last records come back, because middle requires tag 5 and the state does
    // not hold it yet.
    EXPECT_EQ(number("#t:pick_sequence(nil, session.state, 3, false)"), 2);
    run("return session.state", 1);
    // The pointer stays usable after the pop because the global session still keeps the state
    // alive. Setting the bit through it changes the same object the next script call passes in.
    auto* state = static_cast<MatchState*>(LuaBinding::to_native(L, &g_match_state_class.descriptor, -1, nullptr));
    lua_pop(L, 1);
    Mask128::set_bit(&state->situation_tags, 5);
    run("seq = t:pick_sequence(nil, session.state, 3, false)");
    EXPECT_EQ(text("seq[1].name .. seq[2].name .. seq[3].name"), "firstmiddlelast");
    EXPECT_NE(run_error("t:pick_sequence(nil, RecordTagCSet(), 3, false)").find("MatchState"), std::string::npos);
}

TEST_F(TagTablesScript, PairArraysFollowTheFixedArrayRules) {
    run("p = NamePair('a', 'b') q = NamePair('c', 'd') arr = NamePairArray()");
    EXPECT_EQ(text("p.first .. p.second"), "ab");
    run("p.first = 'z'");
    EXPECT_EQ(text("p.first .. p.second"), "zb");
    EXPECT_TRUE(truth("arr.count == 0 and #arr.items == 0"));
    run("arr:append(p) arr:append(q) seen = '' for i, x in arr:iterate() do seen = seen .. i .. x.first end");
    EXPECT_EQ(text("seen"), "1z2c");
    EXPECT_EQ(text("arr:get(2).first .. arr:at(2).second"), "cd");
    // Inserting at 1 moves the others up: z, c becomes c, z, c.
    run("arr:insert(q, 1)");
    EXPECT_EQ(text("arr:get(1).first .. arr:get(2).first .. arr.count"), "cz3");
    // The array has four slots. The fourth append succeeds, and the fifth returns false without
    // raising an error or changing the count.
    EXPECT_TRUE(truth("arr:append(p) and not arr:append(p) and arr.count == 4"));
    for (const char* code : {"arr:get(0)", "arr:get(5)", "arr:set(5, p)", "arr:insert(p, 6)"})
        EXPECT_NE(run_error(code).find("position out of range"), std::string::npos) << code;
    run("arr:clear()");
    EXPECT_TRUE(truth("arr.count == 0 and p.first == 'z'"));
    // Assigning the array to itself must not drop its names before taking them again. With p gone
    // and collected, the array alone has to keep z alive.
    run("r = TagRecordB() r.pairs:append(p) r.pairs = r.pairs p = nil collectgarbage()");
    EXPECT_EQ(text("r.pairs:get(1).first"), "z");
}

TEST_F(TagTablesScript, TripleArraysKeepReferencesBalanced) {
    TableWriter c;
    c.head(1).record_c("rec", 4, {}, {tag_c_name(63)}, 0);
    files.files[kTagTableCPath] = c.bytes;
    expose_devices();
    run("t = TagTables() t:load(devices) rec = t:pick_sequence(nil, MatchSession().state, 3, false)[1]");
    EXPECT_EQ(text("rec.pairs:get(2).first .. rec.pairs:get(2).middle"), "rec_f1rec_s1");
    // The probe holds a reference of its own, so the count can be read throughout the test. It is
    // part of before, and the checks compare against that number, not a fixed one.
    Name probe("rec_f0");
    const int32_t before = probe.get()->count.load();
    run("rec.pairs:set(1, rec.pairs:get(1))");
    EXPECT_EQ(probe.get()->count.load(), before);
    run("arr = NameTripleArray()");
    EXPECT_TRUE(truth("arr.count == 0 and #arr.items == 0"));
    EXPECT_NE(run_error("arr:get(1)").find("position out of range"), std::string::npos);
    // Two appends give f0, f1, and the insert at 1 makes it f2, f0, f1. The new array holds rec_f0
    // once, hence before + 1.
    run("arr:append(rec.pairs:get(1)) arr:append(rec.pairs:get(2)) arr:insert(rec.pairs:get(3), 1)");
    EXPECT_EQ(text("arr:get(1).first .. arr:get(2).first .. arr:get(3).first"), "rec_f2rec_f0rec_f1");
    EXPECT_EQ(probe.get()->count.load(), before + 1);
    // Position 2 held rec_f0, so overwriting it must give that reference back.
    run("arr:set(2, rec.pairs:get(4))");
    EXPECT_EQ(probe.get()->count.load(), before);
    // Here the reference is given up by collecting the whole array, not by replacing an element.
    // The record's own four triples must be untouched by it.
    run("arr:append(rec.pairs:get(1)) arr = nil collectgarbage() collectgarbage()");
    EXPECT_EQ(probe.get()->count.load(), before);
    EXPECT_TRUE(truth("#rec.pairs.items == 4"));
}

}  // namespace
