#pragma once
// The 1,025-character bounded text buffer of the text services. Like PathString it keeps its
// characters inline and cuts silently at its capacity; every operation keeps the terminator.
#include <cstddef>
#include <cstdint>
#include <cstring>

struct TextBuffer1025 {
    static constexpr int32_t kCapacity = 1025;
    char* data;
    int32_t length;
    int32_t capacity;
    char inline_chars[kCapacity + 1];

    // Constant-initialised, so global buffers are valid before any initialiser runs.
    constexpr TextBuffer1025() : data(inline_chars), length(0), capacity(kCapacity), inline_chars{} {}
    TextBuffer1025(const TextBuffer1025& other) : TextBuffer1025() { copy(other); }
    TextBuffer1025& operator=(const TextBuffer1025& other) {
        if (this != &other) copy(other);
        return *this;
    }
    explicit TextBuffer1025(const char* text) : TextBuffer1025() { assign(text); }

    const char* c_str() const { return data; }
    bool empty() const { return length == 0; }
    bool contains(char c) const { return std::memchr(data, c, static_cast<size_t>(length)) != nullptr; }

    void clear() {
        length = 0;
        data[0] = 0;
    }
    // Replaces the text by at most the capacity of `text`; false when it was cut.
    bool assign(const char* text, size_t count);
    bool assign(const char* text) { return assign(text ? text : "", text ? std::strlen(text) : 0); }
    void copy(const TextBuffer1025& other) { assign(other.data, static_cast<size_t>(other.length)); }
    bool append(const char* text, size_t count);
    bool append(const char* text) { return append(text, std::strlen(text)); }
    bool append_char(char c) { return append(&c, 1); }
    // Inserts one character at `position` (0..length) while the buffer has room.
    bool insert_char(int32_t position, char c);
    // Replaces every occurrence of `pattern`, left to right without rescanning replacements;
    // the result is cut at the capacity. An empty pattern changes nothing.
    void replace_all(const char* pattern, size_t pattern_length, const char* replacement, size_t replacement_length);
    // Removes every occurrence of one character.
    void remove_char(char c);
    // printf-style formatting into the buffer (replacing it); false when it was cut.
    bool format(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
};
