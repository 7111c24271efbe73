#pragma once
// Seams of the UPnP client set by the test control face (host/testing/upnp_control.h).
#include <cstdint>
#include <mutex>

namespace host::net_hooks {

struct ScriptedGateway {
    bool present = false;
    bool refuse_mapping = false;
    char lan_address[16] = "192.168.0.10";
    char external_address[16] = "203.0.113.7";
    uint16_t reserved_port = 0;  // 0: the requested port
    int32_t discoveries = 0;
    int32_t mappings = 0;
    int32_t live_lists = 0;
};
// Read and written under upnp_mutex() (the port mapper's worker calls the client).
ScriptedGateway& scripted_gateway();
std::mutex& upnp_mutex();

}  // namespace host::net_hooks
