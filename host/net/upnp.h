#pragma once
// The UPnP Internet Gateway Device client the port mapper uses: device discovery, gateway
// validation, the gateway's external address and a port-mapping request, and the release of
// what discovery returned. On Linux no gateway is ever found (the engine must not talk to the
// local network); tests script a gateway through host/testing/upnp_control.h.
#include <cstdint>

namespace host {

struct UpnpDeviceList;  // what discovery found; released with upnp_free_devices

struct UpnpGateway {
    char control_url[128];
    char service_type[128];
};

// Results of the gateway check.
constexpr int32_t kUpnpNoGateway = 0;
constexpr int32_t kUpnpConnectedGateway = 1;

UpnpDeviceList* upnp_discover(int32_t timeout_ms);
// kUpnpConnectedGateway when one of the devices is a connected Internet gateway; `lan_address`
// (16 bytes) receives this machine's address toward it.
int32_t upnp_valid_gateway(const UpnpDeviceList* devices, UpnpGateway* out_gateway, char* lan_address);
// The external address as dotted text (16 bytes); 0 on success.
int32_t upnp_external_address(const UpnpGateway* gateway, char* out_address);
// Asks for a UDP mapping of external_port to internal_client:internal_port. `out_reserved_port`
// (6 bytes) receives the external port the gateway reserved, as decimal text; 0 on success.
int32_t upnp_add_port_mapping(const UpnpGateway* gateway, const char* external_port, const char* internal_port,
                              const char* internal_client, const char* description, char* out_reserved_port);
void upnp_free_devices(UpnpDeviceList* devices);

}  // namespace host
