#include "online/session/peer_transport.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/gamesdk/peer_sdk.h"
#include "online/net/lobby.h"
#include "online/session/session_requests.h"
#include "script/binding/engine_services.h"

namespace sdk = host::peersdk;

namespace {

NetResult result_of(const LobbyError& e) { return NetResult{e.code, e.detail}; }

LobbyPools pools_of(const TransportStartArgs& args) {
    NamedBlockPool* const* link = args.link_pools;
    PeerSessionPools connection{LinkPools{link ? link[0] : nullptr, link ? link[1] : nullptr},
                                link ? link[2] : nullptr};
    return LobbyPools{connection, args.session_blocks};
}

bool pools_ready(const TransportStartArgs& args) {
    return args.session_blocks && args.link_pools && args.link_pools[0] && args.link_pools[1] && args.link_pools[2];
}

NetSimulator* simulator_of(const TransportStartArgs& args) { return args.context ? args.context->simulator : nullptr; }

// The common tail of both operations once their connection runs: it is advanced every frame, and
// a connection the SDK or the host closed stops the record (it stays until it is released).
void run_connection(PeerSessionConnection* c, float dt, TransportRecord& r) {
    c->update(dt);
    if (c->is_closed()) {
        r.state = TransportRecord::kStopped;
        r.result = NetResult{kLobbySdkRefused, 0};
    }
}

class PeerHostOperation final : public TransportOperation {
public:
    PeerHostOperation(const LobbyHostDescription& d, LobbyPools pools, NetSimulator* simulator)
        : lobby_(d, pools, kPeerSessionVersion, kPeerSessionBuild, simulator) {}

    void step(float dt, TransportRecord& r) override {
        sdk::run_callbacks();
        if (r.cancelled || cancelled_) {
            r.state = TransportRecord::kEnded;  // the connection leaves the lobby when it is destroyed
            return;
        }
        if (r.state == TransportRecord::kStarting) {
            if (!lobby_.step(dt)) return;
            if (lobby_.state() == LobbySession::State::kRunning && lobby_.connection()) {
                r.state = TransportRecord::kConnected;
            } else {
                r.result = result_of(lobby_.error());
                r.state = TransportRecord::kStopped;
                // The SDK keeps its lobbies in the folder it signed on in: one that became
                // unusable since refuses them.
                engine_report_error("transport peer_platform: the platform SDK could not create the host's lobby "
                                    "(result 0x%x %d); the hosting ends",
                                    static_cast<uint32_t>(r.result.kind), r.result.detail);
            }
        } else if (r.state == TransportRecord::kConnected) {
            run_connection(lobby_.connection(), dt, r);
            // What a guest reads of the hosting (the lobby as the host wrote it, its peer file) is
            // checked every kCheckSeconds: what another process changed is written again, said by
            // the SDK. A lobby that cannot be written again (the folder went, or a file took its
            // place), or that was changed again by the next check, can be found by nobody for
            // long, and the hosting ends.
            since_check_ += dt;
            if (r.state == TransportRecord::kConnected && since_check_ >= kCheckSeconds) {
                since_check_ = 0.0f;
                const sdk::HostingCheck check = sdk::check_hosting(lobby_.lobby());
                const bool again = check == sdk::HostingCheck::kWrittenAgain && written_again_;
                written_again_ = check == sdk::HostingCheck::kWrittenAgain;
                if (check == sdk::HostingCheck::kLost || again) {
                    r.result = NetResult{kLobbySdkRefused, 0};
                    r.state = TransportRecord::kStopped;
                    r.session_ended = true;
                    if (again)
                        engine_report_error("transport peer_platform: another process changed the host's lobby or "
                                            "peer file again after the host wrote them again; the hosting ends");
                    else
                        engine_report_error("transport peer_platform: the host's lobby is gone from the SDK's folder "
                                            "(the folder went, or something else stands in its place); the hosting "
                                            "ends");
                } else {
                    take_out_strangers(*lobby_.connection());
                }
            }
        }
    }
    void cancel() override { cancelled_ = true; }
    bool settle(float dt) override {
        sdk::run_callbacks();
        PeerSessionConnection* c = lobby_.state() == LobbySession::State::kRunning ? lobby_.connection() : nullptr;
        return !c || c->step_leave(dt);
    }
    static constexpr float kCheckSeconds = 2.0f;
    SessionConnection* connection() override {
        PeerSessionConnection* c = lobby_.state() == LobbySession::State::kRunning ? lobby_.connection() : nullptr;
        return c && !c->leave_begun() ? c : nullptr;
    }

private:
    // The lobby's members the connection holds no place or join request for at two checks in a
    // row (between kCheckSeconds and twice that after they entered; a guest asks to join as soon
    // as it is in the lobby) are taken out of it. A stranger that entered and never asked, or was
    // turned away and stayed, would hold a place of the lobby's member limit for good, and a lobby
    // that is full keeps every guest out. Said once a hosting.
    void take_out_strangers(PeerSessionConnection& c) {
        sdk::Identity members[kMostLobbyMembers];
        const int32_t listed =
            std::min(sdk::lobby_members(lobby_.lobby(), members, kMostLobbyMembers), kMostLobbyMembers);
        std::vector<sdk::Identity> unheld, out;
        for (int32_t i = 0; i < listed; ++i) {
            const sdk::Identity m = members[i];
            if (m == sdk::own_identity() || c.holds_identity(m)) continue;
            (std::find(unheld_.begin(), unheld_.end(), m) != unheld_.end() ? out : unheld).push_back(m);
        }
        unheld_ = std::move(unheld);
        if (out.empty()) return;
        // A lobby another process changed is written again by the next check first.
        if (!sdk::remove_lobby_members(lobby_.lobby(), out.data(), static_cast<int32_t>(out.size()))) {
            unheld_.insert(unheld_.end(), out.begin(), out.end());
            return;
        }
        if (strangers_said_) return;
        strangers_said_ = true;
        engine_report_error("transport peer_platform: %zu member%s of the host's lobby (the first %016llx) held no "
                            "place or join request in its session at two checks %.0f s apart; taken out of the "
                            "lobby, so that the next guests may enter",
                            out.size(), out.size() == 1 ? "" : "s", static_cast<unsigned long long>(out.front()),
                            static_cast<double>(kCheckSeconds));
    }
    static constexpr int32_t kMostLobbyMembers = 256;

