// The record queue and its board requests over real HTTP on loopback: query spacing, rows sorted
// by position, start positions of the query kinds, submissions and eviction, handles that go away.
#include "online/web/async_request_queue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "host/testing/http_server.h"
#include "host/thread/thread.h"
#include "online/platform/online_service.h"
#include "online/player_service.h"
#include "online/net/platform_services.h"
#include "host/testing/gamesdk_control.h"
#include "host/testing/peer_sdk_control.h"
#include "online/web/board_query.h"
#include "online/web/http_web_request.h"
#include "platform/text/text_table.h"
#include "tests/support/text_table_file.h"

using host::testing::HttpScriptedReply;
using host::testing::LoopbackHttpServer;

namespace {

HttpScriptedReply reply(int32_t status, std::string body) {
    HttpScriptedReply r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

// The signed-in player of these tests. With 5 in the first data byte and zeros after it, the
// identity reads as member number 5, which the paging test expects as "5," at the head of the
// member header.
class Member : public OnlineService {
public:
    Member() : OnlineService(nullptr) {
        id.kind = 1;
        id.data[0] = 5;
    }
    const std::string* user_name() const override { return &user; }
    const PlatformIdentity* identity() const override { return &id; }
    // Open to the tests, which change them in place: FailuresBeforeAnyRequest sets id.kind to 0 to
    // get a player without an identity.
    std::string user = "ann";
    PlatformIdentity id;
};

// Builds a 16-byte record layout. Each field gives its name, its byte offset and a number for its
// value type. The tests read score as four bytes at 0, grade as one byte at 4 and total as eight
// bytes at 8, so bytes 5 to 7 are padding.
RecordSchema runs_schema(int32_t variant = 0) {
    RecordSchema s;
    s.name = "runs";
    s.variant = variant;
    s.fields = {{"score", 0, 2}, {"grade", 4, 0}, {"total", 8, 3}};
    return s;
}

class QueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.ok());
        http.start();
        // The endpoint is what lets this service take submissions; once it is cleared, submit
        // finishes at once with kind 0x10001 and posts nothing.
        member.set_endpoint(PeerEndpoint::none(), 0, 7);
        list.add_service(&member);
        // The order fixes the indices the tests use: schema 0 is board "runs", schema 1 is the
        // same layout with variant 3, board "runs_3".
        ASSERT_TRUE(queue.add_schemas({runs_schema(), runs_schema(3)}));
    }
    // The client stops while the queue, the layer and the server still exist; the fixture's
    // members are destroyed only after this.
    void TearDown() override { http.stop(); }
    // Ticks the queue until done() holds. dt is the queue's own time and the 2 ms sleep is real
    // time for the HTTP threads, so the two run apart: a dt of 0.0 waits for replies without using
    // up the query spacing, and 1.0 passes three seconds in three ticks. It gives up after 2500
    // ticks, at least five real seconds. The queue is ticked once before done() is first asked.
    bool ticks_until(const std::function<bool()>& done, double dt = 0.01) {
        for (int i = 0; i < 2500; ++i) {
            queue.tick(dt);
            if (done()) return true;
            host::sleep_ms(2);
        }
        return false;
    }

    // Declaration order matters. The layer is built from the client and the server's address, and
    // the queue from the service list, so each must come after what it uses; destruction then runs
    // the other way, the queue first and the server last.
    LoopbackHttpServer server;
    HttpClient http;
    HttpWebRequestLayer layer{http, server.url("/api")};
    Member member;
    ServiceList list;
    RecordRequester requester{"scores-panel"};
    AsyncRequestQueue queue{nullptr, nullptr, nullptr, &list};
};

