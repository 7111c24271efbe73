/*
 * Runs document store jobs against a fake web layer and a document cache. A start resolves the ids
 * that the cache can answer and requests a listing for the rest; repeated polls then read the
 * listing, fetch payloads and child ids, and turn the entries into results. The tests look at both
 * ends of this path: the requests and fetches the fake recorded, and the state, results and slots
 * left in the job. The entry pool and the payload buffer belong to the test, so they must outlive
 * the job. The closing tests poll the fetch chain of a single listing entry without a job.
 */
#include "game/records/documents/doc_store_job.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

#include "game/records/setup/team_services.h"
#include "online/web/fake_web_request.h"

namespace {

// One pool, cache and buffer serve all the jobs of a test, so documents cached for one job are
// seen by the next. The test framework builds a new fixture for each test, so nothing carries over
// between tests.
struct JobFixture : ::testing::Test {
    FakeWebRequestLayer web;
    std::unique_ptr<FetchEntryList> pool = std::make_unique<FetchEntryList>();
    DocumentCache cache;
    SaveContext context;
    // Four MiB are enough for the payload reservations of these tests. The test about lack of room
    // brings its own small buffer.
    std::vector<uint8_t> buffer = std::vector<uint8_t>(4 << 20);

    std::unique_ptr<DocStoreJob> job(DocKind kind) {
        return std::make_unique<DocStoreJob>(doc_store_kind(kind), *pool, WebConnection{9, 0, 0}, buffer.data(),
                                             static_cast<uint32_t>(buffer.size()));
    }
    // Takes flag numbers, not masks; opt turns each number into its mask.
    static DocQueryOptions options(const std::vector<int>& flags) {
        DocQueryOptions o;
        o.handler_name = "list";
        for (int f : flags) o.flags |= opt(f);
        return o;
    }
    // Polls until done; the number of polls, or -1 when it never finishes.
    static int run(DocStoreJob& j, int limit = 200) {
        // Counting starts at 1, so a job that ends at its first poll gives 1. A positive result
        // says that the job finished, not that it succeeded, which is why tests also look at the
        // job state.
        for (int i = 1; i <= limit; ++i)
            if (j.poll(0.016f)) return i;
        return -1;
    }
    CachedDocumentRef cached(DocKind kind, int32_t id, bool ready) {
        // This is a reference to the cache's own entry, so ready is set on the shared document
        // that jobs will find.
        CachedDocumentRef& d = cache.find_or_create(kind, id);
        d->ready = ready ? 1 : 0;
        return d;
    }
};

TEST_F(JobFixture, IdsAllResolvedSendNothingAndAreDoneAtTheFirstPoll) {
    const CachedDocumentRef a = cached(DocKind::kTeam, 4, true);
    const CachedDocumentRef b = cached(DocKind::kTeam, 15, true);
    auto j = job(DocKind::kTeam);
    DocQuery q;
    q.id_text = "4,15,";
    j->start(q, options({0}), &context, &cache);
    // No request goes out, but the job still needs one poll to report that it is done.
    EXPECT_TRUE(web.sent.empty());
    EXPECT_EQ(run(*j), 1);
    EXPECT_EQ(j->job_state(), kWebStateDone);
    ASSERT_EQ(j->result_count(), 2);
    EXPECT_EQ(j->result(0), a);
    EXPECT_EQ(j->result(1), b);
    // An index behind the last result gives null.
    EXPECT_EQ(j->result(2), nullptr);
}

TEST_F(JobFixture, UnresolvedIdsAreRequestedUnderTheIdAttribute) {
    cached(DocKind::kTeam, 4, true);
    cached(DocKind::kTeam, 5, false);  // not ready: with flag 0 it does not count
    struct Case {
        std::vector<int> flags;
        const char* expected;
    };
    // Id 4 is ready, 5 is cached but not ready, and 6 is unknown. Flag 0 asks for ready documents,
    // so 5 and 6 are requested; without it being cached is enough and 6 remains. Flag 23 sends the
    // id text unchanged, including the ready 4 and without a comma at the end.
    for (const Case& c : {Case{{0}, "5,6,"}, Case{{}, "6,"}, Case{{0, 23}, "4,5,6"}}) {
        web.sent.clear();
        auto j = job(DocKind::kTeam);
        DocQuery q;
        q.id_text = "4,5,6";
        j->start(q, options(c.flags), &context, &cache);
        ASSERT_EQ(web.sent.size(), 1u);
        EXPECT_EQ(web.sent[0].path, "list");
        const auto params = web.sent[0].params();
        ASSERT_FALSE(params.empty());
        // The ids are the last attribute of the request, behind those that the options and the
        // query produce.
        EXPECT_EQ(params.back(), (std::pair<std::string, std::string>{"ids", c.expected}));
    }
}

TEST_F(JobFixture, TeamQueryIncludesFollowTheirFlags) {
    // Flag 2 and flag 3 each turn the first include on by themselves.
    for (const auto& [flags, first] : {std::pair{std::vector<int>{}, "false"}, std::pair{std::vector<int>{2}, "true"},
                                       std::pair{std::vector<int>{3}, "true"}}) {
        web.sent.clear();
        auto j = job(DocKind::kTeam);
        j->start(DocQuery{}, options(flags), &context, &cache);
        ASSERT_EQ(web.sent.size(), 1u);
        const auto params = web.sent[0].params();
        ASSERT_GE(params.size(), 9u);
        EXPECT_EQ(params[0], (std::pair<std::string, std::string>{"drawings", first}));
        EXPECT_EQ(params[8], (std::pair<std::string, std::string>{"data", "false"}));  // no expansion applies
    }
}

TEST_F(JobFixture, PictureListingWithoutIdsWritesTheQueryThroughTheRecordAttributeVisitor) {
    using P = std::pair<std::string, std::string>;
    auto j = job(DocKind::kPicture);
    DocQuery q;
    q.int_filter = 12;
    q.text_filter = "abc";
    q.variant = 0;
    q.kind = 1;
    // The third link byte is left at its default of 255, so the stamp reads 01, 02, ff and then
    // the closing zero byte.
    q.link_bytes[0] = 1;
    q.link_bytes[1] = 2;
    q.switch_a = 1;
    q.word = 3;
    j->start(q, options({}), &context, &cache);
    // The parameters are compared as an ordered list because the key "side" is sent twice with
    // different values, which a map could not hold.
    ASSERT_EQ(web.sent.size(), 1u);
    // Unset fields are left out; the stamp (the link bytes and a zero) and the version always go.
    EXPECT_EQ(web.sent[0].params(), (std::vector<P>{{"thumb", "false"},
                                                    {"entry_id", "12"},
                                                    {"text_a", "abc"},
                                                    {"side", "home"},
                                                    {"region", "south"},
                                                    {"stamp", "0102ff00"},
                                                    {"choice_a", "true"},
                                                    {"side", "batting_first"},
                                                    {"version", "3"}}));

    web.sent.clear();
    auto bare = job(DocKind::kPicture);
    // Flag 20 switches "thumb" to true. The untouched link bytes are three times 255, so even an
    // empty query sends a stamp.
    bare->start(DocQuery{}, options({20}), &context, &cache);
    ASSERT_EQ(web.sent.size(), 1u);
    EXPECT_EQ(web.sent[0].params(),
              (std::vector<P>{{"thumb", "true"}, {"stamp", "ffffff00"}, {"version", "0"}}));
}

TEST_F(JobFixture, PayloadNamedTwiceIsFetchedOnceAndItsSecondItemRemoved) {
    // Two items name the same payload, and the keys come in mixed case, which shows that the
    // listing is read without regard to case.
    web.queue_reply(R"({"Total": 7, "ITEMS": [{"id": 1, "DATA": "ref-a"}, {"id": 2, "data": "ref-a"}, {"id": 3, "data": "ref-b"}]})");
    // The last number is how many polls the fetch keeps running, so "ref-a" finishes later than
    // "ref-b" although it was started first.
    web.set_node_answer("ref-a", {true, "payload-a", 1});
    web.set_node_answer("ref-b", {true, "payload-b", 0});
    auto j = job(DocKind::kTeam);
    j->start(DocQuery{}, options({0}), &context, &cache);
    EXPECT_GT(run(*j), 0);
    // The total is the figure the listing states, not the number of items it holds.
    EXPECT_EQ(j->total(), 7);
    ASSERT_EQ(web.node_starts.size(), 2u);
    EXPECT_EQ(web.node_starts[0].first, "ref-a");
    EXPECT_EQ(web.node_starts[0].second, "DATA");  // the key as listed
    EXPECT_EQ(web.node_starts[1].first, "ref-b");
    ASSERT_EQ(j->result_count(), 3);
    EXPECT_EQ(j->result(0)->id, 1);
    EXPECT_EQ(j->result(0)->data, "payload-a");
    EXPECT_EQ(j->result(1)->ready, 0);  // its item was removed before conversion
    EXPECT_EQ(j->result(2)->data, "payload-b");
    EXPECT_EQ(j->free_slot_count(), DocStoreJob::kSlots);
}

TEST_F(JobFixture, ListingWithoutListCompletesWithResolvedDocuments) {
    const CachedDocumentRef a = cached(DocKind::kGraph, 8, true);
    // This reply has a total but no list. That is no failure: the job ends with the cached
    // document 8, and id 9 simply gets no result.
    web.queue_reply(R"({"total": 3})");
    auto j = job(DocKind::kGraph);
    DocQuery q;
    q.id_text = "8,9,";
    j->start(q, options({}), &context, &cache);
    EXPECT_GT(run(*j), 0);
    EXPECT_EQ(j->total(), 3);
    ASSERT_EQ(j->result_count(), 1);
    EXPECT_EQ(j->result(0), a);
}

TEST_F(JobFixture, FailuresEndTheJobInStateTwo) {
    struct Case {
        const char* reply;
        int32_t state;
        bool node_ok;
    };
    // The three cases fail at different stages: the request itself, the parsing of its reply, and
    // the fetch of a payload. All of them end in the same state.
    for (const Case& c : {Case{"{}", kWebStateFailed, true}, Case{"not json", kWebStateDone, true},
                          Case{R"({"items": [{"data": "r"}]})", kWebStateDone, false}}) {
        // The job is not told which layer to use; the one created last takes its requests. Each
        // case thus has its own replies, and since the job is declared later it is destroyed
        // before the layer.
        FakeWebRequestLayer local;
        local.queue_reply(c.reply, c.state);
        local.set_node_answer("r", {c.node_ok, "x", 0});
        auto j = job(DocKind::kTeam);
        j->start(DocQuery{}, options({0}), &context, &cache);
        EXPECT_GT(run(*j), 0) << c.reply;
        EXPECT_EQ(j->job_state(), kWebStateFailed) << c.reply;
    }
}

TEST_F(JobFixture, MoreEntriesThanThePoolHoldsFailTheJob) {
    std::string reply = R"({"items": [)";
    // Sixty-six entries are more than the pool holds. This shows while the listing is read, so the
    // job already ends at its first poll.
    for (int i = 0; i < 66; ++i) reply += (i ? "," : "") + std::string("{\"id\":") + std::to_string(i) + "}";
    web.queue_reply(reply + "]}");
    auto j = job(DocKind::kMatch);
    j->start(DocQuery{}, options({}), &context, &cache);
    EXPECT_EQ(run(*j), 1);
    EXPECT_EQ(j->job_state(), kWebStateFailed);
}

TEST_F(JobFixture, ReservationsPastTheBufferFailTheJob) {
    std::vector<uint8_t> small(30000);
    web.queue_reply(R"({"items": [{"data": "r1"}]})");
    web.set_node_answer("r1", {true, "x", 0});
    DocStoreJob j(doc_store_kind(DocKind::kTeam), *pool, WebConnection{}, small.data(), 30000);  // 51,200 needed
    j.start(DocQuery{}, options({0}), &context, &cache);
    EXPECT_EQ(run(j), 1);
    EXPECT_EQ(j.job_state(), kWebStateFailed);
    // Room is reserved before a fetch starts, so a reservation that does not fit leaves no fetch
    // running with a place outside the buffer.
    EXPECT_TRUE(web.node_starts.empty());
}

TEST_F(JobFixture, ChildIdsBatchThroughTheSlotsAndTheJobEndsWhenAllSlotsAreBack) {
    std::string ids;
    // Seventy ids would fit into batches of 32, 32 and 6. With free slots, though, a batch can
    // leave before it is full, so the test limits the batch size from above and the number of
    // batches from below.
    for (int i = 0; i < 70; ++i) ids += std::to_string(2000 + i) + ",";
    web.queue_reply(R"({"items": [{"id": 5, "data": "g", "graphics": ")" + ids + R"("}]})");
    web.set_node_answer("g", {true, "graph", 0});
    auto j = job(DocKind::kGraph);
    j->start(DocQuery{}, options({12}), &context, &cache);
    EXPECT_GT(run(*j), 0);
    EXPECT_EQ(j->free_slot_count(), DocStoreJob::kSlots);
    EXPECT_EQ(j->job_state(), kWebStateDone);
    // Slot 0 is taken first; every batch holds at most 32 ids; every id asked for once.
    EXPECT_NE(j->slot(0).fetch_id, -1);
    std::multiset<std::string> asked;
    int batches = 0;
    for (const auto& s : web.sent) {
        // Child requests are recognised by their path; the listing request is skipped.
        if (s.path != std::string(doc_keys::kGraphicIds) + "#2") continue;
        ++batches;
        const std::string text = s.params().at(0).second;
        int n = 0;
        // Each pass takes the digits up to the next comma, so an id without a closing comma would
        // not be counted.
        for (size_t p = 0, q; (q = text.find(',', p)) != std::string::npos; p = q + 1, ++n) asked.insert(text.substr(p, q - p));
        EXPECT_LE(n, DocStoreJob::kBatchIds);
    }
    EXPECT_GE(batches, 3);  // 70 ids at 5 child steps per poll
    // The multiset keeps repeats and the set drops them. Seventy in both means that no id was lost
    // and none was requested twice.
    EXPECT_EQ(asked.size(), 70u);
    EXPECT_EQ(std::set<std::string>(asked.begin(), asked.end()).size(), 70u);
    EXPECT_EQ(j->result(0)->graphic_ids.size(), 70u);
}

TEST_F(JobFixture, MatchWalkerFollowsFlagsFiveAndTwenty) {
    const char* listing = R"({"items": [{"images": [{"thumb_data": "t1", "image_data": "p1"}, {"thumb_data": "t1", "image_data": "p2"}]}]})";
    struct Case {
        std::vector<int> flags;
        std::vector<std::string> fetched;
    };
    // Without flag 5 the images are not walked at all. Flag 5 fetches the thumbnails, and flag 20
    // adds the full images. Both images name "t1", which is fetched once.
    for (const Case& c : {Case{{}, {}}, Case{{5}, {"t1"}}, Case{{5, 20}, {"t1", "p1", "p2"}}}) {
        FakeWebRequestLayer local;
        local.queue_reply(listing);
        for (const char* r : {"t1", "p1", "p2"}) local.set_node_answer(r, {true, "bytes", 0});
        auto j = job(DocKind::kMatch);
        j->start(DocQuery{}, options(c.flags), &context, &cache);
        EXPECT_GT(run(*j), 0);
        std::vector<std::string> fetched;
        for (const auto& n : local.node_starts) fetched.push_back(n.first);
        EXPECT_EQ(fetched, c.fetched);
    }
}

TEST_F(JobFixture, CompanionKeepsASeenDataItemAndTheGraphStoreDeletesIt) {
    for (DocKind kind : {DocKind::kCompanion, DocKind::kGraph}) {
        FakeWebRequestLayer local;
        local.queue_reply(R"({"items": [{"id": 1, "data": "d"}, {"id": 2, "data": "d"}]})");
        local.set_node_answer("d", {true, "x", 0});
        auto j = job(kind);
        // Both stores run with the same options and the same listing, so the different outcome
        // comes from the stores themselves.
        j->start(DocQuery{}, options({5, 12}), &context, &cache);
        EXPECT_GT(run(*j), 0);
        EXPECT_EQ(local.node_starts.size(), 1u);
        // The kept item still names the reference; the deleted one leaves the document unloaded.
        EXPECT_EQ(j->result(1)->ready, kind == DocKind::kCompanion ? 1 : 0);
        if (kind == DocKind::kCompanion) {
            EXPECT_EQ(j->result(1)->data, "d");
        }
    }
}

TEST_F(JobFixture, PictureIdsAreThirtyTwoHexDigitsHighHalfFirst) {
    // The key holds the high half first, which matches an id text ending in 1 for its first 16
    // digits and in 2 for the rest.
    auto& slot = cache.pictures[{1, 2}];
    slot = std::make_shared<CachedDocument>();
    slot->has_picture = true;
    auto j = job(DocKind::kPicture);
    DocQuery q;
    // "abc" is not a 32-digit id and cannot match a cached picture, so it stays in the list and is
    // sent as it stands.
    q.id_text = "00000000000000010000000000000002,abc,";
    j->start(q, options({20}), &context, &cache);
    ASSERT_EQ(web.sent.size(), 1u);
    EXPECT_EQ(web.sent[0].params().back().second, "abc,");
    ASSERT_EQ(j->result_count(), 1);
    EXPECT_EQ(j->result(0), slot);
}

TEST_F(JobFixture, PlayerResolverChecksStructItemsOnlyForOneLeadingZeroModEight) {
    CachedDocumentRef p = cached(DocKind::kPlayer, 3, true);
    // The struct item is checked when its id has 1 leading zero bit modulo 8. Ids with 1 and 9
    // zeros therefore need a cached struct item before the player counts as resolved; the id with
    // 2 zeros does not, and the player resolves without one.
    struct Case {
        int32_t struct_id;
        bool struct_cached;
        bool resolved;
    };
    // 0x40000000 has 1 leading zero bit, 0x00400000 has 9, 0x20000000 has 2.
    for (const Case& c : {Case{0x40000000, false, false}, Case{0x40000000, true, true}, Case{0x00400000, false, false},
                          Case{0x20000000, false, true}}) {
        // The cache lasts for the whole test, so the struct items are cleared to keep one round
        // from helping the next.
        cache.map(DocKind::kStructItem).clear();
        if (c.struct_cached) cached(DocKind::kStructItem, c.struct_id, true);
        p->struct_item_id = c.struct_id;
        auto j = job(DocKind::kPlayer);
        DocQuery q;
        q.id_text = "3";
        web.sent.clear();
        j->start(q, options({16}), &context, &cache);
        // Sending nothing is the sign that the id was resolved from the cache.
        EXPECT_EQ(web.sent.empty(), c.resolved) << c.struct_id;
    }
}

TEST_F(JobFixture, GraphResolverNeedsItsGraphicsReadyUnderFlagFourteen) {
    CachedDocumentRef g = cached(DocKind::kGraph, 40, true);
    // Graphic 900 is ready and 901 is not. Under flag 14 one unready graphic is enough to request
    // the graph again, while flag 12 alone accepts the cached graph.
    g->graphic_ids = {900, 901};
    cached(DocKind::kVectorGraphic, 900, true);
    cached(DocKind::kVectorGraphic, 901, false);
    for (const auto& [flags, resolved] : {std::pair{std::vector<int>{14}, false}, std::pair{std::vector<int>{12}, true}}) {
        web.sent.clear();
        auto j = job(DocKind::kGraph);
        DocQuery q;
        q.id_text = "40,";
        j->start(q, options(flags), &context, &cache);
        EXPECT_EQ(web.sent.empty(), resolved);
    }
}

}  // namespace

