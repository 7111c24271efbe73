#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <cjson/cJSON.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/os/files.h"
#include "platform/text/event_journal.h"

namespace {

// Whole seconds; event times are in microseconds, so the tests multiply this by 1000000.
int64_t g_now = 1700000000;
int64_t test_clock() { return g_now; }
int g_id_counter = 0;
// The counter runs on from test to test, so the tests match the "id-" prefix or compare two ids,
// not a given number.
void test_ids(char (&out)[64]) { std::snprintf(out, sizeof out, "id-%d", ++g_id_counter); }

struct Sender : JournalSender {
    std::vector<std::string> texts;
    void send(const NameArg& text) override { texts.emplace_back(text.c_str()); }
};

// A file job without any work of its own: the store sets its final state before handing it over,
// so the first update already reports it finished.
struct Op : AsyncOperation {
    int32_t st = kAsyncPending;
    void start() override {}
    bool update(float) override { return async_state_is_final(st); }
    int32_t state() const override { return st; }
    uint64_t result() const override { return st == kAsyncSucceeded ? 0 : 1; }
    bool cancel() override { return false; }
};

struct Store : JournalFileStore {
    std::string file;  // empty: the read fails
    int reads = 0;
    // What the last read was told of its buffer, and whether the buffer then held only zeros.
    bool said_zeroed = false, was_zero = false;
    AsyncOperation* read_async(void*, const JournalFileSpec& target, uint8_t* buffer, uint32_t capacity,
                               uint32_t* size) override {
        ++reads;
        said_zeroed = target.buffer_zeroed != 0;
        // Measured before the file is copied in, so it shows the buffer as the journal passed it.
        was_zero = std::all_of(buffer, buffer + capacity, [](uint8_t b) { return b == 0; });
        Op* op = new Op();
        // A file larger than the buffer fails as a whole; no part of it is copied.
        if (file.empty() || file.size() > capacity) {
            op->st = kAsyncFailed;
        } else {
            std::memcpy(buffer, file.data(), file.size());
            *size = static_cast<uint32_t>(file.size());
            op->st = kAsyncSucceeded;
        }
        return op;
    }
    AsyncOperation* write_async(void*, const JournalFileSpec&, const uint8_t*, uint32_t) override { return nullptr; }
};

// An upload whose outcome the test chooses through done, ok and status. It deletes itself on
// release, so it must come from new, and a test must not touch its pointer after the update that
// completes it.
struct Request : JournalRequest {
    bool done = false, ok = true;
    int32_t status = 200;
    int* released;
    explicit Request(int* r) : released(r) {}
    bool poll(JournalHost*, void*, void*) override { return done; }
    bool succeeded() const override { return ok; }
    void release() override {
        // The count lives in the fixture, since the request is gone after the next line.
        ++*released;
        delete this;
    }
    int32_t http_status() const override { return status; }
};

// The saved journal file, written field by field here.
struct SavedFile {
    std::string out;
    void u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
    }
    void i64(int64_t v) {
        u32(static_cast<uint32_t>(v));
        u32(static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32));
    }
    // Fills a fixed-width field: short text is padded with zeros, and longer text would be cut to
    // the width without a terminator.
    void bytes(const std::string& s, size_t width) {
        std::string padded = s;
        padded.resize(width, '\0');
        out += padded;
    }
};

// Builds a file whose parts can each be made wrong by an argument. A run takes 64 + 4 + 4 = 72
// bytes and an event 8 + 4 + 52 = 64, so install id "abc" with one run and three events makes 39 +
// 72 + 4 + 192 = 307 bytes.
std::string saved_file(const std::string& install, int runs, int events, int32_t first_index = 0,
                       uint32_t magic = 0x80081350u, uint32_t version = 4) {
    SavedFile f;
    f.u32(magic);
    f.u32(version);
    // The id is stored as a length and bare characters, so the offsets of the fields after it move
    // with its length.
    f.u32(static_cast<uint32_t>(install.size()));
    f.out += install;
    f.u32(7);            // run counter
    f.u32(3);            // second counter
    f.u32(42);           // last value
    f.i64(1234567890);   // last time
    f.u32(static_cast<uint32_t>(runs));
    for (int r = 0; r < runs; ++r) {
        f.bytes("run-" + std::to_string(r), 64);
        f.u32(static_cast<uint32_t>(r + 1));
        // first_index applies to run 0 alone. Later runs start at the event count, one past the
        // last saved event, which is the highest index that loads.
        f.u32(static_cast<uint32_t>(r == 0 ? first_index : events));
    }
    f.u32(static_cast<uint32_t>(events));
    for (int e = 0; e < events; ++e) {
        f.i64(1000 + e);
        float v = static_cast<float>(e);
        uint32_t bits;
        // Copies the bit pattern of the float; a cast would store the value rounded to a whole
        // number.
        std::memcpy(&bits, &v, 4);
        f.u32(bits);
        f.bytes("ev" + std::to_string(e), 52);
    }
    return f.out;
}

