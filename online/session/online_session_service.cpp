// The online session in the running engine. At boot the transport is chosen by its configured
// name (online.transport), the game's session description is made from the settings, and the one
// online session of the program is created over the backend pair (the platform's network backend
// asked first, the socket backend second; the engine loads no platform network backend, so the
// socket one answers) with the engine's launch settings, its record request queue attached; the local player's member presents the configured
// name and an identity of this run. Each frame the session advances once with a double-precision
// time step. The loading scene finds it as "online_session"; scripts reach it as
// engine.online.session and its member as engine.online.member. At shutdown the session goes
// (its transports end and tell their members), before the online services and the web side.
//
// Settings: online.transport (none, sockets, peer_platform, ...), online.session_name,
// online.session_members (the members a hosted session waits for, 2 to 8), online.join_timeout
// (seconds a join waits without progress, 1 to 600, default 25), online.player_name,
// online.port (the socket transport's port), online.join_address (comma-separated host:port
// texts a search asks for sessions), online.peer_folder (the peer_platform transport: the folder
// in which the platform SDK's local users meet; its user signs on at boot as this run's identity
// under the player name), online.task_folder (the task_platform transport: the folder in which
// the platform's session service keeps the sessions both engines work on; its user signs in at
// boot as this run's identity under the player name), and the link profile keys of the online
// session.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/gamesdk/peer_sdk.h"
#include "host/gamesdk/shared_folder.h"
#include "host/gamesdk/task_queue.h"
#include "host/thread/thread.h"
#include "online/net/datagram_link.h"
#include "online/net/net_backend_pair.h"
#include "online/net/net_host.h"
#include "online/net/socket_session.h"
#include "online/platform/online_services_engine.h"
#include "online/session/online_session.h"
#include "online/session/online_session_link.h"
#include "online/session/session_description.h"
#include "online/session/session_script.h"
#include "online/session/socket_transport.h"
#include "online/web/async_request_queue.h"
#include "platform/services/engine_registry.h"
#include "script/binding/engine_services.h"

namespace {

constexpr const char* kSessionNameSetting = "online.session_name";
constexpr const char* kSessionMembersSetting = "online.session_members";
constexpr const char* kPlayerNameSetting = "online.player_name";
constexpr const char* kJoinAddressSetting = "online.join_address";
constexpr const char* kPeerFolderSetting = "online.peer_folder";
constexpr const char* kTaskFolderSetting = "online.task_folder";
constexpr const char* kJoinTimeoutSetting = "online.join_timeout";
constexpr int64_t kLongestJoinTimeout = 600;
constexpr const char* kDefaultSessionName = "cricket match";
constexpr const char* kDefaultPlayerName = "Player";
// The longest player name the transports carry whole (a join request holds 127 bytes of it).
constexpr size_t kPlayerNameBytes = 127;
constexpr int32_t kMemberCapacity = 8;
constexpr int32_t kEntriesPerMember = 4;

// The platform transports and how each signs a run on in the folder its setting names.
struct PlatformSignOn {
    uint8_t mode;
    const char* transport;     // its configured name
    const char* setting;       // the setting that names the folder
    const char* folder_holds;  // what the folder is for, in the report of a missing setting
    const char* refusal;       // the report of a folder the platform refused
    bool (*sign_on)(const char* folder, uint64_t user, const char* name);
};
bool peer_sign_on(const char* folder, uint64_t user, const char* name) { return host::peersdk::startup(folder, user, name); }
// The task-queue transport finds its sessions in the platform's session service, whose store
// must be open, with this run signed in, before the session is made.
bool task_sign_on(const char* folder, uint64_t user, const char* name) {
    return !host::failed(host::gamesdk::open_session_store(folder, user, name));
}
const PlatformSignOn kPlatformSignOns[] = {
    {kTransportPeerPlatform, "peer_platform", kPeerFolderSetting, "the folder its users meet in",
     "the platform SDK could not sign on there", peer_sign_on},
    {kTransportTaskPlatform, "task_platform", kTaskFolderSetting, "the folder its sessions are kept in",
     "the platform's session service could not open it", task_sign_on},
};

// The engine's settings as the online layer looks them up: texts interned on first use and kept
// for the run.
class LaunchSettings {
public:
    explicit LaunchSettings(const EngineRun& run) : run_(run) {}
    ~LaunchSettings() {
        for (auto& [key, name] : cache_) name_release(name);
    }
    LaunchSettings(const LaunchSettings&) = delete;
    LaunchSettings& operator=(const LaunchSettings&) = delete;

    SettingsLookup lookup() const { return SettingsLookup{this, find}; }

private:
    static NameHandle* find(const void* store, const NameArg& key) {
        auto* self = static_cast<LaunchSettings*>(const_cast<void*>(store));
        const char* k = key.c_str();
        if (!k) return nullptr;
        auto it = self->cache_.find(k);
        if (it != self->cache_.end()) return it->second;
        const char* text = self->run_.setting ? self->run_.setting(k) : nullptr;
        if (!text) return nullptr;
        NameHandle* name = StringPool::instance().intern(text);
        self->cache_.emplace(k, name);
        return name;
    }

