#pragma once
// The local member's place in a multiplayer session document of the task-queue platform's session
// service: writes the member's properties (a small JSON document), follows other members'
// changes, re-reads and re-writes on a conflicting write, and leaves cleanly. Every service call
// completes on the object's private queue, dispatched by `update` (and by the leave's waits).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/gamesdk/task_queue.h"
#include "online/web/net_result.h"
#include "online/web/service_messages.h"

// What a move learns of the session's host, read from the host's properties document: its
// identity, its payload bytes and its texts (missing ones empty).
struct SessionHostInfo {
    PlatformIdentity host;
    bool has_host = false;
    std::vector<uint8_t> buffer;
    std::string user_name, user_tag, member_text, label, blob_text, host_device;
    std::string origin;  // kHostInfoOrigin
};
// The origin text of a host info (30 characters).
constexpr const char* kHostInfoOrigin = "session host of a moved member";
// Reads one member's properties document (any text from the service): true, with `out` filled,
// when it names a host ("host_id" above 0); false for anything else.
bool read_session_host_info(const char* properties, SessionHostInfo* out);

class OnlineRequest {
public:
    // States.
    static constexpr int32_t kReady = 1;
    static constexpr int32_t kWaitingForMembers = 3;
    static constexpr int32_t kLeaving = 5;
    static constexpr int32_t kLeaveWritten = 6;
    static constexpr int32_t kRereading = 7;
    static constexpr int32_t kMoving = 8;
    static constexpr int32_t kLeft = 9;
    static constexpr int32_t kHostUpdateWritten = 11;
    static constexpr int32_t kEnded = 12;
    static constexpr int32_t kFailed = 13;

    static constexpr int32_t kMaxMemberNames = 24;
    // Conflicting writes in a row before the request gives up.
    static constexpr int32_t kMaxConflicts = 5;
    // Inputs of at most this many bytes are Base64-encoded into the document; longer ones are
    // sent as an empty text (the encoding must fit a 2,048-byte text).
    static constexpr uint32_t kMaxEncodedInput = 1533;

    OnlineRequest();
    ~OnlineRequest();
    OnlineRequest(const OnlineRequest&) = delete;
    OnlineRequest& operator=(const OnlineRequest&) = delete;

    // Creates the service context for the user and follows changes of the session.
    void init(host::gamesdk::UserHandle user, const host::gamesdk::SessionReference& home);
    // Creates the session; once created the properties document is written (unless held).
    void create_session();
    // Writes the member's properties document.
    void write_document();
    // Held: no automatic document write after creation.
    void set_hold(bool hold) { hold_ = hold; }
    bool created() const { return created_ != nullptr; }
    // Adds a member name (ignored when present; beyond 24 names it is dropped and counted).
    void add_member_name(const std::string& name);
    // Writes the member names into the session; state 3 until the write is done.
    void set_members();
    void update(float dt);
    // Waits for pending calls, then leaves; state 5, and 9 once the leave was written.
    void leave();
    // Re-reads the session on the next ready update.
    void request_reread() { reread_requested_ = true; }

    void set_payload(std::vector<uint8_t> bytes) { payload_ = std::move(bytes); }
    void set_blob_text(std::string text) { blob_text_ = std::move(text); }
    void set_member_text(std::string text) { member_text_ = std::move(text); }
    void set_label(std::string text) { label_text_ = std::move(text); }
    void set_host(bool is_host) { is_host_ = is_host; }
    // The two texts the properties and transfer calls carry.
    void set_template_text(std::string text) { template_text_ = std::move(text); }
    void set_service_id(std::string text) { service_id_text_ = std::move(text); }

