// The task-queue platform's online service and its user-text operation.
#include "online/platform/task_queue_online_service.h"

#include <cstring>

#include "script/binding/fatal_error.h"

namespace sdk = host::gamesdk;

// Reads up to the first NUL; memchr is bounded by the array, so identity bytes that fill it
// without a terminator are taken whole rather than read past.
std::string endpoint_text(const PeerEndpoint& endpoint) {
    const void* end = std::memchr(endpoint.identity, 0, sizeof endpoint.identity);
    const size_t n = end ? static_cast<size_t>(static_cast<const uint8_t*>(end) - endpoint.identity)
                         : sizeof endpoint.identity;
    return std::string(reinterpret_cast<const char*>(endpoint.identity), n);
}

// On false `out` is left untouched, which lets take_endpoint_identity keep the identity it had.
bool endpoint_identity(const PeerEndpoint& endpoint, PlatformIdentity* out) {
    if (endpoint.kind == PeerEndpoint::kKindNone || endpoint.value == 0) return false;
    *out = PlatformIdentity{};
    // The value fills the first eight bytes and the rest keep the state set by the reset above.
    std::memcpy(out->data.data(), &endpoint.value, sizeof endpoint.value);
    out->kind = 1;
    return true;
}

namespace {

PlatformIdentity identity_of_user(sdk::UserId id) {
    PlatformIdentity identity;
    std::memcpy(identity.data.data(), &id, sizeof id);
    identity.kind = 1;
    return identity;
}

// The signed-on answer of the platform-service accessor, which must be there.
bool accessor_signed_on() {
    if (!g_connectivity_accessor) fatal_error("online service: no connectivity accessor installed");
    return g_connectivity_accessor->signed_on();
}

}  // namespace

// --- PlatformUserText ---

PlatformUserText::PlatformUserText(sdk::UserHandle user) {
    sdk::duplicate_user(user, &user_);
    sdk::create_task_queue(&queue_);
}

// Cancelling comes first because block_ and the callback's context both point into this object;
// the queue and the user handle go after the operation that used them.
PlatformUserText::~PlatformUserText() {
    cancel();
    close_operation();
    sdk::close_task_queue(queue_);
    sdk::close_user_handle(user_);
}

void PlatformUserText::close_operation() {
    sdk::close_handle(operation_);
    // Nulled because start and the destructor both close through here, and the same handle must
    // not be closed twice.
    operation_ = nullptr;
}

void PlatformUserText::start() {
    if (started_) return;
    text_.clear();
    result_ = {};
    // Pending must be set before the operation starts, since on_complete ignores a completion in
    // any other state.
    state_ = kAsyncPending;
    // on_complete leaves its operation open, so the one from the previous try is closed here.
    close_operation();
    host::HResult hr = sdk::open_operation(user_, &operation_);
    if (host::succeeded(hr)) {
        block_ = {};
        block_.queue = queue_;
        block_.context = this;
        block_.callback = &PlatformUserText::on_complete;
        hr = sdk::start_operation(&block_, operation_, sdk::user_id_of(user_));
    }
    // Failure to open and failure to start both end here. started_ stays false, so start can be
    // called again, and the next update reports the failed state.
    if (host::failed(hr)) {
        state_ = kAsyncFailed;
        result_ = {kNetPlatformCallFailed, hr};
        return;
    }
    started_ = true;
}

void PlatformUserText::on_complete(sdk::AsyncBlock* block) {
    auto* self = static_cast<PlatformUserText*>(block->context);
    self->started_ = false;
    // After cancel the state is already final, so a late completion cannot overwrite the cancelled
    // result.
    if (self->state_ != kAsyncPending) return;
    host::HResult hr = sdk::get_async_status(block);
    char name[256] = {};
    // The operation yields only a status; the name comes from this second call, whose failure is
    // handled like the operation's own.
    if (host::succeeded(hr)) hr = sdk::display_name(sdk::user_id_of(self->user_), name, sizeof name);
    if (host::failed(hr)) {
        self->state_ = hr == host::kErrorAbort ? kAsyncCancelled : kAsyncFailed;
        self->result_ = hr == host::kErrorAbort ? kPlatformCancelledResult : NetResult{kNetPlatformCallFailed, hr};
        return;
    }
    self->text_ = name;
    self->state_ = kAsyncSucceeded;
}

bool PlatformUserText::update(float) {
    // At most eight callbacks run per call, which bounds the work of one frame; the loop ends
    // sooner when the queue has nothing to dispatch.
    for (int i = 0; i < 8 && sdk::dispatch(queue_); ++i) {
    }
    return async_state_is_final(state_);
}

bool PlatformUserText::cancel() {
    if (started_) sdk::cancel_async(&block_);
    started_ = false;
    // A result that is already final survives a cancel, so fetched text is not turned into a
    // cancellation.
    if (!async_state_is_final(state_)) {
        state_ = kAsyncCancelled;
        result_ = kPlatformCancelledResult;
    }
    return true;
}