namespace {

// Each store's walker reserves its fixed sizes: a buffer of exactly the sum succeeds, one byte
// less fails the job.
TEST(DocWalkerSizes, ReservationsFollowEachStoresTable) {
    const char* one_picture = R"({"items": [{"images": [{"thumb_data": "a", "image_data": "b"}]}]})";
    const char* own_and_list = R"({"items": [{"data": "a", "drawings": [{"data": "b"}, {"data": "c"}]}]})";
    // bytes is the sum of the reservations and has nothing to do with the real payload size, since
    // each answer is just the single byte "x".
    struct Case {
        DocKind kind;
        std::vector<int> flags;
        const char* listing;
        uint32_t bytes;
    };
    // Reservations add up per payload, not per kind of payload. A thumbnail takes 20480 bytes and
    // a picture 524288, and a struct item with two drawings needs 102400 + 2 * 307200 = 716800.
    const Case cases[] = {
        {DocKind::kMatch, {5, 20}, one_picture, 20480 + 524288},
        {DocKind::kMatch, {5}, one_picture, 20480},
        {DocKind::kPicture, {20}, R"({"items": [{"thumb_data": "a", "image_data": "b"}]})", 20480 + 524288},
        {DocKind::kVectorGraphic, {15}, R"({"items": [{"data": "a"}]})", 10240},
        {DocKind::kStructItem, {17, 19}, own_and_list, 102400 + 2 * 307200},
        {DocKind::kGraph, {12, 14}, own_and_list, 102400 + 2 * 307200},
        {DocKind::kCompanion, {5, 20}, R"({"items": [{"data": "a", "images": [{"thumb_data": "t", "image_data": "p"}]}]})",
         102400 + 20480 + 524288},
        {DocKind::kPlayer, {5, 6}, own_and_list, 10240 + 2 * 307200},
        {DocKind::kTeam, {0, 3}, own_and_list, 51200 + 2 * 10240},
        {DocKind::kTeam, {1, 5}, R"({"items": [{"players": [{"data": "a"}, {"data": "b"}]}]})", 2 * 10240},
    };
    for (const Case& c : cases) {
        // The two sizes enclose the sum from both sides: a reservation that is one byte too large
        // fails the first, one that is too small passes the second.
        for (uint32_t size : {c.bytes, c.bytes - 1}) {
            FakeWebRequestLayer web;
            web.queue_reply(c.listing);
            for (const char* r : {"a", "b", "c", "t", "p"}) web.set_node_answer(r, {true, "x", 0});
            auto pool = std::make_unique<FetchEntryList>();
            std::vector<uint8_t> buffer(size);
            DocumentCache cache;
            DocStoreJob j(doc_store_kind(c.kind), *pool, WebConnection{}, buffer.data(), size);
            DocQueryOptions o;
            for (int f : c.flags) o.flags |= opt(f);
            j.start(DocQuery{}, o, nullptr, &cache);
            // The limit of 50 polls turns a job that never ends into a wrong state in the check
            // below instead of a hanging test.
            for (int i = 0; i < 50 && !j.poll(0.f); ++i) {
            }
            EXPECT_EQ(j.job_state(), size == c.bytes ? kWebStateDone : kWebStateFailed)
                << doc_store_kind(c.kind).name << " with " << size << " bytes";
        }
    }
}

}  // namespace

