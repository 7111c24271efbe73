// Clock, identifiers and their text forms, pinned with vectors computed outside the engine.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/testing/net_adapters.h"
#include "script/binding/time_ids.h"
#include "tests/support/script_fixture.h"

namespace {

// A stand-in adapter list: `adapters` written into the caller's block, with the overflow path of
// the real query (needed size reported, block sizes recorded).
struct AdapterScript {
    std::vector<host::AdapterInfo> adapters;
    std::vector<uint32_t> sizes;
    uint32_t failure = host::kAdapterSuccess;
};
AdapterScript g_script;

uint32_t scripted_query(host::AdapterInfo* buffer, uint32_t* size) {
    g_script.sizes.push_back(*size);
    if (g_script.failure != host::kAdapterSuccess) return g_script.failure;
    const uint32_t needed = static_cast<uint32_t>(g_script.adapters.size() * sizeof(host::AdapterInfo));
    if (*size < needed) {
        *size = needed;
        return host::kAdapterBufferOverflow;
    }
    for (size_t i = 0; i < g_script.adapters.size(); ++i) {
        buffer[i] = g_script.adapters[i];
        buffer[i].next = i + 1 < g_script.adapters.size() ? &buffer[i + 1] : nullptr;
    }
    return host::kAdapterSuccess;
}

host::AdapterInfo adapter(uint32_t type, std::initializer_list<uint8_t> address) {
    host::AdapterInfo a{};
    a.type = type;
    a.address_length = static_cast<uint32_t>(address.size());
    if (address.size() > 0) std::memcpy(a.address, address.begin(), address.size());
    return a;
}

std::string text_of(NameHandle* name) {
    std::string s(name->c_str(), name->length());
    name_release(name);
    return s;
}

class Identifiers : public testing::Test {
protected:
    void SetUp() override {
        saved_ = perf_clock_base();
        g_script = {};
        perf_clock_set_base(0, 10000000);
    }
    void TearDown() override { perf_clock_set_base(saved_.base, saved_.frequency); }
    PerfClockBase saved_{};
};

}  // namespace

TEST_F(Identifiers, ClockSecondsFromTheBase) {
    perf_clock_set_base(5000, 3);
    EXPECT_EQ(perf_clock_seconds_at(5003), 1.0);
    EXPECT_EQ(perf_clock_seconds_at(5000), 0.0);
    // One tick of three: floor(2^24 / 3) / 2^24.
    EXPECT_EQ(perf_clock_seconds_at(5001), 5592405.0 / 16777216.0);
    EXPECT_EQ(perf_clock_microseconds_at(5004), 1333333);
}

TEST_F(Identifiers, ClockSequenceVectors) {
    struct Case {
        int64_t microseconds;
        uint16_t sequence;
    } cases[] = {{0, 0x2053}, {1, 0x001F}, {1234567, 0x0C02}, {(int64_t{1} << 32) + 5, 0x3F4C}};
    for (const Case& c : cases) EXPECT_EQ(uuid_clock_sequence_from(c.microseconds), c.sequence) << c.microseconds;
}

TEST_F(Identifiers, LayoutAndTextOfAKnownIdentifier) {
    const uint8_t mac[] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    UuidGenerator g;
    g.init_with_node(mac, 6, 12345678);  // 1.2345678 s after the base: 1,234,567 microseconds
    const Uuid id = g.next_time_based_at(0x0123456789AB, 10000000);
    const uint8_t expected[16] = {0x8c, 0x02, 0x55, 0x44, 0x33, 0x22, 0x11, 0x00,
                                  0x58, 0xe8, 0xc9, 0xab, 0x1e, 0xf5, 0x11, 0xb2};
    EXPECT_EQ(std::memcmp(id.bytes, expected, 16), 0);
    EXPECT_EQ(text_of(id.format()), "58e8c9ab-1ef5-11b2-8c02-554433221100");
    EXPECT_EQ(text_of(id.halves_text()), "b211f51eabc9e858" "001122334455028c");
    EXPECT_TRUE(id.valid());
    EXPECT_FALSE(kFixedUuid.valid());
    EXPECT_EQ(uuid_timestamp_at(0x0123456789AB, 10000000), 0x01B21EF558E8C9ABull);
    // Another frequency: 3 ticks per second, counter 7 = 2 1/3 s = 23,333,333 units of 100 ns.
    EXPECT_EQ(uuid_timestamp_at(7, 3), 23333333ull + kUuidEpochOffset);
}

TEST_F(Identifiers, SameTimestampAdvancesTheClockSequence) {
    const uint8_t mac[] = {1, 2, 3, 4, 5, 6};
    UuidGenerator g;
    g.init_with_node(mac, 6, 0);  // sequence 0x2053
    const Uuid a = g.next_time_based_at(1000, 10000000);
    const Uuid b = g.next_time_based_at(1000, 10000000);
    const Uuid c = g.next_time_based_at(999, 10000000);  // a step back also counts as not advancing
    const Uuid d = g.next_time_based_at(2000, 10000000);
    EXPECT_EQ(a.bytes[0], 0xA0);
    EXPECT_EQ(a.bytes[1], 0x53);
    EXPECT_EQ(b.bytes[1], 0x54);
    EXPECT_EQ(c.bytes[1], 0x55);
    EXPECT_EQ(d.bytes[1], 0x55);  // the timestamp advanced: the stored sequence is kept
    EXPECT_EQ(std::memcmp(a.bytes + 2, b.bytes + 2, 14), 0);
    for (const Uuid* id : {&a, &b, &c, &d}) {
        EXPECT_EQ(id->bytes[0] & 0xC0, 0x80);
        EXPECT_EQ(id->bytes[14] >> 4, 1);
    }
}