class JournalTest : public ::testing::Test {
protected:
    // Some tests call this again in mid-test to get a fresh journal. They must delete the old one
    // first, as the pointer is simply overwritten. The sender, the store and the release count
    // carry over.
    void SetUp() override {
        journal = new EventJournal();
        journal->wall_clock = test_clock;
        journal->make_id = test_ids;
        journal->attach_sender(&sender, StringPool::instance().intern("tester"));
        journal->set_enabled2(true);
    }
    void TearDown() override { delete journal; }
    // Runs the first updates: the read of the saved file and the opening of a run.
    void open(const std::string& file) {
        store.file = file;
        EXPECT_FALSE(journal->update(&host, &owner, &store));
        EXPECT_FALSE(journal->update(&host, &owner, &store));
        // A failed ASSERT leaves just this helper, and the calling test carries on.
        ASSERT_TRUE(journal->started());
    }
    EventJournal* journal;
    Sender sender;
    Store store;
    JournalHost host{1};
    int owner = 0;
    int released = 0;
};

// "match stats" and "runs/over@home" show the mapping: blanks and @ become underscores, a slash
// becomes a colon, and one more colon joins the two parts. Separators at the ends of the key are
// dropped, so "x/" ends in plain x.
TEST_F(JournalTest, EventKeys) {
    struct Case {
        const char* category;
        const char* name;
        const char* key;
    } cases[] = {
        {"match stats", "runs/over@home", "match_stats:runs:over_home"},
        {"", "plain", "plain"},
        {"<ui>", "x/", "ui::x"},
        {" padded ", "n", "padded:n"},
    };
    for (const Case& c : cases) {
        char key[52];
        EventJournal::make_key(NameArg(c.category), NameArg(c.name), key);
        EXPECT_STREQ(key, c.key) << c.category << "|" << c.name;
    }
    char key[52];
    // A key holds 51 characters and a terminator. The category's 40 and the colon leave room for
    // 10 of the name's 40.
    EventJournal::make_key(NameArg(std::string(40, 'c').c_str()), NameArg(std::string(40, 'n').c_str()), key);
    EXPECT_EQ(std::strlen(key), 51u);
    EXPECT_EQ(std::string(key), std::string(40, 'c') + ":" + std::string(10, 'n'));
}

TEST_F(JournalTest, PendingEventsMoveIntoTheFirstRun) {
    // No run is open yet, so events wait in the pending list. It keeps 32, so of the values 0 to
    // 39 the first eight are lost and the oldest one left is 8.
    for (int i = 0; i < 40; ++i) journal->record_number(NameArg("c"), NameArg("e"), static_cast<float>(i));
    ASSERT_EQ(journal->pending_count(), 32);
    EXPECT_EQ(journal->pending(0).value, 8.0f);  // the newest 32 are kept
    open("");
    ASSERT_EQ(journal->run_count(), 1);
    EXPECT_EQ(journal->run_counter(), 1);
    EXPECT_EQ(std::string(journal->install_id()).rfind("id-", 0), 0u);  // a fresh install id
    EXPECT_STRNE(journal->install_id(), journal->run(0).run_id);
    // The 32 waiting events plus the run's own start event, which goes in first. Pending event i
    // therefore lands at index i + 1.
    ASSERT_EQ(journal->event_count(), 33);
    EXPECT_STREQ(journal->event(0).key, kJournalRunStartKey);
    EXPECT_EQ(journal->event(0).time, g_now * 1000000);
    EXPECT_EQ(journal->event(1).value, 8.0f);
    EXPECT_EQ(journal->event(32).value, 39.0f);
    EXPECT_EQ(journal->pending_count(), 0);
}

