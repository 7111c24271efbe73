// Two online sessions meet over an in-process lobby transport: one hosts, the other searches,
// joins and is welcomed; entries published on one side appear on the other and leave with their
// member; a forged member-left record changes nothing; the match they play is rated.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "online/session/online_session.h"
#include "online/web/rating.h"
#include "tests/online/session/session_fakes.h"

namespace {

using namespace session_test;

// Declared ahead because a connection points to its lobby and the lobby to its connections. The
// connection methods that look into the lobby are therefore defined after both types.
struct Lobby;

// One member's side of a lobby session.
class LoopConnection final : public SessionConnection {
public:
    LoopConnection(Lobby* lobby, MemberId id, std::string name) : lobby_(lobby), id_(id), name_(std::move(name)) {}
    // Takes the oldest message, or returns false when none waits. A message longer than the buffer
    // is cut to the capacity and the rest is lost, as the whole message leaves the queue.
    bool receive(uint8_t* buffer, uint32_t capacity, uint32_t* out_size, int32_t* out_sender) override {
        if (inbox_.empty()) return false;
        // The pair is copied, not referenced, because the next line destroys the queue's element.
        const auto [bytes, sender] = inbox_.front();
        inbox_.pop_front();
        *out_size = std::min<uint32_t>(static_cast<uint32_t>(bytes.size()), capacity);
        std::memcpy(buffer, bytes.data(), *out_size);
        *out_sender = sender;
        return true;
    }
    void send(const uint8_t* data, uint32_t size, const uint8_t* recipients, int32_t count, bool) override;
    // A message reaches the session in two ways: it is queued for receive and also passed to the
    // listeners at once.
    void arrive(const uint8_t* data, uint32_t size, int32_t sender) {
        inbox_.push_back({std::vector<uint8_t>(data, data + size), sender});
        // Goes through a copy of the list, so a listener may add or remove listeners during the
        // call without upsetting the loop.
        for (SessionListener* l : std::vector<SessionListener*>(listeners_)) l->on_message(data, size, sender);
    }
    void add_listener(SessionListener* l) override { listeners_.push_back(l); }
    void remove_listener(SessionListener* l) override {
        // Runs backwards, so that erasing an entry does not shift those still to be visited.
        for (size_t i = listeners_.size(); i-- > 0;)
            if (listeners_[i] == l) listeners_.erase(listeners_.begin() + static_cast<ptrdiff_t>(i));
    }
    void notify_joined(int32_t i) {
        for (SessionListener* l : std::vector<SessionListener*>(listeners_)) l->on_member_joined(i);
    }
    // Each listener hears of the leaving first and of the removal right after it, before the next
    // listener hears of either.
    void notify_left(int32_t i) {
        for (SessionListener* l : std::vector<SessionListener*>(listeners_)) {
            l->on_member_left(i);
            l->on_member_removed(i);
        }
    }
    void set_open(bool, bool, bool) override {}
    void close() override;
    PendingJoinRequest* next_pending_request() override;
    void admit_request(PendingJoinRequest* r) override;
    void dispose_request(PendingJoinRequest* r, int32_t reason) override;
    int32_t fill_recipients(uint8_t* out, int32_t capacity, int32_t) override;
    int32_t member_count() override;
    const SessionMemberInfo* member_info(int32_t i) override;
    int32_t host_member_index() override { return 0; }
    void publish_entry(const void*, bool) override {}
    void retract_entry(const PeerEndpoint&) override {}
    // Keeps only the first byte of the identifier, which is enough to match a watch with its
    // unwatch at the end of the test.
    void watch_entry(const uint8_t* id) override { watched.push_back(id[0]); }
    void unwatch_entry(const uint8_t* id) override { unwatched.push_back(id[0]); }
    int32_t local_member_index() override { return index; }
    // Gives 2 once at least two slots are taken and 1 while a member is alone.
    int32_t connection_state() override { return member_count() >= 2 ? 2 : 1; }
    void set_member_active(int32_t, bool) override {}
    bool is_closed() override { return closed; }

