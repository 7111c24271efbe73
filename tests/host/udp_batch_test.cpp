#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/net/sockets.h"
#include "host/thread/thread.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Socket {
    uint64_t handle = 0;
    uint8_t address[host::kSocketAddressBytes] = {};
    Socket() {
        uint8_t local[host::kSocketAddressBytes];
        host::make_ipv4_address(local, 127, 0, 0, 1, 0);
        EXPECT_EQ(host::udp_open(local, &handle), host::kSocketOk);
        host::udp_local_address(handle, address);
    }
    ~Socket() { host::udp_close(handle); }
};

struct UdpBatch : ::testing::Test {
    uint16_t granted = 0;
    void SetUp() override { ASSERT_EQ(host::socket_startup(0x0202, &granted), host::kSocketOk); }
    void TearDown() override { host::socket_cleanup(); }

    // Room for a batch read of `count` datagrams of up to `capacity` bytes each.
    struct Batch {
        std::vector<Bytes> buffers;
        std::vector<Bytes> addresses;
        std::vector<host::ReceivedDatagram> slots;
        Batch(int32_t count, int32_t capacity)
            : buffers(static_cast<size_t>(count), Bytes(static_cast<size_t>(capacity))),
              addresses(static_cast<size_t>(count), Bytes(host::kSocketAddressBytes)),
              slots(static_cast<size_t>(count)) {
            for (size_t i = 0; i < slots.size(); ++i) slots[i] = {buffers[i].data(), -1, 0xFFFF, addresses[i].data()};
        }
    };

    static Bytes datagram(int32_t size, uint8_t first) {
        Bytes b(static_cast<size_t>(size));
        for (int32_t i = 0; i < size; ++i) b[static_cast<size_t>(i)] = static_cast<uint8_t>(first + i);
        return b;
    }
    static uint32_t send_all(const Socket& from, const Socket& to, const std::vector<Bytes>& datagrams, int32_t* sent) {
        std::vector<const uint8_t*> bytes;
        std::vector<int32_t> sizes;
        for (const Bytes& d : datagrams) {
            bytes.push_back(d.data());
            sizes.push_back(static_cast<int32_t>(d.size()));
        }
        return host::udp_send_batch(from.handle, to.address, bytes.data(), sizes.data(),
                                    static_cast<int32_t>(datagrams.size()), sent);
    }
};

// More datagrams than one system call carries: all arrive in order, whole, from the sender, and
// reads of a batch each return them in order until a short read says the socket is empty.
TEST_F(UdpBatch, DatagramsGoAndComeInOrderAcrossBatches) {
    Socket a, b;
    std::vector<Bytes> out;
    for (int32_t i = 0; i < host::kSocketBatchRoom + 8; ++i) out.push_back(datagram(1 + i * 7, static_cast<uint8_t>(i)));
    int32_t sent = -1;
    ASSERT_EQ(send_all(a, b, out, &sent), host::kSocketOk);
    EXPECT_EQ(sent, host::kSocketBatchRoom + 8);
    host::sleep_ms(2);

    Batch batch(host::kSocketBatchRoom, 1200);
    std::vector<Bytes> in;
    std::vector<int32_t> batch_sizes;
    for (int round = 0; round < 4; ++round) {
        int32_t got = -1;
        const uint32_t code = host::udp_receive_batch(b.handle, batch.slots.data(), host::kSocketBatchRoom, 1200, &got);
        if (code == host::kSocketNothingWaiting) {
            EXPECT_EQ(got, 0);
            break;
        }
        ASSERT_EQ(code, host::kSocketOk);
        batch_sizes.push_back(got);
        for (int32_t i = 0; i < got; ++i) {
            const host::ReceivedDatagram& d = batch.slots[static_cast<size_t>(i)];
            EXPECT_EQ(d.code, host::kSocketOk);
            EXPECT_EQ(std::memcmp(d.address, a.address, host::kSocketAddressBytes), 0);
            in.emplace_back(d.buffer, d.buffer + d.size);
        }
    }
    EXPECT_EQ(batch_sizes, (std::vector<int32_t>{host::kSocketBatchRoom, 8}));
    EXPECT_EQ(in, out);
}

