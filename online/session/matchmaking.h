#pragma once
// The three matchmaking machines over the session services: the host machine creates a session
// and keeps it open until it is full, the search machine searches and joins candidates one after
// the other, and the lookup machine joins the first result of a search its creator started. The
// session member owns a host and a search machine and reports the session it obtained.
#include <cstdint>
#include <memory>
#include <vector>

#include "online/session/session_connection.h"
#include "online/session/session_requests.h"
#include "online/session/transport_set.h"
#include "online/web/net_result.h"

constexpr int32_t kNetRecordVanished = 0x10001;
constexpr int32_t kNetAborted = 0x20008;
constexpr int32_t kNetHostLeft = 0x20009;
constexpr int32_t kNetSearchFailed = 0x40005;
constexpr NetResult kNetResultCancelled{1, 0};
constexpr NetResult kNetResultDefault{0, 0};

// The online session's rules for peers. The default refuses no one and is never busy.
class SessionPolicy {
public:
    virtual ~SessionPolicy() = default;
    virtual void update(float dt) { (void)dt; }
    virtual void on_peers_reset() {}
    virtual void forward(const PeerEndpoint& endpoint, const MemberId& id) { (void)endpoint, (void)id; }
    virtual bool rejects_peer(const PeerEndpoint& local_key, const uint8_t* member_id) {
        (void)local_key, (void)member_id;
        return false;
    }
    virtual bool is_busy() const { return false; }
    virtual void begin_replay() {}
    virtual void end_replay() {}
};

// A filter of candidates: a non-zero answer refuses the candidate.
using CandidateFilter = int32_t (*)(const SearchResult& candidate, void* user);

class MatchOperation {
public:
    static constexpr int32_t kRunning = 1;
    static constexpr int32_t kFailed = 2;
    static constexpr int32_t kSucceeded = 3;
    static constexpr int32_t kCancelled = 4;
    virtual ~MatchOperation() = default;
    // True when the status is 2, 3 or 4 after the step.
    virtual bool update(float dt) = 0;
    // A status of a machine that has stopped: failed, succeeded or cancelled.
    static constexpr bool ended(int32_t status) { return status >= kFailed && status <= kCancelled; }
    virtual int32_t status() const = 0;
    virtual NetResult result() const = 0;
    virtual bool cancel() = 0;
};

class HostMachine final : public MatchOperation, public SessionListener {
public:
    enum class State : int32_t {
        kNotStarted = -1,
        kCreating = 0,   // waiting for the services to connect the session
        kOpen = 1,       // taking members
        kFull = 2,       // closed to joins while every member place is taken
        kEnded = 3,      // failed or aborted; the result says why
        kCancelled = 4,
        kClosed = 5,     // the connection closed under the machine
    };

    HostMachine(SessionServices* services, SessionPolicy* policy, const SessionSettings& settings, int32_t member_flag);
    // Hosts on in a session already running in `slot` (whose last joiner failed its join): the
    // machine takes the slot over and admits joins until it is full again.
    HostMachine(SessionServices* services, SessionPolicy* policy, const SessionSettings& settings, int32_t member_flag,
                int32_t slot);
    ~HostMachine() override;
    bool update(float dt) override;
    int32_t status() const override;
    NetResult result() const override { return result_; }
    bool cancel() override;
    void abort();

    State state() const { return state_; }
    int32_t slot_id() const { return slot_id_; }
    // Hands the obtained identifier over; the machine keeps -1.
    int32_t take_slot() {
        const int32_t id = slot_id_;
        slot_id_ = -1;
        return id;
    }
    const PeerEndpoint& local_key() const { return local_key_; }
    SessionConnection* connection() const { return services_->connection(slot_id_); }

private:
    void fail_vanished();
    void process_requests(SessionConnection& c);

    SessionServices* services_;
    SessionPolicy* policy_;
    SessionSettings settings_;
    PeerEndpoint local_key_;
    State state_ = State::kNotStarted;
    NetResult result_{};
    int32_t slot_id_ = -1;
    int32_t member_flag_;
};

class SearchMachine final : public MatchOperation {
public:
    static constexpr int32_t kCandidates = 32;
    static constexpr float kSearchInterval = 2.0f;

    enum class State : int32_t {
        kWaiting = 0,    // searches again once the interval has passed
        kSearching = 1,
        kListed = 2,     // the candidates are kept for the caller (no automatic join)
        kJoining = 3,
        kJoined = 4,
        kFailed = 5,
        kCancelled = 6,
    };

    SearchMachine(SessionServices* services, SessionPolicy* policy, const MemberProfile& profile,
                  const uint8_t* caller_bytes, const PeerInfo& caller, bool auto_join);
    ~SearchMachine() override;
    bool update(float dt) override;
    int32_t status() const override;
    NetResult result() const override { return result_; }
    bool cancel() override;

    void set_filter(CandidateFilter f, void* user) { filter_ = f, filter_user_ = user; }
    State state() const { return state_; }
    int32_t join_slot() const { return join_slot_; }
    int32_t take_join_slot() {
        const int32_t id = join_slot_;
        join_slot_ = -1;
        return id;
    }
    int32_t searches_started() const { return searches_; }
    std::vector<SearchResult*>& candidates() { return candidates_; }

private:
    void start_search();
    void release_search();
    void release_join();
    void clear_candidates();
    void join_next();

