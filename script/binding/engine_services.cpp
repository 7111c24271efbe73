#include "script/binding/engine_services.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>

#include <limits.h>
#include <poll.h>
#include <stdio_ext.h>
#include <unistd.h>

#include "script/binding/registries.h"

constinit EngineServiceList g_engine_service_list{};

void EngineServiceList::add(const EngineService* service) {
    if (count >= kCapacity) registry_full();
    entries[count] = service;
    count += 1;
}

const char* boot_stage_name(BootStage stage) {
    switch (stage) {
#define ENGINE_STAGE_NAME(name) \
    case BootStage::name:       \
        return #name;
        ENGINE_BOOT_STAGES(ENGINE_STAGE_NAME)
#undef ENGINE_STAGE_NAME
    }
    return "?";
}

int64_t EngineRun::setting_int(const char* key, int64_t fallback, int64_t low, int64_t high) const {
    const char* text = setting ? setting(key) : nullptr;
    if (!text) return fallback;
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text, &end, 0);
    if (end == text || *end || errno == ERANGE || value < low || value > high) {
        // A number with a fraction (1.5) is a number all the same: said to be no whole one.
        char* number_end = nullptr;
        const double number = std::strtod(text, &number_end);
        const bool fraction = number_end != text && !*number_end && std::isfinite(number) && number != std::floor(number);
        engine_report_error("setting %s = '%s' is not a %snumber from %lld to %lld; using %lld", key, text,
                            fraction ? "whole " : "", static_cast<long long>(low), static_cast<long long>(high),
                            static_cast<long long>(fallback));
        return fallback;
    }
    return value;
}

namespace {
// Set once the run is ending (engine_reports_stop_waiting): a report then waits on no stream's
// lock, and on no output longer than kReportWaitMs.
std::atomic<bool> g_reports_bounded{false};
// The outputs (standard output, the error output) that kept a report waiting that long: they take
// no more reports.
std::atomic<bool> g_output_unread[2] = {};
static_assert(std::atomic<bool>::is_always_lock_free);

std::atomic<bool>& output_unread(int fd) { return g_output_unread[fd == 2 ? 1 : 0]; }

// Waits at most `ms` for room on the descriptor; false when there is none.
bool wait_for_room(int fd, int ms) {
    pollfd p{fd, POLLOUT, 0};
    for (;;) {
        const int n = poll(&p, 1, ms);
        if (n >= 0 || errno != EINTR) return n > 0 && (p.revents & POLLOUT);
    }
}

// Writes the bytes with write(2), each write once there is room: a pipe with room for a
// system page takes a write of that much at once (PIPE_BUF), so no write waits beyond the
// bound. An output whose room did not come within the bound takes no later report.
void write_bounded(int fd, const char* bytes, size_t size) {
    std::atomic<bool>& unread = output_unread(fd);
    while (size > 0 && !unread.load()) {
        if (!wait_for_room(fd, kReportWaitMs)) {
            unread.store(true);
            return;
        }
        const ssize_t n = write(fd, bytes, size < PIPE_BUF ? size : PIPE_BUF);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return;  // the reader has gone, or the output fails: the line is lost
        bytes += n;
        size -= static_cast<size_t>(n);
    }
}

// The stream's buffered bytes go out first, when its lock is free and its output has room, so
// that the report stays after what was written before it.
void flush_if_free(FILE* stream) {
    if (ftrylockfile(stream) != 0) return;
    const int fd = fileno_unlocked(stream);
    if (__fpending(stream) > 0 && !output_unread(fd).load()) {
        if (wait_for_room(fd, kReportWaitMs)) fflush_unlocked(stream);
        else output_unread(fd).store(true);
    }
    funlockfile(stream);
}

void write_line(FILE* stream, const char* line, size_t size) {
    if (!g_reports_bounded.load()) {
        std::fwrite(line, 1, size, stream);
        std::fflush(stream);
        return;
    }
    flush_if_free(stream);
    write_bounded(stream == stderr ? 2 : 1, line, size);
}

// One line written whole, so that reports of worker threads (the file workers report failed
// writes) never interleave with the frame thread's. A line that fits the stack buffer takes no
// heap block, so a report still reaches its stream when memory has run out (a script error about
// a refused allocation is reported then); a longer line whose block cannot be had, or any longer
// line once the run is ending, is written cut to the buffer.
void report_to(FILE* stream, const char* format, va_list args) {
    va_list again;
    va_copy(again, args);
    static constexpr char kPrefix[] = "engine: ";
    constexpr size_t kPrefixSize = sizeof kPrefix - 1;
    char small[1024];
    std::memcpy(small, kPrefix, kPrefixSize);
    const size_t room = sizeof small - kPrefixSize - 1;  // one byte for the line's end
    const int n = std::vsnprintf(small + kPrefixSize, room + 1, format, args);
    const size_t text = n > 0 ? static_cast<size_t>(n) : 0;
    if (text > room && !g_reports_bounded.load()) {
        const size_t size = kPrefixSize + text + 1;
        if (std::unique_ptr<char[]> whole{new (std::nothrow) char[size + 1]}) {
            std::memcpy(whole.get(), kPrefix, kPrefixSize);
            std::vsnprintf(whole.get() + kPrefixSize, text + 1, format, again);
            whole[size - 1] = '\n';
            write_line(stream, whole.get(), size);
            va_end(again);
            return;
        }
    }
    va_end(again);
    const size_t kept = std::min(text, room);
    small[kPrefixSize + kept] = '\n';
    write_line(stream, small, kPrefixSize + kept + 1);
}

// What a report to one stream writes of the other first (its buffered lines), so the two keep
// their order where they go to one place.
void flush_other(FILE* stream) {
    if (g_reports_bounded.load()) flush_if_free(stream);
    else std::fflush(stream);
}
}  // namespace

void engine_reports_stop_waiting() { g_reports_bounded.store(true); }

void engine_reports_end() {
    if (!g_reports_bounded.load()) return;
    for (FILE* stream : {stdout, stderr}) {
        flush_if_free(stream);
        if (!output_unread(stream == stderr ? 2 : 1).load() || ftrylockfile(stream) != 0) continue;
        __fpurge(stream);
        funlockfile(stream);
    }
}

void engine_report(const char* format, ...) {
    flush_other(stderr);
    va_list args;
    va_start(args, format);
    report_to(stdout, format, args);
    va_end(args);
}

void engine_report_missing_operation(const char* operation, const char* user) {
    static std::mutex lock;
    static std::set<std::string> reported;
    std::lock_guard<std::mutex> guard(lock);
    if (reported.insert(operation).second)
        engine_report_error("%s: the engine operation '%s' is not installed; the work is left out", user, operation);
}

constinit EngineServiceRegistrationFn g_engine_service_registration_hook = nullptr;

void engine_register_named_service(const char* name, void* object, const char* user) {
    if (g_engine_service_registration_hook) g_engine_service_registration_hook(name, object);
    else engine_report_missing_operation("service registration", user);
}

void engine_report_error(const char* format, ...) {
    flush_other(stdout);
    va_list args;
    va_start(args, format);
    report_to(stderr, format, args);
    va_end(args);
}