TEST_F(JournalTest, NumbersAreSentAsValidJson) {
    journal->record_number(NameArg("cat \"q\""), NameArg("score/total"), 2.5f);
    ASSERT_EQ(sender.texts.size(), 1u);
    cJSON* root = cJSON_Parse(sender.texts[0].c_str());
    // Asserts instead of expecting, because the lines below follow pointers into the parsed tree.
    ASSERT_NE(root, nullptr) << sender.texts[0];
    EXPECT_STREQ(cJSON_GetObjectItem(root, "category")->valuestring, "cat \"q\"");
    const cJSON* data = cJSON_GetObjectItem(root, "data");
    ASSERT_NE(data, nullptr);
    const cJSON* value = cJSON_GetObjectItemCaseSensitive(data, "score/total");  // the text keeps its slash
    ASSERT_NE(value, nullptr);
    // The number travels as a JSON string.
    EXPECT_STREQ(value->valuestring, "2.5");
    cJSON_Delete(root);

    journal->record_text(NameArg("c"), NameArg("n"), NameArg("<b>\t\\"));
    cJSON* second = cJSON_Parse(sender.texts[1].c_str());
    ASSERT_NE(second, nullptr) << sender.texts[1];
    // Angle brackets are replaced by underscores, while the tab and the backslash come through
    // unchanged because the sent text escapes them.
    EXPECT_STREQ(cJSON_GetObjectItem(cJSON_GetObjectItem(second, "data"), "n")->valuestring, "_b_\t\\");
    cJSON_Delete(second);
}

TEST_F(JournalTest, SavedFileIsAcceptedAndANewRunOpens) {
    open(saved_file("install-1", 2, 5, 0));
    EXPECT_STREQ(journal->install_id(), "install-1");
    // The file's counter of 7 goes up by one for the new run.
    EXPECT_EQ(journal->run_counter(), 8);
    ASSERT_EQ(journal->run_count(), 3);
    EXPECT_STREQ(journal->run(0).run_id, "run-0");
    EXPECT_EQ(journal->run(2).run_number, 8);
    EXPECT_EQ(journal->run(2).first_event, 6);  // 5 saved events and the closing event
    ASSERT_EQ(journal->event_count(), 7);
    EXPECT_STREQ(journal->event(5).key, kJournalRunEndKey);
    // The earlier run is closed with the last time and last value stored in the file, not with the
    // current clock, so its end event keeps its place before the new start.
    EXPECT_EQ(journal->event(5).time, 1234567890);
    EXPECT_EQ(journal->event(5).value, 42.0f);
    EXPECT_STREQ(journal->event(6).key, kJournalRunStartKey);
    EXPECT_NE(std::string(journal->header_text()).find("install-1"), std::string::npos);
}

// The read may skip clearing the load area only while the area holds nothing but zeros.
TEST_F(JournalTest, TheReadIsToldTheLoadAreaIsZeroOnlyWhileItIs) {
    open("");
    EXPECT_TRUE(store.said_zeroed);
    EXPECT_TRUE(store.was_zero);

    EventJournal loaded;
    loaded.wall_clock = test_clock;
    loaded.make_id = test_ids;
    loaded.attach_sender(&sender, StringPool::instance().intern("tester"));
    const std::string bytes = saved_file("install-1", 1, 1, 0);
    // Puts bytes into the load area before the first update, so the read that follows must no
    // longer be told that the area is zero.
    ASSERT_TRUE(loaded.set_load_bytes(bytes.data(), static_cast<uint32_t>(bytes.size())));
    loaded.set_enabled2(true);
    loaded.update(&host, &owner, &store);
    // One read came from the fixture's journal and one from this one; both share the store and its
    // counter.
    ASSERT_EQ(store.reads, 2);
    EXPECT_FALSE(store.said_zeroed);
}