    int32_t state() const { return state_; }
    NetResult error() const { return error_; }
    bool finished() const { return finished_; }
    bool properties_written() const { return properties_written_; }
    const std::string& document_text() const { return document_text_; }
    const std::vector<std::string>& member_names() const { return member_names_; }
    int32_t dropped_names() const { return dropped_names_; }
    uint64_t change_number() const { return change_number_; }
    int32_t conflicts() const { return conflicts_; }
    int32_t command() const { return command_; }
    bool transfer_pending() const { return transfer_pending_; }
    // The host of the session a move pointed to (0 until a move found one), and what its
    // properties said (null until then).
    uint64_t moved_host() const { return moved_host_; }
    const SessionHostInfo* host_info() const { return host_info_.get(); }
    // The device text the host step set in the session (empty until this member hosted one).
    const std::string& host_device() const { return host_device_; }
    // The session currently worked on (the home session, or the one a move goes to).
    const host::gamesdk::SessionReference& active_reference() const { return *active_; }

    // The fixed title of a created session.
    static constexpr const char* kSessionTitle = "Match";
    // Copies at most 99 bytes of whole UTF-8 characters, terminated.
    static void copy_text_99(char (&out)[100], const char* text);

    // The Base64 text the document carries for bytes: empty beyond kMaxEncodedInput.
    static std::string encode_field(const uint8_t* bytes, size_t size);

private:
    static void on_document(host::gamesdk::AsyncBlock* block);
    static void on_write(host::gamesdk::AsyncBlock* block);
    static void on_read(host::gamesdk::AsyncBlock* block);
    static void on_change_read(host::gamesdk::AsyncBlock* block);
    static void on_leave(host::gamesdk::AsyncBlock* block);
    static void on_created(host::gamesdk::AsyncBlock* block);
    static void on_released(host::gamesdk::AsyncBlock* block);
    static void on_transferred(host::gamesdk::AsyncBlock* block);
    void transfer_step();
    static void on_changed(void* context, const host::gamesdk::SessionReference& reference, uint64_t change);

    void prepare(host::gamesdk::AsyncBlock& block, host::gamesdk::AsyncCompletion completion);
    void write_session(int32_t mode);
    void read_session();
    // Whether a read of the session is on its way (its block must not be reused meanwhile).
    bool read_pending() const;
    void fail(host::HResult code);
    void replace_session(host::gamesdk::MultiplayerSessionHandle session);
    void dispatch_some();
    void follow_command(host::gamesdk::MultiplayerSessionHandle session);
    void move_step(host::gamesdk::MultiplayerSessionHandle session);
    void host_step();
    void release_step();
    void wait_while_pending(host::gamesdk::AsyncBlock& block);

    std::vector<std::string> member_names_;
    int32_t dropped_names_ = 0;
    std::string document_text_, blob_text_, member_text_, label_text_, template_text_, service_id_text_;
    std::vector<uint8_t> payload_;
    host::gamesdk::SessionReference reference_{};
    host::gamesdk::SessionReference move_reference_{};
    const host::gamesdk::SessionReference* active_ = &reference_;
    uint64_t user_id_ = 0;
    std::string own_properties_;  // the member's properties as last seen in the session
    int32_t command_ = 1;
    uint64_t moved_host_ = 0;
    std::unique_ptr<SessionHostInfo> host_info_;
    std::string host_device_;
    bool moving_ = false;
    bool transfer_pending_ = false;
    host::gamesdk::MultiplayerSessionHandle session_ = nullptr;
    uint64_t change_number_ = 0;
    int32_t state_ = 0;
    NetResult error_{};
    host::gamesdk::TaskQueueHandle queue_ = nullptr;
    host::gamesdk::ServiceContextHandle context_ = nullptr;
    uint64_t handler_token_ = 0;
    host::gamesdk::AsyncBlock document_block_{}, change_block_{}, leave_block_{}, write_block_{}, read_block_{},
        create_block_{};
    host::gamesdk::CreatedSessionHandle created_ = nullptr;
    bool hold_ = false;
    int32_t conflicts_ = 0;
    bool is_host_ = false;
    bool names_changed_ = false;
    bool change_busy_ = false;
    bool properties_written_ = false;
    bool reread_requested_ = false;
    bool finished_ = false;
};
