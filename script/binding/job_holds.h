#pragma once
// Memory a job on another thread reads while it runs, held for as long as the job may run: a
// script write into it is refused with the holder's reason, and so is a script read of what the
// jobs write. The bound call that hands a job the pointers holds the ranges; the call that waits
// for the job lets them go. The binding core checks member writes, property setters and the
// methods registered as writing their instance (lua_writes in lua_class.h) against the instance,
// and member reads, property getters and the methods registered as reading it (lua_reads) against
// what the jobs write. Every value a bound call converts into a native one (the binding's
// to_native and its kin) is checked against what the jobs write, its own bytes and, for a handle
// class, the block it names (LuaReach); an argument the call writes through is taken with
// lua_out_arg and checked against every hold. A method that writes through a pointer it keeps, or
// into a block it finds by other means (a table named by a text), checks those blocks itself
// (refuse_job_held_range, job_hold_conflict). A range says what the jobs do with it: a second
// holder's jobs may neither read nor write what they write, nor write what they read
// (job_hold_conflict).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

struct lua_State;
struct LuaClassDescriptor;

namespace job_holds_detail {
extern std::atomic<int32_t> g_count;
}

enum class JobHeldUse : uint8_t {
    kKept,     // kept still for scripts only (a table's header and block, an owner's fields)
    kRead,     // the jobs read it
    kWritten,  // the jobs write it
};
struct JobHeldRange {
    const void* begin;
    size_t size;
    JobHeldUse use = JobHeldUse::kRead;
};
// How a holder waits for its jobs and lets go of every range it holds (a camera rig's task, a
// producer's submission), for what frees a block the jobs may still use (job_let_go).
using JobLetGo = void (*)(const void* holder);
// Holds [begin, begin + size) of each range for the holder (empty ranges are skipped); a range may
// be held by several holders at once.
void job_hold(const void* holder, std::span<const JobHeldRange> ranges, const char* reason, JobLetGo let_go = nullptr);
// As job_hold, but the ranges are held where they lie, not copied: the caller leaves them as they
// are until it lets go (a producer's array of what its records use, held at every dispatch).
void job_hold_in_place(const void* holder, std::span<const JobHeldRange> ranges, const char* reason,
                       JobLetGo let_go = nullptr);
// Lets go of every range the holder holds.
void job_release(const void* holder);
// A block is about to be freed (a pose its owner releases): every holder holding a byte of
// [begin, begin + size) that was given a JobLetGo waits for its jobs and lets go, so that none of
// them reads or writes the block after. Returns the reason of a hold that stays (its holder has
// no JobLetGo), or null.
const char* job_let_go(const void* begin, size_t size);
// The reason of a hold covering the address, or null.
const char* job_hold_reason(const void* address);
// Whether anything is held at all: the one load the member reads and writes pay while nothing is.
inline bool job_holds_any() { return job_holds_detail::g_count.load(std::memory_order_relaxed) != 0; }
// The reason of a hold overlapping [begin, begin + size) (at least the byte at begin), or null.
const char* job_hold_overlap(const void* begin, size_t size);
// As job_hold_overlap, for the ranges the jobs write only: what scripts may not read.
const char* job_hold_written_overlap(const void* begin, size_t size);
// The reason of another holder's hold that jobs given these ranges would race with: a range they
// write overlapping one another holder's jobs read or write, or a range they read overlapping one
// another holder's jobs write; null when there is none. Kept ranges, on either side, and the
// holder's own holds take no part. `where`, when given, receives the first byte the first such
// range shares with the other's (the held object that conflicts).
const char* job_hold_conflict(const void* holder, std::span<const JobHeldRange> ranges, const void** where = nullptr);
// Raises "<what>: <reason>" when the address is held.
void refuse_job_held_write(lua_State* L, const void* address, const char* what);
// Raises the refusal of a dispatch or schedule of the bound object at owner_arg (nothing when reason
// is null), naming the held object through the object: "<class>'s <member><part>: <reason>", the
// member the one at member_offset in the class ("<class>: <reason>" when no member lies there) and
// `part` what of it (", entity 1"; may be empty).
void refuse_job_conflict_at(lua_State* L, int owner_arg, int32_t member_offset, const char* part, const char* reason);
// Raises "<class>: <reason>" when jobs hold any byte of the bound instance at `arg` (its class's
// instance size; the first byte when the class gives none); anything but a bound instance is left
// to the caller. Property setters and writing methods (lua_writes) check their instance so.
void refuse_job_held_instance(lua_State* L, int arg);
// As refuse_job_held_instance, when jobs write any byte of the instance: member reads, property
// getters and reading methods (lua_reads) check their instance so.
void refuse_job_written_instance(lua_State* L, int arg);
// Raises "<class>: <reason>" when the value of class d whose native object is `object` (its class's
// instance size; the first byte when the class gives none) would race with running jobs: for a
// call that reads it, when they write any byte of it; for one that writes through it, when they
// hold any. A handle class's block is checked too, named "<class>'s <block>".
enum class JobValueUse : uint8_t { kRead, kWrite };
void refuse_job_held_value(lua_State* L, const LuaClassDescriptor* d, const void* object, JobValueUse use);
// The check of every conversion of a script value into a native one while anything is held: a
// bound call's read of a value that running jobs write is refused as above. The engine's own
// conversions outside a bound call are left alone.
void refuse_job_written_argument(lua_State* L, const LuaClassDescriptor* d, const void* object);
// The native object of the bound value at arg as of class d (LuaBinding::to_native), for a call
// that writes through it: refused as JobValueUse::kWrite (lua_out_native in lua_class.h).
void* lua_out_arg(lua_State* L, LuaClassDescriptor* d, int arg);
// Raises "<what>: <reason>" when any byte of [begin, begin + size) is held (for a call that only
// reads the range, JobValueUse::kRead: when running jobs write any byte of it).
void refuse_job_held_range(lua_State* L, const void* begin, size_t size, const char* what,
                           JobValueUse use = JobValueUse::kWrite);
