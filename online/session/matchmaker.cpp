/*
 * Runs up to three match operations side by side: a lookup, a host and a search. Each start method
 * fills gaps in the caller's data from the local member and builds a machine, which update
 * advances until it finishes. A finished host leaves its slot id in found_a_ and a finished lookup
 * in found_b_, where -1 means none. Such an id belongs to the matchmaker until a take method hands
 * it out or an end method or close releases it. result_ is shared by all three operations.
 */
#include "online/session/matchmaker.h"

#include <cstring>

namespace {

bool no_member(const MemberId& id) {
    static const MemberId kNone{};
    return std::memcmp(id.bytes, kNone.bytes, sizeof id.bytes) == 0;
}
// Both parts must be zero: port 5000 with address 0 still counts as given and is not replaced.
bool no_address(const Ipv4Address& a) { return a.port == 0 && a.address == 0; }

// The local member's identity and name where `info` names none; its own values stay.
void complete_info(PeerInfo& info, const PeerInfo& local) {
    // An info that names a member is left whole, even with an empty name, so the local name never
    // ends up beside another member's id.
    if (!no_member(info.id)) return;
    info.id = local.id;
    if (info.name[0] == 0) std::memcpy(info.name, local.name, sizeof info.name);
}

}  // namespace

PeerInfo SessionMatchmaker::completed(const PeerInfo& info) const {
    PeerInfo out = info;
    if (local_member_) complete_info(out, local_member_->profile_view().info);
    return out;
}

SessionSettings SessionMatchmaker::completed(const SessionSettings& settings) const {
    SessionSettings out = settings;
    if (!local_member_) return out;
    const SessionSettings& own = local_member_->settings_view();
    complete_info(out.local, own.local);
    // Address and port are replaced as a pair, so the caller's values are never mixed with the
    // local ones.
    if (no_address(out.address)) out.address = own.address;
    return out;
}

MemberProfile SessionMatchmaker::completed(const MemberProfile& profile) const {
    MemberProfile out = profile;
    if (!local_member_) return out;
    const MemberProfile& own = local_member_->profile_view();
    complete_info(out.info, own.info);
    if (no_address(out.local_address)) out.local_address = own.local_address;
    if (no_address(out.public_address)) out.public_address = own.public_address;
    return out;
}

JoinParameters SessionMatchmaker::completed(const JoinParameters& parameters) const {
    JoinParameters out = parameters;
    if (!local_member_) return out;
    const MemberProfile& own = local_member_->profile_view();
    complete_info(out.caller, own.info);
    if (no_address(out.local_address)) out.local_address = own.local_address;
    if (no_address(out.public_address)) out.public_address = own.public_address;
    return out;
}

void SessionMatchmaker::start_lookup(const JoinParameters& parameters, SessionSearch* search_handle) {
    // Cancels a running lookup and releases an id nobody took, which would otherwise be
    // overwritten by the next success.
    end_lookup();
    lookup_.reset();
    // A search the services do not run yet (a candidate's own search) is handed to them, which
    // advance it and destroy it once the lookup let it go.
    if (search_handle && !services_->find_search(search_handle)) services_->add_search(search_handle);
    lookup_ = std::make_unique<LookupMachine>(services_, completed(parameters), search_handle);
    elapsed_ = 0.f;
    lookup_active_ = true;
}

void SessionMatchmaker::start_host(const SessionSettings& settings) {
    end_host();
    host_.reset();
    // Up to two ratings are kept for hosted_session to compare with the other side; the count
    // starts again at 0 so that an earlier host's ratings do not linger.
    local_team_.count = 0;
    for (int32_t i = 0; i < settings.rating_count && i < 2; ++i) local_team_.add(settings.ratings[i]);
    host_ = std::make_unique<HostMachine>(services_, policy_, completed(settings), 0);
    elapsed_ = 0.f;
    host_active_ = true;
}

void SessionMatchmaker::start_search(const MemberProfile& profile, const uint8_t* caller_bytes, const PeerInfo& caller) {
    // The old machine is destroyed before the new one is constructed; a plain assignment would
    // have both alive for a moment.
    search_.reset();
    search_ = std::make_unique<SearchMachine>(services_, policy_, completed(profile), caller_bytes, completed(caller),
                                              false);
    search_active_ = true;
}

// A machine's update returns true once it has finished. Its active flag is then cleared so it is
// not advanced again, but the machine stays, and its status and candidates remain readable.
void SessionMatchmaker::update(float dt) {
    elapsed_ += dt;
    if (lookup_ && lookup_active_ && lookup_->update(dt)) {
        const int32_t st = lookup_->status();
        if (st == MatchOperation::kSucceeded) {
            found_b_ = lookup_->take_slot();
        } else if (st == MatchOperation::kFailed) {
            result_ = lookup_->result();
        }
        lookup_active_ = false;
    }
    if (search_ && search_active_ && search_->update(dt)) {
        if (search_->status() == MatchOperation::kFailed) result_ = search_->result();
        search_active_ = false;
    }
    if (host_ && host_active_ && host_->update(dt)) {
        const int32_t st = host_->status();
        if (st == MatchOperation::kSucceeded) {
            const PeerEndpoint key = host_->local_key();
            SessionConnection* c = host_->connection();
            const int32_t id = host_->take_slot();
            if (c) {
                // The connection can outlive this machine, which a later start_host destroys, so
                // the machine's entry and listener registration are taken off it here.
                c->retract_entry(key);
                c->remove_listener(host_.get());
            }
            found_a_ = id;
        } else if (st == MatchOperation::kFailed) {
            result_ = host_->result();
        }
        host_active_ = false;
    }
}

