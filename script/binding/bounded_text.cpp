/*
 * Upper-cases ASCII letters byte by byte, independent of the locale, bounded by length.
 */
#include "script/binding/bounded_text.h"

void path_string_to_upper(PathString& text) {
    for (int32_t i = 0; i < text.length; ++i) {
        const char c = text.data[i];
        if (c >= 'a' && c <= 'z') text.data[i] = static_cast<char>(c - 'a' + 'A');
    }
}
