/*
 * Exercises interned, reference-counted names and the containers keyed by them. StringPool keeps
 * one record per text: intern returns it with a reference added, name_release takes one away, and
 * the last release frees the record. NameArg wraps a handle or plain text and hashes both alike,
 * so NameHashMap can be filled by one and searched by the other. Its find returns the capacity for
 * an absent name, and a new entry's key is written by the caller. The pool is shared between
 * tests, so sizes are compared with a value taken at the start.
 */
#include "script/binding/name_handle.h"
#include "script/binding/name_hash_map.h"

#include <gtest/gtest.h>
#include <cstring>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

TEST(StringPool, InternsOneRecordPerText) {
    StringPool& pool = StringPool::instance();
    NameHandle* a = pool.intern("batsman");
    // Passing the length must lead to the same record as the call without it, now with a second
    // reference; both are given back at the end.
    NameHandle* b = pool.intern("batsman", 7);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->count.load(), 2);
    EXPECT_EQ(a->length(), 7u);
    EXPECT_STREQ(a->c_str(), "batsman");
    EXPECT_EQ(a->hash, StringPool::string_hash("batsman", 7));
    EXPECT_EQ(pool.intern(""), pool.empty());
    EXPECT_EQ(g_empty_name, pool.empty());
    name_release(a);
    name_release(b);
}

TEST(StringPool, LastReleaseFreesTheName) {
    StringPool& pool = StringPool::instance();
    size_t before = pool.size();
    NameHandle* n = pool.intern("short-lived");
    EXPECT_EQ(pool.size(), before + 1);
    name_release(n);
    EXPECT_EQ(pool.size(), before);
}

// Growth past the table's first size, removals in the middle of probe runs and names whose cached
// hashes are equal (same first 128 characters): every name still alive keeps its one record.
TEST(StringPool, RemovalsAndGrowthKeepEveryLiveNameFound) {
    StringPool& pool = StringPool::instance();
    const size_t before = pool.size();
    std::vector<std::string> texts;
    for (int i = 0; i < 20000; ++i) texts.push_back("pool-name-" + std::to_string(i));
    // With 130 equal characters in front, the numbers lie beyond the 128 that are hashed, so these
    // 40 names collide fully and can be told apart only by comparing text.
    const std::string prefix(130, 'p');
    for (int i = 0; i < 40; ++i) texts.push_back(prefix + std::to_string(i));
    std::vector<NameHandle*> names;
    for (const std::string& t : texts) names.push_back(pool.intern(t.c_str()));
    ASSERT_EQ(pool.size(), before + texts.size());
    EXPECT_EQ(names[20000]->hash, names[20039]->hash);
    EXPECT_NE(names[20000], names[20039]);

    // Release every third name (the colliding ones included).
    size_t released = 0;
    // Indices 0, 3, 6 and so on go, 6680 of the 20040 names. Thirteen of them are colliding ones,
    // such as 20001, which leaves gaps inside a single probe run.
    for (size_t i = 0; i < names.size(); i += 3, ++released) name_release(names[i]);
    EXPECT_EQ(pool.size(), before + texts.size() - released);
    for (size_t i = 0; i < names.size(); ++i) {
        if (i % 3 == 0) continue;
        // A record lost from the table would show here as a new pointer with a count of 1. The
        // extra reference is released at once, so the name is back to one for the final loop.
        NameHandle* again = pool.intern(texts[i].c_str());
        ASSERT_EQ(again, names[i]) << texts[i];
        EXPECT_EQ(again->count.load(), 2);
        name_release(again);
    }
    // A released text comes back as a fresh record of one reference.
    NameHandle* back = pool.intern(texts[3].c_str());
    EXPECT_EQ(back->count.load(), 1);
    EXPECT_STREQ(back->c_str(), texts[3].c_str());
    name_release(back);

    std::vector<const NameHandle*> alive = pool.alive_names();
    // The list is ordered by address, not by text, and the binary search below depends on that
    // order.
    EXPECT_TRUE(std::is_sorted(alive.begin(), alive.end()));
    EXPECT_TRUE(std::binary_search(alive.begin(), alive.end(), names[1]));
    for (size_t i = 0; i < names.size(); ++i)
        if (i % 3 != 0) name_release(names[i]);
    EXPECT_EQ(pool.size(), before);
}

// The texts differ only at index 150, past the hashed part. Equal hashes therefore do not prove
// equal names, and a lookup has to compare the text too.
TEST(StringPool, HashReadsFirst128Characters) {
    std::string a(200, 'x'), b(200, 'x');
    b[150] = 'y';
    EXPECT_EQ(StringPool::string_hash(a.data(), a.size()), StringPool::string_hash(b.data(), b.size()));
}