void SessionMatchmaker::end_host() {
    // When cancel returns false the machine and its flag stay, and update keeps advancing it.
    if (host_ && host_active_ && host_->cancel()) {
        host_.reset();
        result_ = kNetResultCancelled;
        host_active_ = false;
    }
    if (found_a_ != -1) {
        services_->release(found_a_);
        found_a_ = -1;
    }
}

// Unlike end_host, this sets result_ to cancelled even when no lookup was running.
void SessionMatchmaker::end_lookup() {
    if (lookup_ && lookup_active_ && lookup_->cancel()) {
        lookup_.reset();
        lookup_active_ = false;
    }
    if (found_b_ != -1) {
        services_->release(found_b_);
        found_b_ = -1;
    }
    result_ = kNetResultCancelled;
}

void SessionMatchmaker::end_search() {
    if (search_ && search_active_ && search_->cancel()) {
        search_.reset();
        search_active_ = false;
    }
    result_ = kNetResultCancelled;
}

int32_t SessionMatchmaker::take_found_a() {
    const int32_t id = found_a_;
    // Cleared before end_host, which would otherwise release the id being handed out. With
    // found_a_ at 7, the field becomes -1, end_host skips the release and the caller receives 7 to
    // look after.
    found_a_ = -1;
    end_host();
    return id;
}

int32_t SessionMatchmaker::take_found_b() {
    const int32_t id = found_b_;
    found_b_ = -1;
    end_lookup();
    return id;
}

// A lookup's id goes first, and a host's id waits for the next call. With neither present it
// returns -1 and still reports the host side, so test the id before the flag.
int32_t SessionMatchmaker::take_found(bool* host_side) {
    int32_t id;
    if (found_b_ != -1) {
        id = found_b_;
        found_b_ = -1;
        if (host_side) *host_side = false;
    } else {
        id = found_a_;
        found_a_ = -1;
        if (host_side) *host_side = true;
    }
    result_ = kNetResultDefault;
    return id;
}

// An open host still keeps its slot in the machine; found_a_ takes over once hosting has
// succeeded. The id is only reported, and ownership does not move.
int32_t SessionMatchmaker::found_a_or_host() const {
    return host_ && host_->state() == HostMachine::State::kOpen ? host_->slot_id() : found_a_;
}

bool SessionMatchmaker::is_busy() const {
    const auto running = [](const MatchOperation* m) { return m && m->status() == MatchOperation::kRunning; };
    return running(host_.get()) || running(search_.get()) || running(lookup_.get());
}

void SessionMatchmaker::take_search_results(std::vector<SearchResult*>& list) {
    // The list owns its results: the old ones are deleted, so they must come from new, and the
    // caller takes over the candidates added below.
    for (SearchResult* r : list) delete r;
    list.clear();
    if (!search_) return;
    for (SearchResult*& c : search_->candidates()) {
        list.push_back(c);
        // Nulling the source leaves each result with a single owner.
        c = nullptr;
    }
    search_->candidates().clear();
}

// Returns the connection's own data, not a copy. quality_class is written only when a session is
// returned, so the caller should not read it after null.
const PeerInfo* SessionMatchmaker::hosted_session(int32_t* quality_class) {
    if (!host_active_ || !host_ || host_->state() != HostMachine::State::kOpen) return nullptr;
    SessionConnection* c = host_->connection();
    const PeerInfo* info = c ? c->session_data() : nullptr;
    if (!info) return nullptr;
    if (quality_class) {
        TeamRating theirs;
        for (int32_t i = 0; i < info->rating_count && i < 2; ++i) theirs.add(info->ratings[i]);
        rating_quality_of_teams(local_team_, theirs, quality_class);
    }
    return info;
}

void SessionMatchmaker::release_hosted_entry() {
    if (!host_active_ || !host_) return;
    SessionConnection* c = host_->connection();
    if (c && c->session_data()) c->release_session_data(c->session_data());
    host_->update(0.f);
}

void SessionMatchmaker::mark_hosted_entry(bool flag) {
    if (!host_active_ || !host_) return;
    SessionConnection* c = host_->connection();
    // Passes 6 when the flag is set and 5 when it is not.
    if (c && c->session_data()) c->mark_session_data(c->session_data(), 5 + (flag ? 1 : 0));
    host_->update(0.f);
}

void SessionMatchmaker::close() {
    // Only identifiers that are set are released, and once: a second close releases nothing.
    if (found_a_ != -1) services_->release(found_a_);
    if (found_b_ != -1) services_->release(found_b_);
    found_a_ = found_b_ = -1;
    // The machines go without a cancel, and result_ keeps its last value.
    lookup_.reset();
    search_.reset();
    host_.reset();
    search_active_ = host_active_ = lookup_active_ = false;
}
