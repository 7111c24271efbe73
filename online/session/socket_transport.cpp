/*
 * Runs hosting, joining and searching as objects advanced by elapsed seconds, each over a
 * SocketSessionCarrier of its own. A search turns answering hosts into SocketSearchResult objects;
 * a join takes one as its candidate and builds its request from it. Host and join operations begin
 * in kStarting, place a PeerSessionConnection in a pooled block once the socket is open or the
 * host has accepted, and pass later steps to it in kConnected. Failures and closed connections end
 * in kStopped, a cancel in kEnded; settle then steps the connection's leave. The process shares
 * the address directory, under its mutex, and an atomic count of refused datagrams.
 */
#include "online/session/socket_transport.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "host/net/sockets.h"
#include "online/net/lobby.h"
#include "online/net/socket_session.h"
#include "online/session/matchmaking.h"
#include "online/session/session_requests.h"

namespace {

// Guards g_directory, which is copied in and out whole, so no reference to it outlives the lock.
std::mutex g_directory_mutex;
std::vector<NetAddress> g_directory;
std::atomic<int64_t> g_refused{0};

constexpr int32_t kSocketOpenFailed = 0x10001;  // detail: the socket layer's code

// Reads three consecutive entries of link_pools: the first two form the LinkPools, the third goes
// beside them. A null array gives null pools, but the start functions check pools_ready before
// they build an operation.
PeerSessionPools pools_of(const TransportStartArgs& args) {
    NamedBlockPool* const* link = args.link_pools;
    return PeerSessionPools{LinkPools{link ? link[0] : nullptr, link ? link[1] : nullptr}, link ? link[2] : nullptr};
}

// Hosting and joining need the session blocks and all three link pools; a search needs none, as it
// never builds a connection.
bool pools_ready(const TransportStartArgs& args) {
    return args.session_blocks && args.link_pools && args.link_pools[0] && args.link_pools[1] && args.link_pools[2];
}

NetSimulator* simulator_of(const TransportStartArgs& args) { return args.context ? args.context->simulator : nullptr; }

// A whole control message of that subtype and length: one message alone in its datagram.
bool is_control(const uint8_t* bytes, int32_t size, uint8_t subtype, int32_t length) {
    // The received size must equal the expected length, and the header's own length is compared
    // again below. A datagram with a second message behind the first is therefore turned down, as
    // is a truncated one. The header size check keeps the copy below within the received bytes.
    if (size != length || size < static_cast<int32_t>(sizeof(ControlHeader))) return false;
    ControlHeader h;
    // Copied out because a byte buffer need not be aligned for the struct.
    std::memcpy(&h, bytes, sizeof h);
    return h.header.tag == kDatagramTag && h.header.type == kMsgControl && h.header.length == length &&
           h.subtype == subtype;
}

// Relaxed order is enough: the counter publishes no other data.
void refuse() { g_refused.fetch_add(1, std::memory_order_relaxed); }

// An IPv4 address of the request, any address when it names another family.
NetAddress bind_address(const Ipv4Address& a) {
    NetAddress out;
    if (a.family != 2) return out;
    // The bytes go unchanged to the start of the socket address, so Ipv4Address must keep that
    // layout, port and address byte order included.
    std::memcpy(out.socket_address, &a, sizeof a);
    return out;
}

// The field may be filled to its capacity with no terminator, so the length is bounded by strnlen.
std::string name_text(const char* field, size_t capacity) { return std::string(field, strnlen(field, capacity)); }

// The connection of an operation, built in a session block over the operation's carrier; an
// advanced connection that closed stops the record (it stays until it is released).
class PooledConnection {
public:
    explicit PooledConnection(NamedBlockPool* sessions) : sessions_(sessions) {}
    ~PooledConnection() { destroy_pooled_connection(connection_, sessions_); }
    // Returns null when the pool gives no block. Call it once per object: a second call would
    // overwrite the only pointer to the first connection. Both operations ensure this by leaving
    // kStarting right after the call, whether it succeeded or not.
    PeerSessionConnection* make(const PeerSessionPools& pools, SessionCarrier* carrier) {
        void* block = sessions_ ? sessions_->take() : nullptr;
        if (block) connection_ = new (block) PeerSessionConnection(pools, carrier);
        return connection_;
    }
    // Needs a connection, so it is called in kConnected alone, which is entered only after make
    // succeeded. The caller chooses the result because a closed connection means a different thing
    // to a host and to a guest.
    void run(float dt, TransportRecord& r, NetResult when_closed) {
        connection_->update(dt);
        if (connection_->is_closed()) {
            r.state = TransportRecord::kStopped;
            r.result = when_closed;
        }
    }
    // The leave of a running connection, a step a frame; true once it is over (or there was none).
    bool settle(float dt) { return !connection_ || connection_->step_leave(dt); }
    PeerSessionConnection* get() const { return connection_; }

private:
    NamedBlockPool* sessions_;
    PeerSessionConnection* connection_ = nullptr;
};

// Opens the socket on its first step rather than in the constructor, so that a busy port can be
// retried over several steps.
class SocketHostOperation final : public TransportOperation {
public:
    SocketHostOperation(const TransportStartArgs& args, const HostRequest& request, const NetAddress& bind)
        : carrier_(request.local.id.bytes, request.local.name),
          address_(bind),
          connection_(args.session_blocks),
          pools_(pools_of(args)),
          simulator_(simulator_of(args)),
          key_(args.kind_key),
          data_size_(std::min<uint32_t>(request.data_size, kHostDataBytes)) {
        std::memcpy(data_, request.data, data_size_);
    }

