// The file service's worker, ring and handles over an in-memory file interface.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <map>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "host/os/files.h"
#include "host/testing/os_faults.h"
#include "host/thread/thread.h"
#include "platform/files/async_file_script.h"
#include "platform/files/async_file_service.h"
#include "platform/files/folder_files.h"
#include "script/binding/heap.h"

namespace {

// Exercises the file service with an in-memory interface whose gate can hold the worker at an
// open, then with a real folder, and ends with the waiter for a foreign operation. A request goes
// from enqueue through the ring to one worker, which opens, transfers and closes a stream, and its
// outcome is taken by polling the handle's update. The interface's mutex guards the map and the
// logs against the worker, while the fault settings are changed between requests. Handles are
// deleted by the tests, and a buffer must be released by whoever holds it last.
class MemoryFiles : public AsyncFileInterface {
public:
    class Stream : public AsyncFileStream {
    public:
        // The constructor takes no lock: it runs inside open, which already holds the owner's
        // mutex.
        Stream(MemoryFiles* o, std::string p, bool w) : owner(o), path(std::move(p)), writing(w) {}
        int64_t size() override { return static_cast<int64_t>(owner->get(path).size()); }
        uint32_t read(void* buffer, uint32_t n) override {
            std::string s = owner->get(path);
            // Copies from the start of the file, at most its whole size; there is no read
            // position, so a second read would return the same bytes.
            uint32_t k = std::min<uint32_t>(n, static_cast<uint32_t>(s.size()));
            std::memcpy(buffer, s.data(), k);
            return k;
        }
        uint32_t write(const void* data, uint32_t n) override {
            // A negative limit means none. With a limit of 3 an 8-byte write stores 3 bytes and
            // returns 3, which the service sees as a short write.
            uint32_t k = owner->write_limit >= 0 ? std::min<uint32_t>(n, static_cast<uint32_t>(owner->write_limit)) : n;
            owner->put(path, std::string(static_cast<const char*>(data), k));
            return k;
        }
        bool close() override {
            // Worked out before the deletion, because writing and owner are members of the object
            // that goes away on the next line. A stream must not be used after close.
            const bool saved = !writing || !owner->refuse_close;
            delete this;
            return saved;
        }
        MemoryFiles* owner;
        std::string path;
        bool writing;
    };

    AsyncFileStream* open(const AsyncFileRequest& r, bool write, bool second, int64_t size) override {
        // Waiting takes the signal of the event and the next line gives it back, so later opens
        // pass as well. It stands before the lock, so a test can look at the map while the worker
        // is held here.
        gate.wait(host::AutoResetEvent::kWaitForever);
        gate.signal();  // stays open once opened
        std::lock_guard<std::mutex> l(mutex);
        // Thrown before the logs and the map are touched, so such a request leaves no trace in
        // them.
        if (r.path == no_memory_for) throw std::bad_alloc();
        order.push_back(r.path);
        opens.push_back({write, second, size});
        if (!write && !files.count(r.path)) return nullptr;
        // A write creates or empties the file at open, as truncation on disk would, so it exists
        // even if nothing follows.
        if (write) files[r.path] = "";
        return new Stream(this, r.path, write);
    }
    // Does not pass the gate, so a deletion is held back only by the requests queued before it.
    bool remove(const AsyncFileRequest& r) override {
        std::lock_guard<std::mutex> l(mutex);
        if (r.path == no_memory_for) throw std::bad_alloc();
        return files.erase(r.path) > 0;
    }
    std::string get(const std::string& p) {
        std::lock_guard<std::mutex> l(mutex);
        return files[p];
    }
    void put(const std::string& p, const std::string& s) {
        std::lock_guard<std::mutex> l(mutex);
        files[p] = s;
    }
    bool has(const std::string& p) {
        std::lock_guard<std::mutex> l(mutex);
        // Counts without inserting; the indexing in get would create an empty file for a missing
        // name.
        return files.count(p) > 0;
    }
    struct Open {
        bool write, second;
        int64_t size;
    };
    std::mutex mutex;
    std::map<std::string, std::string> files;
    std::vector<std::string> order;
    std::vector<Open> opens;
    int64_t write_limit = -1;
    bool refuse_close = false;  // writes whose close says the file did not reach its target
    std::string no_memory_for;  // the path whose open or removal meets std::bad_alloc (a full heap)
    // Starts signalled, so the worker runs freely unless a test takes the signal with wait(0)
    // before it creates the service.
    host::AutoResetEvent gate{true};
};

void wait_final(AsyncFileHandle* h) {
    // Polls for about 5 s at most. The update both reports the end and takes the outcome into the
    // handle, so state and result are read after it.
    for (int i = 0; i < 5000 && !h->update(0); ++i) host::sleep_ms(1);
}

// The bytes belong to the caller until an enqueue accepts them; after a refusal the caller must
// release them.
ByteBuffer bytes_of(const std::string& s) {
    ByteBuffer b;
    b.init();
    b.assign(s.data(), static_cast<uint32_t>(s.size()));
    return b;
}

TEST(AsyncFileService, ReadWriteDeleteInOrder) {
    MemoryFiles files;
    // Taken before the service exists, so its worker cannot slip through before the three requests
    // are queued.
    files.gate.wait(0);  // hold the worker at its first open
    AsyncFileService service(&files);
    ByteBuffer data = bytes_of("payload");
    AsyncFileHandle* w = service.enqueue_write("a.bin", &data);
    EXPECT_EQ(data.data, nullptr);  // the service took the buffer
    ByteBuffer dest;
    dest.init();
    // Queued while the file does not exist yet. It can succeed only because the write ahead of it
    // is carried out first.
    AsyncFileHandle* r = service.enqueue_read("a.bin", &dest);
    AsyncFileHandle* d = service.enqueue_delete("a.bin");
    files.gate.signal();
    wait_final(w);
    wait_final(r);
    wait_final(d);
    EXPECT_EQ(w->state(), kAsyncSucceeded);
    EXPECT_EQ(r->state(), kAsyncSucceeded);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(dest.data), dest.size), "payload");
    EXPECT_EQ(d->state(), kAsyncSucceeded);
    EXPECT_FALSE(files.has("a.bin"));
    // The deletion goes through remove, so just the write and the read have logged an open.
    ASSERT_EQ(files.opens.size(), 2u);
    // The write announces its size, the 7 bytes of "payload"; the read passes -1 and has the
    // second flag set.
    EXPECT_TRUE(files.opens[0].write && !files.opens[0].second && files.opens[0].size == 7);
    EXPECT_TRUE(!files.opens[1].write && files.opens[1].second && files.opens[1].size == -1);
    dest.release();
    delete w;
    delete r;
    delete d;
}