TEST_F(JournalTest, DamagedFilesAreRefusedAndTheJournalStartsFresh) {
    const std::string good = saved_file("abc", 1, 3);
    // Each entry breaks one rule: magic, version, id length from 1 to 64, an id with text in it,
    // at most 64 runs, or a first event no higher than the event count. With three events, index 3
    // would load and 4 does not.
    std::vector<std::string> bad = {
        saved_file("abc", 1, 3, 0, 0x80081351u),
        saved_file("abc", 1, 3, 0, 0x80081350u, 3),
        saved_file("", 1, 3),
        saved_file(std::string(3, '\0'), 1, 3),  // an identifier that reads as empty cannot be saved again
        saved_file(std::string(65, 'i'), 1, 3),
        saved_file("abc", 65, 0),
        saved_file("abc", 1, 3, 16385),
        // A run whose first event lies past the saved events.
        saved_file("abc", 1, 3, 4),
        saved_file("abc", 2, 0, 1),
        saved_file("abc", 1, 3, 16384),
    };
    std::string many_events = saved_file("abc", 0, 0);
    // With no events the file ends in its event count, so the last four bytes can be swapped for
    // 0x4001. The explicit length 4 keeps the zero bytes in the string.
    many_events.replace(many_events.size() - 4, 4, std::string("\x01\x40\x00\x00", 4));  // 16,385
    bad.push_back(many_events);
    // Adds every shorter prefix of the good file, from nothing up to one byte short, so a cut
    // inside any field must be noticed.
    for (size_t cut = 0; cut < good.size(); ++cut) bad.push_back(good.substr(0, cut));
    for (const std::string& file : bad) {
        // One journal takes the bad files in turn, so a refusal must leave no events or runs
        // behind, and the good file after the loop must still load.
        journal->set_load_bytes(file.data(), static_cast<uint32_t>(file.size()));
        ASSERT_FALSE(journal->load_saved()) << file.size();
        ASSERT_EQ(journal->event_count(), 0);
        ASSERT_EQ(journal->run_count(), 0);
    }
    journal->set_load_bytes(good.data(), static_cast<uint32_t>(good.size()));
    EXPECT_TRUE(journal->load_saved());
    // A 64-character install id is accepted and kept to the field's 63 characters.
    delete journal;
    // The journal now holds a loaded file, so the next case starts with a new one.
    SetUp();
    const std::string long_id = saved_file(std::string(64, 'i'), 1, 0);
    journal->set_load_bytes(long_id.data(), static_cast<uint32_t>(long_id.size()));
    EXPECT_TRUE(journal->load_saved());
    EXPECT_EQ(std::strlen(journal->install_id()), 63u);

    // A negative index (events gone) is accepted, as -1; only one past the saved events is refused.
    for (int32_t index : {-2, static_cast<int32_t>(0x80000000u)}) {
        delete journal;
        SetUp();
        const std::string gone = saved_file("abc", 2, 3, index);
        journal->set_load_bytes(gone.data(), static_cast<uint32_t>(gone.size()));
        ASSERT_TRUE(journal->load_saved()) << index;
        ASSERT_EQ(journal->run_count(), 2);
        EXPECT_EQ(journal->run(0).first_event, -1);
        EXPECT_EQ(journal->run(1).first_event, 3);
        // Dropping two events moves later run starts down with them, 3 to 1, but -1 marks a start
        // that is already gone and must not be lowered further.
        journal->drop_oldest(2);
        EXPECT_EQ(journal->run(0).first_event, -1);
        EXPECT_EQ(journal->run(1).first_event, 1);
    }

    delete journal;
    SetUp();
    // The same refusal by way of a normal update: the journal carries on with its first run and
    // that run's start event.
    open(bad[0]);
    EXPECT_EQ(journal->run_counter(), 1);
    EXPECT_EQ(journal->run_count(), 1);
    EXPECT_EQ(journal->event_count(), 1);
}

