#include "script/binding/engine_services.h"

#include <algorithm>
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
// One line written whole, so that reports of worker threads (the file workers report failed
// writes) never interleave with the frame thread's. A line that fits the stack buffer takes no
// heap block, so a report still reaches its stream when memory has run out (a script error about
// a refused allocation is reported then); a longer line whose block cannot be had is written cut
// to the buffer.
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
    if (text > room) {
        const size_t size = kPrefixSize + text + 1;
        if (std::unique_ptr<char[]> whole{new (std::nothrow) char[size + 1]}) {
            std::memcpy(whole.get(), kPrefix, kPrefixSize);
            std::vsnprintf(whole.get() + kPrefixSize, text + 1, format, again);
            whole[size - 1] = '\n';
            std::fwrite(whole.get(), 1, size, stream);
            std::fflush(stream);
            va_end(again);
            return;
        }
    }
    va_end(again);
    const size_t kept = std::min(text, room);
    small[kPrefixSize + kept] = '\n';
    std::fwrite(small, 1, kPrefixSize + kept + 1, stream);
    std::fflush(stream);
}
}  // namespace

void engine_report(const char* format, ...) {
    std::fflush(stderr);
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
    std::fflush(stdout);
    va_list args;
    va_start(args, format);
    report_to(stderr, format, args);
    va_end(args);
}
