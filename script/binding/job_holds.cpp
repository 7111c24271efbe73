#include "script/binding/job_holds.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "script/binding/lua_class.h"

namespace job_holds_detail {
std::atomic<int32_t> g_count{0};
}

namespace {

// One range, or (ranges set) a holder's array of ranges held in place (begin and end then cover
// every address).
struct JobHold {
    const void* holder;
    uintptr_t begin, end;
    const char* reason;
    JobHeldUse use;
    const JobHeldRange* ranges;
    size_t count;
    JobLetGo let_go;
};

// Holds are few (a pending search holds its inputs, a producer's dispatch its array) and change
// with the bound calls that start and finish jobs; the lock covers states run from more than one
// thread.
std::mutex& holds_lock() {
    static std::mutex lock;
    return lock;
}
std::vector<JobHold>& holds() {
    static std::vector<JobHold>* list = new std::vector<JobHold>();  // lives to the process's end
    return *list;
}

bool overlaps(uintptr_t b, uintptr_t e, const JobHeldRange& r) {
    const auto rb = reinterpret_cast<uintptr_t>(r.begin);
    return r.begin && r.size && b < rb + r.size && rb < e;
}

// Calls f(range) for each range of the hold that overlaps [b, e) until f returns true; whether
// one did.
template <typename F>
bool find_in(const JobHold& h, uintptr_t b, uintptr_t e, F&& f) {
    if (!(b < h.end && h.begin < e)) return false;
    if (!h.ranges) return f(JobHeldRange{reinterpret_cast<const void*>(h.begin), h.end - h.begin, h.use});
    for (size_t i = 0; i < h.count; ++i)
        if (overlaps(b, e, h.ranges[i]) && f(h.ranges[i])) return true;
    return false;
}

void note_count(const std::vector<JobHold>& list) {
    job_holds_detail::g_count.store(static_cast<int32_t>(list.size()), std::memory_order_relaxed);
}

}  // namespace

void job_hold(const void* holder, std::span<const JobHeldRange> ranges, const char* reason, JobLetGo let_go) {
    std::lock_guard<std::mutex> guard(holds_lock());
    std::vector<JobHold>& list = holds();
    for (const JobHeldRange& r : ranges) {
        if (!r.begin || r.size == 0) continue;
        const auto b = reinterpret_cast<uintptr_t>(r.begin);
        list.push_back(JobHold{holder, b, b + r.size, reason, r.use, nullptr, 0, let_go});
    }
    note_count(list);
}

void job_hold_in_place(const void* holder, std::span<const JobHeldRange> ranges, const char* reason, JobLetGo let_go) {
    if (ranges.empty()) return;
    std::lock_guard<std::mutex> guard(holds_lock());
    std::vector<JobHold>& list = holds();
    list.push_back(JobHold{holder, 0, UINTPTR_MAX, reason, JobHeldUse::kRead, ranges.data(), ranges.size(), let_go});
    note_count(list);
}

void job_release(const void* holder) {
    std::lock_guard<std::mutex> guard(holds_lock());
    std::vector<JobHold>& list = holds();
    std::erase_if(list, [holder](const JobHold& h) { return h.holder == holder; });
    note_count(list);
}

const char* job_hold_reason(const void* address) { return job_hold_overlap(address, 1); }

const char* job_let_go(const void* begin, size_t size) {
    if (!job_holds_any()) return nullptr;
    const auto b = reinterpret_cast<uintptr_t>(begin);
    const uintptr_t e = b + (size ? size : 1);
    // The holders are asked outside the lock: letting go takes it again. One holder may hold
    // several ranges of the block; each is asked once, and the list is read again after each.
    for (;;) {
        const void* holder = nullptr;
        JobLetGo let_go = nullptr;
        {
            std::lock_guard<std::mutex> guard(holds_lock());
            for (const JobHold& h : holds())
                if (h.let_go && find_in(h, b, e, [](const JobHeldRange&) { return true; })) {
                    holder = h.holder;
                    let_go = h.let_go;
                    break;
                }
        }
        if (!let_go) break;
        let_go(holder);
        // A holder that let go of nothing would be asked for ever: its holds go now.
        job_release(holder);
    }
    return job_hold_overlap(begin, size);
}

namespace {
// The reason of a hold with a range overlapping [begin, begin + size) (at least the byte at begin)
// that `take` accepts, or null.
template <typename F>
const char* find_overlap(const void* begin, size_t size, F&& take) {
    if (!job_holds_any()) return nullptr;
    const auto b = reinterpret_cast<uintptr_t>(begin);
    const uintptr_t e = b + (size ? size : 1);
    std::lock_guard<std::mutex> guard(holds_lock());
    for (const JobHold& h : holds())
        if (find_in(h, b, e, take)) return h.reason;
    return nullptr;
}
}  // namespace

