#pragma once
// The script-driven matchmaker of the online session: a lookup, a host and a search machine that
// scripts start and end, the session identifiers they obtained, and the hosted session's record
// with a match-quality class against the local side's ratings.
#include <cstdint>
#include <memory>
#include <vector>

#include "online/session/matchmaking.h"
#include "online/web/rating.h"

constexpr int32_t kNoSessionIdentifier = -1;

class SessionMatchmaker {
public:
    SessionMatchmaker(SessionServices* services, SessionPolicy* policy) : services_(services), policy_(policy) {}
    ~SessionMatchmaker() { close(); }
    SessionMatchmaker(const SessionMatchmaker&) = delete;
    SessionMatchmaker& operator=(const SessionMatchmaker&) = delete;

    // The local member whose identity, name and addresses complete what a script's settings,
    // profile and join parameters leave unset (a new script object names no member and no
    // address: hosted on port 0 and taken for our own by every search, it could never meet).
    void set_local_member(const OnlineSessionMember* member) { local_member_ = member; }

    // Whether the services run that search already.
    bool knows_search(SessionSearch* search) const { return services_->find_search(search) != nullptr; }
    void start_lookup(const JoinParameters& parameters, SessionSearch* search_handle);
    void start_host(const SessionSettings& settings);
    void start_search(const MemberProfile& profile, const uint8_t* caller_bytes, const PeerInfo& caller);
    void update(float dt);
    void end_host();
    void end_lookup();
    void end_search();
    int32_t take_found_a();
    int32_t take_found_b();
    int32_t take_found(bool* host_side);
    int32_t found_a_or_host() const;
    int32_t found_a() const { return found_a_; }
    int32_t found_b() const { return found_b_; }
    bool has_found() const { return found_a_ != -1 || found_b_ != -1; }
    bool is_busy() const;
    // Moves every candidate of the search machine into `list` (emptied first).
    void take_search_results(std::vector<SearchResult*>& list);
    const PeerInfo* hosted_session(int32_t* quality_class);
    void release_hosted_entry();
    void mark_hosted_entry(bool flag);
    void close();

    NetResult result() const { return result_; }
    void set_result(NetResult r) { result_ = r; }
    bool host_active() const { return host_active_; }
    bool host_open() const { return host_active_ && host_ && host_->state() == HostMachine::State::kOpen && host_->slot_id() != -1; }
    bool search_active() const { return search_active_; }
    bool lookup_active() const { return lookup_active_; }
    HostMachine* host() const { return host_.get(); }
    SearchMachine* search() const { return search_.get(); }
    LookupMachine* lookup() const { return lookup_.get(); }
    const TeamRating& local_team() const { return local_team_; }
    float elapsed() const { return elapsed_; }

private:
    SessionSettings completed(const SessionSettings& settings) const;
    MemberProfile completed(const MemberProfile& profile) const;
    JoinParameters completed(const JoinParameters& parameters) const;
    PeerInfo completed(const PeerInfo& info) const;

    const OnlineSessionMember* local_member_ = nullptr;
    SessionServices* services_;
    SessionPolicy* policy_;
    std::unique_ptr<LookupMachine> lookup_;
    std::unique_ptr<SearchMachine> search_;
    std::unique_ptr<HostMachine> host_;
    TeamRating local_team_;
    int32_t found_a_ = kNoSessionIdentifier;
    int32_t found_b_ = kNoSessionIdentifier;
    NetResult result_{};
    float elapsed_ = 0.f;
    bool search_active_ = false;
    bool host_active_ = false;
    bool lookup_active_ = false;
};