TEST_F(JournalTest, SavedFormRoundTrips) {
    open("");
    journal->record_number(NameArg("c"), NameArg("x"), 3.0f);
    std::vector<uint8_t> bytes(kJournalFileCapacity);
    const uint32_t n = journal->write_saved(bytes.data(), static_cast<uint32_t>(bytes.size()));
    ASSERT_GT(n, 0u);
    // Magic and version, little-endian.
    EXPECT_EQ(bytes[0], 0x50);
    EXPECT_EQ(bytes[3], 0x80);
    EXPECT_EQ(bytes[4], 4);
    // Copied into a string because the journal that owns the text is deleted next.
    const std::string install = journal->install_id();
    delete journal;
    SetUp();
    // The length is passed along because the saved bytes contain zeros, where a plain C string
    // would stop.
    open(std::string(reinterpret_cast<char*>(bytes.data()), n));
    EXPECT_EQ(journal->install_id(), install);
    EXPECT_EQ(journal->run_counter(), 2);
    ASSERT_GE(journal->event_count(), 3);
    EXPECT_STREQ(journal->event(1).key, "c:x");
}

TEST_F(JournalTest, FullListDropsInFlightEventsFirstThenTheOldest32) {
    open("");
    // Each event's value is its own index, which makes it visible below which ones were dropped.
    while (journal->event_count() < kJournalEventCapacity)
        journal->record_number(NameArg("c"), NameArg("e"), static_cast<float>(journal->event_count()));
    const float second = journal->event(1).value;
    // Recording into a full list frees 32 places and then adds one event. Former event 32 is now
    // first, and its value is the value of event 1 plus 31.
    journal->record_number(NameArg("c"), NameArg("e"), -1.0f);
    EXPECT_EQ(journal->event_count(), kJournalEventCapacity - 32 + 1);
    EXPECT_EQ(journal->event(0).value, second + 31);

    while (journal->event_count() < kJournalEventCapacity) journal->record_number(NameArg("c"), NameArg("e"), 0.0f);
    // Marks the oldest 100 events as part of an upload still under way. The overflow drops those
    // 100 instead of 32, and in_flight goes back to -1, so there is no batch left to remove later.
    journal->set_request(new Request(&released), 100);
    journal->record_number(NameArg("c"), NameArg("e"), -2.0f);
    EXPECT_EQ(journal->event_count(), kJournalEventCapacity - 100 + 1);
    EXPECT_EQ(journal->in_flight(), -1);
}

TEST_F(JournalTest, ServerTimeCorrection) {
    open("");
    journal->record_number(NameArg("c"), NameArg("e"), 1.0f);
    const int64_t before = journal->event(1).time;
    Request* r = new Request(&released);
    journal->set_request(r, -1);
    EXPECT_FALSE(journal->update(&host, &owner, &store));  // not done yet
    r->done = true;
    // The reply's keys are found whatever their case. Its time is 10 seconds ahead of g_now, hence
    // an offset of 10000000 microseconds.
    std::strcpy(journal->response_buffer(), "{\"OK\": true, \"Server_Time\": 1700000010}");
    EXPECT_FALSE(journal->update(&host, &owner, &store));
    EXPECT_EQ(released, 1);
    EXPECT_EQ(journal->time_offset(), 10000000);
    // The offset is applied to events already recorded as well as to later ones, so the list stays
    // on one time scale.
    EXPECT_EQ(journal->event(1).time, before + 10000000);
    EXPECT_FALSE(journal->correction_failed());
    journal->record_number(NameArg("c"), NameArg("e"), 1.0f);
    EXPECT_EQ(journal->event(2).time, g_now * 1000000 + 10000000);
}

// A refused acknowledgement, and a server time no event time could carry (its offset past 2^62
// microseconds, where the conversion itself was undefined; the last just past it), fail the
// correction and keep the offset.
TEST_F(JournalTest, RefusedAcknowledgementOrAnUnusableServerTimeLeavesTheOffset) {
    // The last reply lies 4611686018428 seconds past g_now. In microseconds that is
    // 4611686018428000000, just over 2^62 = 4611686018427387904; one second less would fall below
    // it.
    for (const char* reply : {"{\"ok\": false, \"server_time\": 5}", "{\"ok\": true, \"server_time\": 1e300}",
                              "{\"ok\": true, \"server_time\": -1e300}", "{\"ok\": true, \"server_time\": 1e19}",
                              "{\"ok\": true, \"server_time\": 4613386018428}"}) {
        SCOPED_TRACE(reply);
        // The correction is settled once per journal, so each reply needs a new one.
        TearDown();
        SetUp();
        open("");
        Request* r = new Request(&released);
        r->done = true;
        journal->set_request(r, -1);
        std::strcpy(journal->response_buffer(), reply);
        journal->update(&host, &owner, &store);
        EXPECT_EQ(journal->time_offset(), 0);
        EXPECT_TRUE(journal->correction_failed());
        // A failed correction still counts as done.
        EXPECT_TRUE(journal->correction_done());
    }
}

