/*
 * Three polled state machines host, search for and join sessions, and a member object drives the
 * host and search machines until one of them yields a transport slot. The machines start their
 * work through the shared services, keep a slot number or search pointer, and look the record up
 * again on later updates, so a record that has gone becomes a failure and not a stale pointer. The
 * member takes the slot from the machine that succeeds and cancels what is left; in platform mode
 * it also starts the next machine itself. The lookup machine stands apart: it is given a search
 * and joins that search's first result. Progress happens only inside update(), so the owner has to
 * keep calling it.
 */
#include "online/session/matchmaking.h"

#include <algorithm>
#include <cstring>

#include "geometry/random.h"
#include "host/thread/thread.h"
#include "platform/text/language.h"
#include "script/binding/time_ids.h"
#include "script/binding/transport_mode.h"

namespace {

// Compares by order, so kWindingDown and any state with a higher value count as over, whatever the
// reason. A new state must get its value on the right side of that border.
bool record_over(const TransportRecord* r) { return r->state >= TransportRecord::kWindingDown; }

// The join of a found candidate, from the joining member's addresses.
JoinRequest join_request_for(const SearchResult& candidate, const JoinParameters& joiner) {
    JoinRequest request;
    std::memcpy(request.host_id.bytes, candidate.member_id(), 32);
    request.host_id.flag = 1;
    // The request carries a pointer to the candidate, so the candidate must stay alive until
    // start_join() has returned; both machines delete it only after that call.
    request.candidate = &candidate;
    request.local_key = joiner.local_key;
    request.local_address = joiner.local_address;
    request.public_address = joiner.public_address;
    request.caller = joiner.caller;
    return request;
}

// Stops a search the machine listens to, if any, and forgets it.
void stop_listening(SessionServices* services, SessionSearch*& listener) {
    // The pointer comes in by reference, so the machine's own listener_ turns null and a second
    // call, such as the destructor's after cancel(), does nothing.
    if (listener) services->stop_search(listener);
    listener = nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Host machine

HostMachine::HostMachine(SessionServices* services, SessionPolicy* policy, const SessionSettings& settings,
                         int32_t member_flag)
    : services_(services), policy_(policy), settings_(settings), local_key_(settings.local_key),
      member_flag_(member_flag) {
    state_ = State::kCreating;
    // A settings block the request has no room for fails the start (no record: the first update
    // reports the vanished record).
    if (settings_.data.size() > kHostDataBytes) return;
    HostRequest request;
    request.session_kind = settings_.session_kind;
    request.max_members = settings_.max_members;
    request.private_session = settings_.is_private();
    request.local_key = local_key_;
    request.address = settings_.address;
    request.local = settings_.local;
    request.attributes = settings_.attributes;
    for (int i = 0; i < 3; ++i) request.trailing[i] = settings_.trailing[i];
    request.member_flag = member_flag_;
    request.data_size = static_cast<uint32_t>(settings_.data.size());
    // Clearing the whole block first gives the unused tail a fixed content: after 10 bytes of
    // settings the rest is zero. The size test below avoids calling memcpy with the null pointer
    // that data() of an empty container may return.
    std::memset(request.data, 0, sizeof request.data);
    if (request.data_size) std::memcpy(request.data, settings_.data.data(), request.data_size);
    slot_id_ = services_->start_host(request);
}

// Takes over a slot that was started elsewhere and sends no host request. It still begins in
// kCreating, so the update that finds the record connected publishes the entry and adds the
// listener exactly as for a new host.
HostMachine::HostMachine(SessionServices* services, SessionPolicy* policy, const SessionSettings& settings,
                         int32_t member_flag, int32_t slot)
    : services_(services), policy_(policy), settings_(settings), local_key_(settings.local_key),
      member_flag_(member_flag) {
    state_ = State::kCreating;
    slot_id_ = slot;
}

// The connection knows this machine by a bare pointer and may live on, so it has to forget the
// listener before the machine is gone.
HostMachine::~HostMachine() {
    if (SessionConnection* c = connection()) c->remove_listener(this);
}

void HostMachine::fail_vanished() {
    result_ = NetResult{kNetRecordVanished, 0};
    state_ = State::kEnded;
}

// Works through the pending requests until one is acceptable, and leaves that one waiting for the
// owner to admit. With max_members 4 and three members, a request the policy accepts stops the
// loop; with four members each request is refused, whatever the policy says. dispose_request() has
// to take the request out of the queue, or the loop would see it again.
void HostMachine::process_requests(SessionConnection& c) {
    while (PendingJoinRequest* r = c.next_pending_request()) {
        const MemberId id = r->id;
        if (!policy_->rejects_peer(local_key_, id.bytes) && c.member_count() < settings_.max_members) return;
        c.dispose_request(r, kRefusedByPolicy);
    }
}

// The time step is ignored; the state and the record alone decide. Each call handles one state, so
// a host that connects now looks at join requests in the next call at the earliest.
bool HostMachine::update(float) {
    switch (state_) {
        case State::kCreating: {
            TransportRecord* r = services_->find(slot_id_);
            if (!r) {
                fail_vanished();
            } else if (record_over(r)) {
                result_ = r->result;
                state_ = State::kEnded;
                services_->release(slot_id_);
            } else if (r->state == TransportRecord::kConnected && r->connection()) {
                // Needs both a connected record and an existing connection. Until both are there
                // the machine stays in kCreating and asks again.
                r->connection()->publish_entry(&local_key_, false);
                r->connection()->add_listener(this);
                state_ = State::kOpen;
            }
            break;
        }
        case State::kOpen: {
            TransportRecord* r = services_->find(slot_id_);
            if (!r) {
                fail_vanished();
                break;
            }
            SessionConnection* c = r->connection();
            if (record_over(r)) {
                result_ = r->result;
                state_ = State::kEnded;
                // Entry and listener are undone while the connection is still reachable; release()
                // below gives up the slot it was found through.
                if (c) {
                    c->retract_entry(local_key_);
                    c->remove_listener(this);
                }
                services_->release(slot_id_);
                break;
            }
            if (!c) {
                fail_vanished();
                services_->release(slot_id_);
                slot_id_ = -1;
                break;
            }
            // A closed session keeps its slot and connection, unlike one that is over, so the
            // owner can still work with the connection before it cancels the machine.
            if (c->is_closed()) {
                state_ = State::kClosed;
                break;
            }
            process_requests(*c);
            // Counted after the requests were handled. Reaching the limit makes status() report
            // success in this same call, for example when the fourth member is in and max_members
            // is 4.
            if (c->member_count() >= settings_.max_members) {
                c->set_open(false, false, true);
                state_ = State::kFull;
            } else {
                c->set_open(true, !settings_.is_private(), false);
            }
            break;
        }
        case State::kFull: {
            TransportRecord* r = services_->find(slot_id_);
            SessionConnection* c = r ? r->connection() : nullptr;
            if (!c) {
                fail_vanished();
                break;
            }
            process_requests(*c);
            if (c->member_count() >= settings_.max_members) {
                c->set_open(false, false, true);
            } else {
                // A member left before the session was taken over.
                c->remove_listener(this);
                services_->release(slot_id_);
                slot_id_ = -1;
                state_ = State::kOpen;
            }
            break;
        }
        default:
            break;
    }
    return ended(status());
}

// A full session is the success of a host. kClosed and kEnded both fall through to kFailed, so an
// owner that treats a closed session differently must test state() before status().
int32_t HostMachine::status() const {
    switch (state_) {
        case State::kCreating:
        case State::kOpen:
            return kRunning;
        case State::kFull:
            return kSucceeded;
        case State::kCancelled:
            return kCancelled;
        default:
            return kFailed;
    }
}

// Retracts the entry and the listener first, since both need the connection behind the slot. A
// machine whose slot is already -1 touches no session, which lets the owner cancel it after taking
// the slot away.
bool HostMachine::cancel() {
    if (slot_id_ != -1) {
        if (SessionConnection* c = connection()) {
            c->retract_entry(local_key_);
            c->remove_listener(this);
        }
        services_->release(slot_id_);
    }
    slot_id_ = -1;
    result_ = kNetResultCancelled;
    state_ = State::kCancelled;
    return true;
}

// Overwrites what cancel() has just set, so an aborted host reads as kFailed with kNetAborted and
// not as kCancelled.
void HostMachine::abort() {
    cancel();
    result_ = NetResult{kNetAborted, 0};
    state_ = State::kEnded;
}

// ---------------------------------------------------------------------------------------------
// Search machine

SearchMachine::SearchMachine(SessionServices* services, SessionPolicy* policy, const MemberProfile& profile,
                             const uint8_t* caller_bytes, const PeerInfo& caller, bool auto_join)
    : services_(services), policy_(policy), profile_(profile), caller_(caller), auto_join_(auto_join) {
    std::memset(caller_bytes_, 0, sizeof caller_bytes_);
    // A caller that passes a pointer must supply as many bytes as caller_bytes_ holds; null leaves
    // them zero.
    if (caller_bytes) std::memcpy(caller_bytes_, caller_bytes, sizeof caller_bytes_);
    profile_.preferred_session = nullptr;  // the machine owns its candidates, not the profile's
    // Reads the parameter, because the member copy's pointer was cleared one line above. The copy
    // belongs to candidates_ from here on.
    SearchResult* preferred = profile.preferred_session ? profile.preferred_session->copy() : nullptr;
    // A preferred session skips the search, the policy check and the filter, and is joined even
    // when auto_join_ is false.
    if (preferred) {
        candidates_.push_back(preferred);
        join_next();
    } else {
        start_search();
    }
}

SearchMachine::~SearchMachine() {
    release_search();
    // A machine destroyed while it joins gives its join up rather than leaving the connection open.
    release_join();
    clear_candidates();
}

void SearchMachine::release_search() { stop_listening(services_, listener_); }

// Also runs when there is nothing to release: after cancel() the destructor passes -1, so the
// services' release() has to accept that value.
void SearchMachine::release_join() {
    services_->release(join_slot_);
    join_slot_ = -1;
}

void SearchMachine::clear_candidates() {
    for (SearchResult* c : candidates_) delete c;
    candidates_.clear();
}

// Begins a new round: the old search is stopped and its leftover candidates are deleted, so
// results of two rounds never mix. The request points at profile_, the machine's own copy.
void SearchMachine::start_search() {
    release_search();
    clear_candidates();
    SearchRequest request{&profile_, 0};
    listener_ = services_->start_search(request);
    ++searches_;
    state_ = State::kSearching;
}

// Takes the front candidate, so candidates are tried in the order the search returned them. An
// empty list is no failure: the machine goes to kWaiting and searches again after the interval.
void SearchMachine::join_next() {
    if (candidates_.empty()) {
        state_ = State::kWaiting;
        return;
    }
    release_join();
    SearchResult* first = candidates_.front();
    JoinRequest request =
        join_request_for(*first, JoinParameters{profile_.endpoint, profile_.local_address, profile_.public_address, caller_});
    request.attributes = profile_.attributes;
    join_slot_ = services_->start_join(request);
    state_ = State::kJoining;
    // Deleted only now because the request pointed at it. Each attempt uses up one candidate,
    // which is what ends the loop in kJoining.
    delete first;
    candidates_.erase(candidates_.begin());
}

bool SearchMachine::update(float dt) {
    elapsed_ += dt;
    switch (state_) {
        case State::kWaiting:
            // elapsed_ grows in all states, so time spent searching or joining counts towards the
            // wait. If it stands at 2.5 intervals when the wait begins, the next update searches
            // at once and leaves 1.5, and the following wait is skipped as well.
            if (elapsed_ > kSearchInterval) {
                elapsed_ -= kSearchInterval;
                start_search();
            }
            break;
        case State::kSearching: {
            SessionSearch* s = services_->find_search(listener_);
            if (!s) {
                result_ = NetResult{kNetRecordVanished, 0};
                state_ = State::kFailed;
            } else if (s->status() == SessionSearch::kFailed) {
                state_ = State::kFailed;
                result_ = s->result();
                release_search();
            } else if (s->status() == SessionSearch::kDone) {
                clear_candidates();
                // Takes over at most kCandidates results; the others stay with the search, which
                // is stopped next. A null result is passed over and uses no place.
                for (int32_t i = 0; i < s->result_count() && candidates_.size() < kCandidates; ++i)
                    if (SearchResult* r = s->take_result(i)) candidates_.push_back(r);
                release_search();
                // Runs backwards so that erasing does not disturb the indexes still to come. If B
                // of A, B, C is refused, C moves to index 1, which has already been checked, and
                // the loop goes on with A.
                for (size_t i = candidates_.size(); i-- > 0;) {
                    SearchResult* c = candidates_[i];
                    if (policy_->rejects_peer(profile_.endpoint, c->member_id()) ||
                        (filter_ && filter_(*c, filter_user_) != 0)) {
                        delete c;
                        candidates_.erase(candidates_.begin() + static_cast<ptrdiff_t>(i));
                    }
                }
                // Without auto_join_ the filtered list itself is the success, even when it is
                // empty, and the owner collects the candidates.
                if (auto_join_) {
                    join_next();
                } else {
                    state_ = State::kListed;
                }
            }
            break;
        }
        case State::kJoining: {
            // A candidate whose join ended without a connection gives way to the next at once.
            while (state_ == State::kJoining) {
                // A missing record fails the whole machine, while a record that is over costs just
                // one candidate. When the last one is used up, join_next() sets kWaiting and the
                // loop ends.
                TransportRecord* r = services_->find(join_slot_);
                if (!r) {
                    result_ = NetResult{kNetRecordVanished, 0};
                    state_ = State::kFailed;
                } else if (record_over(r)) {
                    release_join();
                    join_next();
                } else if (r->state == TransportRecord::kConnected) {
                    state_ = State::kJoined;
                } else {
                    break;
                }
            }
            break;
        }
        case State::kJoined: {
            TransportRecord* r = services_->find(join_slot_);
            // A joined session is still watched until the slot is taken. With fewer than two
            // members there is nobody left to play with, so the machine gives the slot up and goes
            // back to waiting.
            if (!r) {
                result_ = NetResult{kNetRecordVanished, 0};
                state_ = State::kFailed;
            } else if (!r->connection() || r->connection()->member_count() < 2) {
                release_join();
                state_ = State::kWaiting;
            }
            break;
        }
        default:
            break;
    }
    return ended(status());
}

// kWaiting counts as running, so a search that found nothing does not end the machine; it repeats
// until something is joined, fails or cancel() is called.
int32_t SearchMachine::status() const {
    switch (state_) {
        case State::kWaiting:
        case State::kSearching:
        case State::kJoining:
            return kRunning;
        case State::kListed:
        case State::kJoined:
            return kSucceeded;
        case State::kCancelled:
            return kCancelled;
        default:
            return kFailed;
    }
}

bool SearchMachine::cancel() {
    release_search();
    release_join();
    clear_candidates();
    result_ = kNetResultCancelled;
    state_ = State::kCancelled;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Lookup machine

LookupMachine::LookupMachine(SessionServices* services, const JoinParameters& parameters, SessionSearch* search)
    : services_(services), parameters_(parameters), listener_(search) {}

LookupMachine::~LookupMachine() { release_search(); }

void LookupMachine::release_search() { stop_listening(services_, listener_); }

void LookupMachine::fail() {
    result_ = NetResult{kNetRecordVanished, 0};
    state_ = State::kFailed;
}

bool LookupMachine::update(float) {
    switch (state_) {
        case State::kWaitingForSearch: {
            SessionSearch* s = services_->find_search(listener_);
            if (!s) {
                fail();
                break;
            }
            const int32_t st = s->status();
            // A failed search ends the lookup like one without results rather than leaving it
            // waiting for ever.
            if (st != SessionSearch::kDone && st != SessionSearch::kFailed) break;
            // Just the first result is used; unlike the search machine, the lookup has no second
            // candidate to fall back on.
            SearchResult* first = st == SessionSearch::kDone && s->result_count() > 0 ? s->take_result(0) : nullptr;
            if (!first) {
                result_ = s->result();
                // A search can finish properly and still find nothing. Its result would then read
                // as a success, so it is replaced to keep a failed lookup from carrying an ok
                // result.
                if (result_.ok()) result_ = NetResult{kNetSearchFailed, 0};
                state_ = State::kFailed;
            } else {
                result_ = kNetResultDefault;
                // The filter's return value is a reason code: 0 accepts, and any other value
                // becomes the code of the lookup's result. The search machine uses its filter only
                // to drop the candidate.
                const int32_t refusal = filter_ ? filter_(*first, filter_user_) : 0;
                if (refusal != 0) {
                    result_ = NetResult{refusal, 0};
                    state_ = State::kFailed;
                } else {
                    slot_id_ = services_->start_join(join_request_for(*first, parameters_));
                    state_ = State::kJoining;
                }
            }
            // Comes after the last use of s, which may not survive the stop. It serves both
            // outcomes, and the delete below does nothing when no result was taken.
            release_search();
            delete first;
            break;
        }
        case State::kJoining: {
            TransportRecord* r = services_->find(slot_id_);
            if (!r) {
                fail();
            } else if (record_over(r)) {
                result_ = r->result;
                services_->release(slot_id_);
                slot_id_ = -1;
                state_ = State::kFailed;
            } else if (r->state == TransportRecord::kConnected) {
                state_ = State::kJoined;
            }
            break;
        }
        case State::kJoined: {
            TransportRecord* r = services_->find(slot_id_);
            if (!r) {
                fail();
            } else if (!r->connection() || r->connection()->member_count() < 2) {
                // Success is not final: later updates turn a joined lookup into a failure with
                // kNetHostLeft once fewer than two members remain.
                services_->release(slot_id_);
                result_ = NetResult{kNetHostLeft, 0};
                slot_id_ = -1;
                state_ = State::kFailed;
            }
            break;
        }
        default:
            break;
    }
    return ended(status());
}

int32_t LookupMachine::status() const {
    switch (state_) {
        case State::kIdle:
        case State::kWaitingForSearch:
        case State::kJoining:
            return kRunning;
        case State::kJoined:
            return kSucceeded;
        case State::kCancelled:
            return kCancelled;
        default:
            return kFailed;
    }
}

bool LookupMachine::cancel() {
    release_search();
    services_->release(slot_id_);
    slot_id_ = -1;
    result_ = kNetResultCancelled;
    state_ = State::kCancelled;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Session member

OnlineSessionMember::OnlineSessionMember(SessionServices* services, SessionPolicy* policy)
    : services_(services), policy_(policy) {
    // Both flags start equal but part later: platform_mode_ stays as set here, while update()
    // clears platform_host_ after a hosted session was closed.
    platform_mode_ = platform_host_ = g_transport_mode == kTransportPeerPlatform || g_transport_mode == kTransportTaskPlatform;
}

OnlineSessionMember::~OnlineSessionMember() {
    services_->release(slot_id_);
    search_.reset();
    host_.reset();
}

// True while the record behind handed_slot_ exists, is not cancelled and is not over.
// start_search() refuses to run during that time.
bool OnlineSessionMember::holds_session() const {
    const TransportRecord* r = services_->find(handed_slot_);
    return r && !r->cancelled && !record_over(r);
}

void OnlineSessionMember::start_search(bool until_found) {
    // A join in progress is not started again: a second search would find the same session and
    // connect to it a second time, and ending either connection leaves the session for both.
    if (search_ && (search_->state() == SearchMachine::State::kJoining ||
                    search_->state() == SearchMachine::State::kJoined))
        return;
    if (holds_session()) return;
    handed_slot_ = -1;
    search_ = std::make_unique<SearchMachine>(services_, policy_, profile_, bytes_, settings_.local, true);
    search_requested_ = true;
    // Matters in platform mode. With the flag, a failed search is reported and an idle one keeps
    // repeating; without it, update() drops the search so that hosting can have its turn.
    search_until_found_ = until_found;
    if (until_found) {
        result_ = kNetResultDefault;
        state_ = State::kRunning;
    }
}

void OnlineSessionMember::start_host() {
    host_ = std::make_unique<HostMachine>(services_, policy_, settings_, 1);
    search_requested_ = false;
}

// The old machines go first, and stop_machines() clears active_, so active_ has to be set again
// afterwards.
void OnlineSessionMember::resume_host(int32_t slot) {
    stop_machines();
    host_ = std::make_unique<HostMachine>(services_, policy_, settings_, 1, slot);
    search_requested_ = false;
    active_ = true;
    state_ = State::kRunning;
}

void OnlineSessionMember::start() {
    if (!platform_mode_ && !no_auto_host_) start_host();
    // With platform_host_ set nothing is started here; setting active_ is enough for update() to
    // start the host when no search is running.
    if (!platform_host_) {
        if (g_platform_kind != 0) {
            int32_t state = static_cast<int32_t>(perf_clock_microseconds_at(host::perf_counter()));
            // Scales the generator's 31-bit value to a fraction below 1 and then by
            // kHostDrawFactor; a step of 1073741824 gives 0.5 times the factor. The state is
            // seeded from the clock at each start, so repeated starts do not follow one sequence.
            const double draw = static_cast<double>(lcg31_step(state)) * (1.0 / 2147483648.0) * kHostDrawFactor;
            if (draw > kHostDrawThreshold) {
                start_host();
            } else {
                start_search();
            }
        } else {
            start_search();
        }
    }
    active_ = true;
    state_ = State::kRunning;
}

// Cancelling before the reset matters for the host, because its destructor only removes the
// listener, while cancel() also retracts the entry and releases the slot. With active_ cleared,
// update() starts no new machine.
void OnlineSessionMember::stop_machines() {
    active_ = false;
    if (search_) search_->cancel();
    search_.reset();
    if (host_) host_->cancel();
    host_.reset();
}

// Returns false as long as running() still holds, so the caller repeats the call until it returns
// true. Only then are the cancelled result and kShutDown set.
bool OnlineSessionMember::shutdown() {
    stop_machines();
    if (slot_id_ != -1) {
        services_->release(slot_id_);
        slot_id_ = -1;
    }
    if (running()) {
        state_ = State::kRunning;
        return false;
    }
    result_ = kNetResultCancelled;
    state_ = State::kShutDown;
    return true;
}

void OnlineSessionMember::update(float dt) {
    if (search_) {
        if (search_->update(dt)) {
            const int32_t st = search_->status();
            if (st == MatchOperation::kSucceeded) {
                // The slot must be taken before stop_machines(), whose cancel() would release a
                // join slot the machine still held.
                slot_id_ = search_->take_join_slot();
                state_ = State::kObtained;
                stop_machines();
            } else if (st == MatchOperation::kFailed && (!platform_mode_ || search_until_found_)) {
                state_ = State::kFailed;
                result_ = search_->result();
                stop_machines();
            }
            // Also drops a search that was cancelled or failed without a report, which frees the
            // member to start a host further down.
            search_.reset();
        } else if (platform_mode_ && !search_until_found_ && search_->state() == SearchMachine::State::kWaiting &&
                   !no_auto_host_) {
            // The search found nothing and would now sit out its interval. Cancelling it makes the
            // next update drop it, and the block at the end can then start a host, so searching
            // and hosting take turns.
            search_->cancel();
        }
    }
    if (host_) {
        host_->update(dt);
        if (host_->state() == HostMachine::State::kOpen) {
            if (SessionConnection* c = host_->connection()) {
                // The request found here has already passed the host machine's policy and member
                // check, because update() refused the ones before it. One request is admitted per
                // call.
                if (PendingJoinRequest* r = c->next_pending_request()) {
                    c->admit_request(r);
                    // Counts the members again right after the admission, so a session that has
                    // just become full is handed over below in this same call. The zero step adds
                    // no time.
                    host_->update(0.f);
                }
            }
        }
        if (host_->state() == HostMachine::State::kClosed) {
            // Tested before status(), which would report a closed session as a failure. The member
            // stays active with platform_host_ cleared, so in platform mode it turns to searching
            // once count_transports() is 0.
            if (SessionConnection* c = host_->connection()) c->adopt_profile(profile_);
            stop_machines();
            active_ = true;
            platform_host_ = false;
        } else {
            const int32_t st = host_->status();
            if (st == MatchOperation::kSucceeded && slot_id_ == -1) {
                SessionConnection* c = host_->connection();
                if (c) {
                    // Done by hand because cancel() skips both steps once the slot has been taken,
                    // and the connection would keep a pointer to a machine about to be deleted.
                    c->retract_entry(host_->local_key());
                    c->remove_listener(host_.get());
                }
                slot_id_ = host_->take_slot();
                state_ = State::kObtained;
                stop_machines();
            } else if (st == MatchOperation::kFailed) {
                state_ = State::kFailed;
                result_ = host_->result();
                stop_machines();
            }
            // Uses the status read before stop_machines(), since host_ may already be null here.
            if (MatchOperation::ended(st)) host_.reset();
        }
    }
    // Chooses the next machine when none is running. A host waits until the services have no
    // search left, and a search waits until they have no transport left, so the two do not
    // overlap. After a successful hand-over active_ is false and nothing is started.
    if (platform_mode_ && active_ && !running()) {
        if (platform_host_ || (search_requested_ && !no_auto_host_)) {
            if (services_->count_searches() == 0) start_host();
        } else if (services_->count_transports() == 0) {
            start_search();
        }
    }
}
