/*
 * Lets a test play the transport side of a session: it sets public fields, runs the session code,
 * then reads what the fakes recorded. An operation changes its record only when stepped, and a
 * search reports whatever status and results it was given. The connection holds eight member
 * slots; received messages come from `inbox` when the session polls, or go straight to listeners
 * through `deliver`, and the two paths do not feed each other. Counters reached through pointers
 * belong to the test and must outlive the fakes that update them.
 */
#pragma once
// Scripted stand-ins for what the session layer drives: transport operations and searches that
// move when the test says so, and a session connection that records every call.
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "online/session/session_connection.h"
#include "online/session/session_description.h"
#include "online/session/session_requests.h"
#include "online/session/transport_set.h"
#include "script/binding/transport_mode.h"

namespace session_test {

// Requests for tests that do not look into them.
inline const HostRequest& any_host_request() {
    // Static, so the returned reference stays valid after the call, even for code that keeps it.
    static const HostRequest r{};
    return r;
}
inline const JoinRequest& any_join_request() {
    static const JoinRequest r{};
    return r;
}
inline const SearchRequest& any_search_request() {
    static const SearchRequest r{};
    return r;
}

struct FakeDescription final : SessionDescription {
    int32_t capacity = 4;
    int32_t per_member = 2;
    NameHandle* name = nullptr;
    int32_t recording_value() const override { return 7; }
    int32_t member_capacity() const override { return capacity; }
    int32_t entries_per_member() const override { return per_member; }
    // Without a name set, this gives the pool's empty handle instead of null, so callers can use
    // the result as a name either way.
    NameHandle* session_name() const override { return name ? name : StringPool::instance().empty(); }
};

// Sets the transport mode for one test and restores it.
struct TransportModeScope {
    uint8_t saved;
    // The old mode is saved in the initialiser, before the body overwrites it. Nested scopes must
    // end in reverse order, which block scoping gives, or an inner mode would be restored last.
    explicit TransportModeScope(uint8_t mode) : saved(g_transport_mode) { g_transport_mode = mode; }
    ~TransportModeScope() { g_transport_mode = saved; }
};

// Kept apart from the operation so that `destroyed` can still be read once the operation is gone.
struct OpLog {
    int created = 0;
    int cancelled = 0;
    int destroyed = 0;
};

// Goes to `next_state` on its next step when one is set; a cancelled record winds down to 3.
class FakeOperation final : public TransportOperation {
public:
    FakeOperation(OpLog* log, SessionConnection* conn) : conn_(conn), log_(log) { ++log_->created; }
    ~FakeOperation() override { ++log_->destroyed; }
    // Cancellation is checked first, whether it came through `cancel` or the record's own flag,
    // and returns early: a `next_state` or result set for the same step is not applied.
    void step(float, TransportRecord& r) override {
        if (cancel_seen_ || r.cancelled) {
            r.state = TransportRecord::kEnded;
            return;
        }
        // The state is used once and reset to -1, which means "no change" because 0 and above
        // count as states. The result is not reset, so it is written again on each later step
        // while its kind is nonzero.
        if (next_state >= 0) r.state = next_state, next_state = -1;
        if (next_result.kind) r.result = next_result;
    }
    // Only notes the request; the record reaches kEnded on the next step.
    void cancel() override {
        ++log_->cancelled;
        cancel_seen_ = true;
    }
    SessionConnection* connection() override { return conn_; }
    int32_t next_state = -1;
    NetResult next_result{};
    // Not owned: the destructor leaves it alone, so the test keeps the connection alive for as
    // long as the operation may hand it out.
    SessionConnection* conn_;

private:
    OpLog* log_;
    bool cancel_seen_ = false;
};

// A search whose status and results the test sets.
class FakeSearchResult final : public SearchResult {
public:
    // The tag becomes the first id byte and the rest are zero, so results are told apart by tag
    // alone. `live`, when given, counts the instances that exist.
    explicit FakeSearchResult(uint8_t tag, int* live = nullptr) : live_(live) {
        std::memset(id_, 0, sizeof id_);
        id_[0] = tag;
        if (live_) ++*live_;
    }
    ~FakeSearchResult() override {
        if (live_) --*live_;
    }
    const uint8_t* member_id() const override { return id_; }
    const char* name() const override { return "result"; }
    // The copy shares the counter and is counted by its constructor: one result and its copy make
    // 2, and the counter is back to 0 when both are deleted. The caller owns the copy.
    SearchResult* copy() const override { return new FakeSearchResult(id_[0], live_); }

private:
    uint8_t id_[32];
    int* live_;
};

class FakeSearch final : public SessionSearch {
public:
    explicit FakeSearch(int* destroyed = nullptr) : destroyed_(destroyed) {}
    ~FakeSearch() override {
        // Deletes what was never taken; taken entries are null, and deleting null does nothing.
        for (SearchResult* r : results) delete r;
        if (destroyed_) ++*destroyed_;
    }
    void update(float) override {}
    void stop() override { ++stops; }
    int32_t status() const override { return status_value; }
    NetResult result() const override { return result_value; }
    int32_t result_count() const override { return static_cast<int32_t>(results.size()); }
    // Ownership passes to the caller and the slot is left null, not erased, so other indices stay
    // put. With one result, the first take of 0 returns it, the second returns null, and
    // `result_count` is still 1.
    SearchResult* take_result(int32_t i) override {
        if (i < 0 || i >= result_count() || !results[static_cast<size_t>(i)]) return nullptr;
        SearchResult* r = results[static_cast<size_t>(i)];
        results[static_cast<size_t>(i)] = nullptr;
        return r;
    }
    int32_t status_value = 1;
    NetResult result_value{};
    std::vector<SearchResult*> results;
    int stops = 0;

private:
    int* destroyed_;
};

// A connection that records what the session layer asks of it and serves scripted members and
// messages.
class FakeConnection final : public SessionConnection {
public:
    struct Message {
        std::vector<uint8_t> bytes;
        int32_t sender;
    };
    struct Sent {
        std::vector<uint8_t> bytes;
        std::vector<uint8_t> recipients;
        bool reliable;
    };
    FakeConnection() {
        // `present` has no initial value of its own, so each slot is marked free here before
        // anything reads it.
        for (auto& m : members) m.present = false;
    }
    struct Member {
        bool present;
        SessionMemberInfo info;
        std::string name;
    };
    // The index must be 0 to 7; it is not checked. The name is copied into the slot before
    // `info.name` is pointed at it, so the caller's text may go away, but the pointer lasts only
    // until the slot's name is next changed.
    void add_member(int32_t index, const char* name, uint8_t id_tag) {
        Member& m = members[static_cast<size_t>(index)];
        m.present = true;
        m.name = name;
        std::memset(&m.info.id, 0, sizeof m.info.id);
        m.info.id.bytes[0] = id_tag;
        m.info.name = m.name.c_str();
    }
    // Only the flag is cleared; the id and name stay in the slot, though `member_info` no longer
    // hands them out.
    void remove_member(int32_t index) override { members[static_cast<size_t>(index)].present = false; }

