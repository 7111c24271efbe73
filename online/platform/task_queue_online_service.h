#pragma once
// The online service of the task-queue platform: signs the local player in to the platform with a
// sign-in task, keeps the signed-in user's handle and service context, follows the player's
// connectivity through a watcher of its own and fetches one text for the user. The web-service
// sign-in of the base runs on top. Everything runs on the frame thread: the SDK's completions
// are dispatched inside `frame_update`.
#include <cstdint>
#include <memory>
#include <string>

#include "host/gamesdk/task_queue.h"
#include "online/platform/online_service.h"
#include "online/platform/platform_service_context.h"
#include "online/platform/platform_task.h"

// A failed platform sign-in is restarted at most this often in a row.
constexpr int32_t kSignInRestartLimit = 3;

// Fetches the signed-in user's text (the user's display name) with one platform operation on a
// queue of its own; its completion runs inside `update`.
class PlatformUserText final : public AsyncOperation {
public:
    // Holds a duplicate of `user`; the caller keeps its handle.
    explicit PlatformUserText(host::gamesdk::UserHandle user);
    ~PlatformUserText() override;
    PlatformUserText(const PlatformUserText&) = delete;
    PlatformUserText& operator=(const PlatformUserText&) = delete;

    void start() override;
    bool update(float dt) override;
    int32_t state() const override { return state_; }
    uint64_t result() const override { return pack_net_result(result_); }
    bool cancel() override;
    const std::string& text() const { return text_; }

private:
    static void on_complete(host::gamesdk::AsyncBlock* block);
    void close_operation();

    host::gamesdk::UserHandle user_ = nullptr;
    host::gamesdk::TaskQueueHandle queue_ = nullptr;
    host::gamesdk::OperationHandle operation_ = nullptr;
    host::gamesdk::AsyncBlock block_{};
    int32_t state_ = kAsyncCreated;
    NetResult result_{};
    std::string text_;
    bool started_ = false;
};

class TaskQueueOnlineService final : public OnlineService {
public:
    TaskQueueOnlineService(void* service_data, PlatformServiceContext* service_context, OnlineServiceOwner* owner);
    ~TaskQueueOnlineService() override;

    void frame_update(float dt) override;
    void set_endpoint(const PeerEndpoint& endpoint, int32_t tag, int32_t id) override;
    // Starts a sign-in: interactive when `interactive`, else silent when `silent`.
    void set_options(bool interactive, bool silent) override;
    // Sets or clears `hold`.
    void set_option_a(bool on) override { hold = on; }
    const NetResult* status() const override { return &task_result; }
    const std::string* user_name() const override { return &user_name_text; }
    void flags(ConnectivityFlags* out) const override;
    const PlatformIdentity* identity() const override { return &user_identity; }
    void guid(Id16* out) const override;
    // The fetched user text is the ticket of the web-service sign-in (empty until fetched).
    void ticket(std::string* out) const override { *out = user_text_reply_.primary_text; }
    bool query_g() const override { return flag_bit(0); }
    bool query_h() const override { return flag_bit(3) && !flag_bit(7); }
    bool query_j() const override { return flag_bit(4) && !flag_bit(8); }
    bool query_k() const override { return flag_bit(0) && !flag_bit(5) && flag_bit(2); }
    bool query_l() const override { return flag_bit(0) && !sign_in_task_; }
    bool query_m() const override { return sign_in_task_ || watcher_->is_running(); }
    bool query_n() const override { return query_q() || text_task_; }
    bool query_o() const override { return further_flag; }
    void clear() override;

    void start_sign_in_silent(bool silent);
    void start_sign_in_interactive();
    // Takes over the user another task-queue service signed in (no text fetch).
    void adopt_user(uint32_t flags, const TaskQueueOnlineService& other);
    // A new endpoint for the player: stored, and the watcher reports its state again.
    void on_endpoint_changed(const PeerEndpoint& endpoint);

    host::gamesdk::UserHandle user() const { return reinterpret_cast<host::gamesdk::UserHandle>(platform_user); }
    host::gamesdk::ServiceContextHandle context() const {
        return reinterpret_cast<host::gamesdk::ServiceContextHandle>(platform_context);
    }
    const ServiceReply& user_text_reply() const { return user_text_reply_; }
    bool signing_in() const { return sign_in_task_ != nullptr; }
    bool fetching_text() const { return text_task_ != nullptr; }
    int32_t sign_in_restarts() const { return restarts_; }
    ConnectivityWatcher& watcher() { return *watcher_; }
    PlatformServiceContext* service_context() const { return service_context_; }

    PlatformIdentity user_identity;
    NetResult task_result{};
    std::string user_name_text;
    ConnectivityFlags flags_value = 0;
    uint64_t user_value = 0;
    bool hold = false;
    bool skip_text_fetch = false;
    bool further_flag = false;

private:
    void start(uint32_t flags);
    void poll_identity(float dt);
    void finish_sign_in(float dt);
    void finish_text(float dt);
    void on_signed_in(host::gamesdk::UserHandle user);
    void close_platform_handles();
    void cancel_tasks();
    void take_endpoint_identity();

    OnlineServiceOwner* owner_;
    PlatformServiceContext* service_context_;
    std::unique_ptr<ConnectivityWatcher> watcher_;
    ServiceReply user_text_reply_;
    std::unique_ptr<PlatformTask> sign_in_task_;
    std::unique_ptr<PlatformUserText> text_task_;
    int32_t restarts_ = 0;
    bool restarting_ = false;
};

// What an endpoint says of its player: its identity bytes read as text, and its 64-bit value
// as the player's identity (none for an endpoint of no kind or value 0).
std::string endpoint_text(const PeerEndpoint& endpoint);
bool endpoint_identity(const PeerEndpoint& endpoint, PlatformIdentity* out);