TEST(AsyncFileService, FailuresAndEmptyFiles) {
    MemoryFiles files;
    AsyncFileService service(&files);
    ByteBuffer dest;
    dest.init();
    AsyncFileHandle* missing = service.enqueue_read("none", &dest);
    wait_final(missing);
    EXPECT_EQ(missing->state(), kAsyncFailed);
    EXPECT_EQ(missing->result(), static_cast<uint64_t>(kAsyncFileCannotOpen));
    EXPECT_TRUE(missing->update(0));  // stays final
    EXPECT_EQ(missing->state(), kAsyncFailed);

    ByteBuffer empty;
    empty.init();
    // An empty buffer is a valid write and leaves an empty file, whose read succeeds with size 0
    // and is no failure.
    AsyncFileHandle* w0 = service.enqueue_write("empty", &empty);
    wait_final(w0);
    EXPECT_EQ(w0->state(), kAsyncSucceeded);
    AsyncFileHandle* r0 = service.enqueue_read("empty", &dest);
    wait_final(r0);
    EXPECT_EQ(r0->state(), kAsyncSucceeded);
    EXPECT_EQ(dest.size, 0u);

    // The text is 8 bytes long and 3 of them are stored, so the service reports the short write
    // and removes what was left.
    files.write_limit = 3;
    ByteBuffer data = bytes_of("too long");
    AsyncFileHandle* short_write = service.enqueue_write("short", &data);
    wait_final(short_write);
    EXPECT_EQ(short_write->result(), static_cast<uint64_t>(kAsyncFileShortWrite));
    EXPECT_FALSE(files.has("short"));  // the partial file was removed

    // Every byte reached the stream, but its close could not put the file in place.
    files.write_limit = -1;
    files.refuse_close = true;
    ByteBuffer whole = bytes_of("whole");
    AsyncFileHandle* not_saved = service.enqueue_write("not_saved", &whole);
    wait_final(not_saved);
    EXPECT_EQ(not_saved->state(), kAsyncFailed);
    EXPECT_EQ(not_saved->result(), 0x100004u);
    files.refuse_close = false;

    AsyncFileHandle* del = service.enqueue_delete("none");
    wait_final(del);
    // Deleting a missing file ends with the same result as reading one.
    EXPECT_EQ(del->result(), static_cast<uint64_t>(kAsyncFileCannotOpen));
    dest.release();
    for (auto* h : {missing, w0, r0, short_write, not_saved, del}) delete h;
}

