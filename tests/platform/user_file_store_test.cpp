// The store's operations end to end in a temporary profile folder, and its queue rules.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "user_file_test_support.h"

using namespace user_file_test;

namespace {

// Googletest builds a new fixture object for each test, so every test here gets its own temporary
// profile folder and store, and no files carry over.
class UserFileStoreTest : public UserFileFixture {};

// A forked child starts replacing the file and is killed while its temporary file is partly
// written. The parent then checks that the data file still holds the earlier bytes, which rules
// out writing over it in place.
TEST_F(UserFileStoreTest, KilledWriterLeavesTheOldFileWhole) {
    UserFileDescriptor d = descriptor("slot", "data");
    // Raised above the fixture's 4096 because the child writes 5000 bytes. With the smaller limit
    // the write would be refused for its size and never reach the stall.
    d.max_data_size = 8192;
    std::string old_bytes(200, 'o');
    ASSERT_EQ(write(d, old_bytes), kAsyncSucceeded);
    std::string before = read_file(data_path("slot", "data"));
    std::string temp = data_path("slot", "data") + ".tmp";
    // The child inherits the profile folder setting and the fixture members as copies. It sets the
    // file fault after the fork, so the parent's own file access is not affected by it.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        host::testing::FileFaults f;
        f.match = ".tmp";
        f.stall_after = 40;  // the disk stops mid-payload; the parent kills us there
        host::testing::set_file_faults(f);
        // The child drives a store of its own rather than the inherited store_, and passes no
        // change source.
        UserFileStore store(nullptr, &root_, nullptr);
        std::string fresh(5000, 'n');
        UserFileRequestHandle* h = store.write_async(&user_, d, {fresh.data(), 5000}, nullptr, {nullptr, 0}, true);
        // This loop has no exit on purpose: the child must not fall through into the parent's
        // checks or return to the test runner, so it ends by SIGKILL alone.
        for (;;) {
            store.update(0);
            host::sleep_ms(1);
        }
        (void)h;
    }
    bool stalled = false;
    // Waits until the temporary file holds the 40 bytes at which the fault stalls, for at most
    // 5000 rounds of about a millisecond.
    for (int i = 0; i < 5000 && !stalled; ++i) {
        stalled = host::path_file_size(temp.c_str()) >= 40;
        if (!stalled) host::sleep_ms(1);
    }
    // The child is killed and reaped before stalled is asserted, so a failed wait does not leave a
    // looping process behind.
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(stalled);
    EXPECT_EQ(read_file(data_path("slot", "data")), before);
    std::string out(200, 0);
    // The old payload must also read back through the store, with whatever the killed child left
    // beside it in the folder.
    EXPECT_EQ(read(d, &out), kAsyncSucceeded);
    EXPECT_EQ(out, old_bytes);
}

// Runs the same replacement against four failures: a short write, a write error, a failed open and
// a failed move. Each must end as kAsyncFailed with a nonzero code and leave the data file byte
// for byte as it was.
TEST_F(UserFileStoreTest, FailedWritesReportFailureAndKeepTheOldFile) {
    UserFileDescriptor d = descriptor("slot", "data");
    ASSERT_EQ(write(d, "original"), kAsyncSucceeded);
    std::string before = read_file(data_path("slot", "data"));
    struct Case {
        const char* what;
        host::testing::FileFaults faults;
    };
    host::testing::FileFaults short_write;
    short_write.match = ".tmp";
    // The new file would take 8 header bytes plus 17 payload bytes, 25 in all, so a limit of 12
    // falls inside it.
    short_write.write_limit = 12;  // short count without an error number
    host::testing::FileFaults disk_full = short_write;
    disk_full.write_limit_errors = true;
    host::testing::FileFaults no_open;
    no_open.match = ".tmp";
    no_open.fail_open_write = 0;
    host::testing::FileFaults no_move;
    // No write limit is set for this case, so the failure belongs to the step that moves the
    // finished file into place.
    no_move.match = "data.usf";
    no_move.fail_move = true;
    for (const Case& c : {Case{"short", short_write}, Case{"full", disk_full}, Case{"open", no_open}, Case{"move", no_move}}) {
        host::testing::set_file_faults(c.faults);
        uint64_t result = 0;
        EXPECT_EQ(write(d, "replacement bytes", &result), kAsyncFailed) << c.what;
        // The low 32 bits of the result carry the error code. It must be nonzero even for the
        // short write, where the system supplies no error number.
        EXPECT_NE(static_cast<uint32_t>(result), 0u) << c.what;
        // Faults stay set until they are reset, so they are cleared before the file is inspected
        // and before the next case installs its own.
        host::testing::reset_file_faults();
        EXPECT_EQ(read_file(data_path("slot", "data")), before) << c.what;
    }
}

