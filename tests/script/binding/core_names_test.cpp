#include "script/binding/name_handle.h"
#include "script/binding/name_hash_map.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

TEST(StringPool, InternsOneRecordPerText) {
    StringPool& pool = StringPool::instance();
    NameHandle* a = pool.intern("batsman");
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

TEST(StringPool, HashReadsFirst128Characters) {
    std::string a(200, 'x'), b(200, 'x');
    b[150] = 'y';
    EXPECT_EQ(StringPool::string_hash(a.data(), a.size()), StringPool::string_hash(b.data(), b.size()));
}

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
    EXPECT_GT(name_arg_compare(NameArg("\xE0"), NameArg("a")), 0);  // unsigned bytes
    EXPECT_EQ(name_arg_compare(NameArg("same"), NameArg(h.get())), 's' - 'w');
}

namespace {
struct IntEntry {
    NameHandle* key;
    int32_t value;
    int32_t pad;
};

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
        Name n(("key" + std::to_string(i)).c_str());
        int32_t slot = m.find(NameArg(n.get()));
        ASSERT_LT(slot, m.capacity);
        EXPECT_EQ(reinterpret_cast<IntEntry*>(m.slot(slot))->value, i);
    }
    EXPECT_EQ(m.find(NameArg("absent")), m.capacity);
    put(m, "key7", 700);
    EXPECT_EQ(m.count, 50);
    bool found;
    EXPECT_EQ(m.find_or_insert(NameArg(""), &found), -1);
    m.destroy();
}

TEST(NameHashMap, EraseKeepsEveryOtherEntryReachable) {
    NameHashMap m;
    m.init(16, -1);
    for (int i = 0; i < 30; ++i) put(m, ("e" + std::to_string(i)).c_str(), i);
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

TEST(NameHashMap, FindSlotWithoutStorage) {
    NameHashMap m;
    m.init();
    bool found = true;
    EXPECT_EQ(m.find_slot(0, NameArg("x"), &found), -1);
    EXPECT_FALSE(found);
    EXPECT_EQ(m.find(NameArg("x")), 0);
    m.destroy();
}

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
    EXPECT_FALSE(p.append(long_text.c_str()));
    EXPECT_EQ(p.length, 261);
    EXPECT_EQ(p.data[261], 0);
    EXPECT_TRUE(p.format("%s/%d", "dir", 7));
    EXPECT_STREQ(p.data, "dir/7");
    EXPECT_FALSE(p.format("%s", long_text.c_str()));
    EXPECT_EQ(p.length, 261);
}
