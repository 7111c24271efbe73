// The match session: the progress record's construction, reset and release, its fixed-area maps,
// the statistics' release and the script class.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "game/data/defs/match_session.h"
#include "script/binding/fatal_error.h"
#include "tests/support/script_fixture.h"

namespace {

// The storage comes from aligned_alloc, so it goes back through free. No destructor runs: a test
// that constructs the whole session calls MatchSession::destroy itself before the pointer goes out
// of scope.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
// Raw storage for a session (about 800 KB), filled with a byte pattern.
std::unique_ptr<MatchSession, FreeDeleter> raw_session(uint8_t fill) {
    // aligned_alloc wants a size that is a multiple of the alignment, so sizeof(MatchSession) has
    // to stay divisible by 16. The result is raw memory; construct has to run before its fields
    // mean anything.
    void* p = std::aligned_alloc(16, sizeof(MatchSession));
    std::memset(p, fill, sizeof(MatchSession));
    return std::unique_ptr<MatchSession, FreeDeleter>(static_cast<MatchSession*>(p));
}
const uint8_t* bytes_of(const MatchProgress& p) { return reinterpret_cast<const uint8_t*>(&p); }

TEST(MatchProgress, ResetZeroesEveryByteConstructionLeavesAndSetsTheRest) {
    auto over_zero = raw_session(0x00);
    auto over_pattern = raw_session(0xAB);
    MatchProgress::construct(&over_zero->progress);
    MatchProgress::construct(&over_pattern->progress);
    const uint8_t* z = bytes_of(over_zero->progress);
    const uint8_t* a = bytes_of(over_pattern->progress);
    size_t not_set = 0;
    // A byte that construct writes comes out equal in both sessions, while one it leaves alone
    // still differs as 0xAB against 0x00. The count is thus the number of bytes left untouched.
    for (size_t i = 0; i < sizeof(MatchProgress); ++i) not_set += a[i] != z[i];
    // The working area of the match systems alone is left as it was.
    EXPECT_GT(not_set, 98000u);

    MatchSession::construct(over_pattern.get());
    MatchSession::reset(over_pattern.get());
    // Reset has to give the same bytes as construction over zeroed memory, padding included. It
    // must therefore zero the whole record before it sets the start values; any 0xAB left over
    // would show here.
    EXPECT_EQ(std::memcmp(bytes_of(over_pattern->progress), z, sizeof(MatchProgress)), 0);

    // Fixed positions, independent of the declarations: the side byte, `active` and the date.
    const uint8_t* r = bytes_of(over_pattern->progress);
    EXPECT_EQ(r[408676], 0);
    EXPECT_EQ(r[409112], 1);
    const uint8_t date[6] = {0x1D, 0x08, 1, 1, 12, 0};  // 2077 = 0x081D
    EXPECT_EQ(std::memcmp(r + offsetof(MatchProgress, date), date, 6), 0);
    EXPECT_TRUE(std::isinf(over_pattern->progress.bounds[2]));
    EXPECT_EQ(over_pattern->progress.entity_slots[1].entity, 0x80);
    EXPECT_EQ(over_pattern->progress.id_lists[25].entries[49].id, -1);
    EXPECT_EQ(over_pattern->progress.tracks.second[6].limit, 255);
    EXPECT_EQ(over_pattern->progress.curve.codes.marker, -1);
    EXPECT_FLOAT_EQ(over_pattern->progress.curves.curves[9].decay_b, 0.99f);
    EXPECT_EQ(over_pattern->progress.overrides.overrides[0], kUnsetOverride);
    MatchSession::destroy(over_pattern.get());
}

TEST(MatchProgress, ReservationsFillTheirAreasExactly) {
    auto s = raw_session(0);
    MatchProgress& p = s->progress;
    MatchProgress::construct(&p);
    struct Case {
        int32_t capacity, limit, entry_size;
        size_t area;
        int32_t expected_slots;
    };
    // The slots follow from the limit n as max(n + 1, n * 100 / 75) in whole numbers: 13 gives 17,
    // 2 gives 3, 10 gives 13 and 24 gives 32. Times the entry size they fill the area to the last
    // byte, as 17 * 48 = 816 and 3 * 36 = 108.
    const Case cases[] = {
        {p.definitions.values.capacity, p.definitions.values.limit, p.definitions.values.entry_size, 816, 17},
        {p.definitions.extras.capacity, p.definitions.extras.limit, p.definitions.extras.entry_size, 108, 3},
        {p.curves.curve_ids.capacity, p.curves.curve_ids.limit, p.curves.curve_ids.entry_size, 104, 13},
        {p.side_entities.capacity, p.side_entities.limit, p.side_entities.entry_size, 128, 32},
    };
    const int32_t limits[] = {13, 2, 10, 24};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cases[i].capacity, cases[i].expected_slots);
        EXPECT_EQ(cases[i].limit, limits[i]);
        EXPECT_EQ(static_cast<size_t>(cases[i].capacity * cases[i].entry_size), cases[i].area);
    }
    // In this map the first byte of a four-byte slot is the key, and 0x80 marks a free slot.
    EXPECT_EQ(p.side_entities.empty_key, 0x80);
    for (int32_t i = 0; i < 32; ++i) EXPECT_EQ(p.side_entities.area[i * 4], 0x80);
}