    LobbySession lobby_;
    bool cancelled_ = false;
    float since_check_ = 0.0f;
    bool written_again_ = false;  // the last check wrote the lobby or the peer file again
    std::vector<sdk::Identity> unheld_;  // the lobby's members the connection did not hold at the last check
    bool strangers_said_ = false;
};

// One listed lobby: the host's identity in the first 8 bytes of the member identifier, and what a
// join needs of the listing.
class PeerSearchResult final : public SearchResult {
public:
    PeerSearchResult(const SessionDescriptionHolder& listing, const LobbyListing& l)
        : listing_(listing), key_(l.session_key), name_(l.name) {
        std::memcpy(id_, &l.owner, 8);
    }
    const uint8_t* member_id() const override { return id_; }
    const char* name() const override { return name_.c_str(); }
    SearchResult* copy() const override { return new PeerSearchResult(*this); }

    const SessionDescriptionHolder& listing() const { return listing_; }
    int32_t session_key() const { return key_; }

private:
    SessionDescriptionHolder listing_;
    int32_t key_;
    std::string name_;
    uint8_t id_[32] = {};
};

class PeerJoinOperation final : public TransportOperation {
public:
    PeerJoinOperation(const PeerSearchResult& target, LobbyPools pools, NetSimulator* simulator)
        : pools_(pools),
          join_(std::make_unique<LobbyJoinRequest>(target.listing(), kPeerSessionVersion, target.session_key(),
                                                   nullptr, 0, pools, simulator)) {}
    ~PeerJoinOperation() override { destroy_pooled_connection(connection_, pools_.sessions); }