// The descriptor's maximum data size limits writes as it limits reads: a larger payload is refused
// and the file keeps its bytes. A read that fails after payload bytes arrived leaves none of them
// in the destination.
TEST_F(UserFileStoreTest, SizeLimitHoldsForWritesAndFailedReadsLeaveNoPayload) {
    UserFileDescriptor d = descriptor("slot", "data");
    d.max_data_size = 16;
    // This payload is exactly 16 bytes, so the limit is inclusive. It counts the payload alone, as
    // the file on disk is 8 bytes longer.
    ASSERT_EQ(write(d, "sixteen bytes ok"), kAsyncSucceeded);
    const std::string before = read_file(data_path("slot", "data"));
    uint64_t result = 0;
    // One byte over the limit, 17 against 16, is enough for the refusal.
    EXPECT_EQ(write(d, "seventeen bytes!!", &result), kAsyncFailed);
    EXPECT_EQ(static_cast<uint32_t>(result), static_cast<uint32_t>(kUserFileTooLarge));
    EXPECT_EQ(read_file(data_path("slot", "data")), before);

    // A destination smaller than the file: too large, and nothing of the file is left in it.
    std::string cut(10, 'x');
    // The file holds 16 payload bytes and the destination 10. Filling it with 'x' first lets the
    // check tell a cleared buffer from one that was never touched.
    EXPECT_EQ(read(d, &cut, &result), kAsyncFailed);
    EXPECT_EQ(static_cast<uint32_t>(result), static_cast<uint32_t>(kUserFileTooLarge));
    EXPECT_EQ(cut, std::string(10, '\0'));
    // A missing file touches nothing.
    std::string kept(4, 'k');
    // Here the 'k' bytes must survive: clearing the destination belongs to reads that found a
    // file, not to those that found none.
    EXPECT_EQ(read(descriptor("none", "data"), &kept), kAsyncFailed);
    EXPECT_EQ(kept, "kkkk");
}

// A write whose previous bytes equal the new ones succeeds without touching the disk, and so does
// any write while g_user_files_disabled is set.
TEST_F(UserFileStoreTest, IdenticalPreviousBytesSkipTheWriteAndDisabledWritesNothing) {
    UserFileDescriptor d = descriptor("slot", "data");
    ASSERT_EQ(write(d, "same"), kAsyncSucceeded);
    std::string path = data_path("slot", "data");
    // Deleting the file behind the store's back makes a skipped write visible: if the next request
    // wrote anything, the path would exist again.
    host::file_delete(path.c_str());
    std::string bytes = "same";
    UserFileBytes previous{bytes.data(), 4};
    UserFileRequestHandle* h = store_->write_async(&user_, d, {bytes.data(), 4}, &previous, {nullptr, 0}, true);
    run(h);
    EXPECT_EQ(h->state(), kAsyncSucceeded);
    delete h;
    EXPECT_EQ(host::path_kind(path.c_str()), host::PathKind::none);  // nothing was written
    // Same length as the new data but different content, so equal sizes alone must not cause a
    // skip.
    UserFileBytes other{"diff", 4};
    h = store_->write_async(&user_, d, {bytes.data(), 4}, &other, {nullptr, 0}, true);
    run(h);
    delete h;
    EXPECT_EQ(host::path_kind(path.c_str()), host::PathKind::file);

    // This is a global flag, not a store setting. TearDown sets it back to 0 so that later tests
    // can write.
    g_user_files_disabled = 1;
    EXPECT_EQ(write(descriptor("other", "data"), "x"), kAsyncSucceeded);
    EXPECT_EQ(host::path_kind(entry_path("other").c_str()), host::PathKind::none);
}

