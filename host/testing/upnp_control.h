#pragma once
// Control face of the UPnP client: a scripted gateway (none by default).
#include <cstdint>

namespace host::testing {

void upnp_reset();  // no gateway, counts zero
void upnp_set_gateway(const char* lan_address, const char* external_address, uint16_t reserved_port);
void upnp_set_refuse_mapping(bool refuse);
int32_t upnp_discoveries();
int32_t upnp_mappings();
int32_t upnp_live_device_lists();

}  // namespace host::testing