    SessionServices* services_;
    SessionPolicy* policy_;
    MemberProfile profile_;
    uint8_t caller_bytes_[16];
    PeerInfo caller_;
    float elapsed_ = 0.f;
    bool auto_join_;
    State state_ = State::kWaiting;
    NetResult result_{};
    SessionSearch* listener_ = nullptr;
    int32_t join_slot_ = -1;
    std::vector<SearchResult*> candidates_;
    CandidateFilter filter_ = nullptr;
    void* filter_user_ = nullptr;
    int32_t searches_ = 0;
};

// A search whose one result is a copy of a candidate another search found: a lookup joins
// that candidate through it. Its results are ready at once.
class CandidateSearch final : public SessionSearch {
public:
    explicit CandidateSearch(const SearchResult& candidate) : result_(candidate.copy()) {}
    ~CandidateSearch() override { delete result_; }
    void update(float) override {}
    void stop() override {}
    int32_t status() const override { return kDone; }
    // A candidate that cannot be copied leaves a search without results.
    NetResult result() const override { return result_ ? NetResult{} : NetResult{kNetSearchFailed, 0}; }
    int32_t result_count() const override { return result_ ? 1 : 0; }
    SearchResult* take_result(int32_t i) override {
        SearchResult* r = i == 0 ? result_ : nullptr;
        if (r) result_ = nullptr;
        return r;
    }

private:
    SearchResult* result_;
};

// What a lookup joins with.
struct JoinParameters {
    PeerEndpoint local_key = PeerEndpoint::none();
    Ipv4Address local_address;
    Ipv4Address public_address;
    PeerInfo caller;
};

class LookupMachine final : public MatchOperation {
public:
    enum class State : int32_t {
        kIdle = 0,
        kWaitingForSearch = 1,
        kJoining = 2,
        kJoined = 3,
        kFailed = 4,
        kCancelled = 5,
    };

    LookupMachine(SessionServices* services, const JoinParameters& parameters, SessionSearch* search);
    ~LookupMachine() override;
    bool update(float dt) override;
    int32_t status() const override;
    NetResult result() const override { return result_; }
    bool cancel() override;
    void set_filter(CandidateFilter f, void* user) { filter_ = f, filter_user_ = user; }

    State state() const { return state_; }
    int32_t slot_id() const { return slot_id_; }
    int32_t take_slot() {
        const int32_t id = slot_id_;
        slot_id_ = -1;
        return id;
    }

private:
    void fail();
    void release_search();

    SessionServices* services_;
    JoinParameters parameters_;
    State state_ = State::kWaitingForSearch;
    NetResult result_{};
    SessionSearch* listener_;
    int32_t slot_id_ = -1;
    CandidateFilter filter_ = nullptr;
    void* filter_user_ = nullptr;
};

class OnlineSessionMember {
public:
    enum class State : int32_t {
        kIdle = 0,
        kRunning = 1,
        kFailed = 2,
        kObtained = 3,  // a session was obtained; slot_id names it
        kShutDown = 4,
    };
    // The host-or-search draw: a uniform draw in [0, 1) times the factor above the threshold hosts.
    static constexpr double kHostDrawFactor = 1.0;
    static constexpr double kHostDrawThreshold = 0.5;

    OnlineSessionMember(SessionServices* services, SessionPolicy* policy);
    ~OnlineSessionMember();

    void start();
    void update(float dt);
    void stop_machines();
    bool shutdown();
    // A search of the member's own. `until_found` (a script's search) searches again and again
    // until it finds a session, over every transport; a platform search the member started of
    // itself searches once and then gives way to hosting. A search that fails (a platform folder
    // that became unusable) ends the member with its result, so a script can tell it from one
    // never started.
    void start_search(bool until_found = false);
    void start_host();
    // Hosts on in the session of `slot`, which takes joins again (the session state left it).
    void resume_host(int32_t slot);

    State state() const { return state_; }
    void set_state(State s) { state_ = s; }
    int32_t slot_id() const { return slot_id_; }
    // Hands the obtained session over to the session state; the member remembers it, so that no
    // search joins the same session again while the state is still in it.
    int32_t take_slot() {
        const int32_t id = slot_id_;
        slot_id_ = -1;
        if (id != -1) handed_slot_ = id;
        return id;
    }
    // True while the session this member obtained last is still held (not released, not ended).
    bool holds_session() const;
    NetResult result() const { return result_; }
    // The session this member obtained was ended by its transport: the member failed with it.
    void fail_session(NetResult result) {
        result_ = result;
        state_ = State::kFailed;
    }
    bool active() const { return active_; }
    bool platform_host() const { return platform_host_; }
    bool platform_mode() const { return platform_mode_; }
    void set_no_auto_host(bool v) { no_auto_host_ = v; }
    HostMachine* host() const { return host_.get(); }
    SearchMachine* search() const { return search_.get(); }
    bool running() const { return host_ || search_; }
    SessionSettings& settings() { return settings_; }
    MemberProfile& profile() { return profile_; }
    const SessionSettings& settings_view() const { return settings_; }
    const MemberProfile& profile_view() const { return profile_; }

private:
    Name names_[2];
    SessionServices* services_;
    SessionPolicy* policy_;
    std::unique_ptr<SearchMachine> search_;
    std::unique_ptr<HostMachine> host_;
    int32_t slot_id_ = -1;
    int32_t handed_slot_ = -1;
    NetResult result_{};
    State state_ = State::kIdle;
    SessionSettings settings_;
    MemberProfile profile_;
    uint8_t bytes_[16] = {};
    bool search_requested_ = false;
    bool search_until_found_ = false;
    bool active_ = false;
    bool platform_host_ = false;
    bool no_auto_host_ = false;
    bool platform_mode_ = false;
};