    void step(float dt, TransportRecord& r) override {
        // Checked before the state, so a cancel also ends an operation still waiting for its port.
        // The connection is kept here; settle steps its leave.
        if (r.cancelled || cancelled_) {
            r.state = TransportRecord::kEnded;  // the connection tells its members when it goes
            return;
        }
        if (r.state == TransportRecord::kStarting) {
            if (!carrier_.open(address_)) {
                // A session this machine hosted a moment ago may still hold the port while it
                // winds down.
                bind_wait_ += dt;
                // Returning in kStarting makes the next step try the port again. With steps of
                // 0.25 s, seven failures are waited out and the eighth, at 2.0 s, stops the
                // record; an error other than an address in use stops it at once.
                if (carrier_.open_error() == host::kSocketAddressInUse && bind_wait_ < kSocketBindWaitSeconds) return;
                return stop(r, NetResult{kSocketOpenFailed, static_cast<int32_t>(carrier_.open_error())});
            }
            PeerSessionConnection* c = connection_.make(pools_, &carrier_);
            if (!c) return stop(r, NetResult{kLobbyNoSessionBlock, 0});
            SessionDescriptionHolder description;
            // The carrier fills the first 32 bytes; the 33rd stays zero.
            uint8_t identity[33] = {};
            carrier_.own_identity(reinterpret_cast<uint8_t(&)[32]>(identity));
            description.fill(data_, static_cast<int32_t>(data_size_), 0, identity, carrier_.own_name());
            c->start_host(0, kSocketSessionVersion, key_, description, simulator_);
            c->queue_local_member_added();
            r.state = TransportRecord::kConnected;
        } else if (r.state == TransportRecord::kConnected) {
            connection_.run(dt, r, NetResult{kNetRecordVanished, 0});
        }
    }
    void cancel() override { cancelled_ = true; }
    // The socket stays open while the connection settles: its members' acknowledgements come in
    // through it.
    bool settle(float dt) override { return connection_.settle(dt); }
    // Null before the socket is open and again once a leave has begun, though the connection
    // itself still exists and is being settled.
    SessionConnection* connection() override {
        PeerSessionConnection* c = connection_.get();
        return c && !c->leave_begun() ? c : nullptr;
    }
    const SocketSessionCarrier& carrier() const { return carrier_; }

private:
    static void stop(TransportRecord& r, NetResult result) {
        r.result = result;
        r.state = TransportRecord::kStopped;
    }

    SocketSessionCarrier carrier_;
    NetAddress address_;
    PooledConnection connection_;  // after the carrier: it goes first
    PeerSessionPools pools_;
    NetSimulator* simulator_;
    int32_t key_;
    float bind_wait_ = 0.0f;
    uint32_t data_size_;
    uint8_t data_[kHostDataBytes] = {};
    bool cancelled_ = false;
};

// One session that answered a search: its host's address and what a join request must carry.
class SocketSearchResult final : public SearchResult {
public:
    // The identity is kept twice: id_ backs member_id(), and the copy in host_ travels with the
    // address a join passes to its connection.
    SocketSearchResult(const NetAddress& host, const SessionDescriptionMsg& d)
        : host_(host), version_(d.version), key_(d.session_key), name_(name_text(d.name, sizeof d.name)) {
        std::memcpy(id_, d.session_identity, sizeof id_);
        std::memcpy(host_.identity, d.session_identity, sizeof id_);
        host_.identity_present = 1;
    }
    const uint8_t* member_id() const override { return id_; }
    const char* name() const override { return name_.c_str(); }
    // The caller owns the copy.
    SearchResult* copy() const override { return new SocketSearchResult(*this); }