    const EngineRun& run_;
    std::map<std::string, NameHandle*> cache_;
};

class EngineSessionDescription final : public SessionDescription {
public:
    explicit EngineSessionDescription(const char* name) : name_(StringPool::instance().intern(name)) {}
    ~EngineSessionDescription() override { name_release(name_); }
    int32_t recording_value() const override { return 0; }
    int32_t member_capacity() const override { return kMemberCapacity; }
    int32_t entries_per_member() const override { return kEntriesPerMember; }
    NameHandle* session_name() const override { return name_; }

private:
    NameHandle* name_;
};

// The machine's one network adapter, of a local kind (the first transport family).
class EngineAdapter final : public NetworkAdapter {
public:
    int32_t kind() const override { return 1; }
};

struct OnlineRuntime {
    explicit OnlineRuntime(const EngineRun& run, const char* session_name) : settings(run), description(session_name) {}
    LaunchSettings settings;
    EngineSessionDescription description;
    EngineAdapter adapter;
    NetBackend socket_backend;
    NetBackendPair backend{&socket_backend, nullptr};
    SettingsLookup lookup{};
    std::unique_ptr<OnlineSession> session;
    OnlineSessionService registered;
    int64_t start_us = 0;
};

OnlineRuntime* g_online = nullptr;

const char* setting_or(const EngineRun& run, const char* key, const char* fallback) {
    const char* text = run.setting ? run.setting(key) : nullptr;
    return text ? text : fallback;
}

int64_t now_us() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// An identity of this run: 8 bytes drawn from the clock, the rest zero; two engines started at
// different moments present different members.
void fill_run_identity(MemberId* id) {
    uint64_t x = static_cast<uint64_t>(host::perf_counter()) ^ static_cast<uint64_t>(now_us()) * 0x9E3779B97F4A7C15ull;
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    std::memset(id, 0, sizeof *id);
    std::memcpy(id->bytes, &x, 8);
    id->flag = 1;
}

// The comma-separated host:port texts; a text that is no IPv4 address and port is reported.
bool read_directory(const char* text, std::vector<NetAddress>* out) {
    bool ok = true;
    std::string rest = text;
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        std::string item = rest.substr(0, comma);
        rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
        const size_t a = item.find_first_not_of(" \t"), b = item.find_last_not_of(" \t");
        if (a == std::string::npos) continue;
        item = item.substr(a, b - a + 1);
        NetAddress address;
        if (!NetAddress::parse(address.socket_address, item.c_str()) || address.port() == 0) {
            engine_report_error("setting %s: '%s' is not an IPv4 address with a port; left out", kJoinAddressSetting,
                                item.c_str());
            ok = false;
            continue;
        }
        out->push_back(address);
    }
    return ok;
}

ServiceStart online_start(EngineRun& run) {
    ServiceStart state = ServiceStart::running;
    g_online = new OnlineRuntime(run, setting_or(run, kSessionNameSetting, kDefaultSessionName));
    g_online->lookup = g_online->settings.lookup();
    select_transport_mode(g_online->lookup);

    if (const char* text = run.setting ? run.setting(kNetPortSettingKey) : nullptr) {
        uint16_t port = 0;
        if (!read_port_setting(text, &port)) {
            engine_report_error("setting %s = '%s' is not a port from 0 to 65535; using the default port",
                                kNetPortSettingKey, text);
            state = ServiceStart::degraded;
        }
    }

    std::vector<NetAddress> directory;
    if (const char* text = run.setting ? run.setting(kJoinAddressSetting) : nullptr)
        if (!read_directory(text, &directory)) state = ServiceStart::degraded;
    set_socket_session_directory(directory);

    // The local member: the configured name and this run's identity, in the settings it hosts
    // with, the profile it searches with and the caller it joins as.
    PeerInfo local;
    std::string player = setting_or(run, kPlayerNameSetting, kDefaultPlayerName);
    // A member is known by its name: an empty one would show nobody.
    if (player.empty()) {
        engine_report_error("setting %s is empty; using '%s'", kPlayerNameSetting, kDefaultPlayerName);
        player = kDefaultPlayerName;
        state = ServiceStart::degraded;
    }
    // What every transport carries of a member's name: a longer one is cut at a character, so
    // no peer gets half a UTF-8 sequence, and said so.
    if (player.size() > kPlayerNameBytes) {
        size_t cut = kPlayerNameBytes;
        while (cut > 0 && (static_cast<unsigned char>(player[cut]) & 0xC0) == 0x80) --cut;
        engine_report_error("setting %s is %zu bytes, longer than the %zu a member's name holds; cut to %zu at a "
                            "character",
                            kPlayerNameSetting, player.size(), kPlayerNameBytes, cut);
        player.resize(cut);
        state = ServiceStart::degraded;
    }
    std::snprintf(local.name, sizeof local.name, "%s", player.c_str());
    fill_run_identity(&local.id);

    // A platform transport signs this run on in its folder before the session is made: the
    // platform user is this run's identity (the first 8 bytes of the member identifier).
    for (const PlatformSignOn& p : kPlatformSignOns) {
        if (g_transport_mode != p.mode) continue;
        uint64_t user = 0;
        std::memcpy(&user, local.id.bytes, sizeof user);
        const char* folder = run.setting ? run.setting(p.setting) : nullptr;
        if (!folder) {
            engine_report_error("transport %s needs setting %s (%s); no session can start", p.transport, p.setting,
                                p.folder_holds);
            state = ServiceStart::degraded;
        } else if (!p.sign_on(folder, user, player.c_str())) {
            engine_report_error("setting %s = '%s': %s; no session can start", p.setting, folder, p.refusal);
            state = ServiceStart::degraded;
        }
    }

    OnlineSessionArgs args;
    args.adapter = &g_online->adapter;
    args.backend = &g_online->backend;
    args.description = &g_online->description;
    args.launch_settings = &g_online->lookup;
    g_online->session = OnlineSession::create(args);
    OnlineSession& s = *g_online->session;
    if (s.link_settings_refused()) state = ServiceStart::degraded;
    s.attach_requests(std::make_unique<AsyncRequestQueue>(nullptr, nullptr, nullptr, engine_online_service_list()));

    OnlineSessionMember& member = s.member();
    member.settings().local = local;
    member.profile().info = local;
    member.settings().max_members =
        static_cast<int32_t>(run.setting_int(kSessionMembersSetting, 2, 2, kMemberCapacity));
    // How long a join waits without progress before it gives up (the wait for a session to fill
    // and a welcome's pace are bounded in such time-outs).
    s.session_state().set_join_timeout(static_cast<float>(
        run.setting_int(kJoinTimeoutSetting, static_cast<int64_t>(NetSessionState::kJoinTimeout), 1, kLongestJoinTimeout)));

    g_online->registered.session = s.scene_link();
    engine_register_service(service_names::kOnlineSessionService, &g_online->registered);
    g_online->start_us = now_us();
    return state;
}

