#include "host/testing/upnp_control.h"

#include <cstdio>

#include "host/net/net_hooks_upnp.h"

namespace host::testing {

namespace {
using Hold = std::lock_guard<std::mutex>;
}

void upnp_reset() {
    Hold hold(net_hooks::upnp_mutex());
    net_hooks::scripted_gateway() = net_hooks::ScriptedGateway{};
}

void upnp_set_gateway(const char* lan_address, const char* external_address, uint16_t reserved_port) {
    Hold hold(net_hooks::upnp_mutex());
    auto& g = net_hooks::scripted_gateway();
    g.present = true;
    std::snprintf(g.lan_address, sizeof g.lan_address, "%s", lan_address);
    std::snprintf(g.external_address, sizeof g.external_address, "%s", external_address);
    g.reserved_port = reserved_port;
}

void upnp_set_refuse_mapping(bool refuse) {
    Hold hold(net_hooks::upnp_mutex());
    net_hooks::scripted_gateway().refuse_mapping = refuse;
}
int32_t upnp_discoveries() {
    Hold hold(net_hooks::upnp_mutex());
    return net_hooks::scripted_gateway().discoveries;
}
int32_t upnp_mappings() {
    Hold hold(net_hooks::upnp_mutex());
    return net_hooks::scripted_gateway().mappings;
}
int32_t upnp_live_device_lists() {
    Hold hold(net_hooks::upnp_mutex());
    return net_hooks::scripted_gateway().live_lists;
}

}  // namespace host::testing
