// The peer-SDK session connection's reading of what peers send it: session control messages
// (query, join request, leave and the rest) and the link payloads of kinds 1 to 5 (member
// announcements, departures, listener and callback data). Input: a first byte choosing the role
// (bit 0 set: host, else a client admitted into slot 1 + (byte >> 1) % 7), then datagrams, each
// {16-bit little-endian word, bytes}: the word's low 11 bits are the size, bits 11 and 12 pick
// the sender (the host identity or one of three others, all published), bit 15 the SDK channel.
// Each datagram goes into the connection's link, then the connection updates, admits whatever
// waits and hands out every message, so the control and payload checks all run on the bytes.
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "fuzz/fuzz_support.h"
#include "host/testing/peer_sdk_control.h"
#include "online/net/peer_session_connection.h"
#include "script/binding/transport_mode.h"

namespace {

constexpr host::peersdk::Identity kSelf = 0xA0;
constexpr host::peersdk::Identity kSenders[4] = {0xA1, 0xA2, 0xA3, 0xA4};  // the first is the host

// The SDK identities live for the whole run: opening one binds a port and writes a file.
struct World {
    std::string folder = host::testing::peer_sdk_make_folder();
    host::testing::PeerSdkHandle others[4] = {};
    host::testing::PeerSdkHandle self = nullptr;
    World() {
        g_transport_mode = kTransportPeerPlatform;
        for (int i = 0; i < 4; ++i) others[i] = host::testing::peer_sdk_open(folder, kSenders[i], "Peer");
        self = host::testing::peer_sdk_open(folder, kSelf, "Self");
    }
    ~World() {
        host::testing::peer_sdk_close(self);
        for (auto* o : others) host::testing::peer_sdk_close(o);
        std::filesystem::remove_all(folder);
    }
};

World& world() {
    static World w;
    return w;
}

NetAddress sdk_sender(host::peersdk::Identity id, int32_t channel) {
    NetAddress a;
    a.set_identity64(id);
    a.identity_present = 1;
    a.peer_sdk = 1;
    a.channel = channel;
    return a;
}

// Reads every waiting packet of the other identities so their sockets never fill.
void drain_others() {
    World& w = world();
    for (auto* o : w.others) {
        host::testing::peer_sdk_select(o);
        host::peersdk::run_callbacks();
        uint8_t buffer[2048];
        uint32_t n = 0;
        host::peersdk::Identity from = 0;
        for (int channel = 0; channel < 2; ++channel)
            while (host::peersdk::read_packet(buffer, sizeof buffer, &n, &from, channel)) {
            }
    }
    host::testing::peer_sdk_select(w.self);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::begin_input(data, size);
    World& w = world();
    if (!w.self || size == 0) return 0;
    host::testing::peer_sdk_select(w.self);
    OwnedLinkPools link_pools{64, 512};
    NamedBlockPool requests{"fuzz joins", sizeof(PeerJoinRequest), 8};
    auto connection = std::make_unique<PeerSessionConnection>(PeerSessionPools{link_pools.view(), &requests});
    if (data[0] & 1) {
        SessionDescriptionHolder description;
        const uint8_t block[4] = {1, 2, 3, 4};
        description.fill(block, 4, 0, nullptr, "Fuzz");
        connection->start_host(0x77, 7, 99, description, nullptr);
    } else {
        JoinAcceptMsg accept;
        init_control(&accept, kCtlJoinAccept);
        accept.slot = static_cast<uint8_t>(1 + (data[0] >> 1) % 7);
        connection->start_client(0x77, 7, 99, kSenders[0], "Host", accept, nullptr);
    }
    size_t at = 1;
    while (at + 2 <= size) {
        const uint16_t word = static_cast<uint16_t>(data[at] | (data[at + 1] << 8));
        at += 2;
        const size_t n = word & 0x7FF;
        const size_t take = n < size - at ? n : size - at;
        connection->link().receive(sdk_sender(kSenders[(word >> 11) & 3], (word >> 15) & 1), data + at,
                                   static_cast<int32_t>(take));
        at += take;
        connection->update(0.05f);
        while (PendingJoinRequest* r = connection->next_pending_request()) connection->admit(r);
        uint8_t out[64];
        uint32_t got = 0;
        int32_t sender = -1;
        for (int i = 0; i < 4096 && connection->receive(out, sizeof out, &got, &sender); ++i)
            fuzz::consume(got + static_cast<uint32_t>(sender));
    }
    connection->shut_down();
    connection.reset();
    drain_others();
    return 0;
}

std::vector<FuzzSeed> fuzz_seeds() {
    auto datagram = [](const void* bytes, size_t n, uint16_t sender_bits) {
        std::vector<uint8_t> out(n + 2);
        const uint16_t word = static_cast<uint16_t>(n | sender_bits);
        out[0] = static_cast<uint8_t>(word);
        out[1] = static_cast<uint8_t>(word >> 8);
        std::memcpy(out.data() + 2, bytes, n);
        return out;
    };
    auto append = [](std::vector<uint8_t>& to, const std::vector<uint8_t>& d) { to.insert(to.end(), d.begin(), d.end()); };

    // Host: a query, a join request from the second identity, then its leave.
    std::vector<uint8_t> host{1};
    SessionQueryMsg query;
    init_control(&query, kCtlQuery);
    query.version = 7;
    append(host, datagram(&query, sizeof query, 1u << 11));
    JoinRequestMsg join;
    init_control(&join, kCtlJoinRequest);
    join.version = 7;
    join.session_key = 99;
    std::memcpy(join.requester_name, "Joiner", 7);
    append(host, datagram(&join, sizeof join, 1u << 11));
    LeaveMsg leave;
    init_control(&leave, kCtlLeave);
    append(host, datagram(&leave, sizeof leave, 1u << 11));

    // Client: in-order link messages from the host carrying kinds 2 (an announcement of slot 2),
    // 3 (its departure) and 1 (session data).
    std::vector<uint8_t> client{0};
    uint8_t message[1200];
    uint8_t payload[4 + 549] = {};
    const int32_t kind2 = 2;
    std::memcpy(payload, &kind2, 4);
    payload[4] = 2;
    std::memcpy(payload + 4 + 421, "Third", 6);
    int32_t n = write_sequenced(message, kMsgInOrder, 0, 0, 0, payload, sizeof payload);
    append(client, datagram(message, static_cast<size_t>(n), 0));
    const uint8_t departure[5] = {3, 0, 0, 0, 2};
    n = write_sequenced(message, kMsgInOrder, 1, 0, 0, departure, sizeof departure);
    append(client, datagram(message, static_cast<size_t>(n), 0));
    const uint8_t data1[6] = {1, 0, 0, 0, 'h', 'i'};
    n = write_sequenced(message, kMsgInOrder, 2, 0, 0, data1, sizeof data1);
    append(client, datagram(message, static_cast<size_t>(n), 0));
    n = write_unreliable(message, 0, 1, data1, sizeof data1);
    append(client, datagram(message, static_cast<size_t>(n), 1u << 15));
    return {{"host_control.bin", host}, {"client_payloads.bin", client}};
}