TEST_F(Identifiers, ClockSequenceWrapsKeepingTheVariant) {
    const uint8_t mac[] = {1, 2, 3, 4, 5, 6};
    UuidGenerator g;
    g.init_with_node(mac, 6, 0);
    g.prefix[0] = 0xBF;  // sequence 0x3FFF
    g.prefix[1] = 0xFF;
    g.last_time = ~0ull;
    const Uuid id = g.next_time_based_at(1, 10000000);
    EXPECT_EQ(id.bytes[0], 0x80);
    EXPECT_EQ(id.bytes[1], 0x00);
}

TEST_F(Identifiers, NodeFromTheFirstEthernetAdapterAfterTheRetry) {
    g_script.adapters = {adapter(host::kAdapterTypeWireless, {9, 9, 9, 9, 9, 9}),
                         adapter(host::kAdapterTypeEthernet, {}),
                         adapter(host::kAdapterTypeEthernet, {0x00, 0x11, 0x22, 0x33, 0x44, 0x55}),
                         adapter(host::kAdapterTypeEthernet, {7, 7, 7, 7, 7, 7})};
    UuidGenerator g;
    ASSERT_TRUE(g.init_at(scripted_query, 0));
    ASSERT_EQ(g_script.sizes.size(), 2u);
    EXPECT_EQ(g_script.sizes[0], 704u);
    EXPECT_EQ(g_script.sizes[1], 4 * sizeof(host::AdapterInfo));
    const uint8_t node[6] = {0x55, 0x44, 0x33, 0x22, 0x11, 0x00};
    EXPECT_EQ(std::memcmp(g.prefix + 2, node, 6), 0);
}

TEST_F(Identifiers, WithoutAnAdapterTheFixedIdentifierComesBack) {
    for (uint32_t failure : {host::kAdapterNoData, host::kAdapterSuccess}) {
        g_script = {};
        g_script.failure = failure;
        if (failure == host::kAdapterSuccess) g_script.adapters = {adapter(host::kAdapterTypeWireless, {1, 2, 3})};
        UuidGenerator g;
        EXPECT_FALSE(g.init_at(scripted_query, 0));
        const Uuid id = g.next_time_based_at(123456, 10000000);
        EXPECT_EQ(std::memcmp(id.bytes, kFixedUuid.bytes, 16), 0);
    }
}

class IdentifierScripts : public ScriptFixture {};

TEST_F(IdentifierScripts, GeneratorClockAndIdentifierMethods) {
    // Without an Ethernet adapter every identifier is the fixed one.
    host::testing::set_fake_adapters({{host::kAdapterTypeWireless, 6, {1, 2, 3, 4, 5, 6}, "wlan0"}});
    run("g = UuidGenerator()");
    run("f = g:fixed()");
    EXPECT_FALSE(truth("f:is_valid()"));
    EXPECT_EQ(text("f:text()"), std::string(32, '0'));
    EXPECT_EQ(text("f"), std::string(32, '0'));
    EXPECT_EQ(text("f:format()"), "00000000-0000-0000-0000-000000000000");
    run("a = g:next(); b = g:next()");
    EXPECT_FALSE(truth("a:is_valid()"));
    EXPECT_TRUE(truth("a == b"));
    EXPECT_TRUE(truth("a == f"));

    // With one, identifiers differ, carry the adapter's address as their node (its bytes last to
    // first, as the generator stores it) and have the version and variant bits of a time-based
    // identifier.
    host::testing::set_fake_adapters({{host::kAdapterTypeEthernet, 6, {0x00, 0x11, 0x22, 0x33, 0x44, 0x55}, "eth0"}});
    run("g = UuidGenerator(); a = g:next(); b = g:next()");
    host::testing::use_real_adapters();
    EXPECT_TRUE(truth("a:is_valid()"));
    EXPECT_FALSE(truth("a == b"));
    const std::string f = text("a:format()");
    ASSERT_EQ(f.size(), 36u);
    EXPECT_EQ(f[14], '1');
    EXPECT_NE(std::string("89ab").find(f[19]), std::string::npos) << f;
    EXPECT_EQ(f.substr(24), "554433221100");
    EXPECT_EQ(text("b:format()").substr(24), "554433221100");

    EXPECT_NE(run_error("Uuid.text(g)").find("Uuid expected"), std::string::npos);
    const double t0 = number("PerfClock.seconds()");
    const double t1 = number("PerfClock.seconds()");
    EXPECT_GE(t1, t0);
}