// Builds the search pattern for a listing. The folder name "save" serves as a prefix here: save000
// and save001 match it, while savegame_x does not because no number follows. The 8 * 1024 limit
// comes back from the listing as required_kib 8.
UserFileDescriptor list_descriptor() {
    UserFileDescriptor d;
    UserFileDescriptor::set_name(d.entry_folder_name, "save");
    UserFileDescriptor::set_name(d.data_file_name, "");
    d.format_tag = 0x77;
    d.max_data_size = 8 * 1024;
    d.list_a_count = 1;
    UserFileDescriptor::set_name(d.list_a[0], "");
    return d;
}

// The listing yields one entry per data file, not per folder: save000 has one file and save001 has
// two, which makes three.
TEST_F(UserFileStoreTest, ListFindsEntriesFilesAndTheNextNumber) {
    for (const char* entry : {"save000", "save001"}) {
        UserFileDescriptor d = descriptor(entry, "game", 0x77);
        UserFileDescriptor::set_name(d.text2, entry);
        // The seventh character is the last digit, so save000 gets stamp 5 and save001 gets 9. The
        // different stamps give the sort below something to order.
        d.stamp = entry[6] == '0' ? 5 : 9;
        d.write_info = 1;
        ASSERT_EQ(write(d, std::string(100, 'g')), kAsyncSucceeded);
    }
    // This write sets no text2, yet the loop below expects the folder's text on this file's entry
    // as well, so the text belongs to the entry folder and not to the single data file.
    ASSERT_EQ(write(descriptor("save001", "extra", 0x77), std::string(3000, 'e')), kAsyncSucceeded);
    ASSERT_EQ(write(descriptor("savegame_x", "game", 0x77), "no"), kAsyncSucceeded);  // wrong suffix: not an entry
    UserFileList list;
    list.init();
    // The 1024 is the size that decides fits: both 100-byte files pass and the 3000-byte file does
    // not.
    UserFileRequestHandle* h = store_->list_async(&user_, list_descriptor(), 1024, &list);
    run(h);
    EXPECT_EQ(h->state(), kAsyncSucceeded);
    delete h;
    ASSERT_EQ(list.count(), 3);
    int fits = 0;
    for (int i = 0; i < list.count(); ++i) {
        UserFileListEntry* e = list.at(i);
        EXPECT_EQ(std::string(e->text2->c_str()), std::string(e->folder_name->c_str()));
        fits += e->fits;
        EXPECT_EQ(e->format_tag, 0x77);
    }
    EXPECT_EQ(fits, 2);  // the 3000-byte file does not fit 1024 bytes
    // Numbers 000 and 001 are taken, so the next one is 002, kept at three digits.
    EXPECT_STREQ(list.next_number->c_str(), "002");
    EXPECT_EQ(list.required_kib, 8);
    EXPECT_GT(list.free_kib, 0);
    // Sorting puts an entry with the higher stamp first and the file that does not fit last.
    list.sort();
    EXPECT_EQ(list.at(0)->stamp, 9);
    EXPECT_TRUE(list.at(0)->fits);
    EXPECT_FALSE(list.at(2)->fits);
    // The lookup goes by folder name and returns an index, or -1 when nothing matches. The index
    // holds for the current order, so it is taken after the sort.
    int32_t index = list.find("save000");
    ASSERT_GE(index, 0);
    EXPECT_STREQ(list.at(index)->folder_name->c_str(), "save000");
    EXPECT_EQ(list.find("nothing"), -1);
    EXPECT_EQ(list.count_without_marker(kUserFileListMarker), 3);
    EXPECT_TRUE(list.remove(0));
    // Index 5 is past the end of the two remaining entries: remove returns false and the count
    // stays at 2.
    EXPECT_FALSE(list.remove(5));
    EXPECT_EQ(list.count(), 2);
    list.release();
}