TEST_F(QueueTest, RowsArriveSortedByPositionWithTheirFields) {
    // The rows come out of order and uneven on purpose: position 7 appears twice, "three" has an
    // empty member and a field the schema lacks, and the last two rows have no fields at all. None
    // of this may fail the reply or drop a row.
    server.queue_reply(reply(200, R"({"board": "runs", "entries": [
        {"position": 7, "member": "-12", "name": "seven", "fields": {"score": 70, "grade": "B", "total": 9000000000}},
        {"position": 3, "member": "", "name": "three", "fields": {"score": -3, "unknown": 1}},
        {"position": 7, "member": "8", "name": "seven-b"},
        {"position": 5, "member": "5", "name": "five"}]})"));
    // The queue fills this array through the pointer long after query() has returned, so it must
    // outlive the query. Declared before the handle, it is destroyed after it.
    StoredRecordArray out;
    auto h = queue.query(0, 0, member, 9, &out, 10, &requester);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(ticks_until([&] { return async_state_is_final(h->state()); }));
    EXPECT_EQ(h->state(), kAsyncSucceeded);
    ASSERT_EQ(out.size(), 4u);
    std::vector<std::string> names;
    for (const StoredRecord& r : out) names.push_back(r.name);
    // Equal positions: the later row goes before the earlier one.
    EXPECT_EQ(names, (std::vector<std::string>{"three", "five", "seven-b", "seven"}));
    // Of the two rows at position 7, "seven" came first in the reply and so ends up last, at index
    // 3.
    const StoredRecord& seven = out[3];
    int64_t id;
    std::memcpy(&id, seven.member_id.data.data(), 8);
    EXPECT_EQ(id, -12);
    EXPECT_EQ(seven.member_id.kind, 1);
    EXPECT_EQ(out[0].member_id.kind, 0);  // empty member text
    // The record has the schema's full size, whatever fields the reply gave.
    ASSERT_EQ(seven.record.size(), 16u);
    int32_t score;
    std::memcpy(&score, seven.record.data(), 4);
    EXPECT_EQ(score, 70);
    EXPECT_EQ(seven.record[4], 'B');
    int64_t total;
    // Nine thousand million does not fit in 32 bits, so this also shows that the field is stored
    // in full width.
    std::memcpy(&total, seven.record.data() + 8, 8);
    EXPECT_EQ(total, 9'000'000'000);
    std::memcpy(&score, out[0].record.data(), 4);
    EXPECT_EQ(score, -3);
    // Delivered rows go on holding their cache blocks, one for each row; the queue does not give
    // them back when the query ends.
    EXPECT_EQ(queue.cache_in_use(), 4);

    auto q = server.requests().at(0);
    EXPECT_EQ(q.method, "GET");
    // The offset counts from zero and the board's positions from one, so offset 9 asks for
    // start=10.
    EXPECT_EQ(q.path, "/api/boards/runs/rows?start=10&count=10");
}

// A reply whose rows overrun the free cache evicts the oldest rows; the new rows take the blocks
// given back and those never used, and every row arrives whole.
TEST_F(QueueTest, RowsPastTheFreeCacheEvictTheOldestAndArriveWhole) {
    // Position, name and score of a row all come from the same number, so a row put together from
    // two different blocks would show up as a mismatch.
    auto board = [](int32_t rows, int32_t first) {
        std::string body = R"({"board": "runs", "entries": [)";
        for (int32_t i = 0; i < rows; ++i)
            body += (i ? "," : "") + std::string(R"({"position": )") + std::to_string(first + i) + R"(, "name": "r)" +
                    std::to_string(first + i) + R"(", "fields": {"score": )" + std::to_string(first + i) + "}}";
        return reply(200, body + "]}");
    };
    // The cache holds 2048 rows. Round 0 takes 1500 and leaves 548 free. Round 1 needs 1500 again,
    // so 952 old rows must go: 548 old and 1500 new rows then fill the cache exactly.
    for (int32_t round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        server.queue_reply(board(1500, round * 10000));
        StoredRecordArray out;
        auto h = queue.query(0, 0, member, 0, &out, 1500, &requester);
        ASSERT_NE(h, nullptr);
        ASSERT_TRUE(ticks_until([&] { return async_state_is_final(h->state()); }));
        ASSERT_EQ(h->state(), kAsyncSucceeded);
        ASSERT_EQ(out.size(), 1500u);
        // Samples rows 0, 499, 998 and 1497, so that both the start and the end of the reply are
        // looked at.
        for (int32_t i = 0; i < 1500; i += 499) {
            const int32_t want = round * 10000 + i;
            EXPECT_EQ(out[i].position, want);
            EXPECT_EQ(out[i].name, "r" + std::to_string(want));
            int32_t score;
            std::memcpy(&score, out[i].record.data(), 4);
            EXPECT_EQ(score, want);
        }
        EXPECT_EQ(queue.cache_in_use(), round == 0 ? 1500 : 2048);
    }
    EXPECT_EQ(queue.cache_high_water(), 2048);
}