TEST(MatchProgress, ClearEmptiesListsAndMapsButKeepsEntryBytes) {
    auto s = raw_session(0);
    MatchProgress& p = s->progress;
    MatchProgress::construct(&p);
    p.recent_ids.push_back()->words[3] = 77;
    p.codes.entries[p.codes.count++] = 0x1234;
    p.deliveries.push_back()->amount = 9;
    *p.lineup_ids.push_back() = 4242;
    p.lineup.players[p.lineup.count++] = 5;
    bool found = false;
    *reinterpret_cast<int32_t*>(p.definitions.values.slot(p.definitions.values.find_or_insert(1000, &found)) + 4) = 3;
    p.curves.curve_ids.find_or_insert(7, &found);
    p.side_entities.find_or_insert(12, &found);

    MatchProgress::clear(&p);
    EXPECT_EQ(p.recent_ids.count, 0);
    // Clearing a list only sets its count to 0; the old bytes stay in the array, so code must go
    // by the count and not by what an entry holds.
    EXPECT_EQ(p.recent_ids.entries[0].words[3], 77);
    EXPECT_EQ(p.codes.count, 0);
    EXPECT_EQ(p.codes.entries[0], 0x1234);
    EXPECT_EQ(p.deliveries.count, 0);
    EXPECT_EQ(p.deliveries.entries[0].amount, 9);
    EXPECT_EQ(p.lineup_ids.count, 0);
    EXPECT_EQ(p.lineup_ids.entries[0], 4242);
    EXPECT_EQ(p.lineup.count, 0);
    EXPECT_EQ(p.lineup.players[0], 5);
    for (int32_t cap : {p.definitions.values.capacity, p.definitions.extras.capacity, p.curves.curve_ids.capacity,
                        p.side_entities.capacity}) {
        EXPECT_EQ(cap, 0);
    }
    // A search that fails returns the capacity, so with no slots left the 0 here means not found,
    // not slot 0.
    EXPECT_EQ(p.definitions.values.find(1000), 0);
    EXPECT_EQ(p.side_entities.find(12), 0);
    EXPECT_EQ(p.active, 1);  // nothing else changes
}

