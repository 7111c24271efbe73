/*
 * Builds the parts of online play from the launch arguments, advances them once a frame and takes
 * them down again. Construction runs from the context and the optional link simulator to the
 * transport set and services, and then to the member, matchmaker and state, which keep pointers to
 * those earlier parts. In the frame update, a connection obtained by the matchmaker or the member
 * is taken from it, the searches are ended, and its id goes to the session state with the start
 * data. Locking, leaving and closing likewise end the searches before they touch the state.
 * Destruction releases users before what they point to.
 */
#include "online/session/online_session.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/thread/thread.h"
#include "online/net/net_host.h"
#include "online/net/net_simulator.h"
#include "online/net/platform_address.h"
#include "online/net/socket_messenger.h"
#include "online/session/online_session_link.h"
#include "objects/fw_object_ref.h"
#include "online/session/session_description.h"
#include "online/session/session_platform_object.h"
#include "online/web/async_request_queue.h"
#include "platform/text/language.h"
#include "script/binding/engine_services.h"

// Process-wide and null until a session is constructed in the task platform mode. That session
// owns it; sessions constructed while it exists share it without owning it.
TaskQueueContext* g_taskq_context = nullptr;

namespace {
// The IPv4 form of an address as the session requests carry it: family, then port and address
// in network byte order, as the socket address stores them.
Ipv4Address ipv4_of(const NetAddress& a) {
    Ipv4Address out;
    std::memcpy(&out.port, a.socket_address + 2, 2);
    std::memcpy(&out.address, a.socket_address + 4, 4);
    return out;
}

// The lock's entry operations: done on their first step, since no entry needs more here.
class KeyedEntryOperation final : public EntryOperation {
public:
    explicit KeyedEntryOperation(const uint8_t* key) { std::memcpy(key_, key, sizeof key_); }
    // State 1 becomes 3 on the first call and every other state stays, so an operation cancelled
    // before its first step (state 4) is not turned into a finished one.
    void advance(float) override { state_ = state_ == 1 ? 3 : state_; }
    int32_t state() const override { return state_; }
    void cancel() override { state_ = 4; }

private:
    // The key is copied, so the operation does not depend on the stream entry it came from. The
    // constructor reads 32 bytes, and the caller's pointer must cover them.
    uint8_t key_[32];
    int32_t state_ = 1;
};

// The caller owns the returned operation until it hands it on.
EntryOperation* make_keyed_operation(const uint8_t* key) { return new KeyedEntryOperation(key); }

// The fair profile's 0.080 s becomes 80000. The product is rounded, not truncated, so a result
// just under a whole microsecond does not lose one.
constexpr double kLinkLatencyScale = 1000000.0;  // seconds to microseconds

// Missing settings, or settings without a find function, read as an absent key, so callers need no
// null check of their own.
NameHandle* lookup(const SettingsLookup* settings, const char* key) {
    return settings && settings->find ? settings->find(settings->store, NameArg(key)) : nullptr;
}

// At most 261 characters of a setting are read.
std::string setting_text(NameHandle* value) {
    return std::string(value->c_str(), std::min<uint32_t>(value->length(), 261));
}

}  // namespace

// Replaceable: the lock calls whatever factory is set here, which must return an operation that
// can be released with delete.
EntryOperationFactory g_entry_operation_factory = make_keyed_operation;

// The names must stay exactly four characters long, because the profile lookup compares four bytes
// of each.
const LinkProfile kLinkProfiles[3] = {{"slow", 192, 0.150, 0.02f}, {"fair", 700, 0.080, 0.01f},
                                      {"fast", 10000, 0.030, 0.0f}};

// Only ASCII letters are folded, so "Match" and "match" share a key while bytes above 127 count as
// they are. The multiplication wraps at 32 bits, and an empty text gives the starting value
// 0x811c9dc5.
uint32_t session_kind_hash(const char* text) {
    uint32_t x = 0x811c9dc5u;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        const unsigned char c = *p >= 'A' && *p <= 'Z' ? static_cast<unsigned char>(*p + 32) : *p;
        x = (x ^ c) * 16777619u;
    }
    return x;
}

std::unique_ptr<OnlineSession> OnlineSession::create(const OnlineSessionArgs& args) {
    OnlineSessionArgs a = args;
    // A hash of 0 means that the caller gave none, and the key then comes from the session name.
    // The change is made in a copy, so the caller's arguments stay as they were.
    if (a.kind_hash == 0) a.kind_hash = session_kind_hash(a.description->session_name()->c_str());
    return std::unique_ptr<OnlineSession>(new OnlineSession(a));
}