namespace {

// With every slot busy, ids gather: a batch holds 32 ids and the 33rd opens a further batch,
// which waits for a free slot; the job ends only when every slot is back.
TEST(DocBatches, FullSlotsGatherIdsIntoBatchesOfThirtyTwo) {
    FakeWebRequestLayer web;
    std::string ids;
    for (int i = 0; i < 900; ++i) ids += std::to_string(5000 + i) + ",";
    web.queue_reply(R"({"items": [{"id": 1, "graphics": ")" + ids + R"("}]})");
    web.set_default_reply({kWebStateDone, "{}", 300});  // batch requests run for 300 polls
    auto pool = std::make_unique<FetchEntryList>();
    DocumentCache cache;
    std::vector<uint8_t> buffer(1 << 16);
    DocStoreJob j(doc_store_kind(DocKind::kGraph), *pool, WebConnection{}, buffer.data(), static_cast<uint32_t>(buffer.size()));
    j.start(DocQuery{}, DocQueryOptions{}, nullptr, &cache);
    int polls = 0;
    while (!j.poll(0.f) && polls < 5000) ++polls;
    ASSERT_LT(polls, 5000);
    // Confirms that all slots were really taken at some point; ids gather into larger batches only
    // while they wait for one.
    EXPECT_EQ(j.max_busy_slots(), DocStoreJob::kSlots);
    EXPECT_EQ(j.free_slot_count(), DocStoreJob::kSlots);
    size_t largest = 0, total = 0;
    // Request 0 is the listing, so counting starts at 1.
    for (size_t s = 1; s < web.sent.size(); ++s) {
        const std::string text = web.sent[s].params().at(0).second;
        const size_t n = static_cast<size_t>(std::count(text.begin(), text.end(), ','));
        largest = std::max(largest, n);
        total += n;
    }
    // The largest batch must be exactly full: more would break the limit, and less would mean that
    // waiting ids were not put together.
    EXPECT_EQ(largest, static_cast<size_t>(DocStoreJob::kBatchIds));
    EXPECT_EQ(total, 900u);
}

}  // namespace