TEST_F(QueueTest, ReplyOfAnotherBoardDeliversNoRows) {
    // "runs_3" differs from the board asked for only in its variant, and is itself a known schema
    // of this queue. The reply must still not count as one for "runs".
    server.queue_reply(reply(200, R"({"board": "runs_3", "entries": [{"position": 1, "name": "x"}]})"));
    // Starts with two rows, so an empty array at the end proves that the queue cleared it and did
    // not just leave it alone.
    StoredRecordArray out(2);  // cleared on delivery
    auto h = queue.query(0, 0, member, 0, &out, 5, &requester);
    ASSERT_TRUE(ticks_until([&] { return async_state_is_final(h->state()); }));
    EXPECT_EQ(h->state(), kAsyncSucceeded);
    EXPECT_TRUE(out.empty());
}

TEST_F(QueueTest, QueriesStartThreeSecondsApartAndNeverBeforeASubmission) {
    // One reply serves the submission and both queries, so the order in which the requests arrive
    // does not matter to the server.
    server.set_default_reply(reply(200, R"({"board": "runs"})"));
    StoredRecordArray a, b;
    std::vector<uint8_t> bytes(16, 0);
    // Schema 1 is variant 3, hence the "runs_3" in the posted path; the 16 bytes are its full
    // record size.
    auto sub = queue.submit(member, RecordValue{queue.schema_at(1), bytes.data(), 16}, &requester);
    auto h1 = queue.query(0, 0, member, 0, &a, 5, &requester);
    auto h2 = queue.query(0, 0, member, 0, &b, 5, &requester);
    // The submission goes first; no query starts while it is queued.
    ASSERT_TRUE(ticks_until([&] { return async_state_is_final(sub->state()); }, 0.0));
    EXPECT_EQ(sub->state(), kAsyncSucceeded);
    EXPECT_EQ(server.request_count(), 1u);
    auto first = server.requests().at(0);
    EXPECT_EQ(first.method, "POST");
    EXPECT_EQ(first.path, "/api/boards/runs_3/records");
    EXPECT_NE(first.body.find("\"score\""), std::string::npos);
    // The first query starts on the next tick, the second only 3.0 s of ticks later.
    ASSERT_TRUE(ticks_until([&] { return async_state_is_final(h1->state()); }, 0.0));
    EXPECT_EQ(server.request_count(), 2u);
    // The clock stood still while the first query ran, so these ticks bring it to 2.9 s after that
    // start, just short of the spacing.
    for (int i = 0; i < 29; ++i) queue.tick(0.1);  // 2.9 s
    // Gives a query that started too early the real time to reach the server, so that the count
    // below would show it.
    host::sleep_ms(30);
    EXPECT_EQ(server.request_count(), 2u);
    EXPECT_EQ(h2->state(), kAsyncPending);
    // Goes to 3.1 s rather than exactly 3.0, because thirty additions of 0.1 need not sum to 3.0
    // in floating point.
    queue.tick(0.2);
    ASSERT_TRUE(ticks_until([&] { return async_state_is_final(h2->state()); }, 0.0));
    EXPECT_EQ(server.request_count(), 3u);
}

