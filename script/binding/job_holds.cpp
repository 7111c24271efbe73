#include "script/binding/job_holds.h"

#include <mutex>
#include <vector>

#include "script/binding/lua_class.h"

namespace job_holds_detail {
std::atomic<int32_t> g_count{0};
}

namespace {

struct JobHold {
    const void* holder;
    uintptr_t begin, end;
    const char* reason;
    JobHeldUse use;
};

// Holds are few (a pending search holds its inputs) and change with the bound calls that start
// and finish jobs; the lock covers states run from more than one thread.
std::mutex& holds_lock() {
    static std::mutex lock;
    return lock;
}
std::vector<JobHold>& holds() {
    static std::vector<JobHold>* list = new std::vector<JobHold>();  // lives to the process's end
    return *list;
}

}  // namespace

void job_hold(const void* holder, std::span<const JobHeldRange> ranges, const char* reason) {
    std::lock_guard<std::mutex> guard(holds_lock());
    std::vector<JobHold>& list = holds();
    for (const JobHeldRange& r : ranges) {
        if (!r.begin || r.size == 0) continue;
        const auto b = reinterpret_cast<uintptr_t>(r.begin);
        list.push_back(JobHold{holder, b, b + r.size, reason, r.use});
    }
    job_holds_detail::g_count.store(static_cast<int32_t>(list.size()), std::memory_order_relaxed);
}

void job_release(const void* holder) {
    std::lock_guard<std::mutex> guard(holds_lock());
    std::vector<JobHold>& list = holds();
    std::erase_if(list, [holder](const JobHold& h) { return h.holder == holder; });
    job_holds_detail::g_count.store(static_cast<int32_t>(list.size()), std::memory_order_relaxed);
}

const char* job_hold_reason(const void* address) {
    if (!job_holds_any()) return nullptr;
    const auto a = reinterpret_cast<uintptr_t>(address);
    std::lock_guard<std::mutex> guard(holds_lock());
    for (const JobHold& h : holds())
        if (a >= h.begin && a < h.end) return h.reason;
    return nullptr;
}

const char* job_hold_overlap(const void* begin, size_t size) {
    if (!job_holds_any()) return nullptr;
    const auto b = reinterpret_cast<uintptr_t>(begin);
    const uintptr_t e = b + (size ? size : 1);
    std::lock_guard<std::mutex> guard(holds_lock());
    for (const JobHold& h : holds())
        if (b < h.end && h.begin < e) return h.reason;
    return nullptr;
}

const char* job_hold_conflict(const void* holder, std::span<const JobHeldRange> ranges) {
    if (!job_holds_any()) return nullptr;
    std::lock_guard<std::mutex> guard(holds_lock());
    for (const JobHold& h : holds()) {
        if (h.holder == holder || h.use == JobHeldUse::kKept) continue;
        for (const JobHeldRange& r : ranges) {
            if (!r.begin || r.size == 0 || r.use == JobHeldUse::kKept) continue;
            if (r.use != JobHeldUse::kWritten && h.use != JobHeldUse::kWritten) continue;
            const auto b = reinterpret_cast<uintptr_t>(r.begin);
            if (b < h.end && h.begin < b + r.size) return h.reason;
        }
    }
    return nullptr;
}

void refuse_job_held_write(lua_State* L, const void* address, const char* what) {
    if (const char* reason = job_hold_reason(address)) luaL_error(L, "%s: %s", what, reason);
}

void refuse_job_conflict(lua_State* L, const char* what, const char* reason) {
    if (reason) luaL_error(L, "%s: %s", what, reason);
}

void refuse_job_held_instance(lua_State* L, int arg) {
    const LuaClassDescriptor* d = LuaBinding::descriptor_of(L, arg);
    if (!d) return;
    const void* object = static_cast<const LuaBinding::UserdataHeader*>(lua_touserdata(L, arg))->object;
    if (!object) return;
    int32_t size = d->size_of ? d->size_of() : d->value_size;
    if (size <= 0) size = 1;
    if (const char* reason = job_hold_overlap(object, static_cast<size_t>(size)))
        luaL_error(L, "%s: %s", d->registered_name ? d->registered_name : "object", reason);
}

void refuse_job_held_range(lua_State* L, const void* begin, size_t size, const char* what) {
    if (const char* reason = job_hold_overlap(begin, size)) luaL_error(L, "%s: %s", what, reason);
}
