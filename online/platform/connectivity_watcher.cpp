/*
 * Turns a polled signed-on answer into queued (old, new) flag pairs. start() sets the endpoint and
 * whether changes are reported, begin() lets poll() work, and next_event() takes the oldest pair.
 * signed_on_ holds the last answer seen, which both poll() and query_flags() rely on.
 */
#include "online/platform/connectivity_watcher.h"

#include <cstring>

ConnectivityAccessor* g_connectivity_accessor = nullptr;

ConnectivityWatcher::ConnectivityWatcher() : endpoint_(PeerEndpoint::none()) {}

// A full queue refuses the new pair and keeps what it has.
bool ConnectivityWatcher::push(ConnectivityFlags old_flags, ConnectivityFlags new_flags) {
    if (event_count_ >= event_capacity_) return false;
    events_[event_count_][0] = old_flags;
    events_[event_count_][1] = new_flags;
    ++event_count_;
    return true;
}

void ConnectivityWatcher::start(const PeerEndpoint& endpoint, bool reporting) {
    endpoint_ = endpoint;
    reporting_ = reporting;
    // Assumes signed off, so a user already signed on shows up as a change at the first poll.
    signed_on_ = false;
    if (g_connectivity_accessor) {
        std::memset(&identity_, 0, sizeof identity_);
        const uint64_t id = g_connectivity_accessor->user_id();
        // The id fills the first 8 bytes and the other 24 stay zero.
        std::memcpy(identity_.bytes, &id, sizeof id);
        identity_.valid = 1;
    }
}

void ConnectivityWatcher::reset() {
    endpoint_ = PeerEndpoint::none();
    signed_on_ = false;
    reporting_ = false;
}

void ConnectivityWatcher::begin() {
    started_ = true;
    push(kConnectivityNone, kConnectivityOffline);
}

// Queued events stay readable. Reporting needs another start(), as begin() does not turn it back
// on.
void ConnectivityWatcher::stop() {
    started_ = false;
    reporting_ = false;
}

void ConnectivityWatcher::poll(float) {
    if (!started_) return;
    const bool answer = g_connectivity_accessor ? g_connectivity_accessor->signed_on() : true;
    if (answer == signed_on_) return;
    // Recorded even when not reporting, so query_flags() stays current.
    signed_on_ = answer;
    if (!reporting_) return;
    // Dropping the newest two of a full queue keeps an on/off sequence consistent: after off-on,
    // on-off, off-on, on-off, the first two remain and the new off-on follows.
    if (event_count_ >= event_capacity_) event_count_ -= 2;
    push(signed_on_ ? kConnectivityOffline : kConnectivityOnline, signed_on_ ? kConnectivityOnline : kConnectivityOffline);
}

void ConnectivityWatcher::announce() {
    if (!reporting_) return;
    const ConnectivityFlags current = signed_on_ ? kConnectivityOnline : kConnectivityOffline;
    // Pending events are discarded; the reader sees the current state leave and return instead.
    event_count_ = 0;
    push(current, kConnectivityNone);
    push(kConnectivityNone, current);
}

bool ConnectivityWatcher::next_event(PeerEndpoint* endpoint, ConnectivityFlags* new_flags,
                                     ConnectivityFlags* old_flags, WatchedIdentity* identity,
                                     WatchedIdentity* second_identity) {
    if (event_count_ == 0) return false;
    if (endpoint) *endpoint = endpoint_;
    if (new_flags) *new_flags = events_[0][1];
    if (old_flags) *old_flags = events_[0][0];
    if (identity) *identity = identity_;
    if (second_identity) *second_identity = identity_;
    // Shifts the rest down, so index 0 is always the oldest; with 3 queued, 2 pairs move.
    std::memmove(events_[0], events_[1], sizeof(events_[0]) * static_cast<size_t>(event_count_ - 1));
    --event_count_;
    return true;
}

ConnectivityFlags ConnectivityWatcher::query_flags(const PeerEndpoint& endpoint) const {
    ConnectivityFlags f = started_ && signed_on_ ? kConnectivityOnline : kConnectivityOffline;
    // With no endpoint set, no query counts as foreign. Otherwise a foreign one while offline
    // gives 0x801 | 0x20 = 0x821.
    if (endpoint_.kind != PeerEndpoint::kKindNone && !endpoint_.matches(endpoint)) f |= kConnectivityOtherEndpoint;
    return f;
}