// With nothing written, the listing must still finish, leave the list empty and offer 000 as the
// first free number.
TEST_F(UserFileStoreTest, ListOfAnEmptyStore) {
    UserFileList list;
    list.init();
    UserFileRequestHandle* h = store_->list_async(&user_, list_descriptor(), 1024, &list);
    run(h);
    delete h;
    EXPECT_EQ(list.count(), 0);
    EXPECT_STREQ(list.next_number->c_str(), "000");
    list.sort();  // an empty list has no storage: nothing is touched
    EXPECT_EQ(list.count(), 0);
    list.release();
}

// The entry holds folders two levels deep and a link that leads out of the store. Deletion must
// descend into the real folders but remove the link without following it, or the file in outside
// would be lost.
TEST_F(UserFileStoreTest, DeleteRemovesNestedFoldersAndStaysInTheStore) {
    ASSERT_EQ(write(descriptor("slot", "data"), "bytes"), kAsyncSucceeded);
    std::string outside = profile_ + "/outside";
    host::directory_create(outside.c_str());
    write_raw(outside + "/precious", "keep me");
    host::directory_create((entry_path("slot") + "/inner").c_str());
    host::directory_create((entry_path("slot") + "/inner/deeper").c_str());
    write_raw(entry_path("slot") + "/inner/deeper/f", "x");
    ASSERT_EQ(symlink(outside.c_str(), (entry_path("slot") + "/inner/link").c_str()), 0);
    UserFileRequestHandle* h = store_->delete_async(&user_, descriptor("slot", "data"));
    // The deletion counts as a pending change as soon as it is queued, before any update has run.
    EXPECT_TRUE(store_->has_pending_changes());
    run(h);
    EXPECT_EQ(h->state(), kAsyncSucceeded);
    delete h;
    EXPECT_FALSE(store_->has_pending_changes());
    EXPECT_EQ(host::path_kind(entry_path("slot").c_str()), host::PathKind::none);
    EXPECT_EQ(read_file(outside + "/precious"), "keep me");
}

// The third folder holds just a text file that the store did not write, so delete-all must pass
// over it although it sits beside the real entries.
TEST_F(UserFileStoreTest, DeleteAllRemovesOnlyEntryFolders) {
    ASSERT_EQ(write(descriptor("a", "data"), "1"), kAsyncSucceeded);
    ASSERT_EQ(write(descriptor("b", "data"), "2"), kAsyncSucceeded);
    host::directory_create((store_folder() + "/not_an_entry").c_str());
    write_raw(store_folder() + "/not_an_entry/readme.txt", "hi");
    UserFileRequestHandle* h = store_->delete_all_async(&user_);
    run(h);
    EXPECT_EQ(h->state(), kAsyncSucceeded);
    delete h;
    EXPECT_EQ(host::path_kind(entry_path("a").c_str()), host::PathKind::none);
    EXPECT_EQ(host::path_kind(entry_path("b").c_str()), host::PathKind::none);
    EXPECT_EQ(host::path_kind((store_folder() + "/not_an_entry").c_str()), host::PathKind::directory);
}

// A backup takes its payload from the caller and lands in a sibling folder named after the entry
// with .bak added, so a later write to the entry does not disturb it.
TEST_F(UserFileStoreTest, BackupAndRestoreGiveBackExactlyTheBackedUpBytes) {
    UserFileDescriptor d = descriptor("slot", "data");
    d.max_data_size = 4096;
    std::string saved = "the backed-up payload";
    UserFileRequestHandle* h = store_->backup_async(&user_, d, {saved.data(), static_cast<uint32_t>(saved.size())});
    run(h);
    EXPECT_EQ(h->state(), kAsyncSucceeded);
    delete h;
    EXPECT_EQ(host::path_kind((store_folder() + "/slot.bak").c_str()), host::PathKind::directory);
    ASSERT_EQ(write(d, "later, different bytes"), kAsyncSucceeded);
    h = store_->restore_async(&user_, d);
    run(h);
    EXPECT_EQ(h->state(), kAsyncSucceeded);
    delete h;
    std::string file = read_file(data_path("slot", "data"));
    // The restored file is 8 + 21 = 29 bytes, one less than the file it replaces, so this size
    // also proves that no tail of the newer payload is left.
    ASSERT_EQ(file.size(), 8 + saved.size());
    std::string out(saved.size(), 0);
    EXPECT_EQ(read(d, &out), kAsyncSucceeded);
    EXPECT_EQ(out, saved);

    // Without a backup the restore fails with its own code, kUserFileNotRestored.
    h = store_->restore_async(&user_, descriptor("nobackup", "data"));
    run(h);
    EXPECT_EQ(h->state(), kAsyncFailed);
    EXPECT_EQ(h->result(), static_cast<uint64_t>(kUserFileNotRestored));
    delete h;
}

