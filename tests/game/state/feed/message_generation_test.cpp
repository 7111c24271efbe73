// Message generation into the statistics' feed list: attempts per level, eviction of a full list,
// category draws, the message fields, and the script method over a MatchStats.
#include "game/state/feed/message_generation.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/data/defs/match_stats.h"
#include "game/records/match_record.h"
#include "platform/text/text_table.h"
#include "game/data/tags/file_service_device.h"
#include "tests//game/data/memory_device.h"
#include "tests/support/script_fixture.h"

// Used to push the fixture's native MatchStats into Lua as a script object.
extern LuaBoundClass g_match_stats_class;

namespace {

// Repeats the base writers with a DefFile return type. The base versions would hand back something
// that has no `templ` or `entries`, and the chained calls below would not compile.
struct DefFile : LeWriter {
    DefFile& u8(uint8_t v) {
        LeWriter::u8(v);
        return *this;
    }
    DefFile& u32(uint32_t v) {
        LeWriter::u32(v);
        return *this;
    }
    DefFile& text(const std::string& s, size_t width) {
        LeWriter::text(s, width);
        return *this;
    }
    // Low byte first, matching the little-endian layout of the rest of the file.
    DefFile& u16(uint16_t v) {
        u8(uint8_t(v)).u8(uint8_t(v >> 8));
        return *this;
    }
    // One template record: id, key text in 140 bytes, level, group, two minimums, then a 32-bit
    // count followed by that many category codes of one byte.
    DefFile& templ(uint16_t id, const std::string& key, uint8_t level, uint8_t group, uint8_t min_a, uint8_t min_b,
                   const std::vector<uint8_t>& codes) {
        u16(id).text(key, 140).u8(level).u8(group).u8(min_a).u8(min_b).u32(uint32_t(codes.size()));
        for (uint8_t c : codes) u8(c);
        return *this;
    }
    DefFile& entries(int count) {  // category 0 items
        u32(uint32_t(count));
        for (int i = 0; i < count; ++i) u16(uint16_t(i)).text("s", 20).text("l", 30).u32(0);
        return *this;
    }
};

int32_t g_seed = 0;
// Hands out 1, 2, 3 and so on, so draws repeat from run to run. Tests set g_seed back to 0 to
// start the same sequence again.
int32_t counting_seed() { return ++g_seed; }

class GenerationTest : public testing::Test {
protected:
    MemoryFiles files;
    MessageTemplateSet set;
    StatsFeedList feed;
    PackedDate date;
    TextArgMap placeholders;
    DynArray<1> codes;