// The order of the body matters: the services start out null and are filled once the transport set
// exists, and only then do the member, matchmaker and state receive their address.
OnlineSession::OnlineSession(const OnlineSessionArgs& args)
    : description_(args.description),
      engine_handle_(args.engine_handle),
      engine_value_(args.engine_value),
      context_(std::make_unique<TransportContext>()),
      services_(nullptr),
      recorder_(std::make_unique<SessionRecorder>()),
      stream_handle_(args.stream_handle),
      kind_hash_(args.kind_hash) {
    recorder_->watcher.reset(ConnectivityWatcher::create());
    const SettingsLookup* launch = args.launch_settings;
    // Only the presence of these keys counts, not their text: a key set to "0" still switches its
    // option on.
    context_->use_alternate_port = lookup(launch, kLaunchAlternatePort) != nullptr;
    external_pools_ = lookup(launch, kLaunchExternalPools) != nullptr;
    launch_flag_c_ = lookup(launch, kLaunchFlagC) != nullptr;
    launch_flag_d_ = lookup(launch, kLaunchFlagD) != nullptr;
    // Runs before the context is filled, since the context takes the simulator's pointer below.
    // The pointer is null when no link setting was accepted.
    apply_link_profile(launch);

    shared_word_ = std::make_unique<uint64_t>(0);
    context_->adapter = args.adapter;
    context_->description = description_;
    context_->simulator = simulator_.get();
    context_->backend = args.backend;
    set_ = std::make_unique<NetTransportSet>(engine_handle_, context_.get(), shared_word_.get(), external_pools_);
    set_->set_kind_key(static_cast<int32_t>(kind_hash_));
    services_ = SessionServices(set_.get());
    policy_ = std::make_unique<SessionPolicy>();
    member_ = std::make_unique<OnlineSessionMember>(&services_, policy_.get());
    matchmaker_ = std::make_unique<SessionMatchmaker>(&services_, policy_.get());
    matchmaker_->set_local_member(member_.get());
    state_ = std::make_unique<NetSessionState>(engine_handle_, args.data_handle, stream_handle_, args.value_handle,
                                               &services_, engine_value_, description_);

    SessionRecorder& r = *recorder_;
    // No adapter counts as kind 0, so the recorder then treats the adapter as local.
    const int32_t adapter_kind = args.adapter ? args.adapter->kind() : 0;
    r.engine_handle = engine_handle_;
    r.value = description_->recording_value();
    r.adapter_local = adapter_kind <= 2;
    r.watcher->start(PeerEndpoint::none(), true);
    r.watcher->begin();
    r.shared_word = shared_word_.get();
    r.started = true;

    if (g_platform_object_maker_hook)
        platform_object_.reset(g_platform_object_maker_hook(g_platform_kind, description_->session_name()));
    else
        engine_report_missing_operation("platform object maker", "online session");
    if (g_transport_mode == kTransportSockets) {
        socket_host_ = std::make_unique<NetHost>(args.backend, launch, context_->use_alternate_port);
        // Needs both the member and the socket host: the addresses are asked from the host and
        // stored in the member.
        copy_member_addresses();  // the member starts with these addresses
    }
    // Only a session that finds no context creates one and becomes its owner. The flag tells the
    // destructor whether to delete it.
    if (g_transport_mode == kTransportTaskPlatform && !g_taskq_context) {
        g_taskq_context = new TaskQueueContext();
        owns_taskq_context_ = true;
    }
}

namespace {

// The setting's text without the blanks around it.
std::string trimmed_setting(NameHandle* value) {
    std::string text = setting_text(value);
    const size_t a = text.find_first_not_of(" \t"), b = text.find_last_not_of(" \t");
    // A text of blanks alone gives an empty string. Otherwise both ends are found, and " 0.5 "
    // with a=1 and b=3 keeps the 3 characters "0.5".
    return a == std::string::npos ? std::string() : text.substr(a, b - a + 1);
}

// A whole text that is one finite decimal number from lo to hi; anything else (no digits, a
// decimal comma, trailing characters, NaN, infinities, values past the range) is reported with
// the range and left out.
bool read_link_number(const char* key, NameHandle* value, double lo, double hi, const char* unit, double* out) {
    const std::string text = trimmed_setting(value);
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old value would
    // make a good number look refused.
    errno = 0;
    const double v = text.empty() ? 0.0 : std::strtod(text.c_str(), &end);
    // The end pointer must reach the end of the text: "0.05x" stops one character early and is
    // refused. An empty text never reaches strtod and is ruled out first, while the end pointer is
    // still null.
    const bool whole = !text.empty() && end == text.c_str() + text.size() && errno == 0;
    if (whole && std::isfinite(v) && v >= lo && v <= hi) {
        *out = v;
        return true;
    }
    engine_report_error("setting %s = '%s' is not a number from %.10g to %.10g%s; the link simulator leaves it out", key,
                        setting_text(value).c_str(), lo, hi, unit);
    return false;
}

}  // namespace

