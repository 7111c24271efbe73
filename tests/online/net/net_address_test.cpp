// Address text, formatting and comparison; the block pools.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "online/net/block_pool.h"
#include "online/net/net_address.h"

namespace {

TEST(NetAddress, Parse) {
    struct Case {
        const char* text;
        bool ok;
        uint8_t a, b, c, d;
        uint16_t port;
    };
    const Case cases[] = {
        {"10.0.0.7:3000", true, 10, 0, 0, 7, 3000},
        {"10.0.0.7", true, 10, 0, 0, 7, 0},
        {"1.2.3.4:80x", true, 1, 2, 3, 4, 80},
        {"255.255.255.255:65535", true, 255, 255, 255, 255, 65535},
        {"1.2.3.4:", true, 1, 2, 3, 4, 0},
        {"[::1]:80", false, 0, 0, 0, 0, 0},
        {"1.2.3.4x", false, 0, 0, 0, 0, 0},
        {"1.2.3.4:80:1", false, 0, 0, 0, 0, 0},
        {"1.2.3.256", false, 0, 0, 0, 0, 0},
        {"300.1.1.1", false, 0, 0, 0, 0, 0},
        {"1.2.3.4:65536", false, 0, 0, 0, 0, 0},
        {"1.2.3", false, 0, 0, 0, 0, 0},
        {"", false, 0, 0, 0, 0, 0},
        {"001.002.003.0004", false, 0, 0, 0, 0, 0},  // 16 characters of address
        {"001.002.003.004:1", true, 1, 2, 3, 4, 1},  // 15
    };
    for (const Case& c : cases) {
        uint8_t storage[128];
        std::memset(storage, 0xEE, sizeof storage);
        EXPECT_EQ(NetAddress::parse(storage, c.text), c.ok) << c.text;
        if (!c.ok) continue;
        // family 2, port and address in network byte order, the rest zero
        const uint8_t want[8] = {2, 0, static_cast<uint8_t>(c.port >> 8), static_cast<uint8_t>(c.port), c.a, c.b, c.c, c.d};
        EXPECT_EQ(std::memcmp(storage, want, 8), 0) << c.text;
        for (int i = 8; i < 128; ++i) ASSERT_EQ(storage[i], 0) << c.text;
    }
}

TEST(NetAddress, FormatsTextThatParsesBack) {
    NetAddress a = NetAddress::ipv4(192, 168, 1, 20, 47262);
    NameHandle* text = NetAddress::to_string(a);
    EXPECT_STREQ(text->c_str(), "192.168.1.20:47262");
    NetAddress b;
    ASSERT_TRUE(NetAddress::parse(b.socket_address, text->c_str()));
    EXPECT_TRUE(NetAddress::equals(a.socket_address, b.socket_address));
    name_release(text);
    b.set_port(1);
    EXPECT_FALSE(NetAddress::equals(a.socket_address, b.socket_address));
    NetAddress c = NetAddress::ipv4(192, 168, 1, 21, 47262);
    EXPECT_FALSE(NetAddress::equals(a.socket_address, c.socket_address));
    // Bytes past the IPv4 fields do not take part.
    c = a;
    c.socket_address[20] = 7;
    EXPECT_TRUE(NetAddress::equals(a.socket_address, c.socket_address));
    // Other families: bytes 2 to 15.
    NetAddress x, y;
    x.socket_address[0] = y.socket_address[0] = 23;
    y.socket_address[15] = 1;
    EXPECT_FALSE(NetAddress::equals(x.socket_address, y.socket_address));
    y.socket_address[15] = 0;
    y.socket_address[16] = 1;
    EXPECT_TRUE(NetAddress::equals(x.socket_address, y.socket_address));
}

TEST(NetAddress, CopiesShareTheName) {
    NetAddress a;
    name_release(a.name);
    a.name = StringPool::instance().intern("peer-name-for-copy-test");
    const int32_t before = a.name->count.load();
    {
        NetAddress b(a);
        EXPECT_EQ(b.name, a.name);
        EXPECT_EQ(a.name->count.load(), before + 1);
    }
    EXPECT_EQ(a.name->count.load(), before);
}

TEST(NamedBlockPool, GivesOutUntilEmptyAndKeepsTheHighWater) {
    NamedBlockPool pool("records", 40, 3);
    void* r[3];
    for (void*& p : r) ASSERT_NE(p = pool.take(), nullptr);
    EXPECT_LT(r[0], r[1]);  // address order
    EXPECT_EQ(pool.take(), nullptr);
    pool.give_back(r[1]);
    EXPECT_EQ(pool.used(), 2);
    EXPECT_EQ(pool.take(), r[1]);
    pool.give_back(r[0]);
    pool.give_back(r[1]);
    EXPECT_EQ(pool.used(), 1);
    EXPECT_EQ(pool.high_water(), 3);
}

// Giving back several records at once is giving them back one by one, in order: the last one
// given is the next one taken.
TEST(NamedBlockPool, GivingBackSeveralKeepsTheirOrder) {
    NamedBlockPool pool("records", 40, 4);
    void* r[4];
    for (void*& p : r) ASSERT_NE(p = pool.take(), nullptr);
    void* const some[3] = {r[2], r[0], r[3]};
    pool.give_back_all(some, 3);
    EXPECT_EQ(pool.used(), 1);
    EXPECT_EQ(pool.take(), r[3]);
    EXPECT_EQ(pool.take(), r[0]);
    EXPECT_EQ(pool.take(), r[2]);
    EXPECT_EQ(pool.take(), nullptr);
    pool.give_back_all(some, 0);
    EXPECT_EQ(pool.used(), 4);
    EXPECT_EQ(pool.high_water(), 4);
}

// Records given back come first, newest first; after them the records never taken, in address
// order (40-byte records are laid out 48 bytes apart).
TEST(NamedBlockPool, GivenBackRecordsComeBeforeThoseNeverTaken) {
    NamedBlockPool pool("records", 40, 4);
    auto* first = static_cast<unsigned char*>(pool.take());
    void* second = pool.take();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(second, first + 48);
    pool.give_back(first);
    pool.give_back(second);
    EXPECT_EQ(pool.take(), second);
    EXPECT_EQ(pool.take(), first);
    EXPECT_EQ(pool.take(), first + 96);
    pool.give_back(first);
    EXPECT_EQ(pool.take(), first);
    EXPECT_EQ(pool.take(), first + 144);
    EXPECT_EQ(pool.take(), nullptr);
    EXPECT_EQ(pool.used(), 4);
    NamedBlockPool none("none", 40, 0);
    EXPECT_EQ(none.take(), nullptr);
}

TEST(NamedBlockPool, LongNamesAreCutAtACharacterBoundary) {
    char out[65];
    const std::string ascii(70, 'a');
    copy_pool_name(out, ascii.c_str());
    EXPECT_EQ(std::string(out), std::string(64, 'a'));
    // 63 ASCII bytes then a two-byte character that would end at byte 65: cut before it.
    const std::string split = std::string(63, 'b') + "\xC3\xA9" + "c";
    copy_pool_name(out, split.c_str());
    EXPECT_EQ(std::string(out), std::string(63, 'b'));
    // 62 + the same character end exactly at 64 bytes: kept whole.
    const std::string fits = std::string(62, 'b') + "\xC3\xA9" + "c";
    copy_pool_name(out, fits.c_str());
    EXPECT_EQ(std::string(out), std::string(62, 'b') + "\xC3\xA9");
    copy_pool_name(out, "short");
    EXPECT_STREQ(out, "short");
}

}  // namespace
