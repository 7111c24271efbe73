// The shared session store of the SDK stand-in: the sessions of every process that opens the same
// folder, changed under one lock and read back from the folder.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/gamesdk/task_queue.h"
#include "host/testing/gamesdk_control.h"

namespace gs = host::gamesdk;

namespace {

// The scid is the same for all, so sessions differ by template and name. The struct starts zeroed,
// and snprintf cuts a long name and still terminates it.
gs::SessionReference reference(const char* name, const char* template_name = "match") {
    gs::SessionReference r{};
    std::snprintf(r.scid, sizeof r.scid, "scid");
    std::snprintf(r.template_name, sizeof r.template_name, "%s", template_name);
    std::snprintf(r.name, sizeof r.name, "%s", name);
    return r;
}

// One user's side of the store: a queue and a service context, and the calls it makes, each run
// to its completion.
class Side {
public:
    // The store must be open before a Side is made, since the user comes from session_store_user.
    // In a forked child that is the user the child opened the store as. The context keeps working
    // after the user handle is closed.
    Side() {
        EXPECT_EQ(gs::create_task_queue(&queue_), host::kOk);
        gs::UserHandle user = nullptr;
        EXPECT_EQ(gs::user_handle_for(gs::session_store_user(), &user), host::kOk);
        EXPECT_EQ(gs::create_service_context(user, &context_), host::kOk);
        gs::close_user_handle(user);
    }
    ~Side() {
        gs::close_service_context(context_);
        gs::close_task_queue(queue_);
    }
    // One block serves every call, so a Side has one call under way at a time, and a result must
    // be fetched before the next call clears it.
    gs::AsyncBlock* block() {
        std::memset(&block_, 0, sizeof block_);
        block_.queue = queue_;
        return &block_;
    }
    // Work runs on the calling thread, inside dispatch. After 8 rounds without an end the pending
    // status is returned, so a stuck call fails its check instead of hanging the test.
    host::HResult finish() {
        for (int i = 0; i < 8 && gs::get_async_status(&block_) == host::kErrorPending; ++i) gs::dispatch(queue_);
        return gs::get_async_status(&block_);
    }
    // A call that does not start has nothing to wait for, so its own error is returned; otherwise
    // the status at completion is. The other calls below follow the same pattern.
    host::HResult join(const gs::SessionReference& r) {
        host::HResult hr = gs::write_session_async(context_, nullptr, r, 0, block());
        return host::failed(hr) ? hr : finish();
    }
    // The user need not have joined first: writing properties also makes the user a member, and
    // creates the session if there is none.
    host::HResult set_properties(const gs::SessionReference& r, const char* text) {
        host::HResult hr = gs::set_member_properties_async(context_, r, text, block());
        return host::failed(hr) ? hr : finish();
    }
    host::HResult leave(const gs::SessionReference& r) {
        host::HResult hr = gs::leave_session_async(context_, r, block());
        return host::failed(hr) ? hr : finish();
    }
    // The session as the store has it now (null when it cannot be read).
    gs::MultiplayerSessionHandle read(const gs::SessionReference& r) {
        if (host::failed(gs::read_session_async(context_, r, block())) || host::failed(finish())) return nullptr;
        gs::MultiplayerSessionHandle s = nullptr;
        gs::session_result(&block_, &s);
        return s;
    }
    // The names of the sessions of the template someone is in.
    std::vector<std::string> find(const char* template_name) {
        std::vector<std::string> names;
        // A failed search gives the one name "failed", so it cannot pass for a search that found
        // nothing.
        if (host::failed(gs::find_sessions_async(context_, template_name, block())) || host::failed(finish()))
            return {{"failed"}};
        size_t size = 0;
        gs::get_async_result_size(&block_, &size);
        // The result is a plain array of references, so its size in bytes gives the number: two
        // sessions are 2 * sizeof(SessionReference).
        std::vector<gs::SessionReference> refs(size / sizeof(gs::SessionReference));
        gs::get_async_result(&block_, refs.data(), refs.size() * sizeof(gs::SessionReference), nullptr);
        for (const auto& r : refs) names.emplace_back(r.name);
        return names;
    }

private:
    gs::TaskQueueHandle queue_ = nullptr;
    gs::ServiceContextHandle context_ = nullptr;
    // A member and not a local, because the block must stay in place from the start of a call
    // until its result is read.
    gs::AsyncBlock block_{};
};

class SessionStore : public ::testing::Test {
protected:
    void SetUp() override {
        host::testing::gamesdk_reset();
        // The process id and the test's name keep tests that run at the same time out of each
        // other's folders. What an earlier run left under the same name is removed first.
        folder_ = std::filesystem::temp_directory_path() /
                  ("session_store_" + std::to_string(getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override {
        gs::close_session_store();
        host::testing::gamesdk_reset();
        std::filesystem::remove_all(folder_);
    }
    // Runs `body` in a child process that opened the store as `user`; its exit status.
    template <typename Body>
    int in_other_process(gs::UserId user, Body body) {
        // The child starts with a copy of the parent's open store and opens it again as its own
        // user. A failed EXPECT in the child would not reach the parent's results, so the exit
        // status carries the outcome.
        const pid_t pid = fork();
        if (pid == 0) {
            if (host::failed(gs::open_session_store(folder_.c_str(), user, "other"))) _exit(90);
            const int status = body();
            gs::close_session_store();
            // _exit skips the exit handlers and stream flushing inherited from the parent, and the
            // child never gets to TearDown, which would remove the folder under the parent.
            _exit(status);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        // 90 means the child could not open the store and 100 that it did not exit normally, so
        // bodies keep to other numbers.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
    }
    std::filesystem::path folder_;
};

TEST_F(SessionStore, AnotherProcessSeesAndChangesTheSessionsOfTheFolder) {
    ASSERT_EQ(gs::open_session_store(folder_.c_str(), 0xA1, "Amy"), host::kOk);
    const gs::SessionReference r = reference("the match");
    {
        Side amy;
        ASSERT_EQ(amy.join(r), host::kOk);
        // The tab, the line end and the quote must come back unchanged from the stored form, where
        // they could be taken for separators.
        ASSERT_EQ(amy.set_properties(r, "amy's text\twith a tab\nand a line"), host::kOk);
    }
    // Each step that can fail has its own number, so the status in the parent names the step.
    const int child = in_other_process(0xB2, [&] {
        Side bob;
        gs::MultiplayerSessionHandle s = bob.read(r);
        if (!s) return 1;
        const char* amy = gs::session_member_properties(s, 0xA1);
        const bool seen = amy && std::string(amy) == "amy's text\twith a tab\nand a line";
        const uint64_t change = gs::session_change_number(s);
        gs::close_session(s);
        if (!seen) return 2;
        // Joining was change 1 and setting the properties change 2; Bob's own write below makes it
        // 3.
        if (change != 2) return 3;
        if (bob.find("match") != std::vector<std::string>{"the match"}) return 4;
        return bob.set_properties(r, "bob's") == host::kOk ? 0 : 5;
    });
    ASSERT_EQ(child, 0);
    Side amy;
    // The child's memory is gone, so Bob's change can reach Amy only through the folder.
    gs::MultiplayerSessionHandle s = amy.read(r);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(gs::session_member_properties(s, 0xB2), nullptr);
    EXPECT_STREQ(gs::session_member_properties(s, 0xB2), "bob's");
    EXPECT_EQ(gs::session_change_number(s), 3u);
    gs::close_session(s);
}

// Both processes change one session at once: the lock orders them, so no change is lost.
TEST_F(SessionStore, ChangesOfTwoProcessesAtOnceAreAllKept) {
    ASSERT_EQ(gs::open_session_store(folder_.c_str(), 0xA1, "Amy"), host::kOk);
    const gs::SessionReference r = reference("busy");
    constexpr int kChanges = 60;
    // Forked here and not through in_other_process, which waits for the child to end before it
    // returns: the two loops would then not overlap.
    const pid_t pid = fork();
    if (pid == 0) {
        if (host::failed(gs::open_session_store(folder_.c_str(), 0xB2, "Bob"))) _exit(90);
        Side bob;
        for (int i = 0; i < kChanges; ++i)
            if (bob.set_properties(r, ("bob " + std::to_string(i)).c_str()) != host::kOk) _exit(1);
        gs::close_session_store();
        _exit(0);
    }
    {
        Side amy;
        for (int i = 0; i < kChanges; ++i) ASSERT_EQ(amy.set_properties(r, ("amy " + std::to_string(i)).c_str()), host::kOk);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    Side amy;
    gs::MultiplayerSessionHandle s = amy.read(r);
    ASSERT_NE(s, nullptr);
    // Nobody joins, so the writes are the only changes: 2 * 60 = 120. A write based on an outdated
    // copy would leave the number lower.
    EXPECT_EQ(gs::session_change_number(s), 2u * kChanges);
    // The loops end at i = 59, and each side's last text must have survived the other side's
    // writes.
    EXPECT_STREQ(gs::session_member_properties(s, 0xA1), "amy 59");
    EXPECT_STREQ(gs::session_member_properties(s, 0xB2), "bob 59");
    gs::close_session(s);
}

// A search lists the sessions of its template that someone is in; a session everyone left, one
// of another template and files that are no session are left out.
TEST_F(SessionStore, FindListsTheTemplatesSessionsSomeoneIsIn) {
    ASSERT_EQ(gs::open_session_store(folder_.c_str(), 0xA1, "Amy"), host::kOk);
    // These three carry the prefix of session files but hold no whole session. The search has to
    // pass over them and still succeed.
    std::ofstream(folder_ / "session_zz") << "reference 41 42\n";              // cut short
    std::ofstream(folder_ / "session_77") << "reference 41 42 43\nchange x\n";  // no number
    std::ofstream(folder_ / "session_78") << "garbage line\n";
    Side amy;
    ASSERT_EQ(amy.join(reference("b open")), host::kOk);
    ASSERT_EQ(amy.join(reference("a open")), host::kOk);
    ASSERT_EQ(amy.join(reference("left")), host::kOk);
    ASSERT_EQ(amy.leave(reference("left")), host::kOk);
    ASSERT_EQ(amy.join(reference("other", "practice")), host::kOk);
    // "b open" was joined first, yet "a open" comes first: the expected order is by name, not by
    // time.
    EXPECT_EQ(amy.find("match"), (std::vector<std::string>{"a open", "b open"}));
    EXPECT_EQ(amy.find("practice"), (std::vector<std::string>{"other"}));
    EXPECT_EQ(amy.read(reference("cut")), nullptr);
}

// A change the folder cannot keep completes as failed, and nobody reads it afterwards.
TEST_F(SessionStore, AChangeThatCannotBeWrittenFails) {
    ASSERT_EQ(gs::open_session_store(folder_.c_str(), 0xA1, "Amy"), host::kOk);
    // The side file of the session "blocked" (its name in hexadecimal) is taken by a folder.
    std::filesystem::create_directories(folder_ / "session_626c6f636b6564.new");
    Side amy;
    EXPECT_EQ(amy.join(reference("blocked")), host::kErrorAccessDenied);
    // A second try fails the same way, and the read after it finds nothing: the failed join left
    // no session behind in memory either.
    EXPECT_EQ(amy.set_properties(reference("blocked"), "text"), host::kErrorAccessDenied);
    EXPECT_EQ(amy.read(reference("blocked")), nullptr);
    // Empty also means that the search itself succeeded, since a failed one would give one name.
    EXPECT_TRUE(amy.find("match").empty());
    ASSERT_EQ(amy.join(reference("free")), host::kOk) << "other sessions are kept as before";
    EXPECT_EQ(amy.find("match"), std::vector<std::string>{"free"});
}

TEST_F(SessionStore, OpeningNeedsAFolderAndAUser) {
    const std::string file = (folder_ / "plain").string();
    std::ofstream(file) << "x";
    EXPECT_EQ(gs::open_session_store(nullptr, 1, "x"), host::kErrorInvalidArg);
    EXPECT_EQ(gs::open_session_store("", 1, "x"), host::kErrorInvalidArg);
    EXPECT_EQ(gs::open_session_store(file.c_str(), 1, "x"), host::kErrorInvalidArg);
    EXPECT_EQ(gs::open_session_store((folder_ / "missing").c_str(), 1, "x"), host::kErrorInvalidArg);
    // User 0 is refused even with a good folder, because 0 is what session_store_user returns when
    // no store is open.
    EXPECT_EQ(gs::open_session_store(folder_.c_str(), 0, "x"), host::kErrorInvalidArg);
    // None of the refused calls above left a store open or a user signed in.
    EXPECT_EQ(gs::session_store_user(), 0u);
    ASSERT_EQ(gs::open_session_store(folder_.c_str(), 7, "x"), host::kOk);
    EXPECT_EQ(gs::session_store_user(), 7u);
    gs::UserHandle user = nullptr;
    ASSERT_EQ(gs::user_handle_for(7, &user), host::kOk);
    gs::close_user_handle(user);
    gs::close_session_store();
    EXPECT_EQ(gs::session_store_user(), 0u);
    EXPECT_EQ(gs::user_handle_for(7, &user), host::kErrorInvalidArg) << "closing signs the user off";
}

}  // namespace
