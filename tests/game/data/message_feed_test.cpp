// Definition tables, named entries and the message feed: the eight files, template picks, the
// bounded message list, posting and the saved form.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "game/ai/player_ratings.h"
#include "game/data/defs/match_stats.h"
#include "game/data/defs/message_feed.h"
#include "game/records/match_record.h"
#include "platform/text/text_table.h"
#include "game/data/tags/file_service_device.h"
#include "tests//game/data/memory_device.h"
#include "tests/game/records/blob_reshape.h"
#include "tests/support/script_fixture.h"

extern LuaBoundClass g_message_feed_class;

namespace {

// Swaps the global report function for an empty one while it lives and then restores the saved
// one. The tests load with few of the eight files in place, so reports about the others are of no
// interest.
struct Silence {
    DataFileReportFn saved = g_data_file_report;
    Silence() {
        g_data_file_report = [](DataFileProblem, const char*, const char*) {};
    }
    ~Silence() { g_data_file_report = saved; }
};

// u8 and u32 are declared again to return DefWriter, so that a chain can go on with u16, templ or
// entry. text still returns LeWriter, so after it a chain has just the base writers.
struct DefWriter : LeWriter {
    DefWriter& u8(uint8_t v) {
        LeWriter::u8(v);
        return *this;
    }
    DefWriter& u32(uint32_t v) {
        LeWriter::u32(v);
        return *this;
    }
    DefWriter& u16(uint16_t v) {
        u8(static_cast<uint8_t>(v)).u8(static_cast<uint8_t>(v >> 8));
        return *this;
    }
    DefWriter& templ(uint16_t id, const std::string& key, uint8_t ka, uint8_t kb, uint8_t ma, uint8_t mb,
                     std::vector<uint8_t> kinds) {
        // A template takes 150 bytes before its kinds: id 2, key text 140, four single bytes and a
        // 32-bit count.
        u16(id).text(key, 140).u8(ka).u8(kb).u8(ma).u8(mb).u32(static_cast<uint32_t>(kinds.size()));
        for (uint8_t k : kinds) u8(k);
        return *this;
    }
    DefWriter& entry(uint16_t id, const std::string& short_name, const std::string& long_name, bool extras,
                     uint32_t value) {
        // An entry is 2 + 20 + 30 + 4 = 56 bytes, or 59 with the three extras, which stand before
        // the value. A reader that takes the wrong width drifts by 3 bytes with each record.
        u16(id).text(short_name, 20).text(long_name, 30);
        if (extras) u8(1).u8(2).u8(3);
        u32(value);
        return *this;
    }
};

std::string str(const NameHandle* n) { return std::string(n->c_str(), n->length()); }

class DefinitionsTest : public testing::Test {
protected:
    Silence quiet;
    MemoryFiles files;
    std::unique_ptr<MessageFeed> feed = std::make_unique<MessageFeed>();
    void SetUp() override { feed->init(); }
    void TearDown() override { feed->release(); }