// --- TaskQueueOnlineService ---

TaskQueueOnlineService::TaskQueueOnlineService(void* service_data, PlatformServiceContext* service_context,
                                               OnlineServiceOwner* owner)
    : OnlineService(service_data),
      owner_(owner),
      service_context_(service_context),
      watcher_(ConnectivityWatcher::create()) {}

// clear leaves the user handle and service context open, so they are closed separately here.
TaskQueueOnlineService::~TaskQueueOnlineService() {
    TaskQueueOnlineService::clear();
    close_platform_handles();
}

// Closes the context before the user and zeroes both fields, so a repeated call does not close the
// same handles again.
void TaskQueueOnlineService::close_platform_handles() {
    sdk::close_service_context(context());
    sdk::close_user_handle(user());
    platform_context = 0;
    platform_user = 0;
}

void TaskQueueOnlineService::flags(ConnectivityFlags* out) const {
    *out = g_service_flags_fixed ? fixed_service_flags(flags_value) : flags_value;
}

void TaskQueueOnlineService::guid(Id16* out) const {
    *out = Id16{};
    std::memcpy(out->bytes, &user_value, sizeof user_value);
}

void TaskQueueOnlineService::set_endpoint(const PeerEndpoint& e, int32_t tag, int32_t id) {
    assign_endpoint(e, tag, id);
    // A first guess from the accessor, which stands until the watcher reports an event for this
    // endpoint.
    flags_value = accessor_signed_on() ? kConnectivityOnline : kConnectivityOffline;
    watcher_->start(endpoint, true);
    watcher_->begin();
    active = true;
    attempts = 0;
}

void TaskQueueOnlineService::on_endpoint_changed(const PeerEndpoint& e) {
    if (!e.matches(endpoint)) endpoint = e;
    if (active) watcher_->announce();
}

void TaskQueueOnlineService::cancel_tasks() {
    sign_in_task_.reset();  // destroying a task cancels what it still runs
    text_task_.reset();
}

// With active false, frame_update does nothing until the next set_endpoint.
void TaskQueueOnlineService::clear() {
    watcher_->stop();
    watcher_->reset();
    user_identity = PlatformIdentity{};
    user_name_text.clear();
    flags_value = kConnectivityNone;
    cancel_tasks();
    endpoint = PeerEndpoint::none();
    user_value = 0;
    list_id = -1;
    endpoint_tag = -1;
    hold = false;
    enabled = 0;
    active = false;
    further_flag = false;
    clear_endpoint();
}

void TaskQueueOnlineService::start(uint32_t flags) {
    // Only a fresh request resets the count; finish_sign_in sets restarting_ around its own call
    // so that the limit on consecutive restarts holds.
    if (!restarting_) restarts_ = 0;
    task_result = {};
    further_flag = false;
    user_text_reply_ = ServiceReply{};
    // The old task is destroyed, and so cancelled, before its successor is created; a single reset
    // would create the new one first.
    sign_in_task_.reset();
    sign_in_task_.reset(PlatformTask::create(flags, false));
    attempts = 0;
    succeeded = false;
}

void TaskQueueOnlineService::start_sign_in_silent(bool silent) {
    if (sign_in_task_) return;
    start((silent ? kSignInSilent : 0u) | kSignInAllowGuests);
}

void TaskQueueOnlineService::start_sign_in_interactive() {
    if (sign_in_task_ || text_task_) return;
    const ServiceReply& r = user_text_reply_;
    // Already signed in with the user's text: nothing to ask the player.
    if (query_b() && (!r.primary_text.empty() || !r.secondary_text.empty())) return;
    start(0);
}

void TaskQueueOnlineService::set_options(bool interactive, bool silent) {
    if (interactive)
        start_sign_in_interactive();
    else
        start_sign_in_silent(silent);
}

void TaskQueueOnlineService::adopt_user(uint32_t flags, const TaskQueueOnlineService& other) {
    task_result = {};
    // Makes on_signed_in skip the text task when the adopted sign-in finishes.
    skip_text_fetch = true;
    sign_in_task_.reset(PlatformTask::create(flags, true));
    sdk::UserHandle dup = nullptr;
    // The task gets a duplicate, so the other service keeps its own handle.
    if (host::succeeded(sdk::duplicate_user(other.user(), &dup)) && dup) sign_in_task_->adopt(dup);
    user_text_reply_ = ServiceReply{};
}

void TaskQueueOnlineService::take_endpoint_identity() {
    user_name_text = endpoint_text(endpoint);
    PlatformIdentity from_endpoint;
    if (endpoint_identity(endpoint, &from_endpoint)) user_identity = from_endpoint;
}

