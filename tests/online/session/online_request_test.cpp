/*
 * Drives an online session request against the scripted game SDK and checks both sides: the
 * request's own state, and what the SDK's session ended up holding. The fixture opens a user
 * handle, starts a request on "match-1" and advances it frame by frame. Tests steer it by writing
 * to the sessions as another user or as the member itself, by delaying operations and by making
 * them fail. Commands reach the request through the member's own properties, so a command has an
 * effect only after frames have passed. The SDK's test state is shared by the whole process and is
 * reset around each fixture test.
 */
#include "online/session/online_request.h"

#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "host/testing/gamesdk_control.h"

namespace {

namespace sdk = host::gamesdk;
namespace ctl = host::testing;

// The same number appears as the host identifier 501 in the move tests, where it makes this member
// the host of the session it moves to.
constexpr sdk::UserId kMe = 501;

class OnlineRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        ctl::gamesdk_reset();
        ctl::gamesdk_add_user(kMe, "me");
        ASSERT_EQ(sdk::user_handle_for(kMe, &user_), host::kOk);
        // The whole reference is cleared first, so the bytes behind the short name are zero as
        // well.
        std::memset(&ref_, 0, sizeof ref_);
        std::strcpy(ref_.name, "match-1");
        request_ = std::make_unique<OnlineRequest>();
        request_->init(user_, ref_);
    }
    void TearDown() override {
        // The request goes before the user handle it was given, and before the count: the check
        // demands that destroying the request has closed its queue.
        request_.reset();
        sdk::close_user_handle(user_);
        const auto counts = ctl::gamesdk_counts();
        EXPECT_EQ(counts.open_queues, 0);
        ctl::gamesdk_reset();
    }
    // Four frames are enough for an operation at the default latency. Tests that raise the latency
    // or follow several steps in a row ask for more.
    void pump(int frames = 4) {
        for (int i = 0; i < frames; ++i) request_->update(0.016f);
    }
    // Creates the session (which writes the document), writes the member names, lets all complete.
    void join() {
        // The document must be written before the member names, so the two steps are pumped
        // separately. A failed assertion here ends only this helper, not the test that called it.
        request_->create_session();
        pump();
        ASSERT_TRUE(request_->created());
        ASSERT_TRUE(request_->properties_written());
        request_->add_member_name("me");
        request_->set_members();
        // Checked before pumping, while the write of the members is still on its way.
        EXPECT_EQ(request_->state(), OnlineRequest::kWaitingForMembers);
        pump();
        ASSERT_EQ(request_->state(), OnlineRequest::kReady);
    }
    // Reads a top-level text when no object is named, otherwise one nested a level deeper. Text
    // that does not parse, an absent key and a value that is no string all give "<missing>", which
    // keeps them apart from a text that is present but empty.
    static std::string member_of(const std::string& document, const char* object, const char* key) {
        cJSON* doc = cJSON_Parse(document.c_str());
        cJSON* node = object ? cJSON_GetObjectItem(cJSON_GetObjectItem(doc, object), key) : cJSON_GetObjectItem(doc, key);
        // The text is copied out before the document that owns it is deleted.
        std::string out = cJSON_IsString(node) ? node->valuestring : "<missing>";
        cJSON_Delete(doc);
        return out;
    }

    sdk::UserHandle user_ = nullptr;
    sdk::SessionReference ref_{};
    // Held by pointer so that the teardown can destroy it at a chosen moment, ahead of the user
    // handle.
    std::unique_ptr<OnlineRequest> request_;
};

TEST_F(OnlineRequestTest, DocumentCarriesBase64FieldsWithinTheLimit) {
    request_->set_member_text("abc");
    request_->set_blob_text("hello");
    // 1533 bytes are 511 groups of three, and each group becomes four characters: 511 * 4 = 2044,
    // the longest payload that is still written.
    request_->set_payload(std::vector<uint8_t>(1533, 0xAB));
    request_->write_document();
    const std::string doc = request_->document_text();
    EXPECT_EQ(member_of(doc, nullptr, "member_text"), "YWJj");
    EXPECT_EQ(member_of(doc, "blob_data", "blobkey"), "aGVsbG8=");
    const std::string payload = member_of(doc, "payload_data", "pd");
    EXPECT_EQ(payload.size(), 2044u);
    EXPECT_EQ(payload.substr(0, 4), "q6ur");  // 0xAB 0xAB 0xAB
    pump();
    EXPECT_EQ(ctl::gamesdk_session_info("match-1", kMe).properties, doc);

    // One byte more begins a 512th group, which would make 2048 characters. The payload is then
    // left empty rather than cut, and its key stays in the document.
    request_->set_payload(std::vector<uint8_t>(1534, 0xAB));
    request_->write_document();
    EXPECT_EQ(member_of(request_->document_text(), "payload_data", "pd"), "");
}

