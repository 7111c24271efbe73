/*
 * Walks the getifaddrs list twice: the first pass counts the link-layer entries that are not
 * loopback, the second writes one record for each into the caller's block. An installed hook takes
 * over the whole call before the system is asked. Both passes must keep the same filter, because
 * the count from the first sizes the block and decides where the chain ends.
 */
#include "host/net/adapters.h"

#include <ifaddrs.h>
#include <net/if_arp.h>
#include <netpacket/packet.h>
#include <net/if.h>
#include <sys/socket.h>

#include <cstring>

#include "host/net/net_hooks.h"

namespace host {

namespace net_hooks {
AdapterQuery g_adapter_query = nullptr;
}

namespace {

uint32_t adapter_type_of(unsigned short hardware_type) {
    switch (hardware_type) {
        case ARPHRD_ETHER: return kAdapterTypeEthernet;
        case ARPHRD_LOOPBACK: return kAdapterTypeLoopback;
        case ARPHRD_IEEE80211: return kAdapterTypeWireless;
        default: return kAdapterTypeOther;
    }
}

// Link-layer entries of the machine, loopback left out as the platform's list does.
uint32_t query_linux(AdapterInfo* buffer, uint32_t* size_bytes) {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return kAdapterNoData;
    uint32_t count = 0;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        // An interface without an address has a null ifa_addr, so that test must come before the
        // family is read.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_PACKET) continue;
        if (a->ifa_flags & IFF_LOOPBACK) continue;
        ++count;
    }
    if (count == 0) {
        freeifaddrs(list);
        return kAdapterNoData;
    }
    // Three adapters need 3 * 704 = 2112 bytes.
    const uint64_t needed = static_cast<uint64_t>(count) * sizeof(AdapterInfo);
    if (!buffer || *size_bytes < needed) {
        *size_bytes = static_cast<uint32_t>(needed);
        freeifaddrs(list);
        return kAdapterBufferOverflow;
    }
    uint32_t i = 0;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_PACKET) continue;
        if (a->ifa_flags & IFF_LOOPBACK) continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
        AdapterInfo& info = buffer[i];
        std::memset(&info, 0, sizeof info);
        info.index = static_cast<uint32_t>(link->sll_ifindex);
        info.type = adapter_type_of(link->sll_hatype);
        // A longer hardware address is cut: 20 bytes are stored as 8, and address_length then says
        // 8.
        const size_t length = link->sll_halen < kAdapterAddressBytes ? link->sll_halen : kAdapterAddressBytes;
        info.address_length = static_cast<uint32_t>(length);
        std::memcpy(info.address, link->sll_addr, length);
        // The record was zeroed above, so copying one byte less than the field leaves a
        // terminator.
        std::strncpy(info.name, a->ifa_name ? a->ifa_name : "", sizeof info.name - 1);
        std::strncpy(info.description, a->ifa_name ? a->ifa_name : "", sizeof info.description - 1);
        info.next = i + 1 < count ? &buffer[i + 1] : nullptr;
        ++i;
    }
    freeifaddrs(list);
    return kAdapterSuccess;
}

}  // namespace

uint32_t get_adapters_info(AdapterInfo* buffer, uint32_t* size_bytes) {
    if (!size_bytes) return kAdapterInvalidParameter;
    if (net_hooks::AdapterQuery q = net_hooks::g_adapter_query) return q(buffer, size_bytes);
    return query_linux(buffer, size_bytes);
}

}  // namespace host