// The profile gives the starting values and the single settings then replace them one by one:
// "fair" with a latency of 0.2 gives 700 kbit/s, 0.2 s and 1% loss. A refused setting leaves the
// value it would have replaced.
void OnlineSession::apply_link_profile(const SettingsLookup* settings) {
    double kbits = -1.0;  // below 0: no bound
    double latency = 0.0;
    float loss = 0.f;
    bool configured = false;
    if (NameHandle* profile = lookup(settings, kLaunchLinkProfile)) {
        const std::string text = setting_text(profile);
        bool known = false;
        for (const LinkProfile& p : kLinkProfiles) {
            // Only the first four characters count and case matters: "fast2" selects fast, while
            // "Fast" or "fas" is reported as unknown.
            if (text.size() >= 4 && std::memcmp(text.data(), p.name, 4) == 0) {
                kbits = p.kbits;
                latency = p.latency_seconds;
                loss = p.loss;
                configured = known = true;
            }
        }
        if (!known) {
            engine_report_error("setting %s = '%s' is not a link profile (slow, fair or fast); the link simulator "
                                "leaves it out",
                                kLaunchLinkProfile, text.c_str());
            link_settings_refused_ = true;
        }
    }
    double v = 0.0;
    if (NameHandle* value = lookup(settings, kLaunchLinkLatency)) {
        if (read_link_number(kLaunchLinkLatency, value, 0.0, kLinkLatencyLimitSeconds, " seconds", &v)) {
            latency = v;
            configured = true;
        } else {
            link_settings_refused_ = true;
        }
    }
    if (NameHandle* value = lookup(settings, kLaunchLinkLoss)) {
        if (read_link_number(kLaunchLinkLoss, value, 0.0, 1.0, "", &v)) {
            loss = static_cast<float>(v);
            configured = true;
        } else {
            link_settings_refused_ = true;
        }
    }
    if (NameHandle* value = lookup(settings, kLaunchLinkBandwidth)) {
        if (read_link_number(kLaunchLinkBandwidth, value, 1.0, NetSimulator::kBandwidthLimitKbits, " kbit/s", &v)) {
            kbits = v;  // 2.5 kbit/s is 313 bytes a second, not 2 kbit/s
            configured = true;
        } else {
            link_settings_refused_ = true;
        }
    }
    uint32_t seed = 0;
    bool seeded = false;
    if (NameHandle* value = lookup(settings, kLaunchLinkSeed)) {
        double n = 0.0;
        // The number is stored only when it passes the range check. 12.5 therefore reaches the
        // whole-number message below, while "abc" leaves n at 0 and is reported just once, by the
        // reader.
        if (read_link_number(kLaunchLinkSeed, value, 0.0, 2147483647.0, "", &n) && n == std::floor(n)) {
            seed = static_cast<uint32_t>(n);
            seeded = true;
        } else {
            if (n != std::floor(n))
                engine_report_error("setting %s = '%s' is not a whole number; the link simulator leaves it out",
                                    kLaunchLinkSeed, setting_text(value).c_str());
            link_settings_refused_ = true;
        }
    }
    // A seed alone does not create a simulator, and neither do settings that were all refused: at
    // least one profile, latency, loss or bandwidth must have been accepted.
    if (!configured) return;
    if (!seeded) {
        const uint64_t t = static_cast<uint64_t>(host::perf_counter());
        // Mixes higher clock bits into the low ones, then keeps 31 bits, so the seed fits the
        // signed random state and the range the seed setting accepts. The seed reported below can
        // be given back through that setting.
        seed = static_cast<uint32_t>(t ^ (t >> 31)) & 0x7fffffffu;
    }
    simulator_ = std::make_unique<NetSimulator>();
    // Both in range: latency to at most kLinkLatencyLimitSeconds, bandwidth to kbit/s whose bytes
    // fit the simulator's 32-bit count.
    simulator_->latency_us = static_cast<int64_t>(std::llround(latency * kLinkLatencyScale));
    simulator_->loss = loss;
    simulator_->set_bandwidth_kbits(kbits);
    simulator_->random_state = static_cast<int32_t>(seed);
    simulator_->overflow_policy = 1;  // a datagram that finds the delay queue full is dropped
    simulator_->reserve_queue(100);
    link_seed_ = seed;
    char bandwidth[48] = "unlimited bandwidth";
    if (kbits >= 0) std::snprintf(bandwidth, sizeof bandwidth, "%g kbit/s", kbits);
    engine_report("link simulator: latency %g s, loss %g, %s, seed %u (%s)", latency, static_cast<double>(loss),
                  bandwidth, seed, seeded ? kLaunchLinkSeed : "from the clock");
}