// A request whose path or stream the worker cannot have the memory for (the interface meets
// std::bad_alloc: the heap is full) fails with the no-memory result, and the worker goes on with
// the requests after it; the exception never ends the thread or the process.
TEST(AsyncFileService, ARequestWithoutMemoryFailsAndTheWorkerGoesOn) {
    MemoryFiles files;
    files.no_memory_for = "full";
    files.put("kept", "bytes");
    AsyncFileService service(&files);
    ByteBuffer dest;
    dest.init();
    ByteBuffer data = bytes_of("payload");
    // The read and the write meet the exception in open, the deletion meets it in remove, so both
    // ways into the interface are covered.
    AsyncFileHandle* failed[] = {service.enqueue_read("full", &dest), service.enqueue_write("full", &data),
                                 service.enqueue_delete("full")};
    // Shares dest with the failed read. The worker handles one request after another, so the two
    // do not touch it at the same time.
    AsyncFileHandle* after = service.enqueue_read("kept", &dest);
    for (AsyncFileHandle* h : failed) {
        wait_final(h);
        EXPECT_EQ(h->state(), kAsyncFailed);
        EXPECT_EQ(h->result(), 0x100009u);
    }
    wait_final(after);
    EXPECT_EQ(after->state(), kAsyncSucceeded);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(dest.data), dest.size), "bytes");
    dest.release();
    for (AsyncFileHandle* h : failed) delete h;
    delete after;
}

TEST(AsyncFileService, ReleasedRequestIsSkipped) {
    MemoryFiles files;
    files.gate.wait(0);
    AsyncFileService service(&files);
    ByteBuffer first = bytes_of("1");
    // This write is held at the gate and keeps the worker busy, so the next two requests are still
    // waiting when they are dropped and cancelled.
    AsyncFileHandle* blocker = service.enqueue_write("first", &first);
    ByteBuffer second = bytes_of("2");
    AsyncFileHandle* dropped = service.enqueue_write("second", &second);
    delete dropped;  // released before the worker reaches it
    ByteBuffer third = bytes_of("3");
    AsyncFileHandle* cancelled = service.enqueue_write("third", &third);
    // The cancellation shows in the handle at once, without a poll and while the worker is still
    // held.
    EXPECT_TRUE(cancelled->cancel());
    EXPECT_EQ(cancelled->state(), kAsyncCancelled);
    files.gate.signal();
    wait_final(blocker);
    // The skipped requests have no outcome to wait for, so the worker gets 100 ms in which a
    // wrongly kept one would show up in the map.
    for (int i = 0; i < 100; ++i) host::sleep_ms(1);
    EXPECT_TRUE(files.has("first"));
    EXPECT_FALSE(files.has("second"));
    EXPECT_FALSE(files.has("third"));
    delete blocker;
    delete cancelled;
}

// A failed write counts as unheard when no poll of its handle took the outcome: dropped after it
// ran, or still waiting at the shutdown. A polled one, a cancelled one, a failed read or deletion
// and a write that worked do not count.
TEST(AsyncFileService, FailedWritesNoPollTookAreUnheard) {
    MemoryFiles files;
    files.refuse_close = true;
    AsyncFileService service(&files);
    // Makes a write that will fail at close as long as refuse_close is set.
    const auto write = [&service](const char* name) {
        ByteBuffer b = bytes_of("x");
        return service.enqueue_write(name, &b);
    };
    AsyncFileHandle* polled = write("polled");
    AsyncFileHandle* dropped = write("dropped");
    AsyncFileHandle* cancelled = write("cancelled");
    // The worker may or may not have run this write by now; in either case it is not counted.
    cancelled->cancel();
    AsyncFileHandle* waiting = write("waiting");
    ByteBuffer dest;
    dest.init();
    AsyncFileHandle* read = service.enqueue_read("none", &dest);
    AsyncFileHandle* del = service.enqueue_delete("none");
    wait_final(polled);
    EXPECT_EQ(polled->state(), kAsyncFailed);
    // The deletion was queued last, so once it is final the worker is past the four writes, and
    // dropped can be deleted as one that has already failed.
    wait_final(del);  // handled after every write
    wait_final(read);
    delete dropped;
    // Changed after those writes were closed, so it affects just the one queued next.
    files.refuse_close = false;
    AsyncFileHandle* worked = write("worked");
    // Watches the map instead of the handle, so that no poll takes the outcome of this write.
    for (int i = 0; i < 5000 && !files.has("worked"); ++i) host::sleep_ms(1);
    service.shutdown();
    EXPECT_EQ(service.unheard_failures(), 2) << "the dropped and the waiting write";
    // Nobody has called update on this handle, so it still shows pending although the worker
    // finished its write long ago.
    EXPECT_EQ(waiting->state(), kAsyncPending);
    EXPECT_TRUE(waiting->update(0));
    EXPECT_EQ(waiting->state(), kAsyncCancelled) << "a handle left waiting reports cancelled";
    dest.release();
    for (auto* h : {polled, cancelled, waiting, read, del, worked}) delete h;
}