    void step(float dt, TransportRecord& r) override {
        sdk::run_callbacks();
        if (r.cancelled || cancelled_) {
            r.state = TransportRecord::kEnded;
            return;
        }
        if (r.state == TransportRecord::kStarting) {
            join_->update(dt);
            if (join_->state() == LobbyJoinRequest::State::kJoined) {
                connection_ = join_->take_connection();
                join_.reset();
                r.state = connection_ ? TransportRecord::kConnected : TransportRecord::kStopped;
            } else if (join_->state() == LobbyJoinRequest::State::kFailed) {
                r.result = result_of(join_->error());
                r.state = TransportRecord::kStopped;
            }
        } else if (r.state == TransportRecord::kConnected && connection_) {
            run_connection(connection_, dt, r);
        }
    }
    void cancel() override { cancelled_ = true; }
    bool settle(float dt) override {
        sdk::run_callbacks();
        return !connection_ || connection_->step_leave(dt);
    }
    SessionConnection* connection() override { return connection_ && !connection_->leave_begun() ? connection_ : nullptr; }

private:
    LobbyPools pools_;
    std::unique_ptr<LobbyJoinRequest> join_;
    PeerSessionConnection* connection_ = nullptr;
    bool cancelled_ = false;
};

class PeerSessionSearch final : public SessionSearch {
public:
    PeerSessionSearch() : search_(kPeerSessionVersion, kPeerSessionBuild) { search_lobbies(search_, {}); }
    void update(float) override { sdk::run_callbacks(); }
    void stop() override {
        if (search_.state() == LobbySearch::State::kFiltersSet || search_.state() == LobbySearch::State::kWaitingForList) search_.cancel();
    }
    int32_t status() const override { return search_.public_state(); }
    NetResult result() const override { return result_of(search_.error()); }
    int32_t result_count() const override {
        return search_.public_state() == 0 ? static_cast<int32_t>(search_.listings().size()) : 0;
    }
    SearchResult* take_result(int32_t i) override {
        if (i < 0 || i >= result_count()) return nullptr;
        taken_.resize(search_.listings().size(), false);
        if (taken_[static_cast<size_t>(i)]) return nullptr;
        std::unique_ptr<SessionDescriptionHolder> listing(search_.listing_to_join(i));
        if (!listing) return nullptr;
        taken_[static_cast<size_t>(i)] = true;
        return new PeerSearchResult(*listing, search_.listings()[static_cast<size_t>(i)]);
    }

private:
    LobbySearch search_;
    std::vector<bool> taken_;
};

TransportOperation* start_peer_host(const TransportStartArgs& args, const HostRequest& request) {
    if (!sdk::loaded() || !pools_ready(args)) return nullptr;
    LobbyHostDescription d;
    const int32_t members = std::clamp(request.max_members, 1, 8);
    d.public_members = request.private_session ? 0 : members;
    d.private_members = request.private_session ? members : 0;
    d.private_session = request.private_session;
    const uint32_t size = std::min<uint32_t>(request.data_size, kHostDataBytes);
    d.start_data.assign(request.data, request.data + size);
    d.names[0] = std::string(request.local.name, strnlen(request.local.name, sizeof request.local.name));
    return new PeerHostOperation(d, pools_of(args), simulator_of(args));
}

TransportOperation* start_peer_join(const TransportStartArgs& args, const JoinRequest& request) {
    const auto* target = dynamic_cast<const PeerSearchResult*>(request.candidate);
    if (!target || !sdk::loaded() || !pools_ready(args)) return nullptr;
    return new PeerJoinOperation(*target, pools_of(args), simulator_of(args));
}

SessionSearch* start_peer_search(const TransportStartArgs&, const SearchRequest&) {
    if (!sdk::loaded()) return nullptr;
    return new PeerSessionSearch;
}

const TransportFamily kPeerFamily = {start_peer_host, start_peer_join, start_peer_search};

}  // namespace

const TransportFamily* peer_transport_family() { return &kPeerFamily; }

uint32_t peer_session_block_bytes() { return static_cast<uint32_t>(sizeof(PeerSessionConnection)); }
uint32_t peer_join_record_bytes() { return static_cast<uint32_t>(sizeof(PeerJoinRequest)); }
uint32_t peer_datagram_block_bytes() { return static_cast<uint32_t>(sizeof(DatagramBuffer)); }
uint32_t peer_message_block_bytes() { return kLinkMessageBlockBytes; }
