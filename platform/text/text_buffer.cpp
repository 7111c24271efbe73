/*
 * Edits a bounded text in place: each method works on data and length and leaves length between
 * zero and capacity. The filling methods clamp their input, write the terminator and report
 * whether everything fitted. replace_all rebuilds the text through clear and the append methods,
 * so it inherits their clamping. The array holds one byte more than the capacity, which gives a
 * full buffer room for its terminator.
 */
#include "platform/text/text_buffer.h"

#include <cstdarg>
#include <cstdio>

bool TextBuffer1025::assign(const char* text, size_t count) {
    size_t n = count < static_cast<size_t>(capacity) ? count : static_cast<size_t>(capacity);
    // memmove lets the text be part of this buffer; a zero count skips the copy.
    if (n) std::memmove(data, text, n);
    length = static_cast<int32_t>(n);
    data[length] = 0;
    return n == count;
}

bool TextBuffer1025::append(const char* text, size_t count) {
    size_t room = static_cast<size_t>(capacity - length);
    size_t n = count < room ? count : room;
    if (n) std::memmove(data + length, text, n);
    length += static_cast<int32_t>(n);
    data[length] = 0;
    return n == count;
}

bool TextBuffer1025::insert_char(int32_t position, char c) {
    if (length >= capacity || position < 0 || position > length) return false;
    // The extra byte carries the terminator along: inserting at 1 in "abc" moves "b", "c" and the
    // zero.
    std::memmove(data + position + 1, data + position, static_cast<size_t>(length - position) + 1);
    data[position] = c;
    length += 1;
    return true;
}

void TextBuffer1025::replace_all(const char* pattern, size_t pattern_length, const char* replacement,
                                 size_t replacement_length) {
    if (pattern_length == 0 || static_cast<int32_t>(pattern_length) > length) return;
    // The source is copied first: the pattern or the replacement may point into this buffer.
    char source[kCapacity + 1];
    char pat[kCapacity + 1];
    char rep[kCapacity + 1];
    const size_t source_length = static_cast<size_t>(length);
    std::memcpy(source, data, source_length);
    source[source_length] = 0;
    std::memcpy(pat, pattern, pattern_length);
    if (replacement_length > static_cast<size_t>(kCapacity)) replacement_length = kCapacity;
    std::memcpy(rep, replacement, replacement_length);
    clear();
    size_t i = 0;
    while (i < source_length) {
        if (i + pattern_length <= source_length && std::memcmp(source + i, pat, pattern_length) == 0) {
            append(rep, replacement_length);
            i += pattern_length;
        } else {
            append_char(source[i]);
            i += 1;
        }
        if (length >= capacity) break;
    }
}

void TextBuffer1025::remove_char(char c) {
    int32_t out = 0;
    for (int32_t i = 0; i < length; ++i)
        if (data[i] != c) data[out++] = data[i];
    length = out;
    data[length] = 0;
}

bool TextBuffer1025::format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    // Returns the length the whole text needs, so 1030 stores 1025 characters and reports a cut.
    // No argument may point into this buffer, which is being overwritten.
    int n = std::vsnprintf(data, static_cast<size_t>(capacity) + 1, fmt, args);
    va_end(args);
    if (n < 0) {
        clear();
        return false;
    }
    length = n > capacity ? capacity : n;
    return n <= capacity;
}