TEST_F(OnlineRequestTest, WritesMembersAndFollowsASecondMember) {
    join();
    auto info = ctl::gamesdk_session_info("match-1", kMe);
    EXPECT_EQ(info.members, std::vector<std::string>{"me"});
    EXPECT_EQ(info.joined, std::vector<sdk::UserId>{kMe});
    EXPECT_EQ(request_->change_number(), info.change_number);

    ctl::gamesdk_session_other_write("match-1", 777, "{}");
    pump(1);
    // The other member's write raised the session's change number, and the request caught up by
    // reading within one frame.
    EXPECT_EQ(request_->change_number(), ctl::gamesdk_session_info("match-1", kMe).change_number);

    // The same change number again starts no read.
    ctl::gamesdk_set_latency(sdk::AsyncKind::kSession, 5);
    ctl::gamesdk_repost_session_change("match-1");
    pump(1);
    EXPECT_EQ(ctl::gamesdk_counts().pending_operations, 0);
    // A newer one does.
    ctl::gamesdk_session_other_write("match-1", 777, "{\"x\":1}");
    pump(1);
    EXPECT_EQ(ctl::gamesdk_counts().pending_operations, 1);
}

TEST_F(OnlineRequestTest, ConflictingWriteIsReReadAndWrittenAgain) {
    request_->write_document();
    pump();
    request_->add_member_name("me");
    // Exactly one write fails, so the sequence is write, conflict, read, write again. The success
    // afterwards also sets the conflict count back to 0.
    ctl::gamesdk_fail_session_writes(1, sdk::kErrorPreconditionFailed);
    request_->set_members();
    pump(6);
    EXPECT_EQ(request_->state(), OnlineRequest::kReady);
    EXPECT_EQ(ctl::gamesdk_session_info("match-1", kMe).members, std::vector<std::string>{"me"});
    EXPECT_EQ(request_->conflicts(), 0);
}

TEST_F(OnlineRequestTest, LastingConflictEndsOnTheSixth) {
    request_->write_document();
    pump();
    // Far more failures than the request will accept, so it is the request's own limit that ends
    // the attempts.
    ctl::gamesdk_fail_session_writes(100, sdk::kErrorPreconditionFailed);
    request_->set_members();
    pump(40);
    EXPECT_EQ(request_->state(), OnlineRequest::kFailed);
    // Conflicts one to five are each answered by another try; the sixth ends the request, and its
    // SDK code is kept as the second half of the error.
    EXPECT_EQ(request_->conflicts(), 6);
    EXPECT_EQ(request_->error(), (NetResult{0x10001, sdk::kErrorPreconditionFailed}));
}

TEST_F(OnlineRequestTest, LeaveWaitsForAPendingWriteThenEndsClean) {
    join();
    // The latency keeps the member write unfinished when the request is told to leave.
    ctl::gamesdk_set_latency(sdk::AsyncKind::kSession, 2);
    request_->add_member_name("second");
    request_->set_members();
    EXPECT_EQ(ctl::gamesdk_counts().pending_operations, 1);
    request_->leave();  // blocks until the write completed
    EXPECT_EQ(request_->state(), OnlineRequest::kLeaving);
    // The second name has arrived, so leaving did not drop the write that was under way.
    EXPECT_EQ(ctl::gamesdk_session_info("match-1", kMe).members, (std::vector<std::string>{"me", "second"}));
    pump(8);
    EXPECT_TRUE(request_->finished());
    EXPECT_EQ(request_->state(), OnlineRequest::kLeft);
    const auto info = ctl::gamesdk_session_info("match-1", kMe);
    EXPECT_TRUE(info.joined.empty());
    EXPECT_EQ(info.left, std::vector<sdk::UserId>{kMe});
    const int32_t state = request_->state();
    request_->update(0);  // finished: nothing more happens
    EXPECT_EQ(request_->state(), state);
}

TEST_F(OnlineRequestTest, MemberNamesBeyondTwentyFourAreDropped) {
    for (int i = 0; i < 26; ++i) request_->add_member_name("m" + std::to_string(i));
    // A name already in the list is neither stored nor counted as dropped. From 26 different names
    // 24 are kept and 2 dropped, and the repeated "m0" leaves both numbers alone.
    request_->add_member_name("m0");
    EXPECT_EQ(request_->member_names().size(), 24u);
    EXPECT_EQ(request_->dropped_names(), 2);
}

