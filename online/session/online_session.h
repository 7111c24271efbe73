#pragma once
// The root object of online play. It owns the transport context and set with the session
// services, the session member and its machines, the matchmaker, the session state, the policy,
// the recorder, an optional link simulator from the launch settings and, in the socket
// transport, the socket host. Each frame it advances them in a fixed order and hands a newly
// obtained session connection to the session state.
#include <cstdint>
#include <memory>
#include <vector>

#include "online/net/net_address.h"
#include "online/platform/connectivity_watcher.h"
#include "online/session/matchmaker.h"
#include "online/session/matchmaking.h"
#include "online/session/session_state.h"
#include "online/session/transport_set.h"
#include "objects/fw_script_object.h"
#include "script/binding/transport_mode.h"

class NetHost;
class NetSimulator;

// The recorder's view: a connectivity watcher started at construction and a few switches.
struct SessionRecorder {
    int32_t block_count = 0;
    int32_t block_capacity = 1;
    std::unique_ptr<ConnectivityWatcher> watcher;
    void* engine_handle = nullptr;
    uint64_t* shared_word = nullptr;
    int32_t value = 0;
    bool adapter_local = false;  // the adapter kind is at most 2
    bool started = false;
    bool replay = false;
    bool idle() const { return block_count == 0; }
};

// The task-queue platform's process-wide context (the user's name and tag texts).
struct TaskQueueContext {
    std::vector<char> user_name;
    std::vector<char> user_tag;
    float elapsed = 0.f;
    void update(float dt) { elapsed += dt; }
};
extern TaskQueueContext* g_taskq_context;

// The object an online session's `send` reaches.
class SessionSendTarget {
public:
    virtual ~SessionSendTarget() = default;
    virtual void send(int32_t session_id, const PeerEndpoint& endpoint, const char* text_a, const char* text_b,
                      const MemberId* id, bool id_present) = 0;
};

// The entry operations the lock creates, one per qualifying secondary entry's key.
using EntryOperationFactory = EntryOperation* (*)(const uint8_t* key);
extern EntryOperationFactory g_entry_operation_factory;

// The link profiles of the launch settings: four-character names.
struct LinkProfile {
    const char* name;
    int32_t kbits;
    double latency_seconds;
    float loss;
};
extern const LinkProfile kLinkProfiles[3];

// Launch-settings keys.
constexpr const char* kLaunchAlternatePort = "online.alternate_port";
constexpr const char* kLaunchExternalPools = "online.external_pools";
constexpr const char* kLaunchFlagC = "online.presence_c";
constexpr const char* kLaunchFlagD = "online.presence_d";
constexpr const char* kLaunchLinkProfile = "online.link_profile";
constexpr const char* kLaunchLinkLatency = "online.link_latency";
constexpr const char* kLaunchLinkLoss = "online.link_loss";
constexpr const char* kLaunchLinkBandwidth = "online.link_bandwidth";
// The simulator's loss draws start from this (0 to 2^31 - 1); the clock gives one without it.
constexpr const char* kLaunchLinkSeed = "online.link_seed";
// The longest latency the link setting takes, in seconds (its bandwidth is bounded by the
// simulator's own limit).
constexpr double kLinkLatencyLimitSeconds = 60.0;

// The session kind key of a name: FNV-1a 32 over its bytes with A-Z folded to a-z.
uint32_t session_kind_hash(const char* text);

struct OnlineSessionArgs {
    void* engine_handle = nullptr;
    void* engine_value = nullptr;
    void* stream_handle = nullptr;
    void* data_handle = nullptr;
    void* value_handle = nullptr;
    NetworkAdapter* adapter = nullptr;
    NetBackend* backend = nullptr;
    const SessionDescription* description = nullptr;
    const SettingsLookup* launch_settings = nullptr;
    uint32_t kind_hash = 0;
};

class AsyncRequestQueue;
class OnlineSessionSceneLink;
class SessionPlatformObject;
struct OnlineSessionLink;

class OnlineSession {
public:
    static std::unique_ptr<OnlineSession> create(const OnlineSessionArgs& args);
    ~OnlineSession();
    OnlineSession(const OnlineSession&) = delete;
    OnlineSession& operator=(const OnlineSession&) = delete;

