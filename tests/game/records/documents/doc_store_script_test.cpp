/*
 * Runs the document store classes from Lua snippets and reads the script's globals back with
 * number, text and truth, while FakeWebRequestLayer takes the place of the network. Replies and
 * node answers are queued before a job starts; the script then polls the job or updates the
 * submit, and the test looks at what was collected in sent. Lifetime tests put objects in weak
 * tables and force collections to see what a job keeps alive. Picture submits also depend on the
 * global g_picture_producer_factory, which must be set before start and is cleared again when a
 * test is done with it.
 */
#include <gtest/gtest.h>

#include "game/records/documents/doc_store_job.h"
#include "game/records/documents/doc_submit.h"
#include "game/records/setup/team_services.h"
#include "script/binding/time_ids.h"
#include "tests/game/records/documents/doc_json_fixture.h"
#include "online/web/fake_web_request.h"
#include "tests/support/script_fixture.h"

extern LuaBoundClass g_save_context_class;

namespace {

class DocStoreScript : public ScriptFixture {};

// One fake layer serves the whole loop, so each round has to clear sent before it counts its own
// request.
TEST_F(DocStoreScript, EveryStoreRegistersItsFourClasses) {
    FakeWebRequestLayer web;
    for (const char* store : {"TeamDocStore", "MatchDocStore", "VectorGraphicDocStore", "StructItemDocStore", "PictureDocStore",
                              "GraphDocStore", "TeamCompanionDocStore", "PlayerDocStore"}) {
        const std::string s = store;
        run("st = " + s + "() se = " + s + "Settings()");
        // Folding both members into one number checks them together: first 1 and second 0 give 1 *
        // 10 + 0 = 10.
        EXPECT_EQ(number("st.first * 10 + st.second"), 10) << store;
        EXPECT_EQ(number("se.first * 10 + se.second"), 10) << store;
        // Writes must be readable again: 7 + 3 = 10. The 3 put in st.first is also what the
        // request below has to carry as option_a.
        run("se.second = 7 st.first = 3");
        EXPECT_EQ(number("se.second + st.first"), 10);
        EXPECT_TRUE(truth("type(" + s + "Job(st, 1, 2, 3, nil, nil, nil).start) == 'function'")) << store;
        EXPECT_TRUE(truth("type(" + s + "Submit(se, 1, 2, 3).start) == 'function'")) << store;
        // The store's members are the settings its jobs are made with.
        web.sent.clear();
        run("cache = DocumentCache() " + s + "Job(st, 1, 2, 3, nil, nil, nil):start({}, {}, nil, nil, nil, cache)");
        ASSERT_EQ(web.sent.size(), 1u) << store;
        EXPECT_EQ(web.sent[0].connection.option_a, 3) << store;
    }
}

TEST_F(DocStoreScript, ListingJobRunsFromScripts) {
    FakeWebRequestLayer web;
    // The reply claims a total of 2 but carries one item, so total() and result_count() can be
    // told apart below.
    web.queue_reply(R"({"total": 2, "items": [{"id": 9, "data": "r"}]})");
    // The item's data "r" is the key of this node answer, so the job's result shows "payload" and
    // not "r".
    web.set_node_answer("r", {true, "payload", 0});
    // Polling stops after 20 rounds, so a job that gets stuck shows up as done being false instead
    // of hanging the test.
    run("cache = DocumentCache() st = GraphDocStore() job = GraphDocStoreJob(st, 0, 0, 0, nil, nil, nil) "
        "job:start({}, {handler = 'graphs', flags = {12}}, nil, nil, nil, cache) "
        "done = false for i = 1, 20 do if job:poll(0) then done = true break end end");
    EXPECT_TRUE(truth("done"));
    EXPECT_EQ(number("job:total()"), 2);
    EXPECT_EQ(number("job:result_count()"), 1);
    EXPECT_EQ(text("job:result(1).data"), "payload");
    EXPECT_EQ(number("job:result(1).id"), 9);
    // Results count from 1 in scripts, and an index past the last one gives nil, not an error.
    EXPECT_TRUE(truth("job:result(2) == nil"));
    ASSERT_EQ(web.sent.size(), 1u);
    EXPECT_EQ(web.sent[0].path, "graphs");
    // Flag 12 was accepted above; 24 is refused with a script error raised by start itself.
    EXPECT_NE(run_error("job:start({}, {flags = {24}}, nil, nil, nil, cache)").find("option flag"), std::string::npos);
}

TEST_F(DocStoreScript, AScriptBufferIsThePayloadAreaAndIsKeptAliveByTheJob) {
    // A graph data item reserves 102,400 bytes: a smaller script buffer fails the job, a larger
    // one takes the payload.
    struct Case {
        // Script expression pasted into the snippet below; "nil" makes a job without a script
        // buffer.
        const char* buffer;
        bool fails;
    } cases[] = {{"ByteBuffer(16)", true}, {"ByteBuffer(200000)", false}, {"nil", false}};
    for (const Case& c : cases) {
        FakeWebRequestLayer web;
        web.queue_reply(R"({"items": [{"id": 9, "data": "r"}]})");
        web.set_node_answer("r", {true, "payload", 0});
        // The weak table does not keep the buffer alive, so once buf is nil the job is its one
        // remaining holder. Lua frees an object with a finalizer in the cycle after the finalizer
        // ran, hence two collections in a row.
        run(std::string("weak = setmetatable({}, {__mode = 'v'}) buf = ") + c.buffer +
            " weak[1] = buf cache = DocumentCache() st = GraphDocStore() "
            "job = GraphDocStoreJob(st, 0, 0, 0, nil, buf, nil) buf = nil collectgarbage() collectgarbage() "
            "job:start({}, {handler = 'graphs', flags = {12}}, nil, nil, nil, cache) "
            "for i = 1, 20 do if job:poll(0) then break end end");
        // 16 bytes are fewer than 102,400, so that job ends in state 2; 200,000 bytes are enough
        // and give 3, as does passing no buffer.
        EXPECT_EQ(number("job:state()"), c.fails ? 2 : 3) << c.buffer;
        if (!c.fails) {
            EXPECT_EQ(text("job:result(1).data"), "payload") << c.buffer;
        }
        // With "nil" nothing was put in weak[1], so there is no lifetime to check.
        if (std::string(c.buffer) != "nil") {
            EXPECT_TRUE(truth("weak[1] ~= nil")) << c.buffer;
            // The finished job still held the buffer; dropping the job must release it.
            run("job = nil collectgarbage() collectgarbage()");
            EXPECT_TRUE(truth("weak[1] == nil")) << c.buffer;
        }
    }
    // An empty buffer is refused when the job is made, whereas the 16-byte one is accepted there
    // and shows up later as a failed state.
    EXPECT_NE(run_error("GraphDocStoreJob(GraphDocStore(), 0, 0, 0, nil, ByteBuffer(0), nil)").find("buffer"),
              std::string::npos);
    EXPECT_NE(run_error("GraphDocStoreJob(GraphDocStore(), 0, 0, 0, nil, 5, nil)").find("ByteBuffer"), std::string::npos);
}

TEST_F(DocStoreScript, TheJobHoldsItsCallbackUntilStartedAgainOrDestroyed) {
    FakeWebRequestLayer web;
    // Both callbacks are locals set to nil after use, which leaves the job as their holder. All of
    // it sits in one chunk because locals end with their chunk, and held_first has to be sampled
    // before the second start replaces the callback.
    run("weak = setmetatable({}, {__mode = 'v'}) local first, second = function() end, function() end "
        "weak.first, weak.second = first, second cache = DocumentCache() "
        "job = TeamDocStoreJob(TeamDocStore(), 0, 0, 0, nil, nil, nil) "
        "job:start({}, {}, nil, first, nil, cache) first = nil collectgarbage() collectgarbage() "
        "held_first = weak.first ~= nil "
        "job:start({}, {}, nil, second, nil, cache) second = nil collectgarbage() collectgarbage()");
    EXPECT_TRUE(truth("held_first"));
    // The second start let go of the first callback although the job itself lives on.
    EXPECT_TRUE(truth("weak.first == nil"));
    EXPECT_TRUE(truth("weak.second ~= nil"));
    run("job = nil collectgarbage() collectgarbage()");
    EXPECT_TRUE(truth("weak.second == nil"));
    // The store the job was made with lives while the job does (the job works in its pool).
    run("store_weak = setmetatable({}, {__mode = 'v'}) store_weak[1] = TeamDocStore() "
        "job = TeamDocStoreJob(store_weak[1], 0, 0, 0, nil, nil, nil) collectgarbage() collectgarbage() "
        "job:start({}, {}, nil, nil, nil, cache)");
    EXPECT_TRUE(truth("store_weak[1] ~= nil"));
    run("job = nil collectgarbage() collectgarbage()");
    EXPECT_TRUE(truth("store_weak[1] == nil"));
    // A callback that is neither nil nor a function is a script error.
    EXPECT_NE(run_error("TeamDocStoreJob(TeamDocStore(), 0, 0, 0, nil, nil, nil):start({}, {}, nil, 3, nil, cache)")
                  .find("function"),
              std::string::npos);
}

TEST_F(DocStoreScript, SubmitWithAnUnknownHandlerFailsAndReadsReplies) {
    FakeWebRequestLayer web;
    run("se = TeamCompanionDocStoreSettings() r = TeamCompanionDocStoreSubmit(se, 1, 0, 0) rec = TeamCompanionRecord() "
        "ctx = nil");
    // A save context is needed; the request fails without calling anything for an unknown handler.
    EXPECT_NE(run_error("r:start({'post', 'x'}, rec, 0, 42)").find("SaveContext"), std::string::npos);
    // No reply has arrived, so result becomes -1, while the number passed in is still stored in
    // first_value.
    run("p = DocProgress() r:read_int_reply(p, 5)");
    EXPECT_EQ(number("p.result"), -1);
    EXPECT_EQ(number("p.first_value"), 5);
    // The bad context argument was refused before anything reached the web layer.
    EXPECT_TRUE(web.sent.empty());
}

// The program's picture operation, as a test double: it keeps what the submit handed it and
// finishes at its first step with a record of the given id (with pixels unless told otherwise).
struct PictureFactory : PictureProducerFactory {
    struct Producer : PictureProducer {
        uint64_t low, high;
        bool pixels;
        // Finishing at once lets a single update take the record and send the document.
        bool step(float) override { return true; }
        int32_t state() const override { return 3; }
        std::pair<uint32_t, uint32_t> result() const override { return {0, 0}; }
        std::unique_ptr<PictureRecord> take_record() override {
            auto r = std::make_unique<PictureRecord>();
            r->id_low = low;
            r->id_high = high;
            r->picture.has_pixels = pixels;
            r->picture.jpeg = {0xFF, 0xD8, 0xFF};
            r->thumbnail.jpeg = {7};
            return r;
        }
    };
    // What the latest make call saw. pixels works the other way: the test sets it, and make copies
    // it into the next producer.
    bool source_was_table = false;
    bool had_context = false;
    bool pixels = true;
    // source is an index on the Lua stack, so the value is examined during the call instead of
    // being kept for later.
    std::unique_ptr<PictureProducer> make(lua_State* L, int source, uint64_t low, uint64_t high,
                                          const SaveContext* context) override {
        source_was_table = lua_istable(L, source);
        had_context = context != nullptr;
        auto p = std::make_unique<Producer>();
        p->low = low;
        p->high = high;
        p->pixels = pixels;
        return p;
    }
    // Registration lasts as long as the object: the destructor sets the global to null, so leaving
    // the scope is how a test removes the factory.
    PictureFactory() { g_picture_producer_factory = this; }
    ~PictureFactory() override { g_picture_producer_factory = nullptr; }
};

TEST_F(DocStoreScript, PictureSubmitProducesTheRecordThenSendsItsDocument) {
    FakeWebRequestLayer web;
    Uuid id{};
    id.bytes[0] = 2;  // low half 2
    id.bytes[8] = 1;  // high half 1
    g_uuid_class.descriptor.push(L, &g_uuid_class.descriptor, &id);
    lua_setglobal(L, "pid");
    SaveContext context;
    LuaBinding::push_object(L, &g_save_context_class.descriptor, &context);
    lua_setglobal(L, "ctx");
    {
        PictureFactory factory;
        run("r = PictureDocStoreSubmit(PictureDocStoreSettings(), 1, 0, 0) "
            "started = r:start({'pictures', 'image'}, pid, {'source'}, ctx) r:update(0)");
        EXPECT_TRUE(truth("started"));
        EXPECT_TRUE(factory.source_was_table);
        EXPECT_TRUE(factory.had_context);
        ASSERT_EQ(web.sent.size(), 1u);
        EXPECT_EQ(web.sent[0].path, "pictures");
        // The handler pair is split: the first string becomes the path, the second the body kind.
        EXPECT_EQ(web.sent[0].body_kind, "image");
        const std::string& doc = web.sent[0].text;
        // The high half is written first: byte 8 gives ...01 and byte 0 gives ...02.
        EXPECT_EQ(doc_test::item(doc, doc_keys::kPictureId), "00000000000000010000000000000002");
        EXPECT_EQ(doc_test::decoded(doc, doc_keys::kPicture), (std::vector<uint8_t>{0xFF, 0xD8, 0xFF}));
        EXPECT_EQ(doc_test::decoded(doc, doc_keys::kThumbnail), (std::vector<uint8_t>{7}));

        // A produced picture without pixels fails the request; nothing more is sent.
        factory.pixels = false;
        // make reads pixels, so the flag has to change before this start. The nil context must
        // reach the factory as a null pointer.
        run("r2 = PictureDocStoreSubmit(PictureDocStoreSettings(), 1, 0, 0) "
            "r2:start({'pictures', 'image'}, pid, {}, nil, true) r2:update(0)");
        EXPECT_EQ(number("r2:state()"), kWebStateFailed);
        EXPECT_EQ(web.sent.size(), 1u);
        EXPECT_FALSE(factory.had_context);
        // The id is checked by type, so a number in its place raises an error.
        EXPECT_NE(run_error("r2:start({'pictures', 'image'}, 5, {}, nil)").find("Uuid"), std::string::npos);
    }
    // Without the program's operation nothing starts and the request has failed.
    run("r3 = PictureDocStoreSubmit(PictureDocStoreSettings(), 1, 0, 0) "
        "started3 = r3:start({'pictures', 'image'}, pid, {}, nil) r3:update(0)");
    // Leaving the block destroyed factory and cleared the global, so start finds nothing to
    // produce the picture and returns false.
    EXPECT_FALSE(truth("started3"));
    EXPECT_EQ(number("r3:state()"), kWebStateFailed);
    EXPECT_EQ(web.sent.size(), 1u);
    run("r3:read_int_reply(DocProgress(), 4)");
}

// The engine's producer: the submitted image's encoded picture and thumbnail travel in the
// document under the submitted id; an image without pixels fails the request; a source that is
// not an image is a script error naming the class.
TEST_F(DocStoreScript, TheEnginesProducerSendsTheSubmittedImagesStreams) {
    FakeWebRequestLayer web;
    const std::unique_ptr<PictureProducerFactory> producers = make_image_picture_producers();
    // The global is a plain pointer and owns nothing; producers must outlive its use, and the
    // global is reset at the end of the test.
    g_picture_producer_factory = producers.get();
    Uuid id{};
    id.bytes[0] = 2;
    g_uuid_class.descriptor.push(L, &g_uuid_class.descriptor, &id);
    lua_setglobal(L, "pid");
    // 8 * 8 pixels of 4 bytes make 256 bytes, filled with a varied pattern: byte 37 is 259 % 256 =
    // 3. The script drops the image and collects before update, so the producer must manage
    // without the script's reference.
    run("img = Image() px = OwnedBytes() px:resize(8 * 8 * 4) for i = 0, 255 do px:set(i, (i * 7) % 256) end "
        "img:set_pixels(pid, px, 8, 8, 8, 8, 50000, 4, 4, 4096, false) "
        "r = PictureDocStoreSubmit(PictureDocStoreSettings(), 1, 0, 0) "
        "started = r:start({'pictures', 'image'}, pid, img, nil) img = nil collectgarbage() r:update(0)");
    EXPECT_TRUE(truth("started"));
    ASSERT_EQ(web.sent.size(), 1u);
    const std::string& doc = web.sent[0].text;
    EXPECT_EQ(doc_test::item(doc, doc_keys::kPictureId), "00000000000000000000000000000002");
    const std::vector<uint8_t> picture = doc_test::decoded(doc, doc_keys::kPicture);
    const std::vector<uint8_t> thumbnail = doc_test::decoded(doc, doc_keys::kThumbnail);
    // These stop the test before the index reads below could run past the end of a short stream.
    ASSERT_GE(picture.size(), 4u);
    ASSERT_GE(thumbnail.size(), 4u);
    // Two JPEG streams (start-of-image marker first), the thumbnail the smaller.
    EXPECT_EQ(picture[0], 0xFF);
    EXPECT_EQ(picture[1], 0xD8);
    EXPECT_EQ(thumbnail[0], 0xFF);
    EXPECT_EQ(thumbnail[1], 0xD8);
    EXPECT_NE(picture, thumbnail);

    // An Image without set_pixels is the right type, so start raises no error and the failure
    // appears as the request's state.
    run("r2 = PictureDocStoreSubmit(PictureDocStoreSettings(), 1, 0, 0) r2:start({'pictures', 'image'}, pid, Image(), nil) "
        "r2:update(0)");
    EXPECT_EQ(number("r2:state()"), kWebStateFailed);
    EXPECT_EQ(web.sent.size(), 1u);
    // The table that the test double accepted as a source is a type error for this producer.
    EXPECT_NE(run_error("PictureDocStoreSubmit(PictureDocStoreSettings(), 1, 0, 0):start({'pictures', 'image'}, pid, {}, nil)")
                  .find("Image expected"),
              std::string::npos);
    g_picture_producer_factory = nullptr;
}

}  // namespace
