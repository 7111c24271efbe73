// The adapter list: the machine's through getifaddrs and the scripted one of the control face.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/net/adapters.h"
#include "host/testing/net_adapters.h"

namespace {

// The scripted adapter list is global, so each test ends by going back to the machine's own;
// otherwise a fake list would leak into MachineListIsWellFormed.
class Adapters : public testing::Test {
protected:
    void TearDown() override { host::testing::use_real_adapters(); }
};

// The caller's protocol: a first block of one record, then one retry with the reported size.
uint32_t query_with_retry(std::vector<unsigned char>& block) {
    // The size goes both ways: it tells the callee how large the block is, and on overflow it
    // comes back as the size needed.
    uint32_t size = sizeof(host::AdapterInfo);
    block.assign(size, 0);
    uint32_t r = host::get_adapters_info(reinterpret_cast<host::AdapterInfo*>(block.data()), &size);
    if (r == host::kAdapterBufferOverflow) {
        // Growing the vector may move its storage, so data() is taken again for the second call.
        // There is no third attempt: a list that grew between the calls would return overflow to
        // the test.
        block.assign(size, 0);
        r = host::get_adapters_info(reinterpret_cast<host::AdapterInfo*>(block.data()), &size);
    }
    return r;
}

}  // namespace

TEST_F(Adapters, MachineListIsWellFormed) {
    std::vector<unsigned char> block;
    const uint32_t r = query_with_retry(block);
    // A machine may have no adapter to report, for example when loopback is its only interface, so
    // kAdapterNoData is accepted and ends the test early.
    ASSERT_TRUE(r == host::kAdapterSuccess || r == host::kAdapterNoData) << r;
    if (r != host::kAdapterSuccess) return;
    int n = 0;
    // The records are linked by pointers that lead into the caller's block, so the block must stay
    // alive and unmoved during the walk.
    for (auto* a = reinterpret_cast<const host::AdapterInfo*>(block.data()); a; a = a->next) {
        EXPECT_LE(a->address_length, 8u);
        EXPECT_NE(a->type, host::kAdapterTypeLoopback);
        EXPECT_GT(std::strlen(a->name), 0u);
        // The limit stops the walk if the links ever form a loop.
        ASSERT_LT(++n, 1000);
    }
    // The reported size must be exact: n records fill the block with nothing left over.
    EXPECT_EQ(static_cast<size_t>(n) * sizeof(host::AdapterInfo), block.size());
}

TEST_F(Adapters, NullSizeIsAnInvalidParameter) {
    EXPECT_EQ(host::get_adapters_info(nullptr, nullptr), host::kAdapterInvalidParameter);
}

TEST_F(Adapters, FakeOverflowsTheFirstBlockThenFills) {
    host::testing::set_fake_adapters({{host::kAdapterTypeEthernet, 6, {0, 0x11, 0x22, 0x33, 0x44, 0x55}, "eth0"},
                                      {host::kAdapterTypeWireless, 6, {1, 2, 3, 4, 5, 6}, "wlan0"}});
    std::vector<unsigned char> block;
    ASSERT_EQ(query_with_retry(block), host::kAdapterSuccess);
    ASSERT_EQ(host::testing::fake_adapter_calls(), 2);
    // 704 is the size of one AdapterInfo, the first block offered. Two adapters need 2 * 704 =
    // 1408 bytes, which is the size of the retry.
    EXPECT_EQ(host::testing::fake_adapter_block_size(0), 704u);
    EXPECT_EQ(host::testing::fake_adapter_block_size(1), 2 * 704u);
    auto* first = reinterpret_cast<const host::AdapterInfo*>(block.data());
    EXPECT_EQ(first->type, host::kAdapterTypeEthernet);
    // Index 5 is the last of the six address bytes, so a copy that stopped early would show here.
    EXPECT_EQ(first->address[5], 0x55);
    EXPECT_STREQ(first->name, "eth0");
    ASSERT_NE(first->next, nullptr);
    EXPECT_STREQ(first->next->name, "wlan0");
    EXPECT_EQ(first->next->next, nullptr);
}

TEST_F(Adapters, FakeOverflowsEvenWhenOneAdapterWouldFit) {
    host::testing::set_fake_adapters({{host::kAdapterTypeEthernet, 6, {1, 2, 3, 4, 5, 6}, "eth0"}});
    std::vector<unsigned char> block;
    ASSERT_EQ(query_with_retry(block), host::kAdapterSuccess);
    // Two calls for a single adapter mean that the scripted list answers the first call with
    // overflow even though one record would fit, so the caller's retry path is exercised every
    // time.
    EXPECT_EQ(host::testing::fake_adapter_calls(), 2);
}

TEST_F(Adapters, FakeFailuresAndEmptyLists) {
    host::testing::set_fake_adapters({});
    // Room for one record is offered, so the result below comes from the empty list and not from a
    // short block.
    uint32_t size = 704;
    std::vector<unsigned char> block(size);
    EXPECT_EQ(host::get_adapters_info(reinterpret_cast<host::AdapterInfo*>(block.data()), &size), host::kAdapterNoData);
    // The list is still empty here, so the injected code must win over kAdapterNoData.
    host::testing::fail_adapter_query(host::kAdapterInvalidParameter);
    EXPECT_EQ(host::get_adapters_info(reinterpret_cast<host::AdapterInfo*>(block.data()), &size),
              host::kAdapterInvalidParameter);
}