// A restore cancelled while it waits in the queue must leave the current file alone, although a
// valid backup exists that it could have used.
TEST_F(UserFileStoreTest, CancelledWaitingRestoreReportsCancelledAndNeverRuns) {
    UserFileDescriptor d = descriptor("slot", "data");
    d.max_data_size = 64;
    std::string saved = "backup";
    UserFileRequestHandle* h = store_->backup_async(&user_, d, {saved.data(), static_cast<uint32_t>(saved.size())});
    run(h);
    ASSERT_EQ(h->state(), kAsyncSucceeded);
    delete h;
    ASSERT_EQ(write(d, "current"), kAsyncSucceeded);
    // Queued first so that the restore behind it is still waiting when cancel is called.
    UserFileRequestHandle* blocker = store_->write_async(&user_, descriptor("other", "data"), {"x", 1}, nullptr,
                                                         {nullptr, 0}, true);
    UserFileRequestHandle* r = store_->restore_async(&user_, d);
    EXPECT_TRUE(r->cancel());
    EXPECT_EQ(r->state(), kAsyncCancelled);
    EXPECT_EQ(r->result(), static_cast<uint64_t>(kUserFileCancelled));
    // Updating a request that is already final returns true and changes nothing.
    EXPECT_TRUE(r->update(0));
    run(blocker);
    EXPECT_FALSE(store_->is_busy());
    std::string out(7, 0);
    EXPECT_EQ(read(d, &out), kAsyncSucceeded);
    EXPECT_EQ(out, "current");  // the restore never ran
    delete blocker;
    delete r;

    // A restore job cancelled directly while its read step waits is final at once and stays so.
    UserFileRestoreJob job(&user_, nullptr, nullptr, d);
    // This job is driven by hand, outside the store's queue. The cancel comes after start but
    // before the first update.
    job.start();
    EXPECT_TRUE(job.cancel());
    EXPECT_EQ(job.state(), kAsyncCancelled);
    // A further update must not revive the job: state and result stay as the cancel left them.
    EXPECT_TRUE(job.update(0));
    EXPECT_EQ(job.state(), kAsyncCancelled);
    EXPECT_EQ(job.result(), static_cast<uint64_t>(kUserFileCancelled));
}

TEST_F(UserFileStoreTest, RequestsRunOneAtATimeInQueueOrder) {
    std::vector<UserFileRequestHandle*> handles;
    for (const char* e : {"a", "b", "c"})
        handles.push_back(store_->write_async(&user_, descriptor(e, "data"), {"x", 1}, nullptr, {nullptr, 0}, true));
    // Holds the first frame on which each handle was seen final, with -1 for not yet.
    int final_frame[3] = {-1, -1, -1};
    for (int frame = 0; frame < 10000 && store_->is_busy(); ++frame) {
        store_->update(0);
        for (int i = 0; i < 3; ++i)
            if (final_frame[i] < 0 && async_state_is_final(handles[i]->state())) final_frame[i] = frame;
        host::sleep_ms(1);
    }
    // The comparison is strict, so two requests finishing within the same update would fail it,
    // even in the right order.
    EXPECT_LT(final_frame[0], final_frame[1]);
    EXPECT_LT(final_frame[1], final_frame[2]);
    for (auto* h : handles) {
        EXPECT_EQ(h->state(), kAsyncSucceeded);
        delete h;
    }
}