// The state, matchmaker and member go before the policy and transport set they were given pointers
// to, and the matchmaker goes before the member it was told of. The shared word is cleared after
// the set is gone, and the simulator outlives the set because the context points to it.
OnlineSession::~OnlineSession() {
    socket_host_.reset();
    platform_object_.reset();
    recorder_->watcher->stop();
    recorder_->watcher->reset();
    recorder_->value = 0;
    recorder_->adapter_local = false;
    requests_.reset();
    state_.reset();
    matchmaker_->close();
    matchmaker_.reset();
    member_.reset();
    policy_.reset();
    set_.reset();
    set_shared_object(nullptr);
    simulator_.reset();
    // A session that merely shared the context leaves it alone. The pointer is set to null because
    // other sessions test it each frame.
    if (owns_taskq_context_) {
        delete g_taskq_context;
        g_taskq_context = nullptr;
    }
}

// The reference is taken before the object is published in the word, so the word does not name an
// object the session has yet to hold.
void OnlineSession::set_shared_object(FwScriptObject* object) {
    shared_object_.assign(object);
    fw_object_ref_write(shared_word_.get(), object);
}

// Made on first request and kept, so later calls return the same link. The session owns it, and
// the pointer ends with the session.
OnlineSessionLink* OnlineSession::scene_link() {
    if (!scene_link_) scene_link_ = std::make_unique<OnlineSessionSceneLink>(*this);
    return scene_link_.get();
}

void OnlineSession::attach_requests(std::unique_ptr<AsyncRequestQueue> queue) { requests_ = std::move(queue); }

void OnlineSession::update(double dt, int64_t& frame_time) {
    ++g_frame_stamp;  // the frame the link stamps its direct SDK contacts with
    const float step = static_cast<float>(dt);
    // Samples are taken before the state advances, and none while a join is under way.
    if (capturing_ && !state_->joining()) state_->hub().sample(frame_time);
    if (context_->listener) context_->listener->update(step);
    services_.update(step);
    state_->update(dt, frame_time);
    // A session that ended under the state (its transport ended it, or the join timed out): the
    // member and the matchmaker that obtained it end with its result.
    if (NetResult ended{}; state_->take_session_failure(&ended)) {
        member_->fail_session(ended);
        matchmaker_->set_result(ended);
    }
    // A hosted session whose last joiner failed its join takes joins again.
    if (const int32_t reopened = state_->take_reopened_slot(); reopened != -1) member_->resume_host(reopened);
    member_->update(step);
    matchmaker_->update(step);
    policy_->update(step);
    if (requests_) requests_->tick(dt);
    recorder_->watcher->poll(step);
    if (platform_object_) platform_object_->advance(step);
    if (g_transport_mode == kTransportTaskPlatform && g_taskq_context) g_taskq_context->update(step);

    if (matchmaker_->has_found()) {
        bool host_side = false;
        // The id is taken out before the matchmaker's machines are ended. Its result goes back to
        // the default and the member is shut down, so no search is left running when the state
        // receives the connection.
        const int32_t id = matchmaker_->take_found(&host_side);
        matchmaker_->end_host();
        matchmaker_->end_lookup();
        matchmaker_->set_result(kNetResultDefault);
        member_->shutdown();
        state_->handle_event(id, start_data_.data(), static_cast<uint32_t>(start_data_.size()));
    }
    if (member_->state() == OnlineSessionMember::State::kObtained) {
        const int32_t id = member_->take_slot();
        member_->stop_machines();
        // Leaving the obtained state keeps this branch from handing the same slot over again on
        // the next frame.
        member_->set_state(OnlineSessionMember::State::kIdle);
        matchmaker_->end_host();
        matchmaker_->end_lookup();
        member_->shutdown();
        state_->handle_event(id, start_data_.data(), static_cast<uint32_t>(start_data_.size()));
    }
    if (socket_host_) {
        socket_host_->update();
        // The member's machines advertise the addresses they were started with: when the socket
        // host learns new ones, they are handed to the member and its machines start again.
        if (socket_host_->take_address_changed() && member_->active()) {
            copy_member_addresses();
            member_->stop_machines();
            member_->start();
        }
    }
}