TEST_F(OnlineRequestTest, FailedDocumentWriteLeaves) {
    // The failure applies to session operations as they complete, so the request starts its write
    // normally and learns of the refusal later.
    ctl::gamesdk_set_completion_result(sdk::AsyncKind::kSession, host::kErrorAccessDenied);
    request_->write_document();
    pump(2);
    EXPECT_FALSE(request_->properties_written());
    EXPECT_EQ(request_->error(), (NetResult{0x10001, host::kErrorAccessDenied}));
    // A failed document write is not tried again, unlike a conflict: the request finishes with the
    // error recorded.
    EXPECT_TRUE(request_->finished());
}

TEST_F(OnlineRequestTest, MoveToAnotherHostsSessionLeavesHome) {
    join();
    // The host's properties: "QUJD" and "AQID" are Base64 of "ABC" and bytes 1, 2, 3.
    ctl::gamesdk_session_other_write(
        "match-2", 777,
        "{\"host_id\":777,\"label\":\"L\",\"user_name\":\"QUJD\",\"payload_data\":{\"pd\":\"AQID\"},"
        "\"blob_data\":{\"blobkey\":\"not base64!\"}}");
    // The host asks this member to move: a command in the member's own properties.
    ctl::gamesdk_session_other_write("match-1", kMe, "{\"command\":4,\"move_to\":\"match-2\"}");
    // The frames cover reading the command, reading the new session and leaving the old one.
    pump(6);
    EXPECT_EQ(request_->command(), 4);
    // User 777 is not this member, so the request reports that host and leaves its home session
    // instead of taking over the new one.
    EXPECT_EQ(request_->moved_host(), 777u);
    const SessionHostInfo* info = request_->host_info();
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->has_host);
    EXPECT_EQ(info->host.kind, 1);
    // The host's number is stored lowest byte first: 777 is 0x309, so the bytes are 0x09 and then
    // 0x03.
    EXPECT_EQ(info->host.data[0], 777 & 0xff);
    EXPECT_EQ(info->host.data[1], 777 >> 8);
    EXPECT_EQ(info->user_name, "ABC");
    EXPECT_EQ(info->label, "L");
    EXPECT_EQ(info->buffer, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_TRUE(info->blob_text.empty());  // not Base64: read as missing
    EXPECT_TRUE(info->user_tag.empty());
    EXPECT_EQ(info->origin.size(), 30u);
    EXPECT_TRUE(request_->finished());
    EXPECT_EQ(request_->state(), OnlineRequest::kLeft);
    EXPECT_EQ(ctl::gamesdk_session_info("match-1", kMe).left, std::vector<sdk::UserId>{kMe});
}

// A member-list write queued behind the read of a move command finishes during the move; the
// move carries on to its end.
class OnlineRequestMoveTest : public OnlineRequestTest {
protected:
    void move_with_a_write_behind() {
        ctl::gamesdk_session_other_write("match-2", 777, "{\"host_id\":777}");
        // Raised after "match-2" exists, so that the read of the command takes several frames and
        // a write can be queued behind it.
        ctl::gamesdk_set_latency(sdk::AsyncKind::kSession, 3);
        ctl::gamesdk_session_other_write("match-1", kMe, "{\"command\":4,\"move_to\":\"match-2\"}");
        pump(1);  // the change is being read
        ASSERT_EQ(ctl::gamesdk_counts().pending_operations, 1);
        request_->add_member_name("second");
        request_->set_members();
        // Two operations are pending, the read and the write behind it, which is the overlap under
        // test. If the read had already finished, the test would prove nothing.
        ASSERT_EQ(ctl::gamesdk_counts().pending_operations, 2);
        // The frame limit turns a move that never ends into a failed check instead of an endless
        // loop.
        for (int i = 0; i < 40 && !request_->finished(); ++i) request_->update(0.016f);
        EXPECT_EQ(request_->command(), 4);
        EXPECT_EQ(request_->moved_host(), 777u);
        EXPECT_TRUE(request_->finished());
        EXPECT_EQ(request_->state(), OnlineRequest::kLeft);
    }
};

// No session read yet: the write has nothing to conflict with and succeeds in the move.
TEST_F(OnlineRequestMoveTest, WrittenDuringAMove) { move_with_a_write_behind(); }

