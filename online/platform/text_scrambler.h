#pragma once
// Scrambles a text into a printable form and back: a running XOR-and-add chain over 32-bit
// little-endian words keyed by two process-wide keys and an entry of a key table chosen per
// call. Bytes 1 to 121 stay as they are and every other byte becomes a two-byte sequence, so
// the result is valid UTF-8 without NUL. The first word carries no text: it is the check word.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Entries of the key table, addressed by byte offset.
constexpr int32_t kScramblerTableEntries = 16;

// False when the byte offset names no whole, aligned entry of the table.
bool scrambler_offset_valid(int64_t offset);
void scrambler_set_scramble_key(int32_t key);
void scrambler_set_unscramble_key(int32_t key);
// The word the check value equals when both keys match.
uint32_t scrambler_mask();

// The offset must be valid.
std::string scramble_text(std::string_view text, int32_t offset);

struct Unscrambled {
    std::string text;
    uint32_t check;
};
// Nothing when the input is not the two-byte form scrambling writes.
std::optional<Unscrambled> unscramble_text(std::string_view text, int32_t offset);