    const NetAddress& host() const { return host_; }
    uint8_t version() const { return version_; }
    int32_t key() const { return key_; }

private:
    NetAddress host_;
    uint8_t version_;
    int32_t key_;
    std::string name_;
    uint8_t id_[32] = {};
};

// Keeps its own copy of the search result, so the candidate may be deleted once the join is
// started.
class SocketJoinOperation final : public TransportOperation {
public:
    SocketJoinOperation(const TransportStartArgs& args, const SocketSearchResult& target, const JoinRequest& request)
        : carrier_(request.caller.id.bytes, request.caller.name),
          connection_(args.session_blocks),
          pools_(pools_of(args)),
          simulator_(simulator_of(args)),
          target_(target) {
        init_control(&request_, kCtlJoinRequest);
        // Version and key are those the host described, and the message is built once, so every
        // resend is identical.
        request_.version = target.version();
        request_.session_key = target.key();
        std::memcpy(request_.requester_identity, request.caller.id.bytes, 32);
        request_.requester_identity[32] = request.caller.id.flag;
        std::memcpy(request_.requester_name, request.caller.name,
                    std::min(sizeof request_.requester_name - 1, sizeof request.caller.name));
    }

    void step(float dt, TransportRecord& r) override {
        if (r.cancelled || cancelled_) {
            r.state = TransportRecord::kEnded;
            return;
        }
        if (r.state == TransportRecord::kStarting) {
            // Runs on each step in kStarting, so it relies on open succeeding again on a carrier
            // that is already open.
            if (!carrier_.open(NetAddress()))
                return stop(r, NetResult{kSocketOpenFailed, static_cast<int32_t>(carrier_.open_error())});
            timeout_ -= dt;
            // Tested before sending, so the step that uses up the time sends no last request.
            if (timeout_ <= 0.0f) return stop(r, NetResult{kLobbyJoinTimedOut, 0});
            resend_ -= dt;
            // Starts at zero, so the first step sends at once. Adding the interval instead of
            // resetting keeps the remainder: steps of 0.5 s send on steps 1, 2, 4 and 6.
            if (resend_ <= 0.0f) {
                if (!carrier_.send_to(target_.host(), &request_, sizeof request_))
                    return stop(r, NetResult{kLobbySdkRefused, -1});
                resend_ += kSocketJoinResendSeconds;
            }
            read_answers(r);
        } else if (r.state == TransportRecord::kConnected) {
            connection_.run(dt, r, NetResult{kNetHostLeft, 0});
        }
    }
    void cancel() override { cancelled_ = true; }
    bool settle(float dt) override { return connection_.settle(dt); }
    SessionConnection* connection() override {
        PeerSessionConnection* c = connection_.get();
        return c && c->role() != 0 && !c->leave_begun() ? c : nullptr;
    }

private:
    static void stop(TransportRecord& r, NetResult result) {
        r.result = result;
        r.state = TransportRecord::kStopped;
    }

    // The host's answer: an accept starts the connection (what follows it is the link's), a
    // refusal ends the join; anything else is refused.
    void read_answers(TransportRecord& r) {
        uint8_t bytes[kMaxDatagramBytes];
        NetAddress from;
        int32_t size = 0;
        // Stops at the accept, leaving later datagrams in the carrier for the connection, which
        // receives through the same socket.
        while (r.state == TransportRecord::kStarting && carrier_.receive(&from, bytes, sizeof bytes, &size)) {
            // Compares the socket addresses alone, as the target also carries an identity.
            if (!NetAddress::equals(from.socket_address, target_.host().socket_address)) {
                refuse();
                continue;
            }
            if (is_control(bytes, size, kCtlJoinAccept, sizeof(JoinAcceptMsg))) {
                JoinAcceptMsg accept;
                std::memcpy(&accept, bytes, sizeof accept);
                // A client's slot lies between 1 and kLinkSlots - 1. An accept outside that range
                // is counted as refused without ending the join, which goes on resending.
                if (accept.slot == 0 || accept.slot >= kLinkSlots) {
                    refuse();
                    continue;
                }
                PeerSessionConnection* c = connection_.make(pools_, &carrier_);
                if (!c) return stop(r, NetResult{kLobbyNoSessionBlock, 0});
                c->start_client(0, target_.version(), target_.key(), target_.host(), target_.name(), accept, simulator_);
                r.state = TransportRecord::kConnected;
            } else if (is_control(bytes, size, kCtlRefusal, sizeof(RefusalMsg))) {
                RefusalMsg refusal;
                std::memcpy(&refusal, bytes, sizeof refusal);
                return stop(r, NetResult{refusal_error(refusal.reason), 0});
            } else {
                refuse();
            }
        }
    }

