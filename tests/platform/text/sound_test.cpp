#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/testing/audio_fake.h"
#include "platform/text/sound_bridge.h"
#include "platform/text/sound_file_hook.h"
#include "script/binding/heap.h"

namespace {

using host::testing::FakeSoundLibrary;
using namespace host::audio;

// Erasing moves later entries back into the gap, and a wrong move would leave some key unreachable
// from its home slot. Each round therefore looks up every remaining key after every single erase,
// so a failure points at the erase that caused it.
TEST(SoundTable, BackwardShiftEraseKeepsEveryOtherKeyFindable) {
    // The fixed seed makes the key sequence the same on each run.
    std::mt19937 rng(7);
    for (int round = 0; round < 20; ++round) {
        HeapIntHashMap map;
        map.init(0, -1, 16);
        map.reserve(64);
        std::set<int32_t> keys;
        while (keys.size() < 60) {
            // Keys run from 1 to 500, so the 0 passed to init never occurs as a key.
            int32_t k = static_cast<int32_t>(rng() % 500) + 1;
            bool found;
            int32_t i = map.find_or_insert(&k, &found);
            // The caller writes the key into the slot it gets back. For a repeated key this
            // rewrites the same value, and the loop goes on until 60 distinct keys are in.
            map.key_at(i) = k;
            keys.insert(k);
        }
        // A std::set iterates in sorted order, so the keys are shuffled to erase them in no
        // particular order.
        std::vector<int32_t> order(keys.begin(), keys.end());
        std::shuffle(order.begin(), order.end(), rng);
        for (size_t n = 0; n < 40; ++n) {
            int32_t i = map.find(order[n]);
            // find reports a missing key as capacity(), so any smaller index means found.
            // Asserting this first keeps a bad index out of the erase.
            ASSERT_LT(i, map.capacity());
            int_hash_map_erase(map.entries, map.fields, i);
            keys.erase(order[n]);
            ASSERT_EQ(map.find(order[n]), map.capacity());
            for (int32_t k : keys) ASSERT_LT(map.find(k), map.capacity()) << k;
        }
        EXPECT_EQ(map.count(), 20);
        map.release();
    }
}

// The fake is a fixture member, so it outlives the trackers, bank sets and sequence sets that the
// test bodies build on its address.
class SoundBridgeTest : public ::testing::Test {
protected:
    FakeSoundLibrary lib;
};

TEST_F(SoundBridgeTest, TrackerLimitsAndEndCallbacks) {
    SoundEventTracker tracker(&lib);
    std::vector<uint32_t> ids;
    // 64 posts fill the tracker; the next one returns 0 before it reaches the library.
    for (int i = 0; i < 64; ++i) ids.push_back(tracker.post_event(NameArg("Play_Ball"), 5));
    EXPECT_EQ(tracker.tracked(), 64);
    EXPECT_EQ(lib.posts.size(), 64u);
    EXPECT_EQ(lib.posts[0].flags, 5u);
    // Posting "Play_Ball" gives the id of "play_ball", so case does not matter to event ids.
    EXPECT_EQ(lib.posts[0].event_id, lib.id_from_name("play_ball"));
    EXPECT_EQ(tracker.post_event(NameArg("Play_Ball"), 5), 0u);
    EXPECT_EQ(lib.posts.size(), 64u);  // the library was not called

    // The end callback arrives on another thread, as it can from a real sound library. Joining
    // first makes sure it has finished, so the next check does not depend on timing.
    std::thread library_thread([&] { lib.end_event(ids[3]); });
    library_thread.join();
    EXPECT_TRUE(tracker.is_tracked(ids[3]));  // freed on the frame thread, not by the callback
    tracker.process_finished();
    EXPECT_FALSE(tracker.is_tracked(ids[3]));
    EXPECT_EQ(tracker.tracked(), 63);
    for (uint32_t id : ids)
        if (id != ids[3]) {
            EXPECT_TRUE(tracker.is_tracked(id));
        }

    // One of the 64 slots is free here, so the 0 comes from the library's refusal and not from the
    // limit. The count of 63 shows that a refused post keeps no slot.
    lib.refuse_posts = true;
    EXPECT_EQ(tracker.post_event(NameArg("x"), 1), 0u);
    EXPECT_EQ(tracker.tracked(), 63);
}

// A label has 64 bytes including its terminator, so at most 63 are kept, and fewer when the cut
// would split a UTF-8 character. After 62 letters only one of the euro sign's three bytes would
// fit, so 62 remain; 60 letters and a two-byte character make 62 and fit whole.
TEST_F(SoundBridgeTest, MarkerLabelsAreCutOnWholeCharacters) {
    SoundEventTracker tracker(&lib);
    const uint32_t id = tracker.post_event(NameArg("e"), 1);
    struct Case {
        std::string label;
        std::string stored;
    } cases[] = {
        {std::string(70, 'a'), std::string(63, 'a')},
        {"ten bytes!", "ten bytes!"},
        {std::string(62, 'a') + "\xE2\x82\xAC" + "zz", std::string(62, 'a')},  // 64th byte inside the euro sign
        {std::string(60, 'b') + "\xC3\xA9", std::string(60, 'b') + "\xC3\xA9"},
    };
    for (const Case& c : cases) {
        lib.marker(id, c.label.c_str());
        char out[64];
        tracker.marker_label(out);
        EXPECT_EQ(std::string(out), c.stored);
    }
}

TEST_F(SoundBridgeTest, StopAllCapsTheFade) {
    SoundEventTracker tracker(&lib);
    const uint32_t a = tracker.post_event(NameArg("a"), 1);
    tracker.post_event(NameArg("b"), 1);
    // 60 seconds is over the cap, so both events get the capped fade in milliseconds. The later
    // 0.5 is under it and gives 500.
    tracker.stop_all(60.0f);
    ASSERT_EQ(lib.actions.size(), 2u);
    for (const auto& act : lib.actions) {
        EXPECT_EQ(act.action, 0);
        EXPECT_EQ(act.transition_ms, static_cast<int32_t>(kSoundFadeCap * kSoundTimeFactor));
        EXPECT_EQ(act.curve, 4);
    }
    tracker.stop_all(0.5f);
    EXPECT_EQ(lib.actions.back().transition_ms, 500);
    EXPECT_TRUE(tracker.is_tracked(a));  // records stay until their end callbacks
}

TEST_F(SoundBridgeTest, Banks) {
    SoundBankSet banks(&lib);
    EXPECT_TRUE(banks.load(NameArg("Crowd")));
    // Loading a bank again succeeds without a second entry, yet its completion is counted: three
    // loads give 3 completions but only two banks.
    EXPECT_TRUE(banks.load(NameArg("Crowd")));
    EXPECT_EQ(banks.bank_count(), 1);
    EXPECT_TRUE(banks.load(NameArg("Commentary")));
    lib.complete_bank_ops();
    EXPECT_EQ(banks.completed(), 3);
    // Unloading a name that was never loaded fails and leaves the set as it was.
    EXPECT_FALSE(banks.unload(NameArg("Unknown")));
    EXPECT_TRUE(banks.unload(NameArg("Crowd")));
    EXPECT_EQ(banks.bank_count(), 1);
    for (int i = 0; i < 50; ++i) banks.load(NameArg(("bank" + std::to_string(i)).c_str()));
    // Commentary plus the 50 new banks.
    EXPECT_EQ(banks.bank_count(), 51);
    banks.unload_all();
    EXPECT_EQ(banks.bank_count(), 0);
    lib.complete_bank_ops();
    // Traced: 3 from the first loads, 50 more loads, 1 unload of Crowd and 51 from unload_all
    // leave 1.
    EXPECT_EQ(banks.completed(), 3 + 50 - 1 - 51);  // loads count up, unloads down
    lib.load_result = kResultFail;
    EXPECT_FALSE(banks.load(NameArg("x")));
}

// A line is queued only when its sequence is open and its name resolves to a node, here 77. The
// queued item carries the external source: the hashed source name as cookie and the file path,
// widened to UTF-16 and prefixed with "voice/".
TEST_F(SoundBridgeTest, DialogueLinesAndCommands) {
    DialogueSequenceSet set(&lib);
    lib.add_playlist(9);
    lib.dialogue_nodes["Commentary_Four"] = 77;
    set.open(9);
    const char* args[] = {"batter", "cover"};
    set.enqueue_line(9, NameArg("Commentary_Four"), NameArg("lines/four_01.wav"), NameArg("Src"), args, 2);
    const Playlist* list = lib.playlist(9);
    ASSERT_EQ(list->count, 1u);
    EXPECT_EQ(list->items[0].node_id, 77u);
    const auto* sources = lib.sources_of(&list->items[0]);
    ASSERT_NE(sources, nullptr);
    EXPECT_EQ((*sources)[0].codec, 20u);
    EXPECT_EQ((*sources)[0].cookie, lib.id_from_name("Src"));
    EXPECT_EQ((*sources)[0].path, u"voice/lines/four_01.wav");
    EXPECT_EQ(lib.dialogue_arguments.back(), (std::vector<std::string>{"batter", "cover"}));
    // Equal counts show that each lock taken on the playlist was given back.
    EXPECT_EQ(lib.lock_count, lib.unlock_count);

    set.enqueue_line(9, NameArg("Nothing"), NameArg("f"), NameArg("s"), args, 0);  // resolves to 0
    set.enqueue_line(4, NameArg("Commentary_Four"), NameArg("f"), NameArg("s"), args, 0);  // unknown sequence
    EXPECT_EQ(list->count, 1u);

    // wait is accepted but makes no library call.
    EXPECT_TRUE(set.command(9, NameArg("wait"), 1.0f));
    EXPECT_TRUE(lib.sequence_calls.empty());
    // Times are given in seconds and passed on in milliseconds: 0.25 becomes 250.
    EXPECT_TRUE(set.command(9, NameArg("pause"), 0.25f));
    EXPECT_EQ(lib.sequence_calls.back().op, "pause");
    EXPECT_EQ(lib.sequence_calls.back().transition_ms, 250);
    // skip ignores the time it is given and passes 0.
    EXPECT_TRUE(set.command(9, NameArg("skip"), 3.0f));
    EXPECT_EQ(lib.sequence_calls.back().transition_ms, 0);
    EXPECT_FALSE(set.command(9, NameArg("dance"), 1.0f));
    EXPECT_FALSE(set.command(5, NameArg("pause"), 1.0f));
    // A library result of 0 comes back to the caller as false, even for a known command on an open
    // sequence.
    lib.sequence_result = 0;
    EXPECT_FALSE(set.command(9, NameArg("break"), 1.0f));
}

// close stops and closes the sequence in that order and releases the queued items with their
// source lists. The entry itself stays until an update finds that the library has no current item
// for it, and lines sent in between are dropped.
TEST_F(SoundBridgeTest, ClosedSequencesAreForgottenOnceIdle) {
    DialogueSequenceSet set(&lib);
    lib.add_playlist(3);
    lib.dialogue_nodes["line"] = 5;
    set.open(3);
    // The argument count passed with this is 0; the array only supplies a valid pointer.
    const char* none[] = {nullptr};
    set.enqueue_line(3, NameArg("line"), NameArg("a"), NameArg("s"), none, 0);
    set.enqueue_line(3, NameArg("line"), NameArg("b"), NameArg("s"), none, 0);
    lib.current_items[3] = {kResultSuccess, 5};
    set.close(3);
    EXPECT_EQ(lib.released_items, 2);
    EXPECT_EQ(lib.live_source_lists(), 0);
    EXPECT_EQ(lib.sequence_calls[0].op, "stop");
    EXPECT_EQ(lib.sequence_calls[1].op, "close");
    set.enqueue_line(3, NameArg("line"), NameArg("c"), NameArg("s"), none, 0);  // closed: dropped
    EXPECT_EQ(lib.playlist(3)->count, 0u);
    set.update();
    EXPECT_TRUE(set.has(3));  // the library still plays an item
    lib.current_items[3] = {kResultFail, 0};
    set.update();
    EXPECT_FALSE(set.has(3));
}

// --- file hook ---------------------------------------------------------------------------------

struct PendingRead : SoundFileRead {
    // 0 means pending, 1 finished and 2 failed. It is atomic because one thread may start a read
    // while another polls it.
    std::atomic<int32_t> state{0};
    int32_t poll() override { return state.load(); }
};

// Serves files from memory and records each requested range, so a test can see what the hook asked
// for after clipping. The mutex covers ranges and reads, since reads may start on the drain
// thread; files is filled in before that.
struct MemorySource : SoundFileSource {
    std::map<std::string, std::string> files;
    std::vector<PendingRead*> reads;  // owned by the hook once started
    std::vector<std::pair<int64_t, uint32_t>> ranges;
    // When true, reads stay pending until the test sets their state, which lets it choose the
    // order of completion.
    bool manual = false;
    std::mutex lock;
    int64_t size_of(const char* path) override {
        auto it = files.find(path);
        // -1 marks a missing file, which keeps it distinct from an empty one.
        return it == files.end() ? -1 : static_cast<int64_t>(it->second.size());
    }
    SoundFileRead* start_read(const char* path, int64_t position, uint32_t size, void* buffer) override {
        std::lock_guard<std::mutex> g(lock);
        ranges.push_back({position, size});
        auto* r = new PendingRead();
        auto it = files.find(path);
        if (it != files.end()) std::memcpy(buffer, it->second.data() + position, size);
        if (!manual) r->state = it == files.end() ? 2 : 1;
        reads.push_back(r);
        return r;
    }
};

struct Completions {
    std::vector<std::pair<TransferRecord*, int32_t>> calls;
};

// Notes which record completed and with what result. The list has no lock, so the tests using it
// drain on their own thread.
void on_complete(TransferRecord* t, int32_t result) {
    static_cast<Completions*>(t->user)->calls.push_back({t, result});
}

class SoundHookTest : public ::testing::Test {
protected:
    SoundHookTest() : hook(&source) {}
    FileDescriptor open(const char16_t* name, int32_t expect = kResultSuccess) {
        FileDescriptor d{};
        bool sync = false;
        EXPECT_EQ(hook.open_by_name(name, 0, nullptr, &sync, &d), expect);
        return d;
    }
    TransferRecord transfer(int64_t position, uint32_t wanted, void* buffer) {
        TransferRecord t{};
        t.position = position;
        t.bytes_wanted = wanted;
        t.buffer = buffer;
        t.callback = on_complete;
        t.user = &done;
        return t;
    }
    // Declared before hook, so the source is built first and destroyed after the hook that points
    // to it.
    MemorySource source;
    SoundFileHook hook;
    Completions done;
};

TEST_F(SoundHookTest, ReadsAreClippedToTheFileEnd) {
    source.files["audio/bank.dat"] = std::string(1000, 'x');
    FileDescriptor d = open(u"bank.dat");
    EXPECT_EQ(d.size, 1000);
    EXPECT_EQ(hook.open_files(), 1);
    char buffer[256];
    // Position 900 plus 256 would pass the end at 1000, so only 100 bytes are requested. Starting
    // at 1200 gives a size of 0, not a negative number turned into a huge unsigned one, and that
    // read still gets its callback.
    TransferRecord t = transfer(900, 256, buffer);
    EXPECT_EQ(hook.read(&d, 0, &t), kResultSuccess);
    ASSERT_EQ(source.ranges.size(), 1u);
    EXPECT_EQ(source.ranges[0].second, 100u);
    TransferRecord past = transfer(1200, 256, buffer);
    hook.read(&d, 0, &past);
    EXPECT_EQ(source.ranges[1].second, 0u);
    hook.drain_once();
    EXPECT_EQ(done.calls.size(), 2u);
    EXPECT_EQ(hook.close(&d), kResultSuccess);
    EXPECT_EQ(hook.open_files(), 0);
}

TEST_F(SoundHookTest, MissingFilesFailToOpen) {
    // A failed open leaves no entry and no hook_data, so there is nothing to close.
    FileDescriptor d = open(u"nothing.dat", kResultFail);
    EXPECT_EQ(hook.open_files(), 0);
    EXPECT_EQ(d.hook_data, nullptr);
    // Opening by id 42 looks for this name: the decimal id with the folder in front and ".sfx"
    // behind.
    source.files["audio/42.sfx"] = "abc";
    bool sync = false;
    FileDescriptor by_id{};
    EXPECT_EQ(hook.open_by_id(42, 0, nullptr, &sync, &by_id), kResultSuccess);
    EXPECT_TRUE(sync);
    EXPECT_EQ(by_id.size, 3);
    hook.close(&by_id);
}

TEST_F(SoundHookTest, EachReadCompletesExactlyOnce) {
    source.manual = true;
    source.files["audio/f"] = std::string(100, 'y');
    FileDescriptor d = open(u"f");
    char b[3][10];
    TransferRecord t[3] = {transfer(0, 10, b[0]), transfer(10, 10, b[1]), transfer(20, 10, b[2])};
    for (auto& tr : t) hook.read(&d, 0, &tr);
    // Reads finish out of the order they were issued in, and the first one issued fails. Each pass
    // must deliver just the one that has finished and leave the others pending.
    const int order[3] = {2, 0, 1};
    for (int k = 0; k < 3; ++k) {
        source.reads[order[k]]->state = order[k] == 0 ? 2 : 1;
        hook.drain_once();
        ASSERT_EQ(done.calls.size(), static_cast<size_t>(k + 1));
        EXPECT_EQ(done.calls.back().first, &t[order[k]]);
        EXPECT_EQ(done.calls.back().second, order[k] == 0 ? kResultFail : kResultSuccess);
    }
    // One more pass with nothing left must not repeat a callback.
    hook.drain_once();
    EXPECT_EQ(done.calls.size(), 3u);
    EXPECT_EQ(hook.pending_requests(), 0);
    hook.close(&d);
}

// A hook whose per-item read answers from a script.
class ScriptedHook : public SoundFileHook {
public:
    using SoundFileHook::SoundFileHook;
    std::vector<int32_t> answers;
    size_t next = 0;
    int32_t read(FileDescriptor*, uint64_t, TransferRecord*) override { return answers[next++]; }
};

TEST_F(SoundHookTest, BatchResults) {
    ScriptedHook scripted(&source);
    scripted.answers = {1, 2, 1};
    BatchItem items[3] = {};
    int32_t results[3];
    // One failed item makes the whole batch fail, but the item after it is still read and each
    // keeps its own result.
    EXPECT_EQ(scripted.batch_read(3, items, nullptr, results), kResultFail);
    EXPECT_EQ(results[0], 1);
    EXPECT_EQ(results[1], 2);
    EXPECT_EQ(results[2], 1);
    scripted.answers = {1, 1};
    scripted.next = 0;
    EXPECT_EQ(scripted.batch_read(2, items, nullptr, results), kResultSuccess);
}

TEST_F(SoundHookTest, LongNamesAreCutOnWholeCharacters) {
    // 259 ASCII bytes, then a two-byte character across the 260th byte, then more.
    std::u16string name(259, u'a');
    name += u'\u00E9';
    name += std::u16string(39, u'b');
    // The prefix takes 6 bytes, so of the 259 that fit before the terminator 253 are left for the
    // name. The file is stored under the cut path, so the open succeeds only if the hook looks up
    // exactly that.
    std::string expected = "audio/" + std::string(259, 'a');
    expected = expected.substr(0, 259);  // the path buffer holds 260 bytes with its terminator
    source.files[expected] = "1";
    FileDescriptor d = open(name.c_str());
    ASSERT_NE(d.hook_data, nullptr);
    EXPECT_EQ(std::string(static_cast<char*>(d.hook_data)), expected);
    hook.close(&d);

    char out[261];
    // The accented letter would take bytes 260 and 261, so a limit of 260 drops it whole and 259
    // bytes are copied.
    EXPECT_EQ(utf8_copy_whole_characters(out, (std::string(259, 'a') + "\xC3\xA9").c_str(), 260), 259);
    EXPECT_EQ(utf8_copy_whole_characters(out, "short", 260), 5);
}

TEST_F(SoundHookTest, A65thOpenFileIsRefused) {
    source.files["audio/f"] = "x";
    std::vector<FileDescriptor> open_files;
    // The descriptors are copied into the vector, so close has to recognise a file by the
    // descriptor's contents and not by its address.
    for (int i = 0; i < kSoundOpenFileCapacity; ++i) open_files.push_back(open(u"f"));
    EXPECT_EQ(hook.open_files(), 64);
    open(u"f", kResultFail);
    EXPECT_EQ(hook.open_files(), 64);
    hook.close(&open_files[10]);
    FileDescriptor again = open(u"f");
    EXPECT_EQ(hook.open_files(), 64);
    hook.close(&again);
    // Entry 10 is skipped because it was closed above; closing it again would release its path
    // twice.
    for (int i = 0; i < kSoundOpenFileCapacity; ++i)
        if (i != 10) hook.close(&open_files[i]);
    EXPECT_EQ(hook.open_files(), 0);
}

TEST_F(SoundHookTest, ClosingAnUnlistedDescriptorStillFrees) {
    FileDescriptor d{};
    // The block comes from the engine heap because close gives hook_data back to that heap. This
    // descriptor was never opened, so the hook has no entry for it, and the drop of one live block
    // shows it was freed anyway.
    d.hook_data = engine_heap().allocate(kSoundPathBytes);
    const int64_t live = engine_heap().live_blocks();
    EXPECT_EQ(hook.close(&d), kResultSuccess);
    EXPECT_EQ(engine_heap().live_blocks(), live - 1);
}

// The completion callback issues the next read, as a streaming library does.
struct Chain {
    SoundFileHook* hook;
    FileDescriptor* file;
    // Counted up on the drain thread and read by the test. Every read has its own record and
    // buffer below, so none is reused.
    std::atomic<int> completed{0};
    TransferRecord records[5];
    char buffer[5][8];
};

void chain_next(TransferRecord* t, int32_t) {
    Chain* c = static_cast<Chain*>(t->user);
    // The count after this completion is also the index of the next record: the first gives 1,
    // which reads 8 bytes at position 8. The fifth gives 5 and ends the chain.
    const int n = ++c->completed;
    if (n >= 5) return;
    TransferRecord& next = c->records[n];
    next = {};
    next.position = n * 8;
    next.bytes_wanted = 8;
    next.buffer = c->buffer[n];
    next.callback = chain_next;
    next.user = c;
    // Re-enters the hook from inside its own callback, which would deadlock if the hook still held
    // a lock that read needs.
    c->hook->read(c->file, 0, &next);
}

TEST_F(SoundHookTest, CompletionMayIssueTheNextReadWithoutDeadlock) {
    source.files["audio/stream"] = std::string(64, 's');
    FileDescriptor d = open(u"stream");
    Chain chain;
    chain.hook = &hook;
    chain.file = &d;
    chain.records[0] = {};
    chain.records[0].bytes_wanted = 8;
    chain.records[0].buffer = chain.buffer[0];
    chain.records[0].callback = chain_next;
    chain.records[0].user = &chain;
    hook.read(&d, 0, &chain.records[0]);
    std::atomic<bool> finished{false};
    // Draining on a second thread lets the test notice a hang. It waits up to 200 times 10 ms,
    // about two seconds, and checks the flag before join, which would block on a stuck drain.
    std::thread drain([&] {
        hook.drain();
        finished = true;
    });
    for (int i = 0; i < 200 && !finished; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(finished.load()) << "drain did not finish";
    drain.join();
    // drain must also wait for reads started by callbacks; stopping after the first would leave
    // this at 1.
    EXPECT_EQ(chain.completed.load(), 5);
    hook.close(&d);
}

}  // namespace