// Start slots of the three key kinds, against values worked out by hand.
TEST(FixedAreaMap, StartSlotsOfTheThreeKeyKinds) {
    IntAreaMap<816> ints;
    ints.init(48);
    ints.reserve(13);
    bool found = true;
    // Park-Miller of 0 ^ 0xDEADBEEF is 3771870162, of 7 ^ 0xDEADBEEF 3771752513.
    EXPECT_EQ(ints.find_or_insert(0, &found), 3771870162u % 17);
    EXPECT_FALSE(found);
    // The remainders are 7 and 15, so the keys do not collide and the slots seen are true start
    // slots, not probed ones.
    EXPECT_EQ(ints.find_or_insert(7, &found), 3771752513u % 17);
    EXPECT_EQ(ints.find_or_insert(0, &found), 3771870162u % 17);
    EXPECT_TRUE(found);
    EXPECT_EQ(ints.count, 2);

    ByteAreaMap<128> bytes;
    bytes.init(4);
    bytes.reserve(24);
    // 128 bytes of four-byte entries give 32 slots, and 37 % 32 is 5. Key 5 starts at the same
    // slot and moves on to 6.
    EXPECT_EQ(bytes.find_or_insert(37, &found), 5);
    EXPECT_EQ(bytes.find_or_insert(5, &found), 6);  // probes on past the taken slot

    PairAreaMap<644> pairs;
    pairs.init(4);
    pairs.reserve(121);
    ASSERT_EQ(pairs.capacity, 161);
    // The start slot is (8 << first) + second, modulo the 161 slots: 8 << 3 is 64, plus 2.
    EXPECT_EQ(pairs.find_or_insert(pair_key(3, 2), &found), (64 + 2) % 161);
    // 8 << 28 is 2^31 and 8 << 30 wraps to 0 in unsigned 32 bits.
    EXPECT_EQ(pairs.find_or_insert(pair_key(28, 5), &found), 2147483653u % 161);
    EXPECT_EQ(pairs.find_or_insert(pair_key(30, 9), &found), 9);
    EXPECT_EQ(pairs.area[9 * 4], 30);
    EXPECT_EQ(pairs.area[9 * 4 + 1], 9);
}

// Turns a fatal error into an exception, so that the test can go on after it and look at the map.
void throwing_hook(uintptr_t, uintptr_t, uintptr_t, uintptr_t) { throw std::runtime_error("fatal"); }

TEST(FixedAreaMap, InsertionBeyondTheLimitIsFatalAndNothingIsWrittenPastTheArea) {
    FatalErrorHook saved = g_fatal_error_hook;
    g_fatal_error_hook = throwing_hook;
    IntAreaMap<104> m;
    // Entries of 8 bytes and a limit of 10 give 13 slots, 104 bytes in all. The eleventh key is
    // refused because of the limit, although three slots are still free; a limit of 11 would need
    // 14 slots, or 112 bytes.
    m.init(8);
    m.reserve(10);
    bool found = false;
    for (int32_t k = 0; k < 10; ++k) m.find_or_insert(k, &found);
    EXPECT_THROW(m.find_or_insert(10, &found), std::runtime_error);
    EXPECT_EQ(m.count, 10);
    // A reservation whose slots do not fit the area is refused the same way.
    EXPECT_THROW(m.reserve(11), std::runtime_error);
    g_fatal_error_hook = saved;
}

// A growing map doubles its limit when an insertion finds it full, keeping its entries, up to the
// most its area holds (46 slots of 60 bytes: 35 entries, as max(n + 1, n * 100 / 75) gives); then
// the checked insertion refuses and the plain one is fatal.
TEST(FixedAreaMap, AGrowingMapDoublesWithinItsAreaAndThenRefuses) {
    IntAreaMap<46 * 60> m;
    m.init(60);
    m.reserve(13);
    m.grow_step = -1;
    EXPECT_EQ(m.capacity, 17);
    bool found = false;
    // Each pair is a number of entries and the limit expected once they are in. The 14th insertion
    // finds 13 full and doubles to 26; the 27th would double to 52, but the area caps it at 35.
    const std::pair<int32_t, int32_t> steps[] = {{13, 13}, {14, 26}, {26, 26}, {27, 35}, {35, 35}};
    int32_t inserted = 0;
    for (const auto& [count, limit] : steps) {
        for (; inserted < count; ++inserted) {
            const int32_t slot = m.try_find_or_insert(static_cast<uint32_t>(1000 + inserted), &found);
            ASSERT_GE(slot, 0) << inserted;
            // The value is written at once, because the next insertion may grow the map and move
            // its entries to other slots. The loop further down looks each key up anew for the
            // same reason.
            std::memcpy(m.slot(slot) + 4, &inserted, 4);
        }
        EXPECT_EQ(m.limit, limit) << count;
        EXPECT_EQ(m.count, count);
    }
    EXPECT_EQ(m.capacity, 46);
    for (int32_t k = 0; k < 35; ++k) {
        const int32_t s = m.find(static_cast<uint32_t>(1000 + k));
        ASSERT_LT(s, m.capacity) << k;
        int32_t v = -1;
        std::memcpy(&v, m.slot(s) + 4, 4);
        EXPECT_EQ(v, k);
    }
    EXPECT_EQ(m.try_find_or_insert(2000, &found), -1);
    EXPECT_EQ(m.count, 35);
    EXPECT_GE(m.try_find_or_insert(1000, &found), 0);  // a held key is still found
    EXPECT_TRUE(found);
    // No throwing hook is installed here, so the fatal error ends the process; EXPECT_DEATH runs
    // the call in a child process and compares the message.
    EXPECT_DEATH(m.find_or_insert(2000, &found), "fixed area map: the map is full");
}