namespace {

// A second start reads its own listing; results are appended and payloads seen by the first
// listing are not fetched again.
TEST(DocRestart, SecondListingAppendsResultsAndKeepsSeenPayloads) {
    FakeWebRequestLayer web;
    web.queue_reply(R"({"total": 1, "items": [{"id": 1, "data": "x"}]})");
    web.queue_reply(R"({"total": 2, "items": [{"id": 2, "data": "x"}, {"id": 3, "data": "y"}]})");
    web.set_node_answer("x", {true, "X", 0});
    web.set_node_answer("y", {true, "Y", 0});
    auto pool = std::make_unique<FetchEntryList>();
    DocumentCache cache;
    std::vector<uint8_t> buffer(1 << 20);
    DocStoreJob j(doc_store_kind(DocKind::kGraph), *pool, WebConnection{}, buffer.data(), static_cast<uint32_t>(buffer.size()));
    DocQueryOptions o;
    o.flags = opt(12);
    // The same job is started twice without being rebuilt, so its results and its record of seen
    // payloads carry over into the second round.
    for (int round = 0; round < 2; ++round) {
        j.start(DocQuery{}, o, nullptr, &cache);
        int polls = 0;
        while (!j.poll(0.f) && ++polls < 50) {
        }
        ASSERT_LT(polls, 50);
    }
    // The total is replaced by that of the second listing, while the results add up to 1 + 2 = 3.
    EXPECT_EQ(j.total(), 2);
    ASSERT_EQ(j.result_count(), 3);
    EXPECT_EQ(j.result(0)->data, "X");
    EXPECT_EQ(j.result(1)->ready, 0);  // "x" was seen in the first listing
    EXPECT_EQ(j.result(2)->data, "Y");
    // One fetch each for "x" and "y" over both rounds.
    EXPECT_EQ(web.node_starts.size(), 2u);
}

}  // namespace