// After a join the write meets the command's own change: a conflict, answered by the move's read.
TEST_F(OnlineRequestMoveTest, ConflictDuringAMove) {
    join();
    move_with_a_write_behind();
}

TEST_F(OnlineRequestTest, MoveOutcomes) {
    // Hosting the moved-to session: it becomes the member's session, and the member writes itself
    // in as its host with the platform's device text and the two options.
    join();
    // Set before the move, since the request takes the text when it writes itself in as host.
    ctl::gamesdk_set_device_text("dev-0042");
    ctl::gamesdk_session_other_write("match-3", 777, "{\"host_id\":501}");
    ctl::gamesdk_session_other_write("match-1", kMe, "{\"command\":4,\"move_to\":\"match-3\"}");
    pump(8);
    EXPECT_EQ(request_->state(), OnlineRequest::kReady);
    // The new session is now the active one, so a later command has to be written there and no
    // longer to "match-1".
    EXPECT_STREQ(request_->active_reference().name, "match-3");
    EXPECT_FALSE(request_->finished());
    EXPECT_EQ(request_->host_device(), "dev-0042");
    const auto hosted = ctl::gamesdk_session_info("match-3", kMe);
    EXPECT_EQ(hosted.host_device, "dev-0042");
    EXPECT_EQ(hosted.option_a, 3);
    EXPECT_EQ(hosted.option_b, 1);
    EXPECT_NE(std::find(hosted.joined.begin(), hosted.joined.end(), kMe), hosted.joined.end());
    EXPECT_EQ(ctl::gamesdk_open_created_sessions(), 0);  // the home session's handle was released

    // A moved-to session without a host is an error, and the member leaves.
    ctl::gamesdk_session_other_write("match-4", 777, "{}");
    ctl::gamesdk_session_other_write("match-3", kMe, "{\"command\":4,\"move_to\":\"match-4\"}");
    pump(6);
    // An empty document names no host, so the request has neither someone to follow nor a session
    // to host. It finishes as failed, not as left.
    EXPECT_EQ(request_->error().kind, 0x80005);
    EXPECT_TRUE(request_->finished());
    EXPECT_EQ(request_->state(), OnlineRequest::kFailed);
}

TEST_F(OnlineRequestTest, HostUpdateConflictsAreReadAndWrittenAgainOrFail) {
    // Two conflicting host writes in a row: each is re-read and written again.
    join();
    ctl::gamesdk_session_other_write("match-5", 777, "{\"host_id\":501}");
    ctl::gamesdk_session_other_write("match-1", kMe, "{\"command\":4,\"move_to\":\"match-5\"}");
    // Armed after joining, so the two failures fall on the writes made during the move.
    ctl::gamesdk_fail_session_writes(2, sdk::kErrorPreconditionFailed);
    pump(12);
    EXPECT_EQ(request_->state(), OnlineRequest::kReady);
    // The count covers conflicts in a row: two failures followed by a success bring it back to 0,
    // leaving the next move its full number of tries.
    EXPECT_EQ(request_->conflicts(), 0);
    EXPECT_EQ(ctl::gamesdk_session_info("match-5", kMe).option_a, 3);

    // A lasting conflict ends on the sixth.
    ctl::gamesdk_session_other_write("match-7", 777, "{\"host_id\":501}");
    ctl::gamesdk_session_other_write("match-5", kMe, "{\"command\":4,\"move_to\":\"match-7\"}");
    ctl::gamesdk_fail_session_writes(100, sdk::kErrorPreconditionFailed);
    pump(40);
    EXPECT_EQ(request_->state(), OnlineRequest::kFailed);
    EXPECT_EQ(request_->conflicts(), 6);
    // The option still has its initial 0, so none of the failed host writes reached the session.
    EXPECT_EQ(ctl::gamesdk_session_info("match-7", kMe).option_a, 0);
}

TEST_F(OnlineRequestTest, HostThatCannotSetItselfFails) {
    // A host that cannot set itself in the session fails instead of writing an update without it.
    join();
    // Armed after joining, so that it is the step of becoming host that meets the refusal.
    ctl::gamesdk_fail_local_member(host::kErrorAccessDenied);
    ctl::gamesdk_session_other_write("match-6", 777, "{\"host_id\":501}");
    ctl::gamesdk_session_other_write("match-1", kMe, "{\"command\":4,\"move_to\":\"match-6\"}");
    pump(6);
    EXPECT_EQ(request_->state(), OnlineRequest::kFailed);
    EXPECT_EQ(request_->error(), (NetResult{0x10001, host::kErrorAccessDenied}));
    // Nothing of the host update was written, not even the options, which shows that the request
    // stopped before the write.
    EXPECT_EQ(ctl::gamesdk_session_info("match-6", kMe).option_a, 0);
}