TEST_F(JournalTest, UploadResults) {
    open("");
    Request* first = new Request(&released);
    first->done = true;
    first->ok = false;
    journal->set_request(first, -1);
    journal->update(&host, &owner, &store);  // the first completion only settles the correction
    for (int i = 0; i < 10; ++i) journal->record_number(NameArg("c"), NameArg("e"), static_cast<float>(i));
    ASSERT_EQ(journal->event_count(), 11);

    Request* ok = new Request(&released);
    ok->done = true;
    // Success removes the four events sent: the run start and values 0, 1 and 2. Seven stay, with
    // value 3 first.
    journal->set_request(ok, 4);
    EXPECT_FALSE(journal->update(&host, &owner, &store));
    EXPECT_EQ(journal->event_count(), 7);
    EXPECT_EQ(journal->budget(), 1);
    EXPECT_EQ(journal->in_flight(), -1);

    // A 400 drops the batch it refused and keeps every event recorded since, with the run.
    Request* refused = new Request(&released);
    refused->done = true;
    refused->ok = false;
    refused->status = 400;
    // The refused batch held values 3, 4 and 5, which leaves value 6 in front.
    journal->set_request(refused, 3);
    EXPECT_FALSE(journal->update(&host, &owner, &store));
    EXPECT_EQ(journal->event_count(), 4);
    EXPECT_EQ(journal->event(0).value, 6.0f);
    EXPECT_EQ(journal->run_count(), 1);
    EXPECT_EQ(journal->budget(), 0);

    // Another failure keeps everything.
    Request* failed = new Request(&released);
    failed->done = true;
    failed->ok = false;
    failed->status = 503;
    journal->set_request(failed, 4);
    journal->update(&host, &owner, &store);
    // A 503 says nothing against the events themselves, so the four in flight stay in the list.
    EXPECT_EQ(journal->event_count(), 4);
    EXPECT_EQ(released, 4);
    // Budget spent and no file job: idle.
    EXPECT_TRUE(journal->update(&host, &owner, &store));
    EXPECT_EQ(journal->host_flag(), 1);
}

TEST_F(JournalTest, DisabledOrOwnerless) {
    // This journal was not enabled, so its update returns without starting a read.
    EventJournal quiet;
    quiet.wall_clock = test_clock;
    EXPECT_FALSE(quiet.update(&host, &owner, &store));
    EXPECT_EQ(store.reads, 0);
    Request* r = new Request(&released);
    r->done = true;
    journal->set_request(r, -1);
    // Without an owner no run opens, yet a finished request is still released.
    EXPECT_FALSE(journal->update(&host, nullptr, &store));
    EXPECT_EQ(released, 1);
    EXPECT_FALSE(journal->started());
}

TEST_F(JournalTest, BatchesAndFlush) {
    EXPECT_FALSE(journal->has_batch(NameArg("b")));
    EXPECT_TRUE(journal->add_batch_pair(NameArg("b"), NameArg("k1"), NameArg("v1")));
    EXPECT_TRUE(journal->add_batch_pair(NameArg("b"), NameArg("k2"), NameArg("v2")));
    EXPECT_TRUE(journal->has_batch(NameArg("b")));
    // Both pairs share the batch name, so they leave as one text. The flush also empties the batch
    // and detaches the sender.
    journal->flush();
    ASSERT_EQ(sender.texts.size(), 1u);
    cJSON* root = cJSON_Parse(sender.texts[0].c_str());
    ASSERT_NE(root, nullptr) << sender.texts[0];
    EXPECT_STREQ(cJSON_GetObjectItem(cJSON_GetObjectItem(root, "data"), "k2")->valuestring, "v2");
    cJSON_Delete(root);
    EXPECT_FALSE(journal->has_batch(NameArg("b")));
    journal->record_text(NameArg("c"), NameArg("n"), NameArg("v"));  // sender detached
    EXPECT_EQ(sender.texts.size(), 1u);
}