// The member's first and second address fields take the local address, its third the public one.
void OnlineSession::copy_member_addresses() {
    const Ipv4Address local = ipv4_of(local_address());
    member_->settings().address = local;
    member_->profile().local_address = local;
    member_->profile().public_address = ipv4_of(public_address());
}

void OnlineSession::send(SessionSendTarget& target, const PeerEndpoint& endpoint, const MemberId* id,
                         const char* text_a, const char* text_b) {
    // An open host of our own decides the session id. A host in another state, or none, leaves the
    // choice to the matchmaker's found session.
    const int32_t session = matchmaker_->host() && matchmaker_->host()->state() == HostMachine::State::kOpen ? matchmaker_->host()->slot_id()
                                                                                      : matchmaker_->found_a_or_host();
    // The target gets a valid pointer even without an id: a zeroed one, with the last argument
    // false to tell it apart from a real id.
    MemberId none{};
    target.send(session, endpoint, text_a, text_b, id ? id : &none, id != nullptr);
}

// Besides ending the searches, this empties the attributes and data they were set up with and
// drops the start data, so a later search must be given them again.
void OnlineSession::cancel_matchmaking() {
    member_->stop_machines();
    member_->settings().attributes.clear();
    member_->settings().data.clear();
    member_->profile().attributes.clear();
    matchmaker_->close();
    start_data_.clear();
}

void OnlineSession::lock_session() {
    matchmaker_->end_host();
    matchmaker_->end_lookup();
    member_->shutdown();
    // The searches end in either case; the stream work below needs an attached session.
    if (!state_->attached()) return;
    StreamConsumer& stream = state_->stream();
    stream.set_frozen(true);
    // Cleared first, so locking twice in a row does not publish the same entries twice.
    state_->published().clear();
    for (const StreamEntry& e : stream.entries()) state_->published().append(e);
    for (const StreamEntry& e : stream.remote_entries()) {
        // Entries with bit 0x20 set and entries not present get no operation: flags of 0x21 are
        // passed over, while 0x01 on a present entry goes on.
        if ((e.flags & 0x20) || !e.present) continue;
        EntryOperation* op = g_entry_operation_factory(e.key);
        // A refused operation still belongs to this loop and is deleted here; an accepted one is
        // left to the state.
        if (!state_->add_operation(op)) delete op;
    }
}

void OnlineSession::unlock_session() {
    state_->published().clear();
    StreamConsumer& stream = state_->stream();
    stream.set_frozen(false);
    // An active stream announces itself and takes one step at once, so it does not wait for the
    // next frame's update.
    if (stream.active()) {
        stream.watcher().announce();
        stream.update(StreamConsumer::kInitialStep);
    }
}

void OnlineSession::reset_peers() {
    if (context_->listener) context_->listener->on_peers_reset();
    policy_->on_peers_reset();
    recorder_->replay = false;
}

void OnlineSession::leave() {
    matchmaker_->close();
    member_->shutdown();
    state_->leave_slot();
    // Comes last, after the matchmaker, member and state have let go of their own work.
    services_.cancel_all();
}

void OnlineSession::close_connection() {
    matchmaker_->close();
    member_->shutdown();
    // The connection is closed before the slot is left, since leaving detaches the state from it.
    state_->close_connection();
    state_->leave_slot(false);
    services_.cancel_all();
}

// One part with work left is enough. The request queue is optional and counts only when attached.
bool OnlineSession::is_busy() const {
    return !recorder_->idle() || (requests_ && requests_->is_busy()) || policy_->is_busy() || services_.has_work() ||
           member_->running() || matchmaker_->is_busy();
}

bool OnlineSession::has_full_session() const {
    // A host of our own counts when it is open as well as when it is full. Without such a host,
    // the attached session must report itself full.
    if (const HostMachine* h = matchmaker_->host(); h && (h->state() == HostMachine::State::kOpen || h->state() == HostMachine::State::kFull)) return true;
    return state_->attached() && state_->is_full();
}

NetAddress OnlineSession::local_address() const {
    if (g_transport_mode == kTransportSockets && socket_host_) return socket_host_->local_address();
    // Outside the socket transport the local and public address are the same platform address,
    // chosen by the port in use.
    return platform_address(context_->use_alternate_port ? kPlatformAddressAlternatePort : kPlatformAddressDefaultPort);
}

NetAddress OnlineSession::public_address() const {
    if (g_transport_mode == kTransportSockets && socket_host_) return socket_host_->public_address();
    return platform_address(context_->use_alternate_port ? kPlatformAddressAlternatePort : kPlatformAddressDefaultPort);
}
