/*
 * Checks how a submit request turns a handler pair and a document into a web request. The pair's
 * first string selects an operation and the second is its argument; a callback builds the text,
 * and an unknown operation or a failed build leaves the request failed with nothing sent. The
 * picture variant first steps a producer through several updates and sends its record when that
 * ends in state 3 with pixels. A fake web layer collects what goes out and supplies the replies.
 */
#include "game/records/documents/doc_submit.h"

#include <gtest/gtest.h>

#include "game/records/match_record.h"
#include "game/records/setup/team_services.h"
#include "online/web/fake_web_request.h"

namespace {

// custom_operation is a plain function without captures, so what it saw is kept in these globals.
int g_custom_calls = 0;
std::string g_custom_second;
void custom_operation(DocSubmitRequest&, const std::string& second, const std::string&) {
    ++g_custom_calls;
    g_custom_second = second;
}

TEST(DocSubmitTest, NamedOperationReceivesTheDocument) {
    FakeWebRequestLayer web;
    // The 5 given to the connection does not show up in option_a below, which comes from the
    // settings.
    DocSubmitRequest r(DocRequestSettings{}, WebConnection{5, 0, 0});
    SaveContext ctx;
    auto record = std::make_unique<MatchRecord>();
    // The builder runs inside submit: its text is already in sent right after the call, with no
    // update in between.
    ASSERT_TRUE(r.submit({DocSubmitRequest::kPostOperation, "matches"},
                         [&](std::string& out) { return MatchDocStore::record_to_json(out, *record, ctx, OptionalFlag{}); }));
    ASSERT_EQ(web.sent.size(), 1u);
    EXPECT_EQ(web.sent[0].path, "matches");
    EXPECT_NE(web.sent[0].text.find(doc_keys::kData), std::string::npos);
    EXPECT_EQ(web.sent[0].connection.option_a, 1);  // the settings' defaults {1, 0}

    ASSERT_TRUE(r.add_operation("custom", custom_operation));
    // The comma expression fills out and then returns true, which reports a successful build.
    EXPECT_TRUE(r.submit({"custom", "second"}, [](std::string& out) { return out = "{}", true; }));
    EXPECT_EQ(g_custom_calls, 1);
    EXPECT_EQ(g_custom_second, "second");
}

TEST(DocSubmitTest, UnknownHandlerOrFailedBuildFailsAndSendsNothing) {
    FakeWebRequestLayer web;
    // The first row has a builder that would succeed but no such operation; the second has a known
    // operation whose builder returns false.
    for (const auto& c : {std::pair{"nope", true}, std::pair{DocSubmitRequest::kPostOperation, false}}) {
        const char* handler = c.first;
        const bool built = c.second;
        DocSubmitRequest r(DocRequestSettings{}, WebConnection{});
        bool called = false;
        EXPECT_FALSE(r.submit({handler, "x"}, [&](std::string& out) {
            called = true;
            out = "{}";
            // out is already filled here, so the return value alone decides whether the build
            // counts.
            return built;
        }));
        EXPECT_EQ(r.state(), kWebStateFailed);
        EXPECT_EQ(called, std::string(handler) != "nope");  // an unknown handler builds nothing
    }
    EXPECT_TRUE(web.sent.empty());
}

TEST(DocSubmitTest, IntegerReplyIsReadIntoTheProgressRecord) {
    FakeWebRequestLayer web;
    // The id arrives as a string and must come out as the integer 314.
    web.queue_reply(R"({"Id": "314"})");
    DocSubmitRequest r(DocRequestSettings{}, WebConnection{});
    ASSERT_TRUE(r.submit({DocSubmitRequest::kPostOperation, "p"}, [](std::string& out) { return out = "{}", true; }));
    while (!r.update(0.f)) {
    }
    DocProgress p{};
    // Preset to a value other than 6, so the write is visible.
    p.first_value = -1;
    r.read_int_reply(p, 6);
    EXPECT_EQ(p.result, 314);
    EXPECT_EQ(p.first_value, 6);
}

struct FakeProducer : PictureProducer {
    int steps_left = 1;
    int32_t final_state = 3;
    std::pair<uint32_t, uint32_t> final_result{0, 0};
    bool pixels = true;
    // The old value is tested before it is lowered: with 1, the first step returns false and the
    // second, at 0, returns true.
    bool step(float) override { return steps_left-- <= 0; }
    int32_t state() const override { return final_state; }
    std::pair<uint32_t, uint32_t> result() const override { return final_result; }
    std::unique_ptr<PictureRecord> take_record() override {
        auto r = std::make_unique<PictureRecord>();
        r->id_high = 1;
        r->picture.has_pixels = pixels;
        r->picture.jpeg = {1, 2, 3};
        return r;
    }
};

TEST(PictureSubmitTest, ProducedPictureIsSentAndFailuresEndFailed) {
    struct Case {
        int32_t state;
        std::pair<uint32_t, uint32_t> result;
        bool pixels;
        int32_t final_state;
        bool sent;
        // Set where result() must also equal kFailurePair; the other rows leave the result
        // unchecked.
        bool failed = false;
    };
    // State 3 sends if there are pixels and fails if not. State 2 sends nothing, and the first
    // half of the result picks the end state: 0x100002 gives kWebStateFailed, 1 gives 4 and 7
    // gives 2.
    for (const Case& c : {Case{3, {0, 0}, true, kWebStateDone, true}, Case{3, {0, 0}, false, kWebStateFailed, false, true},
                          Case{2, {0x100002, 0}, true, kWebStateFailed, false, true}, Case{2, {1, 0}, true, 4, false},
                          Case{2, {7, 0}, true, 2, false}}) {
        FakeWebRequestLayer web;
        PictureSubmitRequest r(DocRequestSettings{}, WebConnection{});
        auto producer = std::make_unique<FakeProducer>();
        producer->final_state = c.state;
        producer->final_result = c.result;
        producer->pixels = c.pixels;
        // The request takes over the producer here, so its fields have to be set beforehand.
        r.begin({"pictures", "x"}, std::move(producer), OptionalFlag{});
        EXPECT_EQ(r.state(), 1);
        EXPECT_FALSE(r.update(0.f));
        EXPECT_FALSE(r.update(0.f));  // the producer finishes
        // At most three more updates, so a request that never finishes reaches the checks below
        // instead of looping.
        for (int i = 0; i < 3 && !r.update(0.f); ++i) {
        }
        EXPECT_EQ(r.state(), c.final_state);
        EXPECT_EQ(web.sent.size(), c.sent ? 1u : 0u);
        if (c.failed) {
            EXPECT_EQ(r.result(), PictureSubmitRequest::kFailurePair);
        }
    }
}

}  // namespace
