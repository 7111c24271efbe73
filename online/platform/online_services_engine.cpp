// The platform side of online play in the running engine: the list of signed-in platform users
// and the online service of the local player's slot in the service list, with the platform's
// address service, and the player service the interface reads its players from. Each frame, after
// the online session's step, the service list advances its services (their cool-downs, their own
// work, their requests and sign-ins), the users list handles the platform's events and the
// players' device entries follow their devices. Scripts reach the service as
// engine.online_service and the list as engine.service_list.
#include <cstdio>
#include <memory>
#include <vector>

#include "online/net/platform_address.h"
#include "online/platform/online_service.h"
#include "online/platform/online_service_script.h"
#include "online/platform/online_services_engine.h"
#include "online/platform/platform_users.h"
#include "online/net/socket_messenger.h"
#include "online/player_service.h"
#include "platform/input/input_service.h"
#include "platform/input/input_system.h"
#include "platform/services/engine_registry.h"
#include "script/binding/engine_services.h"

namespace {

// The port behind each address kind; the platform knows no address of its own here, so the
// any-address of the port is given.
class EngineAddressService final : public PlatformAddressService {
public:
    bool address(int32_t kind, NetAddress* out) override {
        if (kind != kPlatformAddressDefaultPort && kind != kPlatformAddressAlternatePort) return false;
        *out = NetAddress();
        out->set_port(kind == kPlatformAddressAlternatePort ? kAlternatePort : kDefaultPort);
        return true;
    }
    static constexpr uint16_t kDefaultPort = 47262;
    static constexpr uint16_t kAlternatePort = 47272;
};

// Hears the platform sign-ins of the services (none on the standard platform).
class EngineServiceOwner final : public OnlineServiceOwner {
public:
    void on_platform_sign_in(void*, const PeerEndpoint&) override { ++sign_ins; }
    int32_t sign_ins = 0;
};

// The local players: one per input device a player plays with (the keyboard first, then the pads
// in the input system's order; the mouse goes with the keyboard). Record i has device entry i
// (active while its device is connected) and its device's identity as its input source; the
// first record is the current one, with colour variant 0.
struct LocalPlayers {
    std::vector<InputDevice*> devices;
    std::unique_ptr<ActiveDeviceEntry[]> entries;
    PlayerService service;

    void build(InputSystem* input) {
        const int32_t n = input ? input->device_count() : 0;
        for (uint8_t kind : {kInputKeyboard, kInputController})
            for (int32_t i = 0; i < n; ++i)
                if (input->device(i)->kind() == kind) devices.push_back(input->device(i));
        entries = std::make_unique<ActiveDeviceEntry[]>(devices.size());
        for (size_t i = 0; i < devices.size(); ++i) {
            entries[i].id = static_cast<int32_t>(i);
            PlayerServiceRecord record;
            record.device = &entries[i];
            devices[i]->describe(&record.input_source);
            service.records.push_back(record);
            service.active_devices.entries.push_back(&entries[i]);
        }
        follow_devices();
    }
    void follow_devices() {
        for (size_t i = 0; i < devices.size(); ++i) entries[i].active = devices[i]->is_connected() ? 1 : 0;
    }
};

struct OnlineServices {
    EngineAddressService addresses;
    EngineServiceOwner owner;
    ServiceList list;
    std::unique_ptr<OnlineService> local_player;
    std::unique_ptr<PlatformUsers> users;
    LocalPlayers players;
};

OnlineServices* g_services = nullptr;

ServiceStart services_start(EngineRun&) {
    g_services = new OnlineServices;
    g_platform_address_service = &g_services->addresses;
    g_services->local_player.reset(OnlineService::create(nullptr, &g_services->owner, OnlineServiceCreation{}));
    // The local player's slot: endpoint 0 under list id 0; scripts enable its sign-in.
    PeerEndpoint local = PeerEndpoint::none();
    local.kind = 0;
    local.number_low = 0;
    g_services->local_player->set_endpoint(local, 0, 0);
    g_services->list.add_service(g_services->local_player.get());
    g_services->users.reset(PlatformUsers::create(&g_services->owner));
    g_services->players.build(engine_input_system());
    engine_register_service(kPlayerServiceName, &g_services->players.service);
    return ServiceStart::running;
}

void services_frame(EngineRun& run) {
    g_services->list.update(run.dt);
    g_services->users->update(run.dt);
    g_services->players.follow_devices();
}

void services_stop(EngineRun&) {
    engine_register_service(kPlayerServiceName, nullptr);
    g_services->local_player->clear();
    g_services->users.reset();
    g_services->local_player.reset();
    if (g_platform_address_service == &g_services->addresses) g_platform_address_service = nullptr;
    delete g_services;
    g_services = nullptr;
}

void services_publish(EngineRun&, lua_State* L, int table) {
    LuaBinding::push_object(L, &g_online_service_class.descriptor, g_services->local_player.get());
    lua_setfield(L, table, "online_service");
    LuaBinding::push_object(L, &g_service_list_class.descriptor, &g_services->list);
    lua_setfield(L, table, "service_list");
}

void services_describe(char* out, size_t capacity) {
    if (!g_services) return;
    const OnlineService& s = *g_services->local_player;
    std::snprintf(out, capacity, "%d service, local player %s%s, %d attempts, %d players", g_services->list.service_count,
                  s.is_enabled() ? "enabled" : "not enabled", s.succeeded ? ", signed in" : "", s.attempts,
                  g_services->players.service.record_count());
}

constinit const EngineService kOnlineServices{.name = "online services",
                                              .boot = BootStage::online_services,
                                              .frame_stage = FrameStage::online_services,
                                              .start = services_start,
                                              .frame = services_frame,
                                              .stop = services_stop,
                                              .publish = services_publish,
                                              .describe = services_describe};
EngineServiceRegistration s_online_services(kOnlineServices);

}  // namespace

ServiceList* engine_online_service_list() { return g_services ? &g_services->list : nullptr; }