TEST_F(QueueTest, StartPositionsOfTheQueryKinds) {
    // Kind 0 starts at offset + 1 and never below 1: offset 9 gives 10, offset -5 gives 1. Kind 2
    // turns its offset into a start in the same way, 4 giving 5, but asks for 100 rows with
    // friends=1 whatever count the caller passed.
    struct Case {
        int32_t kind;
        int32_t offset;
        int32_t count;
        HttpScriptedReply lookup;  // kind 1 only
        const char* path;
    } cases[] = {
        {0, -5, 10, {}, "/api/boards/runs/rows?start=1&count=10"},
        {0, 9, 10, {}, "/api/boards/runs/rows?start=10&count=10"},
        {1, 0, 10, reply(200, R"({"position": 3})"), "/api/boards/runs/rows?start=1&count=10"},
        {1, 0, 10, reply(200, R"({"position": 50})"), "/api/boards/runs/rows?start=45&count=10"},
        {1, 0, 10, reply(404, ""), "/api/boards/runs/rows?start=1&count=10"},
        {1, 20, 10, reply(404, ""), "/api/boards/runs/rows?start=16&count=10"},
        {2, 4, 10, {}, "/api/boards/runs/rows?start=5&count=100&friends=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The server's request list grows over all cases, so this is the index of the current
        // case's first request.
        const size_t before = server.request_count();
        // Kind 1 first looks up the member's position, so that reply must be queued ahead of the
        // rows. The cases fit start = position + offset - count / 2, at least 1, with a 404
        // counting as position 1: 50 + 0 - 5 = 45, 3 + 0 - 5 is raised to 1, and 1 + 20 - 5 = 16.
        if (c.kind == 1) server.queue_reply(c.lookup);
        server.queue_reply(reply(200, R"({"board": "runs"})"));
        StoredRecordArray out;
        auto h = queue.query(0, c.kind, member, c.offset, &out, c.count, &requester);
        // One second of queue time per tick gets past the three-second spacing since the previous
        // case in a few ticks.
        ASSERT_TRUE(ticks_until([&] { return async_state_is_final(h->state()); }, 1.0));
        EXPECT_EQ(h->state(), kAsyncSucceeded);
        auto q = server.requests();
        if (c.kind == 1) {
            EXPECT_EQ(q.at(before).path, "/api/boards/runs/member");
        }
        EXPECT_EQ(q.back().path, c.path);
    }
    // A failed lookup (not a missing member) ends the query with its outcome.
    server.queue_reply(reply(500, ""));
    StoredRecordArray out;
    auto h = queue.query(0, 1, member, 0, &out, 10, &requester);
    ASSERT_TRUE(ticks_until([&] { return async_state_is_final(h->state()); }, 1.0));
    EXPECT_EQ(h->state(), kAsyncFailed);
    // The second value of the result carries the HTTP status, 500 here.
    EXPECT_EQ(h->net_result(), (NetResult{0x2000a, 500}));
}

// A member listing that ends at once with the given members (or fails).
struct Listing final : MemberListing {
    std::vector<PlatformIdentity> listed;
    int32_t final_state = kAsyncSucceeded;
    // Finished on the first update, so the queue can read the members or the failure straight
    // away.
    bool update(float) override { return true; }
    int32_t state() const override { return final_state; }
    NetResult net_result() const override { return final_state == kAsyncSucceeded ? NetResult{} : NetResult{0x2000a, 503}; }
    bool cancel() override { return true; }
    const std::vector<PlatformIdentity>& members() const override { return listed; }
};
// Hands out listings of `members` identities numbered from 101 upwards, and counts in `made` how
// often the queue asked for one.
struct Listings final : MemberListingSource {
    int32_t members = 0;
    int32_t final_state = kAsyncSucceeded;
    int32_t made = 0;
    std::unique_ptr<MemberListing> list_members(const OnlineService&) override {
        ++made;
        auto l = std::make_unique<Listing>();
        l->final_state = final_state;
        for (int32_t i = 1; i <= members; ++i) l->listed.push_back(identity_from_member_text(std::to_string(100 + i).c_str()));
        return l;
    }
};

// Takes places in the listing, not member numbers: joined_members(1, 3) gives "101,102,103".
std::string joined_members(int32_t first, int32_t last) {
    std::string s;
    for (int32_t i = first; i <= last; ++i) s += (s.empty() ? "" : ",") + std::to_string(100 + i);
    return s;
}

// With a member listing, the friends read is followed by pages of at most 100 listed members, the
// requesting member ahead of the first page, until `count` members were asked for; rows of every
// read land in the one result.
TEST_F(QueueTest, FriendsQueryPagesThroughTheMemberListing) {
    Listings listings;
    // More members than the 150 asked for below, so paging has to stop at the count and not at the
    // end of the listing: one page of 100, then one of 50.
    listings.members = 230;
    queue.set_member_listing_source(&listings);
    // Replies are handed out in order: the friends read, the first page, the second page. Their
    // positions fall from 9 to 2, so the sorted result must come out in the reverse of the order
    // of arrival.
    server.queue_reply(reply(200, R"({"board": "runs", "entries": [{"position": 9, "member": "7", "name": "friend"}]})"));
    server.queue_reply(reply(200, R"({"board": "runs", "entries": [{"position": 4, "member": "101", "name": "p1"}]})"));
    server.queue_reply(reply(200, R"({"board": "runs", "entries": [{"position": 2, "member": "250", "name": "p2"}]})"));
    StoredRecordArray out;
    // The progress texts come from the text table; its format is filled in, never run as one.
    const std::string texts = text_table_file(
        {{"OnlineQueueFindingRows", "Suche..."}, {"OnlineQueueReadingRows", "%d ab %i (%s%n 100%%)"}});
    ASSERT_TRUE(TextTable::load_bytes(texts.data(), static_cast<int64_t>(texts.size()), false));
    auto h = queue.query(0, 2, member, 0, &out, 150, &requester);
    std::vector<std::string> progress;
    const bool finished = ticks_until([&] {
        // Keeps a text only when it differs from the last one kept, so the list shows each change
        // once however many ticks a text stays.
        if (progress.empty() || progress.back() != queue.progress_text()) progress.push_back(queue.progress_text());
        return async_state_is_final(h->state());
    });
    // The text table is shared by the whole process, so it is unloaded before the assertion, which
    // would leave the test on failure with the table still loaded.
    TextTable::unload();
    ASSERT_TRUE(finished);
    EXPECT_EQ(h->state(), kAsyncSucceeded);
    EXPECT_EQ(listings.made, 1);
    const auto q = server.requests();
    ASSERT_EQ(q.size(), 3u);
    // The three reads share one path. What moves a page on is the member list in the header, not
    // the start position.
    const char* kPage = "/api/boards/runs/rows?start=1&count=100&friends=1";
    std::string members;
    EXPECT_EQ(q[0].path, kPage);
    EXPECT_FALSE(q[0].header(kBoardMembersHeader)) << "the friends read lists nobody";
    EXPECT_EQ(q[1].path, kPage);
    ASSERT_TRUE(q[1].header(kBoardMembersHeader, &members));
    // The requesting member comes on top of the page limit, so this header names 101 members.
    EXPECT_EQ(members, "5," + joined_members(1, 100)) << "the requesting member, then the first 100";
    ASSERT_TRUE(q[2].header(kBoardMembersHeader, &members));
    EXPECT_EQ(members, joined_members(101, 150)) << "only up to the count asked for";
    // The first number is the count asked for, the second the listed members already asked for: 0
    // before the first page, 100 before the second. "%s%n" stays as plain text, "%%" becomes one
    // percent sign, and the text is empty once the query is over.
    EXPECT_EQ(progress, (std::vector<std::string>{"Suche...", "150 ab 0 (%s%n 100%)", "150 ab 100 (%s%n 100%)", ""}));
    std::vector<std::string> names;
    for (const StoredRecord& r : out) names.push_back(r.name);
    EXPECT_EQ(names, (std::vector<std::string>{"p2", "p1", "friend"}));

    // A listing that fails ends the query with its outcome after the friends read.
    listings.final_state = kAsyncFailed;
    server.queue_reply(reply(200, R"({"board": "runs"})"));
    auto failed = queue.query(0, 2, member, 0, &out, 10, &requester);
    ASSERT_TRUE(ticks_until([&] { return async_state_is_final(failed->state()); }, 1.0));
    EXPECT_EQ(failed->state(), kAsyncFailed);
    EXPECT_EQ(failed->net_result(), (NetResult{0x2000a, 503}));
    // Three requests from the query above and one friends read; with no members to ask for, no
    // page follows.
    EXPECT_EQ(server.request_count(), 4u);
}

// A friends list the test fills by hand.
struct HandFriends final : PlatformFriends {
    bool start_ok = true;
    AsyncState final_state = kAsyncSucceeded;
    int polls = 0, cancels = 0;
    // Goes to pending even when the start is refused, so the listing has to go by the return value
    // and not by the state.
    bool load() override {
        state_ = kAsyncPending;
        return start_ok;
    }
    bool poll() override {
        // The first poll still waits and the second finishes, which lets the tests see a listing
        // in its pending state.
        if (++polls < 2) return false;
        state_ = final_state;
        if (final_state == kAsyncFailed) error_ = NetResult{0x10003, 7};
        return true;
    }
    void cancel() override { ++cancels; }
    // The tag becomes the first identity byte, and `set` decides whether the entry counts as
    // having an identity.
    void add(uint8_t tag, bool set) {
        FriendEntry e{};
        e.identity.bytes[0] = tag;
        e.identity.flag = set ? 1 : 0;
        entries_.push_back(e);
    }
};

TEST(FriendsMemberListingTest, ListsTheLoadedFriendsWithAnIdentity) {
    auto friends = std::make_unique<HandFriends>();
    friends->add(4, true);
    friends->add(5, false);
    friends->add(6, true);
    FriendsMemberListing listing(std::move(friends));
    EXPECT_FALSE(listing.update(0.1f));
    EXPECT_EQ(listing.state(), kAsyncPending);
    EXPECT_TRUE(listing.update(0.1f));
    EXPECT_EQ(listing.state(), kAsyncSucceeded);
    // Friend 5 has no identity and is left out; the other two keep their order.
    ASSERT_EQ(listing.members().size(), 2u);
    EXPECT_EQ(listing.members()[0].data[0], 4);
    EXPECT_EQ(listing.members()[1].data[0], 6);
    EXPECT_EQ(listing.members()[1].kind, 1);

    // A refused start ends with kNetNoOperation, although the list's own final state says success;
    // a load that fails later passes on the error of the friends list unchanged.
    struct Case {
        bool start_ok;
        AsyncState final_state;
        NetResult result;
    } failures[] = {{false, kAsyncSucceeded, {kNetNoOperation, 0}}, {true, kAsyncFailed, {0x10003, 7}}};
    for (const Case& c : failures) {
        auto f = std::make_unique<HandFriends>();
        f->start_ok = c.start_ok;
        f->final_state = c.final_state;
        // There is a friend to list, so the empty member list below comes from the failure and not
        // from an empty friends list.
        f->add(1, true);
        FriendsMemberListing failed(std::move(f));
        while (!failed.update(0.1f)) {
        }
        EXPECT_EQ(failed.state(), kAsyncFailed);
        EXPECT_EQ(failed.net_result(), c.result);
        EXPECT_TRUE(failed.members().empty());
    }
    auto slow = std::make_unique<HandFriends>();
    // The listing takes ownership of the friends list; this pointer is kept to read the cancel
    // count and is valid as long as the listing lives.
    HandFriends* raw = slow.get();
    FriendsMemberListing cancelled(std::move(slow));
    // One update makes one poll, and the list needs two to finish, so the cancel arrives while the
    // load is still running.
    cancelled.update(0.1f);
    EXPECT_TRUE(cancelled.cancel());
    EXPECT_EQ(cancelled.state(), kAsyncCancelled);
    EXPECT_EQ(raw->cancels, 1);
    EXPECT_TRUE(cancelled.update(0.1f)) << "stays cancelled";
}

// Which platform list a friends query pages through: the signed-in task-queue user's
// relationships, else the loaded peer SDK's friends, else none.
TEST(PlatformFriendsListing, TakesTheListOfThePlatformAtHand) {
    namespace ctl = host::testing;
    namespace sdk = host::gamesdk;
    PlatformFriendsListingSource source;
    Member service;
    EXPECT_EQ(source.list_members(service), nullptr) << "no user and no SDK";

    ctl::gamesdk_reset();
    ctl::gamesdk_add_user(7, "me");
    ctl::gamesdk_set_relationships(7, {1001, 1002});
    sdk::UserHandle user = nullptr;
    ASSERT_EQ(sdk::user_handle_for(7, &user), host::kOk);
    // The service carries the user handle as a plain integer. The test still owns the handle and
    // closes it itself.
    service.platform_user = reinterpret_cast<uintptr_t>(user);
    auto listing = source.list_members(service);
    ASSERT_NE(listing, nullptr);
    // The relationships arrive asynchronously, so the listing is updated up to 100 times with a
    // short real pause between tries.
    for (int i = 0; i < 100 && !listing->update(0.01f); ++i) host::sleep_ms(2);
    ASSERT_EQ(listing->state(), kAsyncSucceeded);
    ASSERT_EQ(listing->members().size(), 2u);
    uint64_t first = 0;
    std::memcpy(&first, listing->members()[0].data.data(), 8);
    EXPECT_EQ(first, 1001u);
    // The listing was made from the user handle, so it goes before the handle is closed.
    listing.reset();
    sdk::close_user_handle(user);
    ctl::gamesdk_reset();

    // Back to no user: a signed-in user is taken ahead of the peer SDK, and the old handle is
    // closed by now.
    service.platform_user = 0;
    const std::string folder = ctl::peer_sdk_make_folder();
    ctl::PeerSdkHandle peer = ctl::peer_sdk_open(folder, 0x2200000000000011ull, "host player");
    ASSERT_NE(peer, nullptr);
    ctl::peer_sdk_set_friends(peer, {31, 32, 33});
    listing = source.list_members(service);
    ASSERT_NE(listing, nullptr);
    EXPECT_TRUE(listing->update(0.01f));
    EXPECT_EQ(listing->members().size(), 3u);
    // Taken down in reverse order: the listing, then the SDK it reads from, then the folder that
    // SDK was opened on.
    listing.reset();
    ctl::peer_sdk_close(peer);
    std::filesystem::remove_all(folder);
}

TEST(BoardQueryRecords, DescriptionsAndTheEmptyRequester) {
    RecordSchema schema = runs_schema();
    PlatformIdentity who = identity_from_member_text("-12");
    Id16 guid{};
    guid.bytes[0] = 3;
    auto d = BoardQueryRecord::create(kBoardFriendsMode, PeerEndpoint::none(), who, guid, schema, 16, 4, 100);
    EXPECT_EQ(d->mode, kBoardFriendsMode);
    // The record keeps a pointer to the caller's schema, not a copy, so the schema must outlive
    // it.
    EXPECT_EQ(d->schema, &schema);
    EXPECT_EQ(d->start, 4);
    EXPECT_EQ(d->guid, guid);
    EXPECT_TRUE(d->members.empty());
    // Text and identity convert both ways; an identity of kind 0 turns into empty text.
    EXPECT_EQ(member_text_of(who), "-12");
    EXPECT_EQ(member_text_of(PlatformIdentity{}), "");
    Member service;
    QueryResults block;
    block.setup(&schema, 5);
    // An empty requester name still gives an operation, already cancelled, so callers can read a
    // state and a result from it. Only the null record further down gives a null pointer.
    auto op = create_board_read(service, std::move(d), &block, RecordRequester{""}, false);
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->state(), kAsyncCancelled) << "nobody asking: cancelled before anything is sent";
    EXPECT_EQ(op->net_result(), g_cancelled_result);
    EXPECT_EQ(create_board_read(service, nullptr, &block, RecordRequester{"x"}, false), nullptr);
}

