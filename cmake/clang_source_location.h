#pragma once
// Forced into every C++ source of the clang build. The standard library's std::source_location
// needs a builtin that this clang lacks, so the header declares nothing there; this gives the
// same face over the file and line builtins, and keeps the library's header from adding more.
#if defined(__clang__) && !__has_builtin(__builtin_source_location)
#include <cstdint>
#define _GLIBCXX_SRCLOC 1
namespace std {
struct source_location {
    static constexpr source_location current(const char* file = __builtin_FILE(),
                                             const char* function = __builtin_FUNCTION(),
                                             uint_least32_t line = __builtin_LINE()) noexcept {
        source_location where;
        where.file_ = file;
        where.function_ = function;
        where.line_ = line;
        return where;
    }
    constexpr source_location() noexcept = default;
    constexpr const char* file_name() const noexcept { return file_; }
    constexpr const char* function_name() const noexcept { return function_; }
    constexpr uint_least32_t line() const noexcept { return line_; }
    constexpr uint_least32_t column() const noexcept { return 0; }

private:
    const char* file_ = "";
    const char* function_ = "";
    uint_least32_t line_ = 0;
};
}  // namespace std
#endif