namespace {

// A chain of item fetches polled directly: each op fetches key "k" of its own object.
struct ChainFixture : ::testing::Test {
    FakeWebRequestLayer web;
    DocListingEntry entry;
    std::vector<cJSON*> objects;
    // One place of 64 bytes per fetch, picked by the number of fetches already in the entry. A
    // test may therefore add at most four before it destroys the entry.
    char buffer[4][64] = {};

    ~ChainFixture() override {
        // The entry goes first because its fetches point into the objects deleted below.
        entry.destroy();
        for (cJSON* o : objects) cJSON_Delete(o);
    }
    AsyncNodeOp& add(const char* item_text, int32_t retries) {
        cJSON* o = cJSON_CreateObject();
        cJSON_AddStringToObject(o, "k", item_text);
        objects.push_back(o);
        AsyncNodeOp op;
        op.object = o;
        op.key = "k";
        op.place = buffer[entry.ops.size()];
        op.size = sizeof buffer[0];
        op.retries = retries;
        // The fetch starts here, and its answer is fixed at this moment. A test therefore sets the
        // node answer before it calls add.
        op.operation = web.start_node_operation(op.connection, o, "k", op.place, op.size);
        entry.ops.push_back(std::move(op));
        return entry.ops.back();
    }
    std::string text_of(size_t i) { return cJSON_GetStringValue(cJSON_GetObjectItem(objects[i], "k")); }
};

TEST_F(ChainFixture, EmptyChainsAreDoneAndChainsNotRunningAreNotPolled) {
    entry.chain_state = ChainState::kRunning;
    EXPECT_EQ(entry.poll_chain(), ChainState::kSucceeded);
    EXPECT_EQ(entry.chain_state, ChainState::kSucceeded);
    web.set_node_answer("a", {true, "A", 5});
    add("a", 0);
    // In these three states a poll gives the state back unchanged and does not look at the
    // fetches, so the one added above stays undone.
    for (ChainState state : {ChainState::kUnused, ChainState::kSucceeded, ChainState::kFailed}) {
        entry.chain_state = state;
        EXPECT_EQ(entry.poll_chain(), state);
    }
    EXPECT_FALSE(entry.ops[0].done);
}

TEST_F(ChainFixture, TheFirstRunningFetchEndsThePollAndFinishedOnesReplaceTheirItems) {
    // "a" needs one more poll and "b" none. Still "b" has to wait, because the chain is walked in
    // order and the poll stops at the first fetch that is running.
    web.set_node_answer("a", {true, "A", 1});
    web.set_node_answer("b", {true, "B", 0});
    add("a", 0);
    add("b", 0);
    entry.chain_state = ChainState::kRunning;
    EXPECT_EQ(entry.poll_chain(), ChainState::kRunning);
    EXPECT_EQ(text_of(1), "b");  // the second was not looked at
    EXPECT_EQ(entry.poll_chain(), ChainState::kSucceeded);
    EXPECT_EQ(text_of(0), "A");
    EXPECT_EQ(text_of(1), "B");
    // A finished fetch gives up its operation, so a later poll has nothing left to ask.
    EXPECT_EQ(entry.ops[0].operation, nullptr);
}

TEST_F(ChainFixture, FailuresRestartWhileRetriesLastThenFailForGood) {
    web.set_node_answer("bad", {false, "", 0});
    // Retries 1: restarted once, the restart released at once, failed.
    add("bad", 1);
    entry.chain_state = ChainState::kRunning;
    EXPECT_EQ(entry.poll_chain(), ChainState::kFailed);
    // One start comes from add and one from the restart inside the poll.
    EXPECT_EQ(web.node_starts.size(), 2u);
    EXPECT_EQ(entry.ops[0].operation, nullptr);
    EXPECT_EQ(entry.ops[0].retries, 0);
    // A failure is reported, not stored: the chain still runs, and a later poll reports the failure
    // again instead of taking the failed fetch as done.
    EXPECT_EQ(entry.chain_state, ChainState::kRunning);
    EXPECT_EQ(entry.poll_chain(), ChainState::kFailed);
    EXPECT_EQ(entry.chain_state, ChainState::kRunning);
    EXPECT_EQ(web.node_starts.size(), 2u) << "no further start";

    // Retries 2: the first failure restarts and keeps running.
    entry.destroy();
    // The list of starts belongs to the fake and is not emptied by destroying the entry, so it is
    // cleared separately.
    web.node_starts.clear();
    add("bad", 2);
    entry.chain_state = ChainState::kRunning;
    // The restart lowers the retries from 2 to 1 and keeps the new fetch. The next poll meets its
    // failure, uses up the last retry and fails like the case above.
    EXPECT_EQ(entry.poll_chain(), ChainState::kRunning);
    EXPECT_EQ(web.node_starts.size(), 2u);
    EXPECT_NE(entry.ops[0].operation, nullptr);
    EXPECT_EQ(entry.poll_chain(), ChainState::kFailed);

    // A restart that cannot start fails for good, never later taken as done.
    entry.destroy();
    web.set_node_answer("once", {false, "", 0});
    add("once", 3);
    // The running fetch keeps its failing answer; this good one would serve a restart. If the poll
    // reported success, the restart would have gone ahead without an item.
    web.set_node_answer("once", {true, "late", 0});
    entry.ops[0].object = nullptr;  // the restart finds no item to fetch
    entry.chain_state = ChainState::kRunning;
    EXPECT_EQ(entry.poll_chain(), ChainState::kFailed);
    EXPECT_EQ(entry.poll_chain(), ChainState::kFailed);
    EXPECT_EQ(entry.chain_state, ChainState::kRunning);
}

TEST_F(ChainFixture, ChainsOverTheirCapacityAreRefused) {
    web.set_node_answer("a", {true, "A", 0});
    // One fetch more than the capacity. None of them was started, so it is the count that makes
    // the poll fail.
    entry.ops.resize(DocListingEntry::kOperations + 1);
    entry.chain_state = ChainState::kRunning;
    EXPECT_EQ(entry.poll_chain(), ChainState::kFailed);
}

}  // namespace