TEST_F(QueueTest, FailuresBeforeAnyRequest) {
    // Kind 0 means no identity. The query is accepted and gets a handle; it fails once the queue
    // is ticked, and nothing is sent.
    member.id.kind = 0;
    StoredRecordArray out;
    auto h = queue.query(0, 0, member, 0, &out, 5, &requester);
    ASSERT_TRUE(ticks_until([&] { return async_state_is_final(h->state()); }));
    EXPECT_EQ(h->state(), kAsyncFailed);
    EXPECT_EQ(h->net_result().kind, 0x20002);
    EXPECT_EQ(server.request_count(), 0u);

    // Refused at once: a schema index that does not exist, more rows than the cache holds.
    EXPECT_EQ(queue.query(5, 0, member, 0, &out, 5, &requester), nullptr);
    EXPECT_EQ(queue.query(0, 0, member, 0, &out, 2049, &requester), nullptr);
    // 2048 rows are the whole cache and still allowed. The handle is a temporary, released at the
    // end of this statement.
    EXPECT_NE(queue.query(0, 0, member, 0, &out, 2048, &requester), nullptr);

    // A service that takes no submissions: finished at once with state 3 and kind 0x10001.
    member.clear_endpoint();
    uint8_t byte = 0;
    auto sub = queue.submit(member, RecordValue{queue.schema_at(0), &byte, 1}, &requester);
    EXPECT_EQ(sub->state(), kAsyncSucceeded);
    // The kind sits in the low 32 bits of the packed result, hence the mask.
    EXPECT_EQ(sub->result() & 0xffffffffu, 0x10001u);
}