    void update(double dt, int64_t& frame_time);
    void send(SessionSendTarget& target, const PeerEndpoint& endpoint, const MemberId* id, const char* text_a,
              const char* text_b);
    void cancel_matchmaking();
    void forward_request(const PeerEndpoint& endpoint, const MemberId& id) { policy_->forward(endpoint, id); }
    void lock_session();
    void unlock_session();
    void reset_peers();
    void set_start_data(const uint8_t* data, uint32_t size) { start_data_.assign(data, data + size); }
    void set_transport_flag(bool on) { context_->transport_flag = on; }
    void leave();
    // Closes the attached connection at once (its members are told, nothing is settled) and
    // leaves the session as leave() does: detached, the name table emptied.
    void close_connection();
    bool is_busy() const;
    // The socket host's addresses in the socket transport; otherwise the platform's address for
    // the port in use (the any-address when the platform knows none).
    NetAddress local_address() const;
    NetAddress public_address() const;
    bool has_full_session() const;
    // The record request queue the game attaches after creation; advanced every frame and
    // destroyed with the session. A second queue replaces (and destroys) the first.
    void attach_requests(std::unique_ptr<AsyncRequestQueue> queue);
    AsyncRequestQueue* requests() const { return requests_.get(); }
    // The session as the scene loader sees it.
    OnlineSessionLink* scene_link();

    const SessionDescription* description() const { return description_; }
    TransportContext& context() { return *context_; }
    SessionServices& services() { return services_; }
    NetTransportSet& transport_set() { return *set_; }
    OnlineSessionMember& member() { return *member_; }
    SessionMatchmaker& matchmaker() { return *matchmaker_; }
    NetSessionState& session_state() { return *state_; }
    SessionPolicy& policy() { return *policy_; }
    SessionRecorder& recorder() { return *recorder_; }
    NetSimulator* simulator() const { return simulator_.get(); }
    // Whether a link setting was refused at creation (each is reported once), and the seed the
    // simulator's loss draws started from.
    bool link_settings_refused() const { return link_settings_refused_; }
    uint32_t link_seed() const { return link_seed_; }
    // The platform family's object, made at creation from the session name and advanced every
    // frame after the recorder.
    SessionPlatformObject* platform_object() const { return platform_object_.get(); }
    NetHost* socket_host() const { return socket_host_.get(); }
    uint64_t* shared_word() const { return shared_word_.get(); }
    // The object published in the shared word for the transports and scripts; the session keeps
    // a reference to it until it is replaced or the session ends. Null clears the word.
    void set_shared_object(FwScriptObject* object);
    FwScriptObject* shared_object() const { return shared_object_.get(); }
    uint32_t kind_hash() const { return kind_hash_; }
    const std::vector<uint8_t>& start_data() const { return start_data_; }
    bool use_alternate_port() const { return context_->use_alternate_port; }
    bool external_pools() const { return external_pools_; }
    bool launch_flag_c() const { return launch_flag_c_; }
    bool launch_flag_d() const { return launch_flag_d_; }
    bool replaying() const { return replaying_; }
    void set_replaying(bool r) { replaying_ = r; }
    bool capturing() const { return capturing_; }
    void set_capturing(bool c) { capturing_ = c; }

private:
    explicit OnlineSession(const OnlineSessionArgs& args);
    void apply_link_profile(const SettingsLookup* settings);
    void copy_member_addresses();

    const SessionDescription* description_;
    std::unique_ptr<uint64_t> shared_word_;
    FwPtr<FwScriptObject> shared_object_;
    void* engine_handle_;
    void* engine_value_;
    std::unique_ptr<TransportContext> context_;
    std::unique_ptr<NetTransportSet> set_;
    SessionServices services_;
    std::unique_ptr<SessionRecorder> recorder_;
    std::unique_ptr<SessionPolicy> policy_;
    void* stream_handle_;
    std::unique_ptr<OnlineSessionMember> member_;
    std::unique_ptr<SessionMatchmaker> matchmaker_;
    std::unique_ptr<NetSessionState> state_;
    std::unique_ptr<AsyncRequestQueue> requests_;
    std::unique_ptr<OnlineSessionSceneLink> scene_link_;
    std::unique_ptr<NetSimulator> simulator_;
    std::unique_ptr<NetHost> socket_host_;
    std::unique_ptr<SessionPlatformObject> platform_object_;
    std::vector<uint8_t> start_data_;
    uint32_t kind_hash_;
    bool replaying_ = false;
    bool capturing_ = false;
    bool launch_flag_c_ = false;
    bool launch_flag_d_ = false;
    bool external_pools_ = false;
    bool owns_taskq_context_ = false;
    bool link_settings_refused_ = false;
    uint32_t link_seed_ = 0;
};
