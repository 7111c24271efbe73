#pragma once
// Memory a job on another thread reads while it runs, held for as long as the job may run: a
// script write into it is refused with the holder's reason. The bound call that hands a job the
// pointers holds the ranges; the call that waits for the job lets them go. Member writes are
// checked here by the binding core; a method or property setter that writes into an object a job
// may read checks with refuse_job_held_write itself.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

struct lua_State;

namespace job_holds_detail {
extern std::atomic<int32_t> g_count;
}

struct JobHeldRange {
    const void* begin;
    size_t size;
};
// Holds [begin, begin + size) of each range for the holder (empty ranges are skipped); a range may
// be held by several holders at once.
void job_hold(const void* holder, std::span<const JobHeldRange> ranges, const char* reason);
// Lets go of every range the holder holds.
void job_release(const void* holder);
// The reason of a hold covering the address, or null.
const char* job_hold_reason(const void* address);
// Whether anything is held at all: the one load the member writes pay while nothing is.
inline bool job_holds_any() { return job_holds_detail::g_count.load(std::memory_order_relaxed) != 0; }
// Raises "<what>: <reason>" when the address is held.
void refuse_job_held_write(lua_State* L, const void* address, const char* what);