TEST_F(OnlineRequestTest, CommandsTransferAndRewrite) {
    join();
    ctl::gamesdk_session_other_write("match-1", kMe, "{\"command\":2}");
    pump(2);
    // Command 2 only marks the transfer; the session is handed on later, when the request leaves.
    EXPECT_TRUE(request_->transfer_pending());
    EXPECT_EQ(ctl::gamesdk_session_transfers(), 0);  // transferred when leaving
    ctl::gamesdk_session_other_write("match-1", kMe, "{\"command\":3}");
    pump(3);
    EXPECT_EQ(request_->command(), 3);
    // The command's own text had replaced the member's properties. Finding the request's document
    // there again shows that command 3 made it write the document anew.
    EXPECT_EQ(ctl::gamesdk_session_info("match-1", kMe).properties, request_->document_text());
}

TEST_F(OnlineRequestTest, CreationWritesTheDocumentUnlessHeldAndLeaveReleases) {
    // Holding stops the document write that otherwise follows a successful creation.
    request_->set_hold(true);
    request_->create_session();
    pump();
    EXPECT_TRUE(request_->created());
    EXPECT_FALSE(request_->properties_written());
    EXPECT_STREQ(ctl::gamesdk_last_create_texts().title, OnlineRequest::kSessionTitle);
    EXPECT_STREQ(ctl::gamesdk_last_create_texts().session_name, "match-1");
    EXPECT_EQ(ctl::gamesdk_open_created_sessions(), 1);
    request_->leave();
    pump(6);
    EXPECT_FALSE(request_->created());
    // Leaving gives back the handle of the created session even though no document was ever
    // written.
    EXPECT_EQ(ctl::gamesdk_open_created_sessions(), 0);
    EXPECT_EQ(request_->state(), OnlineRequest::kLeft);
}

TEST(OnlineRequestTextTest, CreateTextsKeepWholeCharactersWithin99Bytes) {
    // Room for 99 bytes of text and the terminating zero.
    char out[100];
    std::string two_byte;
    for (int i = 0; i < 60; ++i) two_byte += "\xc3\xa9";  // 120 bytes
    OnlineRequest::copy_text_99(out, two_byte.c_str());
    // Each character takes two bytes, so 49 of them fill 98. The 99th byte would be half a
    // character and is left out, while plain ASCII uses all 99.
    EXPECT_EQ(std::strlen(out), 98u);
    EXPECT_EQ(std::string(out), two_byte.substr(0, 98));
    const std::string ascii(150, 'a');
    OnlineRequest::copy_text_99(out, ascii.c_str());
    EXPECT_EQ(std::strlen(out), 99u);
    OnlineRequest::copy_text_99(out, "short");
    EXPECT_STREQ(out, "short");
}

TEST_F(OnlineRequestTest, PendingTransferRunsOnLeaveAndNothingIsWrittenBack) {
    join();
    ctl::gamesdk_session_other_write("match-1", kMe, "{\"command\":2}");
    pump(2);
    ASSERT_TRUE(request_->transfer_pending());
    // The baseline for showing that leaving after a transfer does not touch the session again.
    const uint64_t before = ctl::gamesdk_session_info("match-1", kMe).change_number;
    request_->leave();
    // The transfer is made inside the call to leave, before any further frame.
    EXPECT_EQ(ctl::gamesdk_session_transfers(), 1);
    EXPECT_FALSE(request_->properties_written());
    pump(6);
    EXPECT_EQ(request_->state(), OnlineRequest::kLeft);
    EXPECT_EQ(ctl::gamesdk_session_info("match-1", kMe).change_number, before);  // no leave write
}

}  // namespace

namespace {

TEST(SessionHostInfoTest, OnlyIdsWithinSixtyFourBitsNameAHost) {
    const struct {
        const char* text;
        bool host;
    } cases[] = {
        {R"({"host_id":777})", true},     {R"({"host_id":0})", false},  {R"({"host_id":-5})", false},
        {R"({"host_id":1e30})", false},   {R"({"host_id":"777"})", false}, {"not json", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SessionHostInfo info;
        EXPECT_EQ(read_session_host_info(c.text, &info), c.host) << c.text;
    }
    // Null text is answered with false before the output is needed, so a null output is accepted
    // here as well.
    EXPECT_FALSE(read_session_host_info(nullptr, nullptr));
}

}  // namespace