const char* job_hold_overlap(const void* begin, size_t size) {
    return find_overlap(begin, size, [](const JobHeldRange&) { return true; });
}

const char* job_hold_written_overlap(const void* begin, size_t size) {
    return find_overlap(begin, size, [](const JobHeldRange& r) { return r.use == JobHeldUse::kWritten; });
}

const char* job_hold_conflict(const void* holder, std::span<const JobHeldRange> ranges, const void** where) {
    if (!job_holds_any()) return nullptr;
    std::lock_guard<std::mutex> guard(holds_lock());
    // The caller's ranges in their order, so that the first of them that conflicts is the one named.
    for (const JobHeldRange& r : ranges) {
        if (!r.begin || r.size == 0 || r.use == JobHeldUse::kKept) continue;
        const auto b = reinterpret_cast<uintptr_t>(r.begin);
        const bool writes = r.use == JobHeldUse::kWritten;
        uintptr_t met = b;
        for (const JobHold& h : holds()) {
            if (h.holder == holder) continue;
            if (find_in(h, b, b + r.size, [writes, b, &met](const JobHeldRange& held) {
                    if (held.use != JobHeldUse::kWritten && !(writes && held.use == JobHeldUse::kRead)) return false;
                    met = std::max(b, reinterpret_cast<uintptr_t>(held.begin));
                    return true;
                })) {
                if (where) *where = reinterpret_cast<const void*>(met);
                return h.reason;
            }
        }
    }
    return nullptr;
}

void refuse_job_held_write(lua_State* L, const void* address, const char* what) {
    if (const char* reason = job_hold_reason(address)) luaL_error(L, "%s: %s", what, reason);
}

void refuse_job_conflict_at(lua_State* L, int owner_arg, int32_t member_offset, const char* part, const char* reason) {
    if (!reason) return;
    const LuaClassDescriptor* d = LuaBinding::descriptor_of(L, owner_arg);
    const char* name = d && d->registered_name ? d->registered_name : "object";
    const NameHandle* member = nullptr;
    if (d && d->members.entries)
        for (int32_t i = 0; i < d->members.fields.capacity && !member; ++i) {
            const LuaMemberEntry* e = d->members.entry_at(i);
            if (e->key != d->members.fields.empty_key && e->offset == member_offset) member = e->name;
        }
    if (!member) luaL_error(L, "%s: %s", name, reason);
    luaL_error(L, "%s's %s%s: %s", name, member->c_str(), part ? part : "", reason);
}

void refuse_job_held_value(lua_State* L, const LuaClassDescriptor* d, const void* object, JobValueUse use) {
    if (!d || !object) return;
    const auto find = use == JobValueUse::kRead ? job_hold_written_overlap : job_hold_overlap;
    int32_t size = d->size_of ? d->size_of() : d->value_size;
    if (size <= 0) size = 1;
    const char* name = d->registered_name ? d->registered_name : "object";
    if (const char* reason = find(object, static_cast<size_t>(size))) luaL_error(L, "%s: %s", name, reason);
    if (!d->reach) return;
    const LuaReachedBlock block = d->reach(object);
    if (!block.begin || !block.size) return;
    if (const char* reason = find(block.begin, block.size)) luaL_error(L, "%s's %s: %s", name, block.what, reason);
}

void refuse_job_written_argument(lua_State* L, const LuaClassDescriptor* d, const void* object) {
    if (t_calling_state) refuse_job_held_value(L, d, object, JobValueUse::kRead);
}

void* lua_out_arg(lua_State* L, LuaClassDescriptor* d, int arg) {
    void* object = LuaBinding::to_native(L, d, arg, nullptr);
    if (job_holds_any()) refuse_job_held_value(L, LuaBinding::bound_descriptor_of(L, arg), object, JobValueUse::kWrite);
    return object;
}

namespace {
// The bound instance at `arg` checked for the use; anything but a bound instance is left to the
// caller.
void refuse_instance(lua_State* L, int arg, JobValueUse use) {
    const LuaClassDescriptor* d = LuaBinding::descriptor_of(L, arg);
    if (!d) return;
    refuse_job_held_value(L, d, static_cast<const LuaBinding::UserdataHeader*>(lua_touserdata(L, arg))->object, use);
}
}  // namespace

void refuse_job_held_instance(lua_State* L, int arg) { refuse_instance(L, arg, JobValueUse::kWrite); }

void refuse_job_written_instance(lua_State* L, int arg) { refuse_instance(L, arg, JobValueUse::kRead); }

void refuse_job_held_range(lua_State* L, const void* begin, size_t size, const char* what, JobValueUse use) {
    const char* reason = use == JobValueUse::kRead ? job_hold_written_overlap(begin, size) : job_hold_overlap(begin, size);
    if (reason) luaL_error(L, "%s: %s", what, reason);
}