TEST(AsyncFileService, FullServiceRefusesInsteadOfDropping) {
    MemoryFiles files;
    files.gate.wait(0);
    AsyncFileService service(&files);
    std::vector<AsyncFileHandle*> handles;
    // The worker is held at the first open, and a request it has picked up still counts, so
    // exactly kRingCapacity writes fill the service.
    for (uint32_t i = 0; i < AsyncFileService::kRingCapacity; ++i) {
        ByteBuffer b = bytes_of("x");
        handles.push_back(service.enqueue_write(("f" + std::to_string(i)).c_str(), &b));
    }
    ByteBuffer b = bytes_of("x");
    // The refusal is final on return, and the handle is real and must be deleted like the others.
    AsyncFileHandle* extra = service.enqueue_write("extra", &b);
    EXPECT_EQ(extra->state(), kAsyncFailed);
    EXPECT_EQ(extra->result(), static_cast<uint64_t>(kAsyncFileQueueFull));
    // The refused write did not take the bytes, so they are still ours to free.
    b.release();
    // Must come before the waits below; with the worker held, none of the handles would become
    // final.
    files.gate.signal();
    for (auto* h : handles) {
        wait_final(h);
        EXPECT_EQ(h->state(), kAsyncSucceeded);
        delete h;
    }
    EXPECT_EQ(files.files.size(), AsyncFileService::kRingCapacity);
    // Finished and released requests make room again.
    ByteBuffer again = bytes_of("y");
    // The handles were deleted in the loop above, which gave their places back.
    AsyncFileHandle* later = service.enqueue_write("later", &again);
    wait_final(later);
    EXPECT_EQ(later->state(), kAsyncSucceeded);
    delete later;
    delete extra;
}

// A write that a full service refuses leaves its bytes with the caller; the helper that made them
// frees them again.
TEST(AsyncFileService, RefusedHelperWriteFreesItsBytes) {
    MemoryFiles files;
    files.gate.wait(0);
    AsyncFileService service(&files);
    std::vector<AsyncFileHandle*> handles;
    for (uint32_t i = 0; i < AsyncFileService::kRingCapacity; ++i) {
        ByteBuffer b = bytes_of("x");
        handles.push_back(service.enqueue_write(("f" + std::to_string(i)).c_str(), &b));
    }
    // Taken after the ring is filled, so the difference shows just what the helper allocates.
    int64_t before = engine_heap().live_blocks();
    // The helper makes the one-byte buffer itself, so the caller never sees it and could not free
    // it after a refusal.
    AsyncOperation* extra = async_file_write_byte(&service, 7, "extra");
    EXPECT_EQ(extra->result(), static_cast<uint64_t>(kAsyncFileQueueFull));
    delete extra;
    EXPECT_EQ(engine_heap().live_blocks(), before);
    files.gate.signal();
    for (auto* h : handles) {
        wait_final(h);
        delete h;
    }
}

TEST(AsyncFileService, FolderInterfaceRefusesNamesBeforeQueueingThem) {
    // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the X
    // characters.
    char tmpl[] = "/tmp/async_files_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string root = tmpl;
    FolderFileInterface files("files", root.c_str());
    AsyncFileService service(&files);
    const std::string too_long(300, 'x');
    // The names climb out of the folder directly or from inside, are absolute, empty or too long,
    // or contain a dot component, a colon or a line break.
    for (const char* bad : {"../escape", "/tmp/abs", "a/../../b", "", "./x", "a:b", "line\nbreak", too_long.c_str()}) {
        ByteBuffer b = bytes_of("evil");
        AsyncFileHandle* h = service.enqueue_write(bad, &b);
        // Refused at once: the request never reached the worker.
        EXPECT_EQ(h->state(), kAsyncFailed) << bad;
        EXPECT_EQ(h->result(), static_cast<uint64_t>(kAsyncFileBadPath)) << bad;
        // Checked without waiting: a refused name takes no place in the service.
        EXPECT_EQ(service.live_requests(), 0) << bad;
        delete h;
        // A refusal for a bad name leaves the bytes with the caller, as a full service does.
        b.release();
    }
    // A name with a zero byte inside is not read up to the zero.
    Name with_zero("ok.bin\0../x", 11);
    // The length 11 covers the 6 characters of ok.bin, the zero byte and the 4 after it. Read as a
    // C string the name would look like the valid ok.bin.
    ByteBuffer z = bytes_of("evil");
    AsyncFileHandle* zh = service.enqueue_write(with_zero.get(), &z);
    EXPECT_EQ(zh->result(), static_cast<uint64_t>(kAsyncFileBadPath));
    delete zh;
    z.release();
    // Neither the shortened name nor the escaping one may have reached the disk.
    EXPECT_EQ(host::path_kind((root + "/ok.bin").c_str()), host::PathKind::none);
    EXPECT_EQ(host::path_kind((root + "/../escape").c_str()), host::PathKind::none);
    // A plain name still works after the refusals, and its 4 bytes are found under the root.
    ByteBuffer good = bytes_of("fine");
    AsyncFileHandle* h = service.enqueue_write("ok.bin", &good);
    wait_final(h);
    EXPECT_EQ(h->state(), kAsyncSucceeded);
    delete h;
    EXPECT_EQ(host::path_file_size((root + "/ok.bin").c_str()), 4);
    host::remove_tree(root.c_str());
}