    bool receive(uint8_t* buffer, uint32_t capacity, uint32_t* out_size, int32_t* out_sender) override {
        if (inbox.empty()) return false;
        Message m = inbox.front();
        inbox.pop_front();
        // A message longer than the buffer is cut and its rest is lost, as it has already left the
        // queue: 300 bytes into a buffer of 256 gives 256.
        const uint32_t n = static_cast<uint32_t>(m.bytes.size()) < capacity ? static_cast<uint32_t>(m.bytes.size()) : capacity;
        std::memcpy(buffer, m.bytes.data(), n);
        *out_size = n;
        *out_sender = m.sender;
        return true;
    }
    void send(const uint8_t* data, uint32_t size, const uint8_t* recipients, int32_t count, bool reliable) override {
        // Bytes and recipients are copied, so the record stays valid when the caller reuses its
        // buffers.
        sent.push_back(Sent{{data, data + size}, {recipients, recipients + count}, reliable});
    }
    void add_listener(SessionListener* l) override { listeners.push_back(l); }
    void remove_listener(SessionListener* l) override {
        // Walks backwards so that an erase does not shift entries still to be visited. A listener
        // added twice is removed twice, and an unknown one changes nothing.
        for (size_t i = listeners.size(); i-- > 0;)
            if (listeners[i] == l) listeners.erase(listeners.begin() + static_cast<ptrdiff_t>(i));
    }
    void set_open(bool open, bool all, bool locked) override {
        // One number per call: open and locked but not all gives 4 + 1 = 5.
        open_calls.push_back((open ? 4 : 0) | (all ? 2 : 0) | (locked ? 1 : 0));
    }
    void close() override { ++closes; }
    // Requests stay in `requests` after they are handled; being listed in `done` is what hides
    // them, so repeated calls return the same one until it is admitted or disposed of.
    PendingJoinRequest* next_pending_request() override {
        for (PendingJoinRequest& r : requests)
            if (!r_done(&r)) return &r;
        return nullptr;
    }
    // An admitted member takes the first free index.
    void admit_request(PendingJoinRequest* r) override {
        admitted.push_back(r->id.bytes[0]);
        done.push_back(r);
        // With members at 0 and 2, the newcomer gets 1. When all eight are taken, the request
        // still counts as admitted but no member is added.
        for (int32_t i = 0; i < 8; ++i)
            if (!members[static_cast<size_t>(i)].present) {
                add_member(i, "joined", r->id.bytes[0]);
                break;
            }
    }
    void dispose_request(PendingJoinRequest* r, int32_t reason) override {
        disposed.push_back({r->id.bytes[0], reason});
        done.push_back(r);
    }
    // Lists the present members except the local one, in index order: members 0, 1 and 3 with
    // local 0 give {1, 3} and return 2, or {1} and 1 when the capacity is 1.
    int32_t fill_recipients(uint8_t* out, int32_t capacity, int32_t) override {
        int32_t n = 0;
        for (int32_t i = 0; i < 8 && n < capacity; ++i)
            if (members[static_cast<size_t>(i)].present && i != local) out[n++] = static_cast<uint8_t>(i);
        return n;
    }
    int32_t member_count() override {
        int32_t n = 0;
        for (const Member& m : members) n += m.present;
        return n;
    }
    const SessionMemberInfo* member_info(int32_t i) override {
        if (i < 0 || i > 7 || !members[static_cast<size_t>(i)].present) return nullptr;
        return &members[static_cast<size_t>(i)].info;
    }
    int32_t host_member_index() override { return host; }
    void publish_entry(const void* entry, bool) override {
        PeerEndpoint e;
        // The entry is read as the raw bytes of a PeerEndpoint, so the caller must pass at least
        // that many.
        std::memcpy(&e, entry, sizeof e);
        published.push_back(e);
    }
    void retract_entry(const PeerEndpoint& e) override { retracted.push_back(e); }
    void watch_entry(const uint8_t* id) override { watched.push_back(id[0]); }
    void unwatch_entry(const uint8_t* id) override { unwatched.push_back(id[0]); }
    int32_t local_member_index() override { return local; }
    int32_t connection_state() override { return state; }
    // Switching off is logged as -1 - i, so that member 0 can be told apart: 0 means on and -1
    // means off, and member 2 gives 2 or -3.
    void set_member_active(int32_t i, bool a) override { active_calls.push_back(a ? i : -1 - i); }
    void detach_prepare() override { ++detaches; }
    void on_attached() override { ++attaches; }
    bool is_closed() override { return closed_flag; }
    void adopt_profile(const MemberProfile&) override { ++adopted; }