TEST(FixedAreaMap, ReserveCarriesLiveEntriesAndZeroOnlySetsTheLimit) {
    IntAreaMap<104> m;
    m.init(8);
    m.reserve(3);
    bool found = false;
    *reinterpret_cast<int32_t*>(m.slot(m.find_or_insert(42, &found)) + 4) = 99;
    m.reserve(10);
    EXPECT_EQ(m.capacity, 13);
    // The slot from before is useless now: the start slot depends on the capacity, which went from
    // 4 to 13, so the key has to be looked up again.
    const int32_t s = m.find(42);
    ASSERT_LT(s, 13);
    EXPECT_EQ(*reinterpret_cast<int32_t*>(m.slot(s) + 4), 99);
    EXPECT_EQ(m.count, 1);
    m.reserve(0);
    EXPECT_EQ(m.limit, 0);
    EXPECT_EQ(m.capacity, 13);
}

TEST(MatchStats, ResetEmptiesTheFeedAndTheMaps) {
    auto stats = std::make_unique<MatchStats>();
    stats->construct();
    stats->feed.push_back()->set_text("x", 1);
    stats->counter = 4;
    stats->innings[3].player_or_add(8);
    *stats->innings[3].ball_records.push_back() = {};
    bool found = false;
    stats->sides[0].player_ratings.find_or_insert(5, &found);
    stats->reset();
    EXPECT_EQ(stats->feed.count, 0);
    EXPECT_EQ(stats->counter, 0);
    // An innings block's reset empties its lists and leaves its player map without slots.
    EXPECT_EQ(stats->innings[3].ball_records.count, 0);
    EXPECT_EQ(stats->innings[3].players.capacity, 0);
    EXPECT_EQ(stats->innings[3].find_line(8), nullptr);
    EXPECT_EQ(stats->sides[0].player_ratings.capacity, 0);
    EXPECT_EQ(stats->sides[0].tally_pairs.active_pairs.capacity, 0);
}

class MatchSessionScript : public ScriptFixture {};

TEST_F(MatchSessionScript, ConstructResetCopyAndDestroy) {
    run("s = MatchSession()");
    EXPECT_TRUE(truth("s.progress.active"));
    EXPECT_EQ(number("s.progress.date.year"), 2077);
    EXPECT_EQ(number("s.progress.date.hour"), 12);
    EXPECT_GT(number("s.state.created"), 1.6e9);
    EXPECT_EQ(number("s.stats.feed_count"), 0);
    run("s.progress.batting_side = 2 s.progress.direction = -1 s.progress.lead_player_id = 77");
    EXPECT_EQ(number("s.progress.direction"), -1);
    run("t = MatchSession() t:copy_from(s)");
    EXPECT_EQ(number("t.progress.batting_side"), 2);
    EXPECT_EQ(number("t.progress.lead_player_id"), 77);
    run("s:reset()");
    EXPECT_EQ(number("s.progress.batting_side"), 0);
    EXPECT_EQ(number("s.progress.direction"), 0);
    EXPECT_EQ(number("t.progress.batting_side"), 2);
    EXPECT_NE(run_error("s.copy_from(s, 5)").find("MatchSession"), std::string::npos);
    // Dropping both and collecting runs their destruction inside the test, not first at the
    // fixture's teardown.
    run("s = nil t = nil");
    collect();
}

}  // namespace