// The handle in keep stops "shared-name" from reaching zero, so its count must return to exactly 1
// after 160000 pairs of intern and release. Nothing holds "churn-name" between rounds, so its last
// release can meet another thread's intern of the same text.
TEST(StringPool, ConcurrentInternAndReleaseKeepCountsExact) {
    NameHandle* keep = StringPool::instance().intern("shared-name");
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 20000; ++i) {
                NameHandle* n = StringPool::instance().intern("shared-name");
                NameHandle* m = StringPool::instance().intern("churn-name");
                name_release(n);
                name_release(m);
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(keep->count.load(), 1);
    name_release(keep);
}

TEST(NameArg, EqualityAndOrder) {
    Name h("wicket");
    NameArg by_handle(h.get());
    NameArg by_text("wicket");
    EXPECT_TRUE(by_handle.equals(by_text));
    EXPECT_TRUE(by_text.equals(by_handle));
    EXPECT_FALSE(NameArg().equals(by_text));
    EXPECT_EQ(by_text.hash(), by_handle.hash());
    EXPECT_EQ(by_text.length(), 6u);
    EXPECT_LT(name_arg_compare(NameArg("abc"), NameArg("abd")), 0);
    // As an unsigned byte 0xE0 is 224, above 'a' at 97; as a signed char it would be -32 and sort
    // first.
    EXPECT_GT(name_arg_compare(NameArg("\xE0"), NameArg("a")), 0);  // unsigned bytes
    // The result is the difference of the first unequal bytes, here 115 - 119 = -4, and not just a
    // sign.
    EXPECT_EQ(name_arg_compare(NameArg("same"), NameArg(h.get())), 's' - 'w');
}

namespace {
// Matches the 16-byte entry size given to init in the tests: the 8-byte handle first, then the
// value and padding.
struct IntEntry {
    NameHandle* key;
    int32_t value;
    int32_t pad;
};

// Inserts or overwrites. A slot that already holds the name keeps its handle and gets just the new
// value; a new slot needs its key written here, or later probes would take it for free. The
// assertion leaves the function before a -1 could be used as an index.
void put(NameHashMap& m, const char* key, int32_t value) {
    bool found = false;
    int32_t i = m.find_or_insert(NameArg(key), &found);
    ASSERT_GE(i, 0);
    if (!found) name_handle_from_text(NameArg(key), &m.key_at(i));
    reinterpret_cast<IntEntry*>(m.slot(i))->value = value;
}
}  // namespace

TEST(NameHashMap, FindsByTextAndHandleAndGrows) {
    NameHashMap m;
    m.init(16, -1);
    for (int i = 0; i < 50; ++i) put(m, ("key" + std::to_string(i)).c_str(), i);
    EXPECT_EQ(m.count, 50);
    for (int i = 0; i < 50; ++i) {
        // The entries were put in by text and are looked up by handle, which works only while both
        // give the same hash.
        Name n(("key" + std::to_string(i)).c_str());
        int32_t slot = m.find(NameArg(n.get()));
        ASSERT_LT(slot, m.capacity);
        EXPECT_EQ(reinterpret_cast<IntEntry*>(m.slot(slot))->value, i);
    }
    EXPECT_EQ(m.find(NameArg("absent")), m.capacity);
    put(m, "key7", 700);
    EXPECT_EQ(m.count, 50);
    bool found;
    // The empty name marks free slots, so it is refused as a key.
    EXPECT_EQ(m.find_or_insert(NameArg(""), &found), -1);
    m.destroy();
}

TEST(NameHashMap, EraseKeepsEveryOtherEntryReachable) {
    NameHashMap m;
    m.init(16, -1);
    for (int i = 0; i < 30; ++i) put(m, ("e" + std::to_string(i)).c_str(), i);
    // The slot is looked up again before each erase, so no slot number is carried over a removal.
    // Probing stops at a free slot, so an erase must not leave a gap that hides an entry further
    // along the run.
    for (int i = 0; i < 30; i += 3) m.erase_at(m.find(NameArg(("e" + std::to_string(i)).c_str())));
    EXPECT_EQ(m.count, 20);
    for (int i = 0; i < 30; ++i) {
        int32_t slot = m.find(NameArg(("e" + std::to_string(i)).c_str()));
        if (i % 3 == 0) EXPECT_EQ(slot, m.capacity);
        else ASSERT_LT(slot, m.capacity) << i;
    }
    int live = 0;
    for (auto it = NamedEntryIterator::begin(m); !it.done(); it.advance()) ++live;
    EXPECT_EQ(live, 20);
    m.destroy();
}

// With no storage the capacity is 0, so find's answer for an absent name is 0 too. Callers have to
// compare the result with the capacity; testing for a negative number works for find_slot but not
// for find.
TEST(NameHashMap, FindSlotWithoutStorage) {
    NameHashMap m;
    m.init();
    bool found = true;
    EXPECT_EQ(m.find_slot(0, NameArg("x"), &found), -1);
    EXPECT_FALSE(found);
    EXPECT_EQ(m.find(NameArg("x")), 0);
    m.destroy();
}