    // Hands a message to every listener as the transport would when it arrives.
    void deliver(const std::vector<uint8_t>& bytes, int32_t sender) {
        // Goes through a copy of the list, so a listener may add or remove listeners while
        // handling the message. The change counts from the next delivery: one removed midway is
        // still called in this round.
        for (SessionListener* l : std::vector<SessionListener*>(listeners))
            l->on_message(bytes.data(), static_cast<uint32_t>(bytes.size()), sender);
    }

    Member members[8];
    std::deque<Message> inbox;
    std::vector<Sent> sent;
    std::vector<SessionListener*> listeners;
    std::vector<int> open_calls;
    std::vector<PendingJoinRequest> requests;
    // Holds addresses of elements in `requests`, so that vector should be filled before the first
    // request is handled; growing it can move the elements and make handled ones look new.
    std::vector<PendingJoinRequest*> done;
    std::vector<uint8_t> admitted;
    std::vector<std::pair<uint8_t, int32_t>> disposed;
    std::vector<PeerEndpoint> published;
    std::vector<PeerEndpoint> retracted;
    std::vector<uint8_t> watched;
    std::vector<uint8_t> unwatched;
    std::vector<int32_t> active_calls;
    int32_t host = 0;
    int32_t local = 0;
    int32_t state = 1;
    int closes = 0;
    int detaches = 0;
    int attaches = 0;
    int adopted = 0;
    bool closed_flag = false;

private:
    bool r_done(PendingJoinRequest* r) const {
        // Compares addresses, not contents, so two requests with the same id are handled
        // separately.
        for (PendingJoinRequest* d : done)
            if (d == r) return true;
        return false;
    }
};

}  // namespace session_test