    SocketSessionCarrier carrier_;
    // Declared after carrier_, so it is destroyed first; the connection holds a pointer to the
    // carrier.
    PooledConnection connection_;
    PeerSessionPools pools_;
    NetSimulator* simulator_;
    SocketSearchResult target_;
    JoinRequestMsg request_;
    float resend_ = 0.0f;
    float timeout_ = kSocketJoinTimeoutSeconds;
    bool cancelled_ = false;
};

class SocketSessionSearch final : public SessionSearch {
public:
    // answered_ is sized from the member hosts_, since the parameter has been moved from by then;
    // hosts_ must stay declared before answered_.
    SocketSessionSearch(int32_t key, const uint8_t* own_identity, std::vector<NetAddress> hosts)
        : carrier_(own_identity, ""), key_(key), hosts_(std::move(hosts)), answered_(hosts_.size(), false) {
        // The outcome is not handled here: update, status and result each ask the carrier.
        carrier_.open(NetAddress());
        std::memcpy(own_, own_identity, sizeof own_);
        init_control(&query_, kCtlQuery);
        query_.version = kSocketSessionVersion;
    }
    ~SocketSessionSearch() override {
        // Results already taken are null here, and deleting null does nothing.
        for (SearchResult* r : results_) delete r;
    }

    void update(float dt) override {
        if (done_ || !carrier_.ok()) return;
        elapsed_ += dt;
        resend_ -= dt;
        if (resend_ <= 0.0f) {
            for (size_t i = 0; i < hosts_.size(); ++i)
                if (!answered_[i]) carrier_.send_to(hosts_[i], &query_, sizeof query_);
            resend_ += kSocketQueryResendSeconds;
        }
        read_answers();
        // Ends early once every host has answered; one silent host makes it last the full 1.5 s.
        // An empty host list counts as all answered, so the first update finishes with no results.
        done_ = elapsed_ >= kSocketSearchSeconds ||
                std::all_of(answered_.begin(), answered_.end(), [](bool a) { return a; });
    }
    // Also publishes the results gathered so far, because result_count looks at done_.
    void stop() override { done_ = true; }
    int32_t status() const override { return !carrier_.ok() ? kFailed : done_ ? kDone : 1; }
    NetResult result() const override {
        return carrier_.ok() ? NetResult{} : NetResult{kSocketOpenFailed, static_cast<int32_t>(carrier_.open_error())};
    }
    int32_t result_count() const override { return done_ ? static_cast<int32_t>(results_.size()) : 0; }
    // Ownership passes to the caller. The slot stays as null, so other indices keep their meaning
    // and a second take of the same index returns null.
    SearchResult* take_result(int32_t i) override {
        if (i < 0 || i >= result_count()) return nullptr;
        return std::exchange(results_[static_cast<size_t>(i)], nullptr);
    }

private:
    void read_answers() {
        uint8_t bytes[kMaxDatagramBytes];
        NetAddress from;
        int32_t size = 0;
        while (carrier_.receive(&from, bytes, sizeof bytes, &size)) {
            // hosts_.size() stands for "not found". The first match wins, so an address listed
            // twice leaves its second entry unanswered and the search runs its full time.
            size_t host = hosts_.size();
            for (size_t i = 0; i < hosts_.size() && host == hosts_.size(); ++i)
                if (NetAddress::equals(from.socket_address, hosts_[i].socket_address)) host = i;
            if (host == hosts_.size() || !is_control(bytes, size, kCtlDescription, sizeof(SessionDescriptionMsg))) {
                refuse();
                continue;
            }
            SessionDescriptionMsg d;
            std::memcpy(&d, bytes, sizeof d);
            if (answered_[host]) continue;  // a second answer to a repeated query
            // Set before the session is judged: an unsuitable session is still an answer, so its
            // host is not asked again and does not hold up the end of the search.
            answered_[host] = true;
            // Another build's or another game's session, or our own.
            if (d.version != kSocketSessionVersion || d.session_key != key_ ||
                std::memcmp(d.session_identity, own_, sizeof own_) == 0)
                continue;
            results_.push_back(new SocketSearchResult(hosts_[host], d));
        }
    }