TEST(AsyncFileService, FolderWriteThatComesUpShortLeavesTheOldFileWhole) {
    char tmpl[] = "/tmp/async_files_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string root = tmpl;
    FolderFileInterface files("files", root.c_str());
    AsyncFileService service(&files);
    // Waits for the write and returns its result, where 0 stands for success, so the handle can be
    // deleted inside.
    auto write = [&](const char* text) {
        ByteBuffer b = bytes_of(text);
        AsyncFileHandle* h = service.enqueue_write("save.bin", &b);
        wait_final(h);
        const uint64_t result = h->result();
        delete h;
        return result;
    };
    ASSERT_EQ(write("old contents"), 0u);
    host::testing::FileFaults faults;
    faults.write_limit = 3;
    // The limit applies to file writes outside the service too, so it is lifted again before
    // anything else is checked.
    host::testing::set_file_faults(faults);
    EXPECT_EQ(write("new and longer contents"), static_cast<uint64_t>(kAsyncFileShortWrite));
    host::testing::reset_file_faults();

    ByteBuffer dest;
    dest.init();
    AsyncFileHandle* r = service.enqueue_read("save.bin", &dest);
    wait_final(r);
    ASSERT_EQ(r->state(), kAsyncSucceeded);
    // The new contents were longer than the limit of 3 bytes, and the old file has not been
    // touched by the attempt.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(dest.data), dest.size), "old contents");
    // The unfinished bytes went to a file with the temporary suffix, which must be gone after the
    // failure.
    EXPECT_EQ(host::path_kind((root + "/save.bin" + kTemporarySuffix).c_str()), host::PathKind::none);
    delete r;
    dest.release();
    host::remove_tree(root.c_str());
}

}  // namespace

#include "platform/files/async_op_waiter.h"

namespace {

// Reports done as soon as the test's bool says so and notes its own destruction in a second bool.
// Both bools must outlive it.
struct Flag : AsyncDoneQuery {
    explicit Flag(bool* d, bool* deleted) : done_flag(d), deleted_flag(deleted) {}
    ~Flag() override { *deleted_flag = true; }
    bool done(float) override { return *done_flag; }
    bool* done_flag;
    bool* deleted_flag;
};

TEST(AsyncOpWaiterTest, SucceedsWhenTheInnerObjectIsDone) {
    bool done = false, deleted = false;
    // The waiter owns the inner object; deleting the waiter below has to delete it too.
    auto* w = new AsyncOpWaiter(new Flag(&done, &deleted));
    w->start();
    EXPECT_FALSE(w->update(0));
    EXPECT_EQ(w->state(), kAsyncPending);
    done = true;
    EXPECT_TRUE(w->update(0));
    EXPECT_EQ(w->state(), kAsyncSucceeded);
    EXPECT_EQ(w->result(), 0u);
    delete w;
    EXPECT_TRUE(deleted);
    // Without start the inner object is not asked, so a null one does no harm and the first update
    // succeeds.
    AsyncOpWaiter never_started(nullptr);
    EXPECT_TRUE(never_started.update(0));  // not running: succeeded at once
    EXPECT_EQ(never_started.state(), kAsyncSucceeded);
    // Runs past both ends of the range: 2, 3 and 4 are final, while -1 to 1 and 5 to 6 are not.
    for (int32_t s = -1; s <= 6; ++s) EXPECT_EQ(async_state_is_final(s), s >= 2 && s <= 4) << s;
}

}  // namespace
