// The file-dialog request: its worker shows the dialog and publishes the path and the state.
#include "anim/file_dialog_request.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "host/testing/window_control.h"
#include "host/window/file_dialog.h"
#include "tests/support/script_fixture.h"

namespace {

// Polls at 1 ms steps and gives up after 2000 of them, at least two seconds. Running out of time
// reports nothing here; the state check that follows in the caller fails instead.
void wait_final(const FileDialogRequest& r) {
    for (int i = 0; i < 2000 && r.state() == FileDialogRequest::kPending; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The handle from result_path() is the caller's to release, so the text is copied into a string
// before name_release.
std::string path_of(const FileDialogRequest& r) {
    NameHandle* path = r.result_path();
    std::string out = path->c_str();
    name_release(path);
    return out;
}

TEST(FileDialogRequest, ChosenCancelledLongAndTooLongPaths) {
    host::testing::reset_window();
    // 251 single-byte letters and four two-byte ones give 259 bytes but only 255 UTF-16 units, so
    // a limit counted in the wrong unit would show up here.
    const std::string accented = std::string(251, 'a') + "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9";  // 259 bytes
    const std::string three_hundred = "/" + std::string(299, 'p');
    const std::string too_long = "/" + std::string(520, 'q');  // 521 units: past the dialog's buffer
    struct Case {
        std::string answer;
        bool save;
        int32_t state;
        std::string path;
    };
    const Case cases[] = {
        {"/saves/match one.json", true, FileDialogRequest::kDone, "/saves/match one.json"},
        {"", false, FileDialogRequest::kFailed, ""},
        {accented, false, FileDialogRequest::kDone, accented},            // never cut
        {three_hundred, false, FileDialogRequest::kDone, three_hundred},  // returned whole
        {too_long, false, FileDialogRequest::kFailed, ""},                // refused, not cut and reported
    };
    // This reference is held across all the cases and released once, after the last request is
    // gone.
    NameHandle* filter = StringPool::instance().intern("*.json");
    for (const Case& c : cases) {
        // The answer has to be queued before the request is constructed, because the worker may
        // show its dialog at once.
        host::testing::push_file_dialog_path(c.answer);
        // Each request is destroyed at the end of its iteration, before the next answer is queued,
        // so the recorded calls keep the order of the cases.
        FileDialogRequest r(filter, c.save);
        wait_final(r);
        EXPECT_EQ(r.state(), c.state) << c.answer.size();
        EXPECT_EQ(path_of(r), c.path);
    }
    const auto calls = host::testing::file_dialog_calls();
    // Failed requests count too, as each showed a dialog. The assertion stops the test here, since
    // the lines below index into the list.
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].filter, "*.json");
    EXPECT_TRUE(calls[0].save);
    EXPECT_EQ(calls[0].flags, host::kFileDialogOverwritePrompt);
    EXPECT_FALSE(calls[1].save);
    EXPECT_EQ(calls[1].flags, host::kFileDialogPathMustExist | host::kFileDialogFileMustExist);
    EXPECT_EQ(calls[1].filter_index, 1u);
    name_release(filter);
}

TEST(FileDialogRequest, SeparatorsBecomeNulsAndTheListEndsWithTwo) {
    const std::u16string list = FileDialogRequest::filter_list("Saves|*.json|All|*.*");
    // The explicit length is needed because a plain literal would end at its first NUL. The count
    // is 5+1+6+1+3+1+3 units, with the final two NULs making 22.
    EXPECT_EQ(list, std::u16string(u"Saves\0*.json\0All\0*.*\0\0", 22));
    // A text ending in a separator still ends with (at least) two NULs.
    const std::u16string ended = FileDialogRequest::filter_list("A|*.a|");
    ASSERT_GE(ended.size(), 2u);
    EXPECT_EQ(ended.substr(ended.size() - 2), std::u16string(2, u'\0'));
    EXPECT_EQ(ended.substr(0, 6), std::u16string(u"A\0*.a\0", 6));
    // The dialog is shown with the converted list.
    host::testing::reset_window();
    host::testing::push_file_dialog_path("");
    NameHandle* filter = StringPool::instance().intern("Saves|*.json");
    {
        FileDialogRequest r(filter, false);
        wait_final(r);
    }
    name_release(filter);
    const auto calls = host::testing::file_dialog_calls();
    ASSERT_EQ(calls.size(), 1u);
    // Here the length is 5+1+6 plus the two closing NULs, 14 units.
    EXPECT_EQ(calls[0].filter_list, std::u16string(u"Saves\0*.json\0\0", 14));
}

TEST(FileDialogRequest, TheCurrentDirectoryIsRestoredAfterTheDialog) {
    host::testing::reset_window();
    char before[4096];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    host::testing::set_file_dialog_directory("/");
    host::testing::push_file_dialog_path("/x.json");
    NameHandle* filter = StringPool::instance().intern("*.json");
    {
        FileDialogRequest r(filter, false);
        wait_final(r);
        EXPECT_EQ(r.state(), FileDialogRequest::kDone);
    }
    name_release(filter);
    // Read only after the request's scope has closed, so nothing of the worker can still change
    // the directory.
    char after[4096];
    ASSERT_NE(getcwd(after, sizeof after), nullptr);
    EXPECT_STREQ(after, before);
    host::testing::reset_window();
}

TEST(FileDialogRequest, DestructionWaitsForAnOpenDialog) {
    host::testing::reset_window();
    host::application_window().handle.store(0x5150);
    // Holding comes before construction; otherwise the worker could finish before the pending
    // state is checked.
    host::testing::hold_file_dialogs(true);
    host::testing::push_file_dialog_path("/late.json");
    NameHandle* filter = StringPool::instance().intern("*.json");
    std::atomic<bool> destroyed{false};
    // Starts at -1, a value the flag is not expected to hold, so a later 0 proves the releaser
    // stored it while the dialog was open.
    std::atomic<int> flag_while_open{-1};
    // The main thread is blocked in the request's destructor while the dialog is held, so only a
    // second thread can let it go. Without this one the test would hang.
    std::thread releaser([&] {
        // The dialog is open once the control face has its call.
        while (host::testing::file_dialog_calls().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        flag_while_open = host::application_window().dialog_flag.load();
        // Gives a destructor that does not wait enough time to return and set destroyed before the
        // check.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_FALSE(destroyed.load());  // the destructor is still waiting
        host::testing::hold_file_dialogs(false);
    });
    {
        FileDialogRequest r(filter, false);
        EXPECT_EQ(r.state(), FileDialogRequest::kPending);
    }
    // Reached only once the destructor has returned.
    destroyed = true;
    // The thread uses these locals by reference, so it must end before they are read or go out of
    // scope.
    releaser.join();
    name_release(filter);
    ASSERT_EQ(host::testing::file_dialog_calls().size(), 1u);
    // The application window owned the dialog and took no input while it was open.
    EXPECT_EQ(host::testing::file_dialog_calls()[0].owner, 0x5150u);
    EXPECT_EQ(flag_while_open.load(), 0);
    EXPECT_EQ(host::application_window().dialog_flag.load(), 1);  // set again by the destruction
    host::testing::reset_window();
}

class FileDialogScript : public ScriptFixture {};

TEST_F(FileDialogScript, AnAsyncOperationWhoseResultIsEmptyWhilePendingAndThePathWhenDone) {
    host::testing::reset_window();
    host::testing::push_file_dialog_path("/a/b.txt");
    // Keeps the state at 1 while the pending checks below run, however quick the worker is.
    host::testing::hold_file_dialogs(true);
    run("r = FileDialogRequest('*.txt', false)");
    // The operation methods come from the asynchronous-operation base.
    EXPECT_EQ(number("r:state()"), 1);
    EXPECT_FALSE(truth("r:finished()"));
    EXPECT_FALSE(truth("r:update(0)"));
    EXPECT_EQ(text("r:result()"), "");  // pending: the empty text
    host::testing::hold_file_dialogs(false);
    // Seen from the script, the states are numbers: 1 is pending, 3 done and 4 failed.
    for (int i = 0; i < 2000 && number("r:state()") == 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(number("r:state()"), 3);
    EXPECT_TRUE(truth("r:finished() and r:update(0)"));
    EXPECT_EQ(text("r:result()"), "/a/b.txt");
    EXPECT_TRUE(truth("AsyncOperation.finished(r)"));  // accepted where the base is expected

    // No file chosen: failed, the empty path.
    host::testing::push_file_dialog_path("");
    // This loop has no limit of its own. It ends because the hold was lifted above and an empty
    // answer is already queued.
    run("q = FileDialogRequest('*.txt', true) while q:state() == 1 do end");
    EXPECT_EQ(number("q:state()"), 4);
    EXPECT_EQ(text("q:result()"), "");
    // Dropping both globals lets the collector finalize the requests; a value with a finalizer has
    // its memory freed only in a later cycle, hence the second pass.
    run("r = nil q = nil collectgarbage() collectgarbage()");

    EXPECT_NE(run_error("FileDialogRequest({}, true)").find("string"), std::string::npos);
    EXPECT_EQ(host::testing::file_dialog_calls().size(), 2u);  // the refused one showed nothing
}

}  // namespace
