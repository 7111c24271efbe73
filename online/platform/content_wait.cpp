// Content waits: the countdown, the installation progress monitor and the script class.
#include "online/platform/content_wait.h"

#include <algorithm>
#include <cmath>

#include "script/binding/lua_class.h"
#include "script/binding/transport_mode.h"

namespace sdk = host::gamesdk;

// Reads an optional minus and leading digits, stopping at the first other character: "12.5" gives
// 12 and "abc" gives 0. Without the setting it returns false and leaves the times as they were.
bool Countdown::start(const ContentWaitSource* source) {
    std::string text;
    if (!source || !source->setting_text(kContentWaitSetting, &text)) return false;
    size_t at = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) at = 1;
    double value = 0.0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) value = value * 10.0 + (text[at] - '0');
    total_ = remaining_ = static_cast<float>(negative ? -value : value);
    return true;
}

int32_t Countdown::percent() const {
    // Nothing to count down is done.
    if (total_ == 0.0f) return 100;
    // The remaining share is truncated, so the result rounds up: 20 of 30 seconds left is 66.7,
    // cut to 66, giving 34. is_finished() tests remaining_ itself, not this figure.
    return 100 - static_cast<int32_t>(remaining_ / total_ * kContentPercentScale);
}

// The clamp lands on exactly 0, which is_finished() compares against. The result is always false,
// so the end shows only through is_finished().
bool Countdown::poll(float dt) {
    remaining_ = std::max(remaining_ - dt, 0.0f);
    return false;
}

// The monitor was created on the queue and its callback holds this object's pointer, so it is
// closed first.
ProgressMonitor::~ProgressMonitor() {
    close_monitor();
    sdk::close_task_queue(queue_);
}

void ProgressMonitor::close_monitor() {
    sdk::close_install_monitor(monitor_);
    monitor_ = nullptr;
}

bool ProgressMonitor::start(const ContentWaitSource*) {
    active_ = true;
    if (!queue_) sdk::create_task_queue(&queue_);
    char package[100] = {};
    sdk::current_package_id(package, sizeof package);
    const sdk::ChunkSelector selectors[] = {{2, kContentChunkA}, {2, kContentChunkB}};
    // Closes the monitor of an earlier start before its handle is overwritten.
    close_monitor();
    if (host::failed(sdk::create_install_monitor(package, 2, selectors, kContentUpdateIntervalMs, queue_, &monitor_)))
        monitor_ = nullptr;
    if (!monitor_) {
        complete_ = true;  // nothing installs: nothing to wait for
        return true;
    }
    uint64_t token = 0;
    if (host::failed(sdk::register_install_progress(monitor_, queue_, this, &ProgressMonitor::on_progress, &token)))
        close_monitor();
    return true;
}

// Reports for a monitor other than the current one are ignored, as are failed queries. 50 of 200
// bytes gives 50 * (100 / 200) = 25.
void ProgressMonitor::on_progress(void* context, sdk::InstallMonitorHandle monitor) {
    auto* self = static_cast<ProgressMonitor*>(context);
    sdk::InstallProgress p{};
    if (monitor != self->monitor_ || host::failed(sdk::install_progress(monitor, &p))) return;
    const auto total = static_cast<double>(p.total_bytes);
    const auto installed = static_cast<double>(p.installed_bytes);
    // Installed equal to total (a total of 0 included) is done: no division by zero.
    self->percent_ = p.installed_bytes == p.total_bytes
                         ? 100
                         : static_cast<int32_t>(std::min(installed * (kContentPercentScale / total), 100.0));
    // Needs both the platform's completed flag and a full percentage; either alone keeps the wait
    // going.
    self->complete_ = p.completed != 0 && self->percent_ == 100;
    if (self->complete_) self->close_monitor();
}

// Clearing active_ makes is_finished() true even when the installation is not complete.
void ProgressMonitor::stop() {
    if (!active_) return;
    close_monitor();
    active_ = false;
}

// Returns true at most once per completion, since later polls leave at the first test.
bool ProgressMonitor::poll(float) {
    if (!active_ || complete_) return false;
    // At most 8 dispatches per poll, so a busy queue cannot hold up the caller.
    for (int i = 0; i < 8 && sdk::dispatch(queue_); ++i) {
    }
    return complete_;
}

bool ContentWait::start(const ContentWaitSource* source) {
    if (g_transport_mode == kTransportTaskPlatform) {
        // Each start on this platform gets a new monitor, so complete_ and percent_ begin cleared;
        // deleting the old one closes its handles.
        delete impl_;
        impl_ = new ProgressMonitor;
    } else if (!impl_) {
        // A countdown can be reused, because a successful start overwrites both of its times.
        impl_ = new Countdown;
    }
    return impl_->start(source);
}

// ---------------------------------------------------------------------------------------------
// Script class: scripts read the percentage and whether the wait is over.

LuaBoundClass g_content_wait_class;

namespace {

ContentWait* check_wait(lua_State* L) {
    return static_cast<ContentWait*>(LuaBinding::to_native(L, &g_content_wait_class.descriptor, 1, nullptr));
}

// Gives 0 for a wait that was never started, while is_finished gives true for it.
int wait_percent(lua_State* L) {
    lua_pushinteger(L, check_wait(L)->percent());
    return 1;
}

int wait_is_finished(lua_State* L) {
    lua_pushboolean(L, check_wait(L)->is_finished());
    return 1;
}

const LuaMethod kWaitMethods[] = {{"percent", wait_percent}, {"is_finished", wait_is_finished}};
const LuaClassSpec kWaitSpec{.name = "ContentWait", .bound = &g_content_wait_class,
                             .size_of = lua_size_of<ContentWait>, .construct = lua_construct_default<ContentWait>,
                             .destruct = lua_destruct<ContentWait>, .methods = kWaitMethods};
LUA_REGISTER_CLASS(kWaitSpec);

}  // namespace
