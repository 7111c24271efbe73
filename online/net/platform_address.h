#pragma once
// The platform's view of this machine's network address. Outside the socket transport the online
// session has no socket of its own to ask, so it asks the platform layer, by address kind.
#include <cstdint>

#include "online/net/net_address.h"

// The address behind the default game port and behind the alternate one.
constexpr int32_t kPlatformAddressDefaultPort = 1000;
constexpr int32_t kPlatformAddressAlternatePort = 1002;

class PlatformAddressService {
public:
    virtual ~PlatformAddressService() = default;
    // Fills `out` and returns true when the platform knows an address of that kind.
    virtual bool address(int32_t kind, NetAddress* out) = 0;
};

// Installed by the platform layer; null until then.
extern PlatformAddressService* g_platform_address_service;

// The address of that kind; the any-address (family 2, address 0, port 0) when no service is
// installed or it knows none.
NetAddress platform_address(int32_t kind);
