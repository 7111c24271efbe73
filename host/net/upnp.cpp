/*
 * Answers the gateway calls from one scripted record and sends nothing over the network. Discovery
 * returns a list only while the script says a gateway is present, and the later calls fill the
 * caller's buffers from the same record. Calls that touch the record hold one mutex, and the
 * record also counts discoveries, mapping requests and lists not yet freed.
 */
#include "host/net/upnp.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "host/net/net_hooks_upnp.h"

namespace host {

struct UpnpDeviceList {
    int32_t count;
};

namespace net_hooks {
ScriptedGateway& scripted_gateway() {
    static ScriptedGateway g;
    return g;
}
std::mutex& upnp_mutex() {
    static std::mutex m;
    return m;
}
}  // namespace net_hooks


UpnpDeviceList* upnp_discover(int32_t) {
    std::lock_guard<std::mutex> hold(net_hooks::upnp_mutex());
    auto& g = net_hooks::scripted_gateway();
    // Counted even when no gateway is present and null is returned.
    ++g.discoveries;
    if (!g.present) return nullptr;
    ++g.live_lists;
    return new UpnpDeviceList{1};
}

int32_t upnp_valid_gateway(const UpnpDeviceList* devices, UpnpGateway* out_gateway, char* lan_address) {
    std::lock_guard<std::mutex> hold(net_hooks::upnp_mutex());
    auto& g = net_hooks::scripted_gateway();
    if (!devices || devices->count == 0 || !g.present) return kUpnpNoGateway;
    std::snprintf(out_gateway->control_url, sizeof out_gateway->control_url, "http://gateway/control");
    std::snprintf(out_gateway->service_type, sizeof out_gateway->service_type, "WANIPConnection:1");
    std::memcpy(lan_address, g.lan_address, 16);
    // The 16 bytes are copied whole, so the last one is forced to zero in case the script filled
    // the field.
    lan_address[15] = '\0';
    return kUpnpConnectedGateway;
}

int32_t upnp_external_address(const UpnpGateway*, char* out_address) {
    std::lock_guard<std::mutex> hold(net_hooks::upnp_mutex());
    std::memcpy(out_address, net_hooks::scripted_gateway().external_address, 16);
    out_address[15] = '\0';
    return 0;
}

int32_t upnp_add_port_mapping(const UpnpGateway*, const char* external_port, const char*, const char*, const char*,
                              char* out_reserved_port) {
    std::lock_guard<std::mutex> hold(net_hooks::upnp_mutex());
    auto& g = net_hooks::scripted_gateway();
    // Refused requests count too.
    ++g.mappings;
    if (g.refuse_mapping) return 718;  // conflict in mapping entry
    // The largest port, 65535, takes five digits and a terminator, exactly the 6 bytes of the
    // caller's buffer.
    if (g.reserved_port != 0)
        std::snprintf(out_reserved_port, 6, "%u", g.reserved_port);
    else
        std::snprintf(out_reserved_port, 6, "%s", external_port);
    return 0;
}

void upnp_free_devices(UpnpDeviceList* devices) {
    // Null, as returned by a discovery that found nothing, must leave the count of live lists
    // alone.
    if (!devices) return;
    std::lock_guard<std::mutex> hold(net_hooks::upnp_mutex());
    --net_hooks::scripted_gateway().live_lists;
    delete devices;
}

}  // namespace host
