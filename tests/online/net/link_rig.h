/*
 * Opens UDP sockets on loopback so tests can exchange real datagrams with a link or look at its
 * raw output. A Rig binds a socket, records its address under its own slot and starts the link on
 * the shared peer table and slot masks; connect() then adds far ends to that same table. A Remote
 * has a socket but no link, so a test sends and drains bytes by hand. Both take system-chosen
 * ports, so rigs can run side by side.
 */
#pragma once
// A datagram link on a real loopback socket, with its pools and peer table, and plain sockets
// standing for the far ends.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "host/net/sockets.h"
#include "online/net/datagram_link.h"

namespace link_rig {

using Bytes = std::vector<uint8_t>;

struct SocketStartup {
    SocketStartup() {
        uint16_t granted;
        host::socket_startup(0x0202, &granted);
    }
    ~SocketStartup() { host::socket_cleanup(); }
};

// A plain socket on 127.0.0.1.
struct Remote {
    // Declared first so that it is destroyed last: the socket is closed before the matching
    // cleanup runs.
    SocketStartup startup;
    uint64_t socket = 0;
    NetAddress address;
    Remote() {
        uint8_t local[128];
        host::make_ipv4_address(local, 127, 0, 0, 1, 0);
        EXPECT_EQ(host::udp_open(local, &socket), host::kSocketOk);
        host::udp_local_address(socket, address.socket_address);
    }
    ~Remote() { host::udp_close(socket); }
    void send_to(const NetAddress& to, const Bytes& bytes) const {
        int32_t sent = 0;
        EXPECT_EQ(host::udp_send_to(socket, to.socket_address, bytes.data(), static_cast<int32_t>(bytes.size()), &sent),
                  host::kSocketOk);
    }
    // Every datagram waiting (loopback delivers at once; a short bounded wait covers scheduling).
    std::vector<Bytes> drain() const {
        std::vector<Bytes> out;
        for (int tries = 0; tries < 3; ++tries) {
            // Reads until a receive fails, at most 1,000 datagrams a try. An empty socket costs
            // three tries, about 6 ms, before an empty result.
            for (int i = 0; i < 1000; ++i) {
                uint8_t buffer[2048];
                int32_t got = 0;
                if (host::udp_receive_from(socket, buffer, sizeof buffer, &got, nullptr) != host::kSocketOk) break;
                out.emplace_back(buffer, buffer + got);
            }
            if (!out.empty()) break;
            host::sleep_ms(2);
        }
        return out;
    }
};

struct Rig {
    SocketStartup startup;
    OwnedLinkPools pools;
    LinkPeer peers[kLinkSlots];
    uint32_t connected = 0;
    uint32_t ignored = 0;
    uint64_t socket = 0;
    NetAddress self;
    DatagramLink link;

    // `messages`: the message pool's blocks (an engine's session draws on 1,500).
    Rig(int32_t local_slot, int32_t host_slot, NetSimulator* simulator = nullptr, uint32_t messages = 4096)
        : pools(256, messages) {
        uint8_t local[128];
        host::make_ipv4_address(local, 127, 0, 0, 1, 0);
        EXPECT_EQ(host::udp_open(local, &socket), host::kSocketOk);
        host::udp_local_address(socket, self.socket_address);
        peers[local_slot].address = self;
        connected |= 1u << local_slot;
        // The link gets pointers to the masks and peers, which is how a later connect() reaches
        // it.
        link.start(kCarrierSocket, socket, &connected, &ignored, peers, pools.view(), simulator, local_slot, host_slot);
    }
    ~Rig() {
        // The link must let go before its socket closes; member destruction would come only after
        // this body.
        link.reset();
        host::udp_close(socket);
    }
    void connect(int32_t slot, const NetAddress& address) {
        peers[slot].address = address;
        connected |= 1u << slot;
    }
    void connect(int32_t slot, const uint8_t* socket_address) { connect(slot, NetAddress(socket_address)); }
};

}  // namespace link_rig