// Both cancel calls return true, but they mean different things: the queued read becomes final at
// once, while the queued write goes on and succeeds.
TEST_F(UserFileStoreTest, CancelRules) {
    UserFileRequestHandle* w = store_->write_async(&user_, descriptor("w", "data"), {"x", 1}, nullptr, {nullptr, 0}, true);
    std::string buf(1, 0);
    UserFileRequestHandle* r = store_->read_async(&user_, descriptor("w", "data"), buf.data(), 1, false);
    EXPECT_TRUE(store_->has_pending_changes());
    EXPECT_TRUE(w->cancel());  // a queued write cannot be cancelled: it still runs
    EXPECT_TRUE(r->cancel());
    EXPECT_EQ(r->state(), kAsyncCancelled);
    EXPECT_EQ(r->result(), static_cast<uint64_t>(kUserFileCancelled));
    run(w);
    EXPECT_EQ(w->state(), kAsyncSucceeded);
    // The cancelled read no longer occupies the queue, even though its handle is still alive.
    EXPECT_FALSE(store_->is_busy());
    delete w;
    delete r;
}

// Deleting a handle abandons a waiting read but not a waiting write, so data handed to the store
// still reaches the disk when the caller loses interest.
TEST_F(UserFileStoreTest, DroppedWriteHandleStillWrites) {
    UserFileRequestHandle* first = store_->write_async(&user_, descriptor("one", "data"), {"1", 1}, nullptr, {nullptr, 0}, true);
    UserFileRequestHandle* second = store_->write_async(&user_, descriptor("two", "data"), {"2", 1}, nullptr, {nullptr, 0}, true);
    std::string buf(1, 0);
    UserFileRequestHandle* waiting_read = store_->read_async(&user_, descriptor("one", "data"), buf.data(), 1, false);
    delete second;  // dropped while waiting
    delete waiting_read;  // a waiting read is simply removed
    // Three requests were queued and the read was removed. The write without a handle still
    // counts, which leaves two.
    EXPECT_EQ(store_->queued(), 2);
    run(first);
    delete first;
    // The second write has no handle left to poll, so the queue is drained instead.
    drain();
    EXPECT_EQ(host::path_kind(data_path("two", "data").c_str()), host::PathKind::file);
}

TEST_F(UserFileStoreTest, VanishedUserCancelsItsWaitingRequests) {
    // Its identity byte is 2 where user_ has 1, so the scripted change below can single it out.
    FakeUser other(8, 2);
    UserFileUser* users[] = {&user_, &other};
    store_->set_users(users, 2);
    std::string b1(1, 0), b2(1, 0), b3(1, 0);
    UserFileRequestHandle* mine = store_->read_async(&user_, descriptor("x", "d"), b1.data(), 1, false);
    UserFileRequestHandle* theirs = store_->read_async(&other, descriptor("x", "d"), b2.data(), 1, false);
    // This user reports itself as signed in but is missing from the list given to set_users, and
    // that list is what decides.
    FakeUser stranger(99, 3);
    UserFileRequestHandle* unknown = store_->read_async(&stranger, descriptor("x", "d"), b3.data(), 1, false);
    changes_.pending.push_back({other.identity(), 0, 1});  // the other user's identity disappeared
    store_->update(0);
    EXPECT_EQ(theirs->state(), kAsyncCancelled);
    EXPECT_EQ(unknown->state(), kAsyncCancelled);  // not signed in at all
    // The file does not exist, so this read may well end in failure. What matters is that it was
    // not cancelled along with the others.
    EXPECT_NE(mine->state(), kAsyncCancelled);
    run(mine);
    delete mine;
    delete theirs;
    delete unknown;
}

