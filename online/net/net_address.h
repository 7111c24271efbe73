#pragma once
// The address record of every datagram path: a socket address (the platform's 128-byte
// storage) plus, for the platform carriers, a 32-byte peer identity, a name, the carrier channel
// a packet came in on and the two carrier flags.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "script/binding/name_handle.h"

constexpr size_t kSocketStorageBytes = 128;
constexpr size_t kPeerIdentityBytes = 32;

// Gives back the reference a name holds; a pinned name (the empty one, as a rule) holds no
// count to give back, which is told here without a call: for the net code's holders of many
// names, most of them empty.
inline void drop_name_ref(NameHandle* n) {
    if (n && !n->pinned()) name_release(n);
}

struct NetAddress {
    uint8_t socket_address[kSocketStorageBytes];
    uint8_t identity[kPeerIdentityBytes];
    uint8_t identity_present;
    NameHandle* name;      // one reference held; the empty name by default
    int32_t channel;       // carrier channel of an arrived packet, -1 when none
    uint8_t peer_sdk;      // names a peer of the peer-SDK carrier
    uint8_t task_queue_sdk;// names a peer of the task-queue-SDK carrier

    // Any-address: family 2, address 0, port 0, no identity, the empty name, channel -1.
    NetAddress();
    explicit NetAddress(const void* socket_storage);
    // Inline: the datagram link copies the sender into every message it receives.
    NetAddress(const NetAddress& other)
        : identity_present(other.identity_present), name(name_add_ref(other.name)), channel(other.channel),
          peer_sdk(other.peer_sdk), task_queue_sdk(other.task_queue_sdk) {
        std::memcpy(socket_address, other.socket_address, kSocketStorageBytes);
        std::memcpy(identity, other.identity, kPeerIdentityBytes);
    }
    NetAddress& operator=(const NetAddress& other) {
        if (this == &other) return *this;
        std::memcpy(socket_address, other.socket_address, kSocketStorageBytes);
        std::memcpy(identity, other.identity, kPeerIdentityBytes);
        identity_present = other.identity_present;
        NameHandle* old = name;
        name = name_add_ref(other.name);
        drop_name(old);
        channel = other.channel;
        peer_sdk = other.peer_sdk;
        task_queue_sdk = other.task_queue_sdk;
        return *this;
    }
    ~NetAddress() { drop_name(name); }

    static NetAddress ipv4(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint16_t port);

    uint16_t family() const;
    uint16_t port() const;   // host order; 0 for families other than 2
    void set_port(uint16_t port);
    uint64_t identity64() const;
    void set_identity64(uint64_t id);

    // Reads "a.b.c.d[:port]" into a socket storage (zeroed first). Fails on an IPv6 literal, an
    // octet above 255, a port above 65,535, more than 15 characters of address, text ending
    // before the fourth byte, a character after the address other than a colon, and a colon
    // right after the port.
    static bool parse(void* out_storage, const char* text);
    // "a.b.c.d:port" (port 0 for other families), text that parse reads back; a new reference.
    static NameHandle* to_string(const NetAddress& address);
    // Same family; for family 2 the same address; otherwise bytes 2 to 15 equal; same port.
    static bool equals(const void* a_storage, const void* b_storage);

private:
    static void drop_name(NameHandle* n) { drop_name_ref(n); }
};