    // Each entry can be told apart by its numbers: entry 0 of kind 6 has id 600, short name s60
    // and value 1000. A second call for the same kind replaces the file.
    void write_entries(int kind, int count) {
        DefWriter w;
        w.u32(static_cast<uint32_t>(count));
        for (int i = 0; i < count; ++i)
            w.entry(static_cast<uint16_t>(100 * kind + i), "s" + std::to_string(kind) + std::to_string(i),
                    "long" + std::to_string(i), entry_kind_has_extras(kind), 1000u + static_cast<uint32_t>(i));
        files.files[kEntryFilePaths[kind]] = w.bytes;
    }
    void write_templates(const std::function<void(DefWriter&)>& fill, uint32_t n) {
        DefWriter w;
        // One byte comes before the count in this file; it is 0xEE here and 0 in the script
        // fixture, and the templates load with both. n is written as given, so it must match the
        // number of templ calls in fill.
        w.u8(0xEE).u32(n);
        fill(w);
        files.files[kTemplateFilePath] = w.bytes;
    }
};

TEST_F(DefinitionsTest, EntryFilesOfBothWidthsLoadAndIndexInKindOrder) {
    write_entries(0, 2);
    write_entries(6, 1);
    DefWriter w3;  // a 20-character short name without a zero byte
    w3.u32(1).entry(7, std::string(20, 'n'), "x", true, 77);
    files.files[kEntryFilePaths[3]] = w3.bytes;
    feed->load(files.map());
    const DefinitionTables& t = feed->tables;
    EXPECT_EQ(t.count_of_kind(0), 2);
    EXPECT_EQ(t.count_of_kind(6), 1);
    for (uint8_t k : {7, 8, 255}) EXPECT_EQ(t.count_of_kind(k), 0);
    ASSERT_EQ(feed->entry_list.count, 4);
    EXPECT_EQ(feed->entry_at(0), t.entry(0, 0));
    EXPECT_EQ(feed->entry_at(1), t.entry(0, 1));
    EXPECT_EQ(feed->entry_at(2), t.entry(3, 0));
    EXPECT_EQ(feed->entry_at(3), t.entry(6, 0));
    EXPECT_EQ(feed->entry_at(4), nullptr);
    const auto* six = static_cast<const NamedEntryEx*>(t.entry(6, 0));
    EXPECT_EQ(six->id, 600);
    EXPECT_EQ(six->value, 1000u);
    EXPECT_EQ(six->kind, 6);
    // One number checks three fields at once: 1 + 10 * 2 + 100 * 3 = 321, so swapped extras would
    // change the sum.
    EXPECT_EQ(six->extra_1 + 10 * six->extra_2 + 100 * six->extra_3, 321);
    EXPECT_EQ(str(six->short_name), "s60");
    EXPECT_EQ(str(t.entry(3, 0)->short_name), std::string(20, 'n'));
    EXPECT_EQ(t.entry(0, 1)->value, 1001u);

    feed->load(files.map());  // twice: every table doubles, the index follows the moved entries
    EXPECT_EQ(t.count_of_kind(0), 4);
    EXPECT_EQ(feed->entry_list.count, 8);
    EXPECT_EQ(feed->entry_at(7), t.entry(6, 1));
    feed->clear_entries();
    for (uint8_t k = 0; k < 7; ++k) EXPECT_EQ(t.count_of_kind(k), 0);
    EXPECT_EQ(feed->entry_list.count, 0);
}

TEST_F(DefinitionsTest, AKindTwoFileReadAsKindThreeMisalignsAndTheIndexStopsAtItsSlots) {
    write_entries(2, 2);
    // Kind 2 has no extras and kind 3 has, so the same bytes are read in steps of 59 instead of
    // 56: of the 116 bytes, 4 are the count and 59 the first record, and the 53 left are too few
    // for another.
    files.files[kEntryFilePaths[3]] = files.files[kEntryFilePaths[2]];
    write_entries(0, 130);
    feed->load(files.map());
    EXPECT_EQ(feed->tables.count_of_kind(2), 2);
    // 4 + 2 x 56 bytes hold one 59-byte record; the second is cut off.
    EXPECT_EQ(feed->tables.count_of_kind(3), 1);
    EXPECT_EQ(feed->tables.count_of_kind(0), 130);
    // The tables hold 130 + 2 + 1 = 133 entries and keep them, while the index just stops taking
    // more once its slots are used up.
    EXPECT_EQ(feed->entry_list.count, EntryIndex::kCapacity);
}

TEST_F(DefinitionsTest, PickTemplateRulesByCase) {
    write_templates(
        [](DefWriter& w) {
            // The four numbers are key_a, key_b and the least level_a and level_b. Template 3
            // shares its keys with template 1 but lists no kinds, so it can never match.
            w.templ(1, "key.one", 1, 2, 3, 0, {3, 4});
            w.templ(2, "key.two", 1, 5, 0, 0, {3});
            w.templ(3, "key.none", 1, 2, 0, 0, {});
        },
        3);
    feed->load(files.map());
    ASSERT_EQ(feed->tables.templates.count, 3);
    struct Case {
        uint8_t key_a, key_b, level_a, level_b;
        std::vector<uint8_t> wanted;
        int expected_id;  // 0 = no match
    } cases[] = {
        {1, 2, 3, 0, {4}, 1},     // min_a equal to the level
        {1, 2, 2, 0, {4}, 0},     // min_a above the level
        {1, 5, 3, 0, {3}, 2},     // key_b selects the other
        {1, 6, 9, 9, {3, 4}, 0},  // no template with this key_b
        {1, 2, 9, 9, {5, 6}, 0},  // no kind shared; the empty template never matches
        {1, 2, 9, 9, {}, 0},
    };
    for (const Case& c : cases) {
        DynArray<1> wanted;
        wanted.init(-1);
        for (uint8_t k : c.wanted) *static_cast<uint8_t*>(wanted.insert_at(wanted.count)) = k;
        DefinitionTemplate out;
        out.init();
        // A value no template has, to show that a failed pick leaves out untouched.
        out.id = 999;
        int32_t index = -1;
        const bool got = feed->tables.pick_template(c.key_a, c.key_b, c.level_a, c.level_b, wanted, out, &index);
        EXPECT_EQ(got, c.expected_id != 0);
        EXPECT_EQ(out.id, c.expected_id ? c.expected_id : 999);
        if (got) {
            EXPECT_EQ(index, c.expected_id - 1);
        }
        // The pick uses up the wanted list, on a miss as well as on a match: it comes back empty
        // with its memory freed. The caller must fill a new one for each pick; out in turn is the
        // caller's to release.
        EXPECT_EQ(wanted.count, 0);
        EXPECT_EQ(wanted.data, nullptr);
        out.release();
    }
    DefinitionTemplate out;
    out.init();
    DynArray<1> wanted;
    wanted.init(-1);
    *static_cast<uint8_t*>(wanted.insert_at(0)) = 4;
    ASSERT_TRUE(feed->tables.pick_template(1, 2, 3, 0, wanted, out));
    EXPECT_EQ(str(out.text_key), "key.one");
    // out gets the template's whole kind list, 3 and 4, and not just the wanted 4 that matched.
    ASSERT_EQ(out.kinds.count, 2);
    EXPECT_EQ(*out.kinds.at(1), 4);
    out.release();
}

TEST_F(DefinitionsTest, TheListKeepsTheLatest512) {
    FeedMessage m{};
    for (int i = 0; i < 512; ++i) {
        m.entry_index = i;
        feed->append(m);
    }
    m.entry_index = 9999;
    // The list is full at 512, so this append drops the oldest message, entry 0, and moves the
    // others down one place.
    feed->append(m);
    ASSERT_EQ(feed->messages.count, 512);
    EXPECT_EQ(feed->messages.entries[0].entry_index, 1);
    EXPECT_EQ(feed->messages.entries[511].entry_index, 9999);

    auto stats = std::make_unique<MatchStats>();
    stats->feed.init();
    for (int i = 0; i < 100; ++i) stats->feed.push_back()->entry_index = 5000 + i;
    feed->messages.count = 450;
    for (int i = 0; i < 450; ++i) feed->messages.entries[i].entry_index = i;
    // 450 kept and 100 new make 550, which is 38 too many. The oldest 38 go, so message 38 comes
    // first, 449 lands at 411 and the imported ones fill 412 to 511.
    feed->import_from_stats(*stats);
    ASSERT_EQ(feed->messages.count, 512);
    EXPECT_EQ(feed->messages.entries[0].entry_index, 38);
    EXPECT_EQ(feed->messages.entries[411].entry_index, 449);
    EXPECT_EQ(feed->messages.entries[412].entry_index, 5000);
    EXPECT_EQ(feed->messages.entries[511].entry_index, 5099);
}

TEST_F(DefinitionsTest, PostingConsumesTheKindsAndNeverRepeatsAKindAndEntry) {
    // Longer than both fields: the file keeps 140 characters of the key, and the message's own
    // text 139 and a terminator.
    const std::string long_key(150, 'k');
    write_templates([&](DefWriter& w) { w.templ(1, long_key, 2, 7, 0, 0, {3}); }, 1);
    feed->load(files.map());  // no entries of kind 3: every draw gives entry index 0
    PackedDate date;
    date.init();
    date.day = 9;
    TextArgMap placeholders;
    placeholders.init();
    for (int round = 0; round < 5; ++round) {
        DynArray<1> kinds;
        kinds.init(-1);
        *static_cast<uint8_t*>(kinds.insert_at(0)) = 3;
        // Kind 3 has no entries, so each attempt of one call gives the same kind and entry, and
        // the repeats are dropped. The rule holds within a call, not across calls, which is why
        // five rounds leave five messages.
        feed->post_random(false, date, 7, 2, 1, 1, kinds, placeholders);
        EXPECT_EQ(kinds.count, 0);
        EXPECT_EQ(kinds.data, nullptr);
    }
    ASSERT_EQ(feed->messages.count, 5);  // three attempts each, one message each
    const FeedMessage& msg = feed->messages.entries[0];
    EXPECT_EQ(std::strlen(msg.text), 139u);
    EXPECT_EQ(msg.kind, 3);
    EXPECT_EQ(msg.entry_index, 0);
    EXPECT_EQ(msg.day, 9);
    EXPECT_EQ(msg.year, 2077);
    EXPECT_EQ(msg.key_a, 2);
    EXPECT_EQ(msg.key_b, 7);
    EXPECT_EQ(msg.template_index, 0);
    NameHandle* text = feed->message_text(0);
    ASSERT_NE(text, nullptr);
    // All 140 characters are found, one more than the message itself holds, so message_text goes
    // back to the template's key. The name it returns carries a reference that the caller
    // releases.
    EXPECT_NE(std::string(text->c_str()).find(std::string(140, 'k')), std::string::npos);
    name_release(text);
    EXPECT_EQ(feed->message_text(5), nullptr);

    DynArray<1> none;
    none.init(-1);
    feed->post_random(false, date, 9, 0, 4, 4, none, placeholders);  // no template for key_b 9
    *static_cast<uint8_t*>(none.insert_at(0)) = 3;
    feed->post_random(false, date, 9, 0, 4, 4, none, placeholders);
    EXPECT_EQ(feed->messages.count, 5);
    placeholders.destroy_entries();
}

TEST_F(DefinitionsTest, PlayerPostsNameThePlayerOnlyWhenAsked) {
    // The keys 0 and 7 and the least levels of 1 have to fit what post_about_player asks for;
    // otherwise nothing would be posted and the count below would fail.
    write_templates([&](DefWriter& w) { w.templ(1, "News of {playername}.", 0, 7, 1, 1, {3}); }, 1);
    feed->load(files.map());
    PackedDate date;
    date.init();
    PlayerRecord player{};
    std::memcpy(player.first_name, "Ann", 3);
    // memcpy leaves the field without a terminator, so the reader must stop at 20 characters by
    // itself. The first name ends at the zeros from the initialiser.
    std::memcpy(player.last_name, "ABCDEFGHIJKLMNOPQRST", 20);  // all 20 characters, no terminator
    player.name_flag = 1;
    // The name is withheld only when the player's flag is 0 and the global switch is on; either
    // one alone still shows it.
    struct Case {
        uint8_t flag;
        bool display_switch;
        const char* text;
    } cases[] = {
        {1, true, "News of Ann ABCDEFGHIJKLMNOPQRST."},
        {0, true, "News of A player."},
        {0, false, "News of Ann ABCDEFGHIJKLMNOPQRST."},
    };
    const bool saved = g_feed_player_name_switch;
    for (const Case& c : cases) {
        player.name_flag = c.flag;
        g_feed_player_name_switch = c.display_switch;
        const int32_t before = feed->messages.count;
        feed->post_about_player(player, date);
        ASSERT_EQ(feed->messages.count, before + 1);  // key_a 0: one attempt
        const FeedMessage& m = feed->messages.entries[before];
        EXPECT_STREQ(m.text, c.text);
        EXPECT_EQ(m.kind, 3);
        EXPECT_EQ(m.key_b, 7);
        EXPECT_EQ(m.key_a, 0);
    }
    g_feed_player_name_switch = saved;
}

TEST_F(DefinitionsTest, MessagesRoundTripAsASchemaRecord) {
    FeedMessage m{};
    for (int i = 0; i < 3; ++i) {
        m.set_text("message", 7);
        m.entry_index = 40 + i;
        m.year = static_cast<uint16_t>(2030 + i);
        m.kind = static_cast<uint8_t>(i);
        m.template_index = static_cast<uint16_t>(i);
        feed->append(m);
    }
    const std::vector<uint8_t> bytes = blob_test::save(MessageFeed::kSchema, feed.get());
    auto back = std::make_unique<MessageFeed>();
    back->init();
    // A stale count, to prove that loading replaces the list: three messages are expected, not
    // nine or twelve.
    back->messages.count = 9;
    ASSERT_EQ(blob_test::load(MessageFeed::kSchema, back.get(), bytes).status, SchemaLoadStatus::Loaded);
    ASSERT_EQ(back->messages.count, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_STREQ(back->messages.entries[i].text, "message");
        EXPECT_EQ(back->messages.entries[i].entry_index, 40 + i);
        EXPECT_EQ(back->messages.entries[i].year, 2030 + i);
        EXPECT_EQ(back->messages.entries[i].kind, i);
    }
    back->release();
}

class FeedScript : public ScriptFixture {
protected:
    Silence quiet;
    MemoryFiles files;
    std::unique_ptr<MessageFeed> feed = std::make_unique<MessageFeed>();
    void SetUp() override {
        ScriptFixture::SetUp();
        feed->init();
        DefWriter w;
        w.u32(2).entry(5, "Smith", "John Smith", false, 1).entry(6, "Jones", "Bob Jones", false, 2);
        files.files[kEntryFilePaths[0]] = w.bytes;
        DefWriter t;
        t.u8(0).u32(1).templ(1, "feed.fifty", 2, 3, 0, 0, {0});
        files.files[kTemplateFilePath] = t.bytes;
        // The script object points at the C++ feed and does not own it, so TearDown first shuts
        // the scripts down and only then releases the feed.
        LuaBinding::push_object(L, &g_message_feed_class.descriptor, feed.get());
        lua_setglobal(L, "feed");
        LuaBinding::push_object(L, &g_file_device_map_class.descriptor, files.map());
        lua_setglobal(L, "devices");
    }
    void TearDown() override {
        ScriptFixture::TearDown();
        feed->release();
    }
};

TEST_F(FeedScript, ScriptsLoadPostAndReadTheFeed) {
    run("feed:load(devices)");
    EXPECT_EQ(number("feed:entry_count()"), 2);
    EXPECT_EQ(text("feed:entry_at(2).long_name"), "Bob Jones");
    EXPECT_EQ(number("#feed.entries"), 2);
    run("feed:post(true, nil, 3, 0, 1, 1, {{'name', 'Smith'}}, {EntryKind[0]})");
    // Three attempts over entry indices 0 to 2: one to three messages, no two about one entry.
    const double posted = number("feed:message_count()");
    EXPECT_GE(posted, 1);
    EXPECT_LE(posted, 3);
    EXPECT_EQ(number("#feed.messages"), posted);
    EXPECT_TRUE(truth("feed:message_count() < 2 or feed:message_at(1).entry_index ~= feed:message_at(2).entry_index"));
    EXPECT_EQ(number("feed:message_at(1).year"), 2077);
    run("date = PackedDate() date.year = 2040 date.day = 17 feed:post(false, date, 3, 0, 1, 1, {}, {0})");
    EXPECT_EQ(number("feed:message_at(feed:message_count()).year"), 2040);
    EXPECT_EQ(number("feed:message_at(feed:message_count()).day"), 17);
    EXPECT_NE(text("feed:message_text(1)").find("feed.fifty"), std::string::npos);
    // Scripts get an error for a position outside the list, where the C++ calls return null.
    for (const char* code : {"feed:entry_at(0)", "feed:entry_at(3)", "feed:message_at(feed:message_count() + 1)", "feed:message_text(0)"})
        EXPECT_NE(run_error(code).find("position out of range"), std::string::npos) << code;
    EXPECT_NE(run_error("feed:post(true, nil, 3, 0, 1, 1, {}, {9})").find("entry kinds"), std::string::npos);
    run("feed:clear_entries()");
    EXPECT_EQ(number("feed:entry_count()"), 0);
}

// The placeholder pairs and the kinds are tables: a userdata is refused whatever its metatable
// answers, never read as a list; a table's __index answers for its missing elements.
TEST_F(FeedScript, PostReadsTablesAndRefusesUserdataLists) {
    run("feed:load(devices)");
    // newproxy(true) makes a userdata with a metatable of its own. Through __len and __index the
    // proxy answers like the table t, so a check by behaviour alone would take it for a list.
    run(R"(function list(t)
             local u = newproxy(true)
             local m = getmetatable(u)
             m.__len = function() return #t end
             m.__index = function(_, i) return t[i] end
             return u
           end)");
    // The second placeholder pair and the second kind are the bad ones in two rows: a valid first
    // element must not let the call through, and the error names the pair's position.
    const struct {
        const char* call;
        const char* error;
    } refused[] = {
        {"feed:post(true, nil, 3, 0, 1, 1, {}, list({EntryKind[0]}))", "entry kinds: table expected, got userdata"},
        {"feed:post(true, nil, 3, 0, 1, 1, list({}), {0})", "placeholder pairs: table expected, got userdata"},
        {"feed:post(true, nil, 3, 0, 1, 1, {{'team', 'Blue'}, list({'name', 'Smith'})}, {0})",
         "placeholder pair 2: table expected, got userdata"},
        {"feed:post(true, nil, 3, 0, 1, 1, {}, 5)", "entry kinds: table expected, got number"},
        {"feed:post(true, nil, 3, 0, 1, 1, {}, {0, 9})", "entry kinds from 0 to 6 expected"},
    };
    for (const auto& c : refused) EXPECT_NE(run_error(c.call).find(c.error), std::string::npos) << c.call << ": " << run_error(c.call);
    EXPECT_EQ(number("feed:message_count()"), 0);
    // __index answers 0 for each position, but the table's length is 0, so no kind is read.
    run("feed:post(true, nil, 3, 0, 1, 1, {{'name', 'Smith'}}, setmetatable({}, {__index = function() return 0 end}))");
    EXPECT_EQ(number("feed:message_count()"), 0);  // no kinds: no attempt
    run("feed:post(true, nil, 3, 0, 1, 1, setmetatable({{'name', 'Smith'}}, {}), {[1] = EntryKind[0]})");
    EXPECT_GE(number("feed:message_count()"), 1);
}

TEST_F(FeedScript, EntriesMadeByScriptsHaveTheirKindAndRefuseWhatTheirMembersCannotHold) {
    run("e = NamedEntryK4() e.id = 4464 e.value = 5 e.long_name = 'Long'");
    EXPECT_NE(run_error("e.id = 70000").find("id: integer from 0 to 65535 expected, got 70000"), std::string::npos);
    EXPECT_EQ(number("e.id"), 4464);
    EXPECT_TRUE(truth("e.kind == EntryKind[4] and e.short_name == '' and e.extra_1 == 0 and e.extra_3 == 0"));
    EXPECT_EQ(text("e.long_name"), "Long");
    // Equal text gives the same pooled handle, so probe's count also sees the reference that the
    // entry holds.
    Name probe("Long");
    const int32_t before = probe.get()->count.load();
    // Assigning a name to itself must leave the count with no net change.
    run("e.long_name = e.long_name");
    EXPECT_EQ(probe.get()->count.load(), before);
    run("e = nil collectgarbage() collectgarbage()");
    EXPECT_EQ(probe.get()->count.load(), before - 1);
    EXPECT_TRUE(truth("NamedEntry().kind == EntryKind[0] and NamedEntryK2().kind == EntryKind[2]"));
}

TEST(NamedEntry, DestructionReleasesBothNames) {
    Name a("entry-long"), b("entry-short");
    // Raw storage of the wider type, aligned for it, has room for either form of entry.
    // construct_named_entry builds in place, so the destructor is called by hand and no memory is
    // freed.
    alignas(NamedEntryEx) unsigned char storage[sizeof(NamedEntryEx)];
    NamedEntry* e = construct_named_entry(storage, 5);
    e->set_long_name(a.get());
    e->set_short_name(b.get());
    EXPECT_EQ(a.get()->count.load(), 2);
    e->~NamedEntry();
    EXPECT_EQ(a.get()->count.load(), 1);
    EXPECT_EQ(b.get()->count.load(), 1);
}

}  // namespace