TEST_F(QueueTest, FullListsEvictTheirNewestEntry) {
    std::vector<std::unique_ptr<AsyncOperation>> handles;
    uint8_t byte = 0;
    // The queue is not ticked in this test, so no submission starts and the list fills up to its
    // limit of 52.
    for (int i = 0; i < 52; ++i)
        handles.push_back(queue.submit(member, RecordValue{queue.schema_at(0), &byte, 1}, &requester));
    EXPECT_EQ(queue.submission_count(), 52u);
    // The 53rd submission pushes out the last one queued, handles[51], and takes its place. The
    // older entries keep their turn, and the count stays at 52.
    auto extra = queue.submit(member, RecordValue{queue.schema_at(0), &byte, 1}, &requester);
    EXPECT_EQ(queue.submission_count(), 52u);
    EXPECT_EQ(handles[51]->state(), kAsyncCancelled);
    EXPECT_EQ(handles[51]->result(), pack_net_result(g_cancelled_result));
    EXPECT_EQ(handles[50]->state(), kAsyncPending);
    EXPECT_EQ(extra->state(), kAsyncPending);
}

TEST_F(QueueTest, HandlesThatGoAwayAndAQueueThatGoesAway) {
    StoredRecordArray out;
    auto gone = queue.query(0, 0, member, 0, &out, 5, &requester);
    gone.reset();  // released before it started: dropped without running
    auto cancelled = queue.query(0, 0, member, 0, &out, 5, &requester);
    EXPECT_TRUE(cancelled->cancel());
    EXPECT_EQ(cancelled->state(), kAsyncCancelled);
    // Five seconds of queue time is more than the spacing, so a query still in the list would have
    // started by now.
    for (int i = 0; i < 5; ++i) queue.tick(1.0);
    host::sleep_ms(20);
    EXPECT_EQ(server.request_count(), 0u);
    EXPECT_FALSE(queue.is_busy());

    // A queue of its own, because the fixture's queue cannot be destroyed in the middle of a test.
    auto waiting = std::make_unique<AsyncRequestQueue>(nullptr, nullptr, nullptr, &list);
    ASSERT_TRUE(waiting->add_schemas({runs_schema()}));
    auto h = waiting->query(0, 0, member, 0, &out, 5, &requester);
    uint8_t byte = 0;
    auto s = waiting->submit(member, RecordValue{waiting->schema_at(0), &byte, 1}, &requester);
    // Both handles outlive their queue. Its destructor must settle them as cancelled, or whoever
    // waits on them would wait forever.
    waiting.reset();
    EXPECT_EQ(h->state(), kAsyncCancelled);
    EXPECT_EQ(s->state(), kAsyncCancelled);
    EXPECT_TRUE(h->cancel());  // reaches no queue
}

