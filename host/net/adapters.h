#pragma once
// The network adapter list, shaped after the IP helper's adapter query: the caller passes a
// block and its size; when the block is too small the call reports the size it needs and
// ERROR_BUFFER_OVERFLOW, and the caller retries with a block of that size. On Linux the list
// comes from getifaddrs (link-layer entries); tests can install adapters of their own through
// host/testing/net_adapters.h.
#include <cstddef>
#include <cstdint>

namespace host {

// Result codes of the platform.
constexpr uint32_t kAdapterSuccess = 0;
constexpr uint32_t kAdapterInvalidParameter = 87;
constexpr uint32_t kAdapterBufferOverflow = 111;
constexpr uint32_t kAdapterNoData = 232;

// Adapter types of the platform.
constexpr uint32_t kAdapterTypeOther = 1;
constexpr uint32_t kAdapterTypeEthernet = 6;
constexpr uint32_t kAdapterTypeLoopback = 24;
constexpr uint32_t kAdapterTypeWireless = 71;

constexpr size_t kAdapterAddressBytes = 8;

// One adapter. The record keeps the platform's size of 704 bytes, so a caller's first block of
// that size holds exactly one adapter and a machine with more adapters takes the retry path.
struct AdapterInfo {
    AdapterInfo* next;  // the following adapter in the same block, or null
    uint32_t index;
    uint32_t type;
    uint32_t address_length;
    uint8_t address[kAdapterAddressBytes];
    char name[260];
    char description[132];
    uint8_t reserved[704 - 8 - 12 - kAdapterAddressBytes - 260 - 132 - 4];
};
static_assert(sizeof(AdapterInfo) == 704);
static_assert(offsetof(AdapterInfo, address_length) == 16 && offsetof(AdapterInfo, address) == 20);

// Fills `buffer` with the adapter list (linked through `next`). `*size_bytes` is the block's size
// on entry; when it is too small it receives the size needed and kAdapterBufferOverflow is
// returned. kAdapterNoData when the machine has no adapter; kAdapterInvalidParameter for a null
// size.
uint32_t get_adapters_info(AdapterInfo* buffer, uint32_t* size_bytes);

}  // namespace host