    void SetUp() override {
        // `load` provides the templates and just one of the entry files. The silent handler keeps
        // reports about the data files out of the test output.
        DataFileReportFn quiet = [](DataFileProblem, const char*, const char*) {};
        saved_report = g_data_file_report;
        g_data_file_report = quiet;
        set.init();
        feed.init();
        date.init();
        placeholders.init();
        codes.init(-1);
        g_seed = 0;
    }
    // The report handler is global, so it has to be put back or later tests would run with the
    // silent one.
    void TearDown() override {
        codes.release();
        placeholders.destroy_entries();
        set.release();
        g_data_file_report = saved_report;
    }
    void load(const DefFile& templates, int items) {
        files.files[kTemplateFilePath] = templates.bytes;
        DefFile e;
        e.entries(items);
        files.files[kEntryFilePaths[0]] = e.bytes;
        set.load_files(files.map());
    }
    void use_codes(std::initializer_list<uint8_t> list) {
        // Resetting the count makes each call replace the earlier codes and not add to them.
        codes.count = 0;
        for (uint8_t c : list) *static_cast<uint8_t*>(codes.insert_at(codes.count)) = c;
    }
    // The template must match `group` and `level`, which show up in the finished message as
    // `key_b` and `key_a`; the leading true becomes `marked`. The templates here have minimums of
    // 0, which the two values of 2 satisfy.
    int32_t generate(uint8_t level, uint8_t group = 1) {
        return MessageGeneration::generate(set, feed, {true, group, level, 2, 2}, date, placeholders, codes,
                                           counting_seed);
    }
    DataFileReportFn saved_report = nullptr;
};

// A file with a single template in group 1. Its text has no placeholders, so the message text is
// known in advance.
DefFile one_template(uint8_t level, std::vector<uint8_t> codes = {0}) {
    DefFile t;
    t.u8(0).u32(1).templ(4, "fixed text", level, 1, 0, 0, codes);
    return t;
}

TEST_F(GenerationTest, LevelPlusOneAttemptsEachAboutAnotherItem) {
    load(one_template(0), 500);
    use_codes({0});
    // Level 0 allows one attempt and level 3 allows four, which is what the second half checks.
    EXPECT_EQ(generate(0), 1);
    ASSERT_EQ(feed.count, 1);
    feed.count = 0;
    DefFile three;
    three.u8(0).u32(1).templ(4, "fixed text", 3, 1, 0, 0, {0});
    // The set is emptied and initialised again before the second load, so the level 0 template
    // does not carry over.
    set.release();
    set.init();
    load(three, 500);
    g_seed = 0;  // seeds 1 to 4 draw four different items
    EXPECT_EQ(generate(3), 4);
    std::set<int32_t> items;
    for (int32_t i = 0; i < feed.count; ++i) items.insert(feed.entries[i].entry_index);
    EXPECT_EQ(items.size(), 4u);
    for (int32_t i = 0; i < feed.count; ++i) EXPECT_LE(feed.entries[i].entry_index, 500);
}

TEST_F(GenerationTest, RepeatedItemsOfOneCategoryMakeOneMessage) {
    load(one_template(3), 0);  // no items: every draw gives item 0
    use_codes({0});
    // Level 3 makes four attempts, but all of them draw item 0 of the same category. The first
    // gives a message and the other three are dropped as repeats.
    EXPECT_EQ(generate(3), 1);
    EXPECT_EQ(feed.count, 1);
}

TEST_F(GenerationTest, MessageFields) {
    load(one_template(0, {9}), 3);
    use_codes({9});
    placeholders.set(NameArg("unused"), NameArg("x"));  // with placeholders the key text is expanded
    // Fills the slots with non-zero bytes first. The loop below then proves that the text is
    // padded with zeros to its full width, from index 10 on, right after the ten characters of
    // "fixed text".
    std::memset(feed.entries, 0xAB, sizeof(FeedMessage) * 2);
    date.day = 5;
    date.month = 6;
    date.year = 2031;
    ASSERT_EQ(generate(0), 1);
    const FeedMessage& m = feed.entries[0];
    EXPECT_STREQ(m.text, "fixed text");
    for (int i = 10; i < FeedMessage::kTextBytes; ++i) ASSERT_EQ(m.text[i], 0) << i;
    EXPECT_EQ(m.kind, 9);         // a category past the seven lists
    EXPECT_EQ(m.entry_index, 0);  // counts 0 there
    EXPECT_EQ(m.template_index, 1);  // the count after the append
    EXPECT_EQ(m.day + 100 * m.month, 605);
    EXPECT_EQ(m.year, 2031);
    EXPECT_EQ(m.key_a, 0);
    EXPECT_EQ(m.key_b, 1);
    EXPECT_EQ(m.tag_a, 0);
    EXPECT_EQ(m.marked, 1);
    // A second call may use the same item again: repeats are held back within one call, not
    // against messages already in the feed.
    ASSERT_EQ(generate(0), 1);
    EXPECT_EQ(feed.entries[1].template_index, 2);
}

TEST_F(GenerationTest, NothingMatchesOrNothingToDraw) {
    load(one_template(0), 3);
    use_codes({1});  // no template shares code 1
    EXPECT_EQ(generate(0), 0);
    use_codes({0});
    // The codes match here, so the group alone rules the template out, and in the next check the
    // level alone.
    EXPECT_EQ(generate(0, 2), 0);  // another group
    EXPECT_EQ(generate(1), 0);     // another level
    // With no codes there is no category to draw from, even though the template fits otherwise.
    use_codes({});
    EXPECT_EQ(generate(0), 0);
    EXPECT_EQ(feed.count, 0);
}

TEST_F(GenerationTest, AFullListLosesItsFirstLowerLevelElseItsOldest) {
    load(one_template(2), 0);
    use_codes({0});
    // The new message has level 2. In {2, 1, 3} the 1 is the first lower level and goes. In {3, 2,
    // 3} none is lower, since an equal level does not count, so the oldest goes. In {0, 1, 3} two
    // are lower and the first of them goes. The new message is then appended at the end.
    struct Case {
        std::vector<uint8_t> levels;
        std::vector<uint8_t> after;
    } cases[] = {{{2, 1, 3}, {2, 3, 2}}, {{3, 2, 3}, {2, 3, 2}}, {{0, 1, 3}, {1, 3, 2}}};
    for (const Case& c : cases) {
        feed.init();
        // Lowering the capacity fills the list with three entries. `feed.init()` above gives every
        // case an empty list to start from.
        feed.capacity = 3;
        for (uint8_t l : c.levels) feed.entries[feed.count++].key_a = l;
        ASSERT_EQ(generate(2), 1);
        ASSERT_EQ(feed.count, 3);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(feed.entries[i].key_a, c.after[size_t(i)]) << i;
        // The number is the count after the append, so it stays at 3 once a full list has dropped
        // an entry.
        EXPECT_EQ(feed.entries[2].template_index, 3);
    }
}

class GenerationScript : public ScriptFixture {
protected:
    MemoryFiles files;
    // The fixture owns the statistics and the script merely refers to them, so the test can read
    // the feed directly after a script call.
    std::unique_ptr<MatchStats> stats = std::make_unique<MatchStats>();
    DataFileReportFn saved = g_data_file_report;
    void SetUp() override {
        ScriptFixture::SetUp();
        g_data_file_report = [](DataFileProblem, const char*, const char*) {};
        stats->construct();
        DefFile t;
        t.u8(0).u32(1).templ(4, "{who} made {runs}", 0, 1, 0, 0, {0});
        files.files[kTemplateFilePath] = t.bytes;
        LuaBinding::push_object(L, &g_file_device_map_class.descriptor, files.map());
        lua_setglobal(L, "devices");
        LuaBinding::push_object(L, &g_match_stats_class.descriptor, stats.get());
        lua_setglobal(L, "stats");
        run("set = MessageTemplateSet(); set:load(devices)");
    }
    void TearDown() override {
        // The script side is taken down first, while the statistics its global `stats` refers to
        // are still intact.
        ScriptFixture::TearDown();
        stats->reset();
        g_data_file_report = saved;
    }
};

TEST_F(GenerationScript, GenerateIntoTheStatistics) {
    EXPECT_EQ(number("set:instance_size()"), 192);
    EXPECT_EQ(number("set:template_count()"), 1);
    // The arguments start with the mark, the date, the group and the level. A nil date gives 1
    // January 2077, checked below as 101 for month and day.
    run("set:generate(false, nil, 1, 0, 0, 0, stats, {{'who', 'Ann'}, {'runs', '5'}, {'who', 'Bea'}}, {EntryKind.Player})");
    ASSERT_EQ(stats->feed.count, 1);
    const FeedMessage& m = stats->feed.entries[0];
    EXPECT_STREQ(m.text, "Bea made 5");  // the later value of a name wins
    EXPECT_EQ(m.year, 2077);
    EXPECT_EQ(m.month * 100 + m.day, 101);
    EXPECT_EQ(m.marked, 0);
    // Even with a valid date, an empty category list adds nothing, so the count stays at 1.
    run("d = PackedDate(); d.year = 2050; set:generate(true, d, 1, 0, 0, 0, stats, {}, {})");  // no categories
    EXPECT_EQ(stats->feed.count, 1);
    // In order: a pair without a value, a placeholder that is no table, a category that is no
    // number, a category too large for a byte, a level of 4, and a number in place of the
    // statistics.
    for (const char* bad : {"set:generate(true, nil, 1, 0, 0, 0, stats, {{'who'}}, {0})",
                            "set:generate(true, nil, 1, 0, 0, 0, stats, {5}, {0})",
                            "set:generate(true, nil, 1, 0, 0, 0, stats, {}, {0, false})",
                            "set:generate(true, nil, 1, 0, 0, 0, stats, {}, {256})",
                            "set:generate(true, nil, 1, 4, 0, 0, stats, {}, {0})",
                            "set:generate(true, nil, 1, 0, 0, 0, 7, {}, {0})"})
        EXPECT_FALSE(run_error(bad).empty()) << bad;
    // The rejected calls must not leave a message behind either.
    EXPECT_EQ(stats->feed.count, 1);
    // Clearing the categories leaves the templates in place.
    run("set:clear_categories()");
    EXPECT_EQ(number("set:template_count()"), 1);
}

}  // namespace
