// The replicated name table: its serialised form, applying it, and name references.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "online/net/net_string_table.h"
#include "script/binding/heap.h"

namespace {

using Bytes = std::vector<uint8_t>;

NameHandle* intern(const char* t) { return StringPool::instance().intern(t); }

struct StreamLog final : NetReplicationStream {
    std::vector<std::string> items;
    void write_ranged(uint32_t v, uint32_t lo, uint32_t hi) override {
        items.push_back(std::to_string(v) + "@" + std::to_string(lo) + ".." + std::to_string(hi));
    }
    void write_bytes(const void* b, uint32_t n) override {
        items.push_back("'" + std::string(static_cast<const char*>(b), n - 1) + "'+" + std::to_string(n));
    }
};

struct Owner final : NetStringOwner {
    std::vector<uint16_t> announced;
    std::vector<uint16_t> acks;
    void announce(uint16_t id) override { announced.push_back(id); }
    bool next_acknowledgement(uint16_t* id) override {
        if (acks.empty()) return false;
        *id = acks.back();
        acks.pop_back();
        return true;
    }
};

Bytes serialize(const NetStringTable& t) {
    uint32_t n = 0;
    uint8_t* b = t.serialize(&n);
    Bytes out(b, b + n);
    engine_heap().free(b);
    return out;
}

TEST(NetStringTable, SerialisedForm) {
    NetStringTable empty;
    EXPECT_EQ(serialize(empty), (Bytes{0, 0}));
    NetStringTable t;
    StreamLog log;
    NameHandle* a = intern("a");
    NameHandle* bc = intern("bc");
    t.write_ref(log, a);
    t.write_ref(log, bc);
    EXPECT_EQ(serialize(t), (Bytes{0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x61, 0x00, 0x01, 0x00, 0x03, 0x00, 0x62, 0x63, 0x00}));
    name_release(a);
    name_release(bc);
}

TEST(NetStringTable, ApplyInstallsNamesAndStopsAtTheEnd) {
    // ids 5 and 9000 (outside the table) and 2; the count says 4.
    const Bytes bytes{4, 0, 5, 0, 2, 0, 'x', 0, 0x28, 0x23, 2, 0, 'y', 0, 2, 0, 3, 0, 'z', 'w', 0};
    NetStringTable t;
    t.apply(bytes.data(), static_cast<uint32_t>(bytes.size()));
    EXPECT_STREQ(t.name_of(5)->c_str(), "x");
    EXPECT_STREQ(t.name_of(2)->c_str(), "zw");
    EXPECT_TRUE(t.is_published(2));
    EXPECT_EQ(t.size(), 2);
    NameHandle* y = intern("y");
    EXPECT_EQ(t.id_of(y), -1);
    name_release(y);
    // A cut table keeps what was read; a sparse table serialises every named id.
    NetStringTable u;
    u.apply(bytes.data(), 9);
    EXPECT_STREQ(u.name_of(5)->c_str(), "x");
    EXPECT_EQ(serialize(t), (Bytes{2, 0, 2, 0, 3, 0, 'z', 'w', 0, 5, 0, 2, 0, 'x', 0}));
    u.apply(bytes.data(), 1);  // too short for a count: nothing
}

TEST(NetStringTable, ReferencesCarryTextUntilAcknowledged) {
    NetStringTable t(100, 50);
    StreamLog log;
    NameHandle* n = intern("bowler");
    t.write_ref(log, n);
    t.write_ref(log, n);
    EXPECT_EQ(log.items, (std::vector<std::string>{"100@0..8191", "7@0..511", "'bowler'+7", "100@0..8191", "7@0..511",
                                                   "'bowler'+7"}));
    Owner owner;
    owner.acks = {100};
    t.publish(owner);
    log.items.clear();
    t.write_ref(log, n);
    EXPECT_EQ(log.items, (std::vector<std::string>{"100@0..8191", "0@0..511"}));
    name_release(n);
}

TEST(NetStringTable, PublishMarksAcknowledgedIdsAndRescansOutsideTheOwnRange) {
    NetStringTable t(0, 10);
    StreamLog log;
    for (const char* s : {"own0", "own1"}) {
        NameHandle* n = intern(s);
        t.write_ref(log, n);
        name_release(n);
    }
    Owner owner;
    owner.acks = {0};
    t.request_rescan();
    t.publish(owner);
    EXPECT_TRUE(t.is_published(0));
    EXPECT_FALSE(t.is_published(1));
    EXPECT_TRUE(owner.announced.empty());  // id 1 is unpublished but the table's own
    // A table whose own range starts above: the same ids are a peer's and are announced.
    NetStringTable other(100, 10);
    const Bytes bytes{1, 0, 1, 0, 2, 0, 'p', 0};
    other.apply(bytes.data(), static_cast<uint32_t>(bytes.size()));
    owner.acks.clear();
    other.request_rescan();
    other.publish(owner);
    EXPECT_TRUE(owner.announced.empty());  // applied names arrive published
}

// A joiner takes the host's table: the host's names keep the host's ids, a name only the joiner
// knew moves to the joiner's share (unpublished, so it is announced), and a name both knew keeps
// the host's id; new names then come from the joiner's share.
TEST(NetStringTable, AdoptingAHostsTableKeepsTheJoinersOwnNamesInItsShare) {
    NetStringTable host;
    NameHandle* pitch = intern("pitch");
    NameHandle* both = intern("both");
    NameHandle* mine = intern("mine");
    NameHandle* later = intern("later");
    host.id_for(pitch);
    host.id_for(both);
    uint32_t n = 0;
    uint8_t* bytes = host.serialize(&n);

    NetStringTable joiner;
    joiner.id_for(mine);
    joiner.id_for(both);
    joiner.adopt(bytes, n, 1024, 1024);
    engine_heap().free(bytes);
    EXPECT_EQ(joiner.id_of(pitch), 0);
    EXPECT_EQ(joiner.id_of(both), 1);
    EXPECT_EQ(joiner.id_of(mine), 1024);
    EXPECT_TRUE(joiner.is_published(0));
    EXPECT_FALSE(joiner.is_published(1024));
    EXPECT_EQ(joiner.size(), 3);
    EXPECT_EQ(joiner.id_for(later), 1025);
    EXPECT_TRUE(joiner.is_own(1025));
    EXPECT_FALSE(joiner.is_own(0));
    for (NameHandle* h : {pitch, both, mine, later}) name_release(h);
}

// Names learned from another member go under that member's id; the own share and ids past the
// table are refused; clearing gives the table its whole default range back.
TEST(NetStringTable, LearnedNamesKeepTheirIdsAndNeverTakeTheOwnShare) {
    NetStringTable t;
    t.set_own_range(8, 4);
    NameHandle* a = intern("learned a");
    NameHandle* b = intern("learned b");
    NameHandle* c = intern("own c");
    EXPECT_TRUE(t.learn(3, a, true));
    EXPECT_TRUE(t.is_published(3));
    EXPECT_FALSE(t.learn(9, b, true));
    EXPECT_FALSE(t.learn(kNetStringIds, b, true));
    EXPECT_EQ(t.id_of(b), -1);
    EXPECT_TRUE(t.learn(5, b, false));
    EXPECT_FALSE(t.is_published(5));
    EXPECT_EQ(t.id_of(a), 3);
    EXPECT_EQ(t.id_of(b), 5);
    EXPECT_EQ(t.id_for(c), 8);
    t.clear();
    EXPECT_EQ(t.size(), 0);
    EXPECT_EQ(t.id_of(a), -1);
    EXPECT_EQ(t.name_of(3)->length(), 0u);
    EXPECT_EQ(t.id_for(c), 0);  // the whole default range again
    for (NameHandle* h : {a, b, c}) name_release(h);
}

// The empty name is the map's free-slot key: given an id, the id was written outside the map.
// Whoever asks, the table gives it none, maps nothing to it, and holds the next name as before.
TEST(NetStringTable, TheEmptyNameNeverGetsAnId) {
    NetStringTable t(0, 4);
    NameHandle* empty = intern("");
    NameHandle* pitch = intern("pitch");
    EXPECT_EQ(t.id_for(empty), NetStringTable::kNetStringEmpty);
    EXPECT_EQ(t.id_of(empty), -1);
    EXPECT_EQ(t.size(), 0);
    EXPECT_EQ(t.id_for(pitch), 0);
    EXPECT_EQ(t.id_of(empty), -1);
    EXPECT_FALSE(t.learn(7, empty, true));
    EXPECT_EQ(t.size(), 1);
    for (NameHandle* h : {empty, pitch}) name_release(h);
}

TEST(NetStringTableDeath, TheEmptyNameInAReferenceIsFatal) {
    EXPECT_DEATH(
        {
            NetStringTable t;
            StreamLog log;
            NameHandle* n = intern("");
            t.write_ref(log, n);
        },
        "the empty name has no id");
}

TEST(NetStringTableDeath, AFullOwnRangeIsFatal) {
    EXPECT_DEATH(
        {
            NetStringTable t(8190, 5);
            StreamLog log;
            for (const char* s : {"one", "two", "three"}) {
                NameHandle* n = intern(s);
                t.write_ref(log, n);
                name_release(n);
            }
        },
        "");
}

}  // namespace
