// The file-dialog request: its worker shows the dialog and publishes the path and the state.
#include "anim/file_dialog_request.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "host/testing/window_control.h"
#include "tests/support/script_fixture.h"

namespace {

void wait_final(const FileDialogRequest& r) {
    for (int i = 0; i < 2000 && r.state() == FileDialogRequest::kPending; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(FileDialogRequest, ChosenPathCancelAndTheCutAtTheBufferSize) {
    host::testing::reset_window();
    host::testing::push_file_dialog_path("/saves/match one.json");
    host::testing::push_file_dialog_path("");
    host::testing::push_file_dialog_path(std::string(251, 'a') + "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9");  // 259 bytes
    NameHandle* filter = StringPool::instance().intern("*.json");
    {
        FileDialogRequest chosen(filter, true);
        wait_final(chosen);
        ASSERT_EQ(chosen.state(), FileDialogRequest::kDone);
        NameHandle* path = chosen.result_path();
        EXPECT_STREQ(path->c_str(), "/saves/match one.json");
        name_release(path);
    }
    {
        FileDialogRequest cancelled(filter, false);
        wait_final(cancelled);
        EXPECT_EQ(cancelled.state(), FileDialogRequest::kFailed);
        NameHandle* path = cancelled.result_path();
        EXPECT_EQ(path->length(), 0u);
        name_release(path);
    }
    {
        FileDialogRequest long_path(filter, false);
        wait_final(long_path);
        NameHandle* path = long_path.result_path();
        EXPECT_EQ(path->length(), 255u);  // at most 256 bytes, never inside a character
        name_release(path);
    }
    const auto calls = host::testing::file_dialog_calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].filter, "*.json");
    EXPECT_TRUE(calls[0].save);
    EXPECT_FALSE(calls[1].save);
    name_release(filter);
}

class FileDialogScript : public ScriptFixture {};

TEST_F(FileDialogScript, ResultIsEmptyWhilePendingAndThePathWhenDone) {
    host::testing::reset_window();
    host::testing::push_file_dialog_path("/a/b.txt");
    host::testing::hold_file_dialogs(true);
    run("r = FileDialogRequest('*.txt', false)");
    EXPECT_EQ(number("r:state()"), 1);
    EXPECT_EQ(text("r:result()"), "");  // pending: the empty text
    host::testing::hold_file_dialogs(false);
    // The state moves from pending to done; the script sees the path once it is done.
    for (int i = 0; i < 2000 && number("r:state()") == 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(number("r:state()"), 3);
    EXPECT_EQ(text("r:result()"), "/a/b.txt");
    EXPECT_NE(run_error("FileDialogRequest({}, true)").find("string"), std::string::npos);
}

}  // namespace