#include "game/data/defs/definition_refs.h"

extern LuaBoundClass g_entry_ref_class;

namespace {

class DefinitionRefsScript : public ScriptFixture {};

TEST_F(DefinitionRefsScript, OptionalRefHoldsAnEntryOrNothing) {
    run("r = OptionalRef() e = NamedEntryK1()");
    EXPECT_TRUE(truth("r.target == nil"));
    // The target is the entry itself and not a copy: the 12 written through r.target is read back
    // from e.
    run("r.target = e");
    EXPECT_TRUE(truth("r.target.kind == EntryKind[1]"));
    run("r.target.id = 12");
    EXPECT_EQ(number("e.id"), 12);
    run("r.target = nil");
    EXPECT_TRUE(truth("r.target == nil"));
    EXPECT_NE(run_error("r.target = ListingRecord()").find("NamedEntry"), std::string::npos);
    EXPECT_EQ(number("SelectionMode.__count"), 5);
}

TEST_F(DefinitionRefsScript, EntryRefMembersReadAndWrite) {
    EntryRef ref;
    ref.init();
    LuaBinding::push_object(L, &g_entry_ref_class.descriptor, &ref);
    lua_setglobal(L, "ref");
    run("ref.id = 65535 ref.name = 'Opener' ref.mode_a = TemplateKeyA[3] ref.mode_b = TemplateLevelA[4]");
    // 65535 is the most 16 bits hold. The next number is refused with an error, not wrapped to 0,
    // and the old value stays.
    EXPECT_NE(run_error("ref.id = 65536").find("id: integer from 0 to 65535 expected, got 65536"), std::string::npos);
    EXPECT_EQ(ref.id, 65535);
    EXPECT_EQ(str(ref.name), "Opener");
    EXPECT_EQ(ref.mode_a, 3);
    EXPECT_EQ(ref.mode_b, 4);
    EXPECT_TRUE(truth("ref.mode_a == TemplateKeyA[3]"));
    ref.release();
}

}  // namespace