    // The slot in the lobby, or -1 while the join still waits for the host. It keeps its value
    // after close.
    int32_t index = -1;
    bool closed = false;
    bool refused = false;
    std::vector<uint8_t> watched, unwatched;
    Lobby* lobby_;
    MemberId id_;
    std::string name_;
    // Backing store for member_info, which hands out a pointer to it, so it has to live as long as
    // the connection.
    SessionMemberInfo info_{};

private:
    std::deque<std::pair<std::vector<uint8_t>, int32_t>> inbox_;
    std::vector<SessionListener*> listeners_;
};

struct Lobby {
    // A member's index is its slot here, and the host takes slot 0. The pointers do not own; World
    // does.
    LoopConnection* members[8] = {};
    std::vector<std::pair<PendingJoinRequest, LoopConnection*>> pending;
};

// Delivery happens inside this call: the receivers' listeners run before it returns. Indices of 8
// and up and empty slots are passed over, and the sender is given as this connection's own slot.
void LoopConnection::send(const uint8_t* data, uint32_t size, const uint8_t* recipients, int32_t count, bool) {
    for (int32_t i = 0; i < count; ++i)
        if (recipients[i] < 8 && lobby_->members[recipients[i]]) lobby_->members[recipients[i]]->arrive(data, size, index);
}
void LoopConnection::close() {
    if (closed) return;
    // Set before anyone is told, so a listener that closes this connection again returns at once.
    closed = true;
    // A joiner that was not admitted holds no slot, so there is nobody to tell.
    if (index < 0) return;
    // The slot is emptied before the others are told, so member_count and member_info already
    // leave this member out when their listeners run.
    lobby_->members[index] = nullptr;
    for (LoopConnection* m : lobby_->members)
        if (m) m->notify_left(index);
}
// Only the member in slot 0 sees requests, oldest first. The pointer leads into the pending list
// and holds only until that list changes.
PendingJoinRequest* LoopConnection::next_pending_request() {
    return index == 0 && !lobby_->pending.empty() ? &lobby_->pending.front().first : nullptr;
}
void LoopConnection::admit_request(PendingJoinRequest* r) {
    for (size_t i = 0; i < lobby_->pending.size(); ++i) {
        if (&lobby_->pending[i].first != r) continue;
        // Read before the erase, which destroys the request that r points to.
        LoopConnection* joiner = lobby_->pending[i].second;
        lobby_->pending.erase(lobby_->pending.begin() + static_cast<ptrdiff_t>(i));
        // The joiner gets the lowest free slot: with the host in 0, the first guest becomes member
        // 1.
        for (int32_t slot = 0; slot < 8; ++slot) {
            if (lobby_->members[slot]) continue;
            joiner->index = slot;
            lobby_->members[slot] = joiner;
            // Those already present are told after the slot is filled, so they can look the
            // newcomer up. The joiner gets no notice about itself; its operation sees the index
            // change.
            for (LoopConnection* m : lobby_->members)
                if (m && m != joiner) m->notify_joined(slot);
            return;
        }
    }
}
void LoopConnection::dispose_request(PendingJoinRequest* r, int32_t) {
    for (size_t i = 0; i < lobby_->pending.size(); ++i)
        if (&lobby_->pending[i].first == r) {
            // Only marks the joiner. Its own operation finds the mark on its next step, closes the
            // connection and ends the record.
            lobby_->pending[i].second->refused = true;
            lobby_->pending.erase(lobby_->pending.begin() + static_cast<ptrdiff_t>(i));
            return;
        }
}
// Lists the taken slots other than this member's own, in rising order, and stops at the capacity.
int32_t LoopConnection::fill_recipients(uint8_t* out, int32_t capacity, int32_t) {
    int32_t n = 0;
    for (int32_t i = 0; i < 8 && n < capacity; ++i)
        if (lobby_->members[i] && i != index) out[n++] = static_cast<uint8_t>(i);
    return n;
}
int32_t LoopConnection::member_count() {
    int32_t n = 0;
    for (LoopConnection* m : lobby_->members) n += m != nullptr;
    return n;
}
const SessionMemberInfo* LoopConnection::member_info(int32_t i) {
    if (i < 0 || i > 7 || !lobby_->members[i]) return nullptr;
    LoopConnection* m = lobby_->members[i];
    // The name points into the member's own string, so the result stays good while that connection
    // exists, even after the member has left its slot.
    m->info_.name = m->name_.c_str();
    m->info_.id = m->id_;
    return &m->info_;
}

// The in-process transport: hosts make lobbies, searches list them, joins ask to be admitted.
struct World {
    // Lobbies and connections are kept until World itself goes, so the raw pointers in operations,
    // search results and slots stay valid after a member leaves.
    std::vector<std::unique_ptr<Lobby>> lobbies;
    std::vector<std::unique_ptr<LoopConnection>> connections;
    std::map<const TransportContext*, std::pair<MemberId, std::string>> who;  // per session
};
World* g_world = nullptr;

class HostOp final : public TransportOperation {
public:
    explicit HostOp(LoopConnection* c) : c_(c) {}
    // A host needs nobody's consent, so the first step connects it. Once it is cancelled or
    // closed, the step closes it, which is harmless the second time, and ends the record.
    void step(float, TransportRecord& r) override {
        if (r.cancelled || c_->closed) {
            c_->close();
            r.state = TransportRecord::kEnded;
        } else {
            r.state = TransportRecord::kConnected;
        }
    }
    void cancel() override { c_->close(); }
    SessionConnection* connection() override { return c_; }

private:
    LoopConnection* c_;
};

class JoinOp final : public TransportOperation {
public:
    explicit JoinOp(LoopConnection* c) : c_(c) {}
    // While the request is pending neither branch applies and the state stays as it was. Admission
    // shows as an index of 0 or more, a refusal as the mark set by dispose_request.
    void step(float, TransportRecord& r) override {
        if (r.cancelled || c_->refused || c_->closed) {
            c_->close();
            r.state = TransportRecord::kEnded;
        } else if (c_->index >= 0) {
            r.state = TransportRecord::kConnected;
        }
    }
    void cancel() override { c_->close(); }
    // Null until the host admits the join, so the session cannot send from a member without a
    // slot.
    SessionConnection* connection() override { return c_->index >= 0 ? c_ : nullptr; }

private:
    LoopConnection* c_;
};

struct LobbyResult final : SearchResult {
    // Reads the host's identifier from slot 0, so the lobby must still have its host; lobby_search
    // checks that first.
    explicit LobbyResult(Lobby* l) : lobby(l) { std::memcpy(id, l->members[0]->id_.bytes, 32); }
    const uint8_t* member_id() const override { return id; }
    const char* name() const override { return "lobby"; }
    Lobby* lobby;
    uint8_t id[32];
};

struct ListSearch final : SessionSearch {
    std::vector<SearchResult*> results;
    ~ListSearch() override {
        for (SearchResult* r : results) delete r;
    }
    void update(float) override {}
    void stop() override {}
    int32_t status() const override { return kDone; }
    NetResult result() const override { return {}; }
    int32_t result_count() const override { return static_cast<int32_t>(results.size()); }
    // Hands the result over to the caller and leaves null in its place, so the destructor deletes
    // only what nobody took. The count does not shrink, so the other indices stay the same.
    SearchResult* take_result(int32_t i) override {
        SearchResult* r = results[static_cast<size_t>(i)];
        results[static_cast<size_t>(i)] = nullptr;
        return r;
    }
};

LoopConnection* new_connection(const TransportStartArgs& a, Lobby* lobby) {
    // The lookup throws for an unknown context, so the test must register each session in who
    // before it starts anything.
    const auto& [id, name] = g_world->who.at(a.context);
    g_world->connections.push_back(std::make_unique<LoopConnection>(lobby, id, name));
    return g_world->connections.back().get();
}
TransportOperation* lobby_host(const TransportStartArgs& a, const HostRequest&) {
    g_world->lobbies.push_back(std::make_unique<Lobby>());
    Lobby* lobby = g_world->lobbies.back().get();
    LoopConnection* c = new_connection(a, lobby);
    c->index = 0;
    lobby->members[0] = c;
    return new HostOp(c);
}
// The candidate has to be a LobbyResult, as the cast does not check it. The new connection keeps
// index -1 and waits in the pending list until the host admits or refuses it.
TransportOperation* lobby_join(const TransportStartArgs& a, const JoinRequest& r) {
    Lobby* lobby = static_cast<const LobbyResult*>(r.candidate)->lobby;
    LoopConnection* c = new_connection(a, lobby);
    PendingJoinRequest request{};
    request.id = c->id_;
    lobby->pending.push_back({request, c});
    return new JoinOp(c);
}
SessionSearch* lobby_search(const TransportStartArgs& a, const SearchRequest&) {
    auto* s = new ListSearch();
    // Leaves out lobbies whose host has gone, and the searcher's own lobby, recognised by the
    // first byte of the identifier (0xA1 and 0xB2 in the test).
    for (auto& l : g_world->lobbies)
        if (l->members[0] && !l->members[0]->closed && g_world->who.at(a.context).first.bytes[0] !=
                                                             l->members[0]->id_.bytes[0])
            s->results.push_back(new LobbyResult(l.get()));
    return s;
}
const TransportFamily kLobbyFamily{lobby_host, lobby_join, lobby_search};

struct Owner final : RatingProfileOwner {
    int32_t id;
    std::map<std::string, double> fields;
    explicit Owner(int32_t i) : id(i) {}
    int32_t local_user_count() const override { return 1; }
    bool user_is_valid(int32_t) const override { return true; }
    int32_t user_id(int32_t) const override { return id; }
    bool set_profile_field(int32_t, const char* f, const void* v, uint32_t) override {
        // Reads eight bytes as a double whatever size is passed, so it suits only fields of that
        // type.
        std::memcpy(&fields[f], v, 8);
        return true;
    }
};

TEST(TwoSessions, FindEachOtherReplicateEntriesAndRateTheirMatch) {
    World world;
    g_world = &world;
    FakeDescription description;
    OnlineSessionArgs args;
    args.description = &description;
    auto host = OnlineSession::create(args);
    auto guest = OnlineSession::create(args);
    // Replaces the default families before anything starts. The same family fills both places, so
    // the choice by adapter does not matter.
    for (auto* s : {host.get(), guest.get()}) s->transport_set().set_families(TransportFamilies{{&kLobbyFamily, &kLobbyFamily}});
    MemberId host_id{}, guest_id{};
    host_id.bytes[0] = 0xA1;
    guest_id.bytes[0] = 0xB2;
    world.who[&host->context()] = {host_id, "amy"};
    world.who[&guest->context()] = {guest_id, "bob"};
    const uint8_t blob[] = {'p', 'i', 't', 'c', 'h'};
    host->set_start_data(blob, sizeof blob);

    host->member().start_host();
    guest->member().start_search();
    int64_t t = 0;
    // Both sessions are updated in turn, as each step of the join needs the other side to answer.
    // The limit of 20 frames makes a join that gets stuck fail in the checks below.
    for (int frame = 0; frame < 20 && !(guest->session_state().attached() && !guest->session_state().joining()); ++frame) {
        host->update(0.016, t);
        guest->update(0.016, t);
    }
    ASSERT_TRUE(host->session_state().attached());
    ASSERT_TRUE(guest->session_state().attached());
    ASSERT_FALSE(guest->session_state().joining());
    EXPECT_EQ(guest->session_state().session_blob(), std::vector<uint8_t>(blob, blob + sizeof blob));
    EXPECT_EQ(guest->session_state().local_index(), 1);
    // Being welcomed is not the end of the exchange: these frames let names and entries cross
    // before they are checked.
    for (int frame = 0; frame < 3; ++frame) {
        host->update(0.016, t);
        guest->update(0.016, t);
    }
    ASSERT_NE(guest->session_state().name(0), nullptr);
    EXPECT_STREQ(guest->session_state().name(0)->name->c_str(), "amy");
    EXPECT_STREQ(guest->session_state().name(1)->name->c_str(), "bob");
    EXPECT_STREQ(host->session_state().name(1)->name->c_str(), "bob");

    // Each side's local entry shows on the other, owned by its member.
    ASSERT_EQ(guest->session_state().stream().remote_entries().size(), 1u);
    EXPECT_EQ(guest->session_state().stream().remote_entries()[0].member_index, 0);
    ASSERT_EQ(host->session_state().stream().remote_entries().size(), 1u);
    EXPECT_EQ(host->session_state().stream().remote_entries()[0].member_index, 1);

    // A forged member-left record from the guest about itself changes nothing on the host.
    StreamRecord forged = StreamRecord::defaults();
    forged.kind = StreamRecord::kMemberLeft;
    // The guest's own index, the same 1 as checked above. The record goes straight through the
    // connection, past the guest's session, which would otherwise have to leave to send it.
    forged.value = 1;
    uint8_t message[kStreamMessageBytes];
    write_stream_message(forged, message);
    SessionConnection* guest_conn = guest->services().connection(guest->session_state().slot_id());
    ASSERT_NE(guest_conn, nullptr);
    const uint8_t to_host = 0;
    guest_conn->send(message, sizeof message, &to_host, 1, true);
    host->update(0.016, t);
    EXPECT_EQ(host->session_state().stream().remote_entries().size(), 1u);

    // The guest leaves: its entry leaves the host with it.
    guest->leave();
    // The guest is updated before the host: closing its connection is what tells the host's
    // listeners, and the host's update then finds the member gone.
    guest->update(0.016, t);  // its transport winds the cancelled connection down
    host->update(0.016, t);
    EXPECT_TRUE(host->session_state().stream().remote_entries().empty());
    // The cast holds because the lobby family creates no other kind of connection.
    auto* host_conn = static_cast<LoopConnection*>(host->services().connection(host->session_state().slot_id()));
    ASSERT_NE(host_conn, nullptr);
    // Exactly one entry was unwatched, and it is the first one the host had watched, which ties
    // the clean-up to the guest's entry.
    EXPECT_EQ(host_conn->unwatched, (std::vector<uint8_t>{host_conn->watched.at(0)}));

    // The match they played is rated and both profiles are written.
    Owner amy(1), bob(2);
    // Both players start from the same default rating, so the changes mirror each other: what amy
    // gains over 1000, bob loses, within rounding.
    const RatedPlayer players[] = {{Rating{}, 1, 1, 1}, {Rating{}, 2, 1, 2}};
    EXPECT_EQ(rate_match_result(amy, players, 2, 1), 1);
    EXPECT_EQ(rate_match_result(bob, players, 2, 1), 1);
    EXPECT_GT(amy.fields.at(kRatingMeanField), 1000.0);
    EXPECT_LT(bob.fields.at(kRatingMeanField), 1000.0);
    EXPECT_NEAR(amy.fields.at(kRatingMeanField) - 1000.0, 1000.0 - bob.fields.at(kRatingMeanField), 1e-9);

    // The sessions go while World still holds the connections they use; the global is cleared
    // last, because World is a local of this test.
    host.reset();
    guest.reset();
    g_world = nullptr;
}

}  // namespace