// An owner with its slots inline (24-byte stride) and the map fields after them, filled by the
// test's own probing: the embedded lookup finds what was placed, and ends where the rules say.
TEST(NameHashMap, EmbeddedLookupFollowsTheSameProbing) {
    struct Owner {
        unsigned char slots[13][24];
        NameHandle* empty_key;
        int32_t capacity;
        int32_t stride;
    } owner{};
    NameHandle* empty = StringPool::instance().empty();
    owner.empty_key = empty;
    owner.capacity = 13;
    owner.stride = 24;
    auto key_of = [&](int32_t i) {
        NameHandle* k;
        std::memcpy(&k, owner.slots[i], sizeof k);
        return k;
    };
    // Free slots must hold the empty handle before anything is placed, because both place and the
    // lookup recognise them by it.
    for (auto& slot : owner.slots) std::memcpy(slot, &empty, sizeof empty);
    std::vector<NameHandle*> names;
    std::vector<int32_t> placed;
    // Starts at the hash modulo 13 and steps forward by one, wrapping from 12 to 0. The loop ends
    // only at a free slot, so at most 13 names may be placed. The cast to unsigned keeps the
    // remainder from being negative.
    auto place = [&](const char* text) {
        NameHandle* h = StringPool::instance().intern(text);
        int32_t i = static_cast<int32_t>(static_cast<uint32_t>(NameArg(h).hash()) % 13u);
        while (key_of(i) != empty) i = (i + 1) % 13;
        std::memcpy(owner.slots[i], &h, sizeof h);
        names.push_back(h);
        placed.push_back(i);
    };
    for (int i = 0; i < 12; ++i) place(("fielder" + std::to_string(i)).c_str());
    bool found = false;
    for (size_t n = 0; n < names.size(); ++n) {
        // By handle and by text alike.
        EXPECT_EQ(NameHashMap::find_slot_b(owner.slots, owner.empty_key, owner.capacity, owner.stride,
                                           NameArg(names[n]).hash(), NameArg(names[n]), &found), placed[n]);
        EXPECT_TRUE(found);
        // The copy has another address than the pooled text, so a match has to come from the
        // characters.
        const std::string text = names[n]->c_str();
        EXPECT_EQ(NameHashMap::find_slot_b(owner.slots, owner.empty_key, owner.capacity, owner.stride,
                                           NameArg(text.c_str()).hash(), NameArg(text.c_str()), &found), placed[n]);
        EXPECT_TRUE(found);
    }
    // The one free slot ends the probe of an absent name.
    int32_t free_slot = 0;
    while (key_of(free_slot) != empty) ++free_slot;
    EXPECT_TRUE(NameHashMap::is_empty_key_b(empty, key_of(free_slot)));
    EXPECT_FALSE(NameHashMap::is_empty_key_b(empty, names[0]));
    EXPECT_EQ(NameHashMap::find_slot_b(owner.slots, empty, 13, 24, NameArg("absent").hash(), NameArg("absent"), &found),
              free_slot);
    EXPECT_FALSE(found);
    // Full: an absent name probes all 13 slots and ends on the one before its home slot.
    place("thirteenth");
    // If home were 5, the probe would visit 5 to 12 and then 0 to 4, ending on (5 + 12) % 13 = 4.
    // That slot belongs to another name, so the caller must check found before using the index.
    const int32_t home = static_cast<int32_t>(static_cast<uint32_t>(NameArg("absent").hash()) % 13u);
    EXPECT_EQ(NameHashMap::find_slot_b(owner.slots, empty, 13, 24, NameArg("absent").hash(), NameArg("absent"), &found),
              (home + 12) % 13);
    EXPECT_FALSE(found);
    // Zero capacity has to be caught before the hash is reduced modulo the capacity.
    EXPECT_EQ(NameHashMap::find_slot_b(owner.slots, empty, 0, 24, 5, NameArg("x"), &found), -1);
    for (NameHandle* h : names) name_release(h);
}

// The third item meets the entry made by the first and replaces its 1 with 3, so three items leave
// two entries.
TEST(NameFlagMap, BuildKeepsLastValueOfRepeatedName) {
    NameFlagItem items[] = {{"over", 1}, {"ball", 2}, {"over", 3}};
    NameFlagMap m;
    m.build(items, 3);
    EXPECT_EQ(m.count, 2);
    EXPECT_EQ(*m.value_at(m.find(NameArg("over"))), 3);
    m.destroy();
}

TEST(PathString, CutsAt261Characters) {
    PathString p;
    p.init();
    std::string long_text(300, 'p');
    // False reports the cut, but the first 261 characters are kept and the terminator goes at
    // index 261.
    EXPECT_FALSE(p.append(long_text.c_str()));
    EXPECT_EQ(p.length, 261);
    EXPECT_EQ(p.data[261], 0);
    // Formatting replaces the earlier content, so the path that was full has room again.
    EXPECT_TRUE(p.format("%s/%d", "dir", 7));
    EXPECT_STREQ(p.data, "dir/7");
    EXPECT_FALSE(p.format("%s", long_text.c_str()));
    EXPECT_EQ(p.length, 261);
}