// Shutdown treats the queue by kind: writes, running or waiting, are carried through to their real
// result, and waiting reads are cancelled. Two reads stand between the writes, so the late write
// must get past them.
TEST_F(UserFileStoreTest, ShutdownFinishesWritesAndCancelsWaitingReads) {
    // A 1 MiB payload gives the first write a chance to be still in progress when shutdown is
    // called; the limit is raised to 2 MiB to admit it.
    std::string big(1 << 20, 'b');
    UserFileDescriptor wd = descriptor("w", "data");
    wd.max_data_size = 2u << 20;
    UserFileRequestHandle* w = store_->write_async(&user_, wd, {big.data(), static_cast<uint32_t>(big.size())},
                                                   nullptr, {nullptr, 0}, true);
    std::string b1(1, 0), b2(1, 0);
    UserFileRequestHandle* r1 = store_->read_async(&user_, descriptor("w", "data"), b1.data(), 1, false);
    UserFileRequestHandle* r2 = store_->read_async(&user_, descriptor("w", "data"), b2.data(), 1, false);
    UserFileRequestHandle* late = store_->write_async(&user_, descriptor("late", "data"), {"z", 1}, nullptr, {nullptr, 0}, true);
    store_->update(0);  // the first write starts
    store_->update(0);  // and its worker runs
    store_->shutdown();
    EXPECT_TRUE(changes_.stopped && changes_.closed);
    EXPECT_FALSE(store_->is_busy());
    EXPECT_EQ(w->state(), kAsyncSucceeded);     // the running write reports its real outcome
    EXPECT_EQ(late->state(), kAsyncSucceeded);  // a waiting write still lands
    EXPECT_EQ(r1->state(), kAsyncCancelled);
    EXPECT_EQ(r2->result(), static_cast<uint64_t>(kUserFileCancelled));
    for (auto* h : {w, r1, r2, late}) delete h;
    EXPECT_EQ(host::path_file_size(data_path("w", "data").c_str()), static_cast<int64_t>(8 + big.size()));
    // Eight header bytes and one payload byte.
    EXPECT_EQ(host::path_file_size(data_path("late", "data").c_str()), 9);
}

// A null request has a handle but no job, so it never finishes by itself. The write queued after
// it must still complete.
TEST_F(UserFileStoreTest, NullRequestDoesNotHoldUpLaterRequests) {
    UserFileRequestHandle* null_handle = store_->null_request(&user_, descriptor("x", "d"), {nullptr, 0}, 9);
    EXPECT_EQ(write(descriptor("after", "data"), "x"), kAsyncSucceeded);
    EXPECT_TRUE(store_->is_busy());  // the job-less request stays until its handle goes
    delete null_handle;
    EXPECT_FALSE(store_->is_busy());
}

// No update runs here, so all the reads stay queued and fill every slot. The extra call still
// returns a handle, already failed with kUserFileQueueFull, which the caller deletes like any
// other.
TEST_F(UserFileStoreTest, FullQueueFailsClearly) {
    std::vector<UserFileRequestHandle*> handles;
    std::string buf(1, 0);
    for (int i = 0; i < UserFileStore::kQueueCapacity; ++i)
        handles.push_back(store_->read_async(&user_, descriptor("x", "d"), buf.data(), 1, false));
    UserFileRequestHandle* extra = store_->read_async(&user_, descriptor("x", "d"), buf.data(), 1, false);
    EXPECT_EQ(extra->state(), kAsyncFailed);
    EXPECT_EQ(extra->result(), static_cast<uint64_t>(kUserFileQueueFull));
    delete extra;
    // Deleting the handles of waiting reads takes them out of the queue, which empties the store
    // without a single update.
    for (auto* h : handles) delete h;
    EXPECT_FALSE(store_->is_busy());
}

TEST_F(UserFileStoreTest, WorkerThreadsAskForTheConfiguredStack) {
    WorkerThread* t = WorkerThread::start([](void*) {}, nullptr, "probe");
    ASSERT_NE(t, nullptr);
    // The thread was started without naming a size, so 64 KiB is the default it asks for.
    EXPECT_EQ(t->stack_bytes(), 64u * 1024);
    while (!t->finished()) host::sleep_ms(1);
    WorkerThread::join_and_delete(t);
}