void TaskQueueOnlineService::poll_identity(float dt) {
    watcher_->poll(dt);
    PeerEndpoint e;
    ConnectivityFlags f = 0;
    bool seen = false;
    ConnectivityFlags last = 0;
    // Drains the watcher, skipping events of other endpoints; of several matching events only the
    // last one counts.
    while (watcher_->next_event(&e, &f, nullptr, nullptr, nullptr)) {
        if (!e.matches(endpoint)) continue;
        last = f;
        seen = true;
    }
    if (!seen) return;
    const ConnectivityFlags old = flags_value;
    flags_value = last;
    // Bits set now but not before: old 2 and last 3 give 1, so the endpoint's identity is taken
    // again.
    const ConnectivityFlags gained = last & ~old;
    const bool newly = (gained & 1u) || (gained & 2u);
    if (newly || user_identity.kind == 0) take_endpoint_identity();
    if (last & 1u) {
        // Bit 1 was lost while bits 0 and 5 read set and clear: old 3 with last 1 drops the
        // identity, while last 0x21 keeps it.
        if (!(last & 0x20u) && !(last & 2u) && (old & 2u)) user_identity = PlatformIdentity{};
    } else {
        if (sign_in_task_ && sign_in_task_->cancel()) sign_in_task_.reset();
        if (text_task_ && text_task_->cancel()) text_task_.reset();
    }
}

void TaskQueueOnlineService::on_signed_in(sdk::UserHandle task_user) {
    sdk::UserHandle dup = nullptr;
    sdk::ServiceContextHandle ctx = nullptr;
    // finish_sign_in destroys the task right after this call, so the service needs a handle of its
    // own.
    sdk::duplicate_user(task_user, &dup);
    if (dup) {
        sdk::UserHandle context_user = service_context_ ? service_context_->context_user(dup) : dup;
        if (context_user) sdk::create_service_context(context_user, &ctx);
    }
    close_platform_handles();
    platform_user = reinterpret_cast<uintptr_t>(dup);
    platform_context = reinterpret_cast<uintptr_t>(ctx);
    user_identity = identity_of_user(sdk::user_id_of(dup));
    sdk::LocalUserId local = 0;
    sdk::user_local_id(dup, &local);
    user_value = local;
    // The local id becomes the endpoint's value, so guid and the endpoint name the same user.
    endpoint.value = user_value;
    // The watcher follows the endpoint as it now reads, or its reports would be of another one.
    watcher_->set_endpoint(endpoint);
    flags_value = accessor_signed_on() ? kConnectivityOnline : kConnectivityOffline;
    user_name_text = endpoint_text(endpoint);
    // The owner is told only after handles, identity, endpoint and flags are updated, so it sees
    // the new user if it reads them back.
    if (owner_) owner_->on_platform_sign_in(dup, endpoint);
    if (!skip_text_fetch && dup) {
        text_task_ = std::make_unique<PlatformUserText>(dup);
        text_task_->start();
    }
    attempts = 0;
    restarts_ = 0;
}

void TaskQueueOnlineService::finish_sign_in(float dt) {
    if (!sign_in_task_ || !sign_in_task_->update(dt)) return;
    // Result and state are copied out before the task is destroyed below.
    task_result = sign_in_task_->net_result();
    const int32_t state = sign_in_task_->state();
    if (state == kAsyncSucceeded) on_signed_in(sign_in_task_->user());
    // Must precede the restart, because start_sign_in_silent returns at once while a task exists.
    sign_in_task_.reset();
    // A failed sign-in starts again, a bounded number of times in a row; a cancelled one does not.
    if (state == kAsyncFailed && attempts < kServiceAttemptLimit && restarts_ < kSignInRestartLimit) {
        // With a limit of 3, a first try and three restarts make four sign-ins in a row.
        ++restarts_;
        restarting_ = true;
        // start clears task_result, so the failure is put back afterwards and status still shows
        // it while the restart runs.
        const NetResult failure = task_result;
        // Restarts with guests allowed and without the silent flag, even if the failed sign-in was
        // an interactive one.
        set_options(false, false);
        restarting_ = false;
        task_result = failure;
    }
}

void TaskQueueOnlineService::finish_text(float dt) {
    if (!text_task_ || !text_task_->update(dt)) return;
    if (text_task_->state() == kAsyncSucceeded) {
        user_text_reply_.primary_text = text_task_->text();
        user_text_reply_.secondary_text.clear();
        user_text_reply_.primary_time = 0;
        user_text_reply_.secondary_time = 0;
        text_task_.reset();
        attempts = 0;
        return;
    }
    user_text_reply_ = ServiceReply{};
    // Counting from 0, four failures each start another fetch and the fifth, with attempts at 4,
    // gives up. A cancelled fetch counts as a failure too.
    if (attempts > 3) {
        text_task_.reset();
        return;
    }
    ++attempts;
    // The same object is started again, reusing its queue and user handle.
    text_task_->start();
}

void TaskQueueOnlineService::frame_update(float dt) {
    if (!active) return;
    // Watcher events are left alone while a task runs, so they cannot change the identity in the
    // middle of a sign-in.
    if (!sign_in_task_ && !text_task_) poll_identity(dt);
    finish_sign_in(dt);
    // Runs after finish_sign_in, so a text task created there gets its first update in the same
    // frame.
    finish_text(dt);
}