    SocketSessionCarrier carrier_;
    int32_t key_;
    uint8_t own_[32] = {};
    std::vector<NetAddress> hosts_;
    std::vector<bool> answered_;
    std::vector<SearchResult*> results_;
    SessionQueryMsg query_;
    float elapsed_ = 0.0f;
    float resend_ = 0.0f;
    bool done_ = false;
};

TransportOperation* start_socket_host(const TransportStartArgs& args, const HostRequest& request) {
    if (!pools_ready(args)) return nullptr;
    return new SocketHostOperation(args, request, bind_address(request.address));
}

TransportOperation* start_socket_join(const TransportStartArgs& args, const JoinRequest& request) {
    // Gives null for no candidate and for a result of another transport family, and the join is
    // then not started.
    const auto* target = dynamic_cast<const SocketSearchResult*>(request.candidate);
    if (!target || !pools_ready(args)) return nullptr;
    return new SocketJoinOperation(args, *target, request);
}

SessionSearch* start_socket_search(const TransportStartArgs& args, const SearchRequest& request) {
    // The directory is passed as a copy, so changing it later does not affect a running search.
    return start_socket_search_at(args, request, socket_session_directory());
}

const TransportFamily kSocketFamily = {start_socket_host, start_socket_join, start_socket_search};

}  // namespace

SessionSearch* start_socket_search_at(const TransportStartArgs& args, const SearchRequest& request,
                                      std::vector<NetAddress> hosts) {
    const uint8_t* own = request.profile ? request.profile->info.id.bytes : nullptr;
    // Stands in when there is no profile, as the constructor copies 32 bytes and cannot take null.
    static const uint8_t kNone[32] = {};
    return new SocketSessionSearch(args.kind_key, own ? own : kNone, std::move(hosts));
}

uint16_t socket_result_port(const SearchResult* result) {
    const auto* r = dynamic_cast<const SocketSearchResult*>(result);
    return r ? r->host().port() : 0;
}

TransportOperation* start_socket_host_at(const TransportStartArgs& args, const HostRequest& request,
                                         const NetAddress& bind) {
    if (!pools_ready(args)) return nullptr;
    return new SocketHostOperation(args, request, bind);
}

bool socket_host_bound_address(TransportOperation* operation, NetAddress* out) {
    const auto* host = dynamic_cast<const SocketHostOperation*>(operation);
    // On false, out is left untouched.
    if (!host || !host->carrier().ok()) return false;
    *out = host->carrier().bound_address();
    return true;
}

TransportOperation* start_socket_join_at(const TransportStartArgs& args, const JoinRequest& request,
                                         const NetAddress& host, const uint8_t* host_identity, const char* name,
                                         int32_t kind_key) {
    if (!pools_ready(args) || !host_identity) return nullptr;
    // Builds the description the host would have sent, so this join takes the same path as one
    // from a search. The version is this build's own, and snprintf cuts a long name to fit with
    // its terminator.
    SessionDescriptionMsg d{};
    d.version = kSocketSessionVersion;
    d.session_key = kind_key;
    std::memcpy(d.session_identity, host_identity, sizeof d.session_identity);
    std::snprintf(d.name, sizeof d.name, "%s", name ? name : "");
    return new SocketJoinOperation(args, SocketSearchResult(host, d), request);
}

const TransportFamily* socket_transport_family() { return &kSocketFamily; }

void set_socket_session_directory(const std::vector<NetAddress>& hosts) {
    std::lock_guard<std::mutex> hold(g_directory_mutex);
    g_directory = hosts;
}

std::vector<NetAddress> socket_session_directory() {
    std::lock_guard<std::mutex> hold(g_directory_mutex);
    // The returned copy is made before the lock is released.
    return g_directory;
}

// PooledConnection constructs the connection directly in a session block without checking its
// size, so blocks must be at least this large.
uint32_t socket_session_block_bytes() { return static_cast<uint32_t>(sizeof(PeerSessionConnection)); }

int64_t socket_transport_refused_datagrams() { return g_refused.load(std::memory_order_relaxed); }