// A pump waiting for a worker wakes when it ends, and a wait with no worker ending runs to its
// timeout. The worker holds on until the waiter has begun, so the early wake is the signal's.
TEST_F(UserFileStoreTest, WorkerFinishWaitsWakeWhenAWorkerEnds) {
    // Static because the worker is a plain function pointer and cannot capture a local. It is set
    // to false again below so that a repeated run in the same process starts held.
    static std::atomic<bool> release{false};
    release = false;
    // Taken before the worker exists: the wait compares against this count, so a worker ending
    // before the wait begins is not missed.
    const uint64_t seen = worker_finish_count();
    WorkerThread* t = WorkerThread::start(
        [](void*) {
            while (!release.load()) host::sleep_ms(1);
        },
        nullptr, "probe");
    ASSERT_NE(t, nullptr);
    const auto begun = std::chrono::steady_clock::now();
    // The delay of 20 ms gives the main thread time to enter the wait before the worker may end.
    std::thread releaser([] {
        host::sleep_ms(20);
        release = true;
    });
    wait_for_worker_finish(seen, 10000);
    const auto waited = std::chrono::steady_clock::now() - begun;
    releaser.join();
    EXPECT_TRUE(t->finished());
    EXPECT_GT(worker_finish_count(), seen);
    // The timeout is 10 seconds, so returning within 5 shows that the wait was woken and did not
    // simply run out.
    EXPECT_LT(waited, std::chrono::seconds(5));
    WorkerThread::join_and_delete(t);

    // The worker has been joined, so the count stays still and the next wait has to last its full
    // 30 ms.
    const uint64_t now = worker_finish_count();
    const auto idle_begun = std::chrono::steady_clock::now();
    wait_for_worker_finish(now, 30);
    EXPECT_GE(std::chrono::steady_clock::now() - idle_begun, std::chrono::milliseconds(30));
    EXPECT_EQ(worker_finish_count(), now);
}

}  // namespace

namespace {

// A job dropped on the frame its worker was started (a handle destroyed, the store shut down)
// must wait for that worker without ever running the work of a half-destroyed object.
TEST_F(UserFileStoreTest, JobsDeletedRightAfterTheirWorkerStartedAreJoinedSafely) {
    UserFileDescriptor d = descriptor("slot", "data");
    d.list_a_count = 1;
    UserFileDescriptor::set_name(d.list_a[0], "");
    UserFileList list;
    list.init();
    // The race between a starting thread and a destructor depends on timing, so it is tried 200
    // times with each kind of job.
    for (int i = 0; i < 200; ++i) {
        AsyncOperation* jobs[3] = {new UserFileListJob(&user_, &root_, nullptr, d, 4096, &list),
                                   new UserFileDeleteJob(&user_, &root_, nullptr, d),
                                   new UserFileDeleteAllJob(&user_, &root_, nullptr)};
        for (AsyncOperation* job : jobs) {
            job->start();
            // One update follows start, and the job is deleted straight after it, without waiting
            // for a final state.
            job->update(0.0f);
            delete job;
        }
    }
    // The list jobs hold a pointer to this list, so it is released after the last of them has been
    // deleted.
    list.release();
}

// An entry folder that is a symbolic link is removed as a link: what it points at stays.
TEST_F(UserFileStoreTest, DeleteOfALinkedEntryFolderKeepsTheLinkedFolder) {
    ASSERT_EQ(write(descriptor("other", "data"), "bytes"), kAsyncSucceeded);  // creates the store folder
    std::string outside = profile_ + "/outside";
    host::directory_create(outside.c_str());
    write_raw(outside + "/precious", "keep me");
    // Here the entry folder itself is the link, unlike the nested link in the earlier deletion
    // test.
    ASSERT_EQ(symlink(outside.c_str(), entry_path("slot").c_str()), 0);
    UserFileRequestHandle* h = store_->delete_async(&user_, descriptor("slot", "data"));
    run(h);
    EXPECT_EQ(h->state(), kAsyncSucceeded);
    delete h;
    EXPECT_EQ(read_file(outside + "/precious"), "keep me");
    // The target folder still exists, so the path can be gone only if the link itself was removed.
    EXPECT_EQ(host::path_kind(entry_path("slot").c_str()), host::PathKind::none);
}

}  // namespace
