#include "online/net/platform_address.h"

PlatformAddressService* g_platform_address_service = nullptr;

NetAddress platform_address(int32_t kind) {
    NetAddress found;
    if (g_platform_address_service && g_platform_address_service->address(kind, &found)) return found;
    return NetAddress();  // a service that failed may have written part of `found`
}
