#pragma once
// Text constants held in standard string objects, declared as module globals:
//     const std::string kSaveFolder = string_constant("saves");
//     const std::u16string kTitle = string_constant(u"Match");
// The string takes the literal's exact length (embedded zeros kept) and is destroyed at exit.
#include <cstddef>
#include <string>

template <typename Char, size_t N>
std::basic_string<Char> string_constant(const Char (&literal)[N]) {
    return std::basic_string<Char>(literal, N - 1);
}