// What the platforms' shared folders held that they left out (a FIFO or an outsized file under a
// document's name, a folder that went, a lock held for good): said once each, as they come.
void report_shared_folder_problems() {
    for (std::string problem; host::gamesdk::take_shared_folder_problem(&problem);)
        engine_report_error("online: %s", problem.c_str());
}

void online_frame(EngineRun& run) {
    // The platform SDK's callbacks and call results (tickets, lobbies, packets) run here once a
    // frame, on the frame thread, besides the pumps the transports run in their own steps.
    if (host::peersdk::loaded()) host::peersdk::run_callbacks();
    int64_t frame_time = now_us() - g_online->start_us;
    g_online->session->update(static_cast<double>(run.dt), frame_time);
    report_shared_folder_problems();
}

void online_stop(EngineRun&) {
    engine_register_service(service_names::kOnlineSessionService, nullptr);
    g_online->session.reset();
    host::peersdk::shutdown();
    host::gamesdk::close_session_store();
    report_shared_folder_problems();
    set_socket_session_directory({});
    delete g_online;
    g_online = nullptr;
}

void online_publish(EngineRun&, lua_State* L, int table) {
    OnlineSession& s = *g_online->session;
    lua_createtable(L, 0, 2);
    LuaBinding::push_object(L, &g_online_session_class.descriptor, &s);
    lua_setfield(L, -2, "session");
    LuaBinding::push_object(L, &g_session_member_class.descriptor, &s.member());
    lua_setfield(L, -2, "member");
    lua_setfield(L, table, "online");
}

const char* transport_name() {
    switch (g_transport_mode) {
#define TRANSPORT_NAME(mode, name, configured) \
    case mode:                                   \
        return configured;
        TRANSPORT_MODE_LIST(TRANSPORT_NAME)
#undef TRANSPORT_NAME
    }
    return "?";
}

void online_describe(char* out, size_t capacity) {
    if (!g_online || !g_online->session) return;
    OnlineSession& s = *g_online->session;
    NetSessionState& state = s.session_state();
    SessionConnection* c = state.connection();
    // The connections running now: the attached one and the hosting member's.
    int64_t refused = socket_transport_refused_datagrams();
    SessionConnection* hosting = s.member().host() ? s.member().host()->connection() : nullptr;
    for (SessionConnection* each : {c, hosting != c ? hosting : nullptr})
        if (auto* peer = dynamic_cast<const PeerSessionConnection*>(each)) refused += peer->link_refused_datagrams();
    const NetHost* host = s.socket_host();
    std::snprintf(out, capacity, "transport %s%s%s, %s, %d members, %lld malformed datagrams refused", transport_name(),
                  host ? ", port " : "", host ? std::to_string(host->port()).c_str() : "",
                  state.attached() ? (state.joining() ? "joining" : "in a session") : "no session",
                  c ? c->member_count() : 0, static_cast<long long>(refused));
}

constinit const EngineService kOnlineSession{.name = "online session",
                                             .boot = BootStage::online,
                                             .frame_stage = FrameStage::online,
                                             .start = online_start,
                                             .frame = online_frame,
                                             .stop = online_stop,
                                             .publish = online_publish,
                                             .describe = online_describe};
EngineServiceRegistration s_online_session(kOnlineSession);

}  // namespace
