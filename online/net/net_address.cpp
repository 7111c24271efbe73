/*
 * Builds, reads, prints and compares socket addresses kept as raw bytes: the family in bytes 0 and
 * 1, low byte first, the port in bytes 2 and 3, high byte first, and the IPv4 address in bytes 4
 * to 7. The default constructor, ipv4 and parse share one writer, fill_ipv4, which zeroes the rest
 * of the storage. parse and equals work on bare storage and leave identity, name and carrier flags
 * out of account.
 */
#include "online/net/net_address.h"

#include <cstdio>
#include <cstring>

namespace {

uint16_t read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Port 8080 is 0x1F90, so byte 2 becomes 0x1F and byte 3 becomes 0x90.
void fill_ipv4(uint8_t* storage, const uint8_t bytes[4], uint16_t port) {
    std::memset(storage, 0, kSocketStorageBytes);
    storage[0] = 2;
    storage[1] = 0;
    storage[2] = static_cast<uint8_t>(port >> 8);  // network byte order
    storage[3] = static_cast<uint8_t>(port);
    std::memcpy(storage + 4, bytes, 4);
}

// Takes a reference of its own because the destructor gives one back for each record.
NameHandle* empty_name() { return name_add_ref(StringPool::instance().empty()); }

}  // namespace

NetAddress::NetAddress() : identity{}, identity_present(0), name(empty_name()), channel(-1), peer_sdk(0), task_queue_sdk(0) {
    const uint8_t zero[4] = {0, 0, 0, 0};
    fill_ipv4(socket_address, zero, 0);
}

// The delegated constructor sets the name and the flags first; the source must have all 128 bytes
// readable.
NetAddress::NetAddress(const void* socket_storage) : NetAddress() {
    std::memcpy(socket_address, socket_storage, kSocketStorageBytes);
}

NetAddress NetAddress::ipv4(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint16_t port) {
    NetAddress r;
    const uint8_t bytes[4] = {a, b, c, d};
    fill_ipv4(r.socket_address, bytes, port);
    return r;
}

uint16_t NetAddress::family() const { return read16(socket_address); }

uint16_t NetAddress::port() const {
    if (family() != 2) return 0;
    return static_cast<uint16_t>((socket_address[2] << 8) | socket_address[3]);
}

// Writes bytes 2 and 3 whatever the family is; they are a port only in family 2, so callers check
// that first.
void NetAddress::set_port(uint16_t port) {
    socket_address[2] = static_cast<uint8_t>(port >> 8);
    socket_address[3] = static_cast<uint8_t>(port);
}

uint64_t NetAddress::identity64() const {
    uint64_t v;
    std::memcpy(&v, identity, 8);
    return v;
}

void NetAddress::set_identity64(uint64_t id) {
    // Clears all 32 bytes so that nothing of a longer earlier identity stays behind the eight
    // written here.
    std::memset(identity, 0, kPeerIdentityBytes);
    std::memcpy(identity, &id, 8);
    identity_present = 1;
}

// The storage is filled only at the very end, so a failed parse leaves it all zero, with family 0.
bool NetAddress::parse(void* out_storage, const char* text) {
    auto* storage = static_cast<uint8_t*>(out_storage);
    std::memset(storage, 0, kSocketStorageBytes);
    if (!text || text[0] == '[') return false;  // IPv6 literals are not supported
    uint8_t bytes[4] = {0, 0, 0, 0};
    uint32_t value = 0;
    int index = 0;
    int used = 0;  // characters of the address part
    const char* p = text;
    for (;;) {
        const char c = *p;
        if (c >= '0' && c <= '9') {
            if (++used > 15) return false;
            value = value * 10 + static_cast<uint32_t>(c - '0');
            if (value > 255) return false;
            ++p;
            continue;
        }
        bytes[index] = static_cast<uint8_t>(value);
        // Leaves p on the character after the fourth octet, which the port part below examines.
        if (index == 3) break;
        if (c == '\0') return false;  // the text ends before the fourth byte
        if (++used > 15) return false;
        ++index;
        value = 0;
        ++p;
    }
    uint32_t port = 0;
    if (*p == ':') {
        ++p;
        while (*p >= '0' && *p <= '9') {
            port = port * 10 + static_cast<uint32_t>(*p - '0');
            // Tested after each digit, so the value can't grow far enough to overflow 32 bits.
            if (port > 65535) return false;
            ++p;
        }
        if (*p == ':') return false;
    } else if (*p != '\0') {
        return false;
    }
    fill_ipv4(storage, bytes, static_cast<uint16_t>(port));
    return true;
}

NameHandle* NetAddress::to_string(const NetAddress& address) {
    char text[32];
    const uint8_t* a = address.socket_address + 4;
    std::snprintf(text, sizeof text, "%u.%u.%u.%u:%u", a[0], a[1], a[2], a[3], address.port());
    return StringPool::instance().intern(text);
}

bool NetAddress::equals(const void* a_storage, const void* b_storage) {
    const auto* a = static_cast<const uint8_t*>(a_storage);
    const auto* b = static_cast<const uint8_t*>(b_storage);
    const uint16_t fa = read16(a), fb = read16(b);
    if (fa != fb) return false;
    // Bytes past the address are ignored, so differing padding doesn't make two IPv4 addresses
    // unequal.
    if (fa == 2) return std::memcmp(a + 2, b + 2, 6) == 0;  // port and address
    return std::memcmp(a + 2, b + 2, 14) == 0;                // port 0 for other families
}