TEST_F(JournalTest, DescriptorAndOsText) {
    JournalFileSpec target = journal->make_file_descriptor();
    EXPECT_STREQ(target.data_file_name, kJournalFileName);
    EXPECT_EQ(std::strlen(target.data_file_name), 6u);
    EXPECT_EQ(target.format_tag, 1u);
    EXPECT_EQ(target.spare[0], 1u);
    EXPECT_EQ(target.spare[1], 2097152u);
    EXPECT_EQ(target.max_data_size, 2097152u);
    EXPECT_EQ(target.write_info, 1);
    EXPECT_GT(target.stamp, 1600000000);
    struct Case {
        // The trailing blank in "Windows 8 " tells it apart from 8.1.
        uint32_t major, minor;
        const char* prefix;
    } cases[] = {{10, 0, "Windows 10"}, {6, 3, "Windows 8.1"}, {6, 2, "Windows 8 "}, {6, 1, "Windows 7"},
                 {6, 0, "Windows 7"},   {5, 1, "Windows XP"},  {5, 0, "Windows "}};
    for (const Case& c : cases) {
        NameHandle* n = os_description_for(c.major, c.minor);
        // rfind with position 0 can match at the start and nowhere else, so this is a prefix test.
        EXPECT_EQ(std::string(n->c_str()).rfind(c.prefix, 0), 0u) << c.major << "." << c.minor;
        EXPECT_LE(n->length(), 31u);
        name_release(n);
    }
}

// make_id is left unset, so the ids come from the journal's own source: 32 hex digits and 4
// hyphens make 36 characters.
TEST(JournalIds, RunsGetDistinctIdentifiersWithoutATestSource) {
    EventJournal journal;
    journal.wall_clock = test_clock;
    Sender sender;
    journal.attach_sender(&sender, nullptr);
    journal.set_enabled2(true);
    Store store;
    JournalHost host{0};
    int owner = 0;
    journal.update(&host, &owner, &store);
    journal.update(&host, &owner, &store);
    ASSERT_EQ(journal.run_count(), 1);
    EXPECT_EQ(std::strlen(journal.install_id()), 36u);
    EXPECT_EQ(std::strlen(journal.run(0).run_id), 36u);
    EXPECT_STRNE(journal.install_id(), journal.run(0).run_id);
    EXPECT_STRNE(journal.install_id(), "00000000-0000-0000-0000-000000000000");
}

TEST(JournalFiles, SavedThroughRealFilesAndReadBack) {
    // A writable array, because mkdtemp replaces the X characters in place.
    char folder[] = "/tmp/platform_text_journal_XXXXXX";  // a folder of this run alone
    ASSERT_NE(mkdtemp(folder), nullptr);
    FolderJournalFileStore files(folder);
    JournalHost host{0};
    int owner = 0;
    Sender sender;
    std::string install;
    // The journal is destroyed after each session, so the second one can know the install id and
    // run counter solely from the file: counter 1 first, then 2.
    for (int session = 0; session < 2; ++session) {
        EventJournal journal;
        journal.wall_clock = test_clock;
        journal.attach_sender(&sender, nullptr);
        journal.set_enabled2(true);
        journal.update(&host, &owner, &files);
        journal.update(&host, &owner, &files);
        ASSERT_TRUE(journal.started());
        EXPECT_EQ(journal.run_counter(), session + 1);
        if (session == 0) install = journal.install_id();
        else EXPECT_EQ(install, journal.install_id());
        journal.record_number(NameArg("s"), NameArg("n"), static_cast<float>(session));
        ASSERT_TRUE(journal.start_save(&files, &owner));
        // A second save is refused until an update has released the first, even if the write
        // itself has finished.
        EXPECT_FALSE(journal.start_save(&files, &owner));  // one file job at a time
        journal.update(&host, &owner, &files);             // releases the finished write
        EXPECT_EQ(journal.budget(), 2);
    }
    host::remove_tree(folder);
}

}  // namespace