// A datagram larger than the room is cut to it and marked, without hiding the ones beside it;
// a batch asked for fewer than are waiting leaves the rest for the next read.
TEST_F(UdpBatch, AnOversizedDatagramIsCutAndMarked) {
    Socket a, b;
    const std::vector<Bytes> out = {datagram(10, 1), datagram(300, 2), datagram(0, 0), datagram(64, 3)};
    int32_t sent = 0;
    ASSERT_EQ(send_all(a, b, out, &sent), host::kSocketOk);
    host::sleep_ms(2);
    Batch batch(3, 64);
    int32_t got = 0;
    ASSERT_EQ(host::udp_receive_batch(b.handle, batch.slots.data(), 3, 64, &got), host::kSocketOk);
    ASSERT_EQ(got, 3);
    EXPECT_EQ(batch.slots[0].size, 10);
    EXPECT_EQ(batch.slots[0].code, host::kSocketOk);
    EXPECT_EQ(batch.slots[1].size, 64);
    EXPECT_EQ(batch.slots[1].code, host::kSocketMessageSize);
    EXPECT_EQ(Bytes(batch.buffers[1].begin(), batch.buffers[1].end()), Bytes(out[1].begin(), out[1].begin() + 64));
    EXPECT_EQ(batch.slots[2].size, 0);
    EXPECT_EQ(batch.slots[2].code, host::kSocketOk);
    ASSERT_EQ(host::udp_receive_batch(b.handle, batch.slots.data(), 3, 64, &got), host::kSocketOk);
    ASSERT_EQ(got, 1);
    EXPECT_EQ(batch.slots[0].size, 64);
    EXPECT_EQ(batch.slots[0].code, host::kSocketOk);
}

// What one send per datagram, stopping at the first failure, would give: the datagrams before a
// bad one go out and the bad one is the result; bad handles and addresses send nothing.
TEST_F(UdpBatch, FailuresStopTheBatchWhereTheyOccur) {
    Socket a, b;
    const Bytes one = datagram(5, 1), two = datagram(6, 2);
    const uint8_t* bytes[3] = {one.data(), two.data(), one.data()};
    int32_t sizes[3] = {5, -1, 5};
    int32_t sent = -1;
    EXPECT_EQ(host::udp_send_batch(a.handle, b.address, bytes, sizes, 3, &sent), host::kSocketInvalid);
    EXPECT_EQ(sent, 1);
    sizes[1] = 6;
    bytes[1] = nullptr;  // bytes missing for a datagram that has some
    EXPECT_EQ(host::udp_send_batch(a.handle, b.address, bytes, sizes, 3, &sent), host::kSocketInvalid);
    EXPECT_EQ(sent, 1);
    bytes[1] = two.data();
    EXPECT_EQ(host::udp_send_batch(0, b.address, bytes, sizes, 3, &sent), host::kSocketInvalid);
    EXPECT_EQ(sent, 0);
    uint8_t other_family[host::kSocketAddressBytes] = {10, 0};
    EXPECT_EQ(host::udp_send_batch(a.handle, other_family, bytes, sizes, 3, &sent), host::kSocketInvalid);
    EXPECT_EQ(sent, 0);
    std::vector<uint8_t> too_big(70000, 1);
    const uint8_t* big[2] = {one.data(), too_big.data()};
    const int32_t big_sizes[2] = {5, 70000};
    EXPECT_EQ(host::udp_send_batch(a.handle, b.address, big, big_sizes, 2, &sent), host::kSocketMessageSize);
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(host::udp_send_batch(a.handle, b.address, bytes, sizes, 0, &sent), host::kSocketOk);
    EXPECT_EQ(sent, 0);
    host::sleep_ms(2);

    Batch batch(8, 64);
    int32_t got = 0;
    ASSERT_EQ(host::udp_receive_batch(b.handle, batch.slots.data(), 8, 64, &got), host::kSocketOk);
    ASSERT_EQ(got, 3);  // the first datagram of each of the three batches that sent one
    for (int32_t i = 0; i < got; ++i) EXPECT_EQ(Bytes(batch.slots[i].buffer, batch.slots[i].buffer + batch.slots[i].size), one);
    EXPECT_EQ(host::udp_receive_batch(b.handle, batch.slots.data(), 8, 64, &got), host::kSocketNothingWaiting);
    EXPECT_EQ(host::udp_receive_batch(0, batch.slots.data(), 8, 64, &got), host::kSocketInvalid);
    batch.slots[0].buffer = nullptr;
    EXPECT_EQ(host::udp_receive_batch(b.handle, batch.slots.data(), 8, 64, &got), host::kSocketInvalid);
}

}  // namespace