TEST_F(QueueTest, SchemasAndSequences) {
    // Copies of a schema already present are accepted. With the fixture's two they make 13, the
    // most the queue takes; one more is refused and the count stays as it was.
    std::vector<RecordSchema> many(11, runs_schema());
    EXPECT_TRUE(queue.add_schemas(many));  // 13 in all
    EXPECT_EQ(queue.schema_count(), 13);
    EXPECT_FALSE(queue.add_schemas({runs_schema()}));
    EXPECT_EQ(queue.schema_count(), 13);
    // Several schemas share this name; the search returns the first one added.
    EXPECT_EQ(queue.find_schema("runs"), queue.schema_at(0));
    EXPECT_EQ(queue.find_schema("walks"), nullptr);
    // The last field starts at byte 8 and takes eight bytes, which makes 16.
    EXPECT_EQ(queue.schema_at(0)->record_size(), 16u);
    EXPECT_EQ(queue.next_sequence(), -1);
    queue.clear_cache();
    EXPECT_EQ(queue.next_sequence(), 1);
}

TEST(BoardNames, VariantsAndSuffixes) {
    // Variants 0 and 1 both use the bare name, so suffixes start at "_2".
    EXPECT_EQ(board_name("runs", 0), "runs");
    EXPECT_EQ(board_name("runs", 1), "runs");
    EXPECT_EQ(board_name("runs", 2), "runs_2");
    EXPECT_EQ(board_name("runs", 99), "runs_99");
    // Only an underscore followed by a number at the end is cut: "x_1" becomes "x" and "_1"
    // becomes empty, while "runs_" has no digits and "a_x9" has a letter after the underscore, so
    // both stay whole.
    struct Case {
        const char* board;
        const char* schema;
    } cases[] = {
        {"runs_2", "runs"}, {"runs_99", "runs"}, {"runs", "runs"}, {"ru_ns", "ru_ns"}, {"a_b_c", "a_b_c"},
        {"x_1", "x"},       {"_1", ""},          {"r", "r"},       {"runs_", "runs_"}, {"a_x9", "a_x9"},
    };
    for (const Case& c : cases) EXPECT_EQ(strip_variant_suffix(c.board), c.schema) << c.board;
    // Round trip over the variants 2 to 99, with a name that has an underscore of its own, which
    // must survive the cut.
    for (int v = 2; v < 100; ++v) EXPECT_EQ(strip_variant_suffix(board_name("my_board", v)), "my_board") << v;
    PlatformIdentity minus = identity_from_member_text("-12");
    int64_t v;
    std::memcpy(&v, minus.data.data(), 8);
    EXPECT_EQ(v, -12);
    EXPECT_EQ(minus.kind, 1);
    EXPECT_EQ(identity_from_member_text("").kind, 0);
}

}  // namespace
