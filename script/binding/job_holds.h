#pragma once
// Memory a job on another thread reads while it runs, held for as long as the job may run: a
// script write into it is refused with the holder's reason. The bound call that hands a job the
// pointers holds the ranges; the call that waits for the job lets them go. The binding core checks
// member writes, property setters and the methods registered as writing their instance
// (LuaMethod::writes) against the instance; a method that writes through a pointer it was given or
// keeps checks those blocks with refuse_job_held_range itself. A range the jobs write is marked so:
// a second holder's jobs may neither read nor write it (job_hold_conflict).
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
    bool written = false;  // the jobs write it (else they only read it)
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
// The reason of a hold overlapping [begin, begin + size) (at least the byte at begin), or null.
const char* job_hold_overlap(const void* begin, size_t size);
// The reason of another holder's hold that jobs given these ranges would race with: a range they
// write overlapping anything another holder holds, or a range they read overlapping one another
// holder's jobs write; null when there is none. The holder's own holds are left out.
const char* job_hold_conflict(const void* holder, std::span<const JobHeldRange> ranges);
// Raises "<what>: <reason>" when the address is held.
void refuse_job_held_write(lua_State* L, const void* address, const char* what);
// Raises "<what>: <reason>" when a dispatch or schedule was refused for the reason (null: it was not).
void refuse_job_conflict(lua_State* L, const char* what, const char* reason);
// Raises "<what>: <reason>" when any byte of [begin, begin + size) is held.
void refuse_job_held_range(lua_State* L, const void* begin, size_t size, const char* what);
