#pragma once
// Descriptor texts of a character appearance: a short tag and a payload of keyed values.
//
// Payload encoding (little-endian, no alignment), a run of entries filling exactly `length` bytes:
//   uint8 key length k (1..255), k key bytes,
//   uint8 kind: 1 = float (4 bytes follow), 2 = name (uint8 length n, then n bytes).
// Readers check every length against `length` once and treat a malformed payload as holding no
// further entries. Keys compare byte for byte.
#include <cstdint>

#include "script/binding/name_handle.h"

constexpr int32_t kAppearanceTextCapacity = 1050;
constexpr int32_t kAppearanceTextStorage = 1052;
constexpr int32_t kAppearanceTagLength = 7;

enum AppearanceValueKind : uint8_t { kAppearanceFloat = 1, kAppearanceName = 2 };

struct AppearanceText {
    char tag[8];
    int32_t length;
    int32_t capacity;
    uint64_t reserved;
    uint8_t bytes[kAppearanceTextStorage];

    // Empty tag and payload, capacity 1050.
    void init();
    // Copies at most 7 characters of `text`; false (tag unchanged) for a longer or null text.
    bool set_tag(const char* text);
    // Tags equal as zero-terminated texts, the same length and the same used bytes.
    bool equals(const AppearanceText& other) const;
    // Tag, length and the used bytes.
    void copy_from(const AppearanceText& other);
};
static_assert(sizeof(AppearanceText) == 1080);
static_assert(offsetof(AppearanceText, length) == 8 && offsetof(AppearanceText, capacity) == 12 &&
              offsetof(AppearanceText, bytes) == 24);

// Key test: 1 when the key holds a name or a float other than 0, 0 when it holds 0, -1 when the
// key is absent.
int32_t appearance_text_test_key(const AppearanceText& text, const char* key);
// The float under the key; `fallback` when absent or not a float.
float appearance_text_read_float(const AppearanceText& text, const char* key, float fallback);
// A new reference to the name under the key; the empty name when absent or not a name.
NameHandle* appearance_text_read_name(const AppearanceText& text, const char* key);
// Copies the tag and every well-formed entry of `in` whose key `keep(key, key_length)` accepts
// into `out` (emptied first), in order. `in` and `out` may be the same text.
void appearance_text_filter(const AppearanceText& in, bool (*keep)(const uint8_t* key, uint32_t length, const void* context),
                            const void* context, AppearanceText* out);
// The script-visible text takes the applied text's contents.
void appearance_text_synchronise(AppearanceText& visible, const AppearanceText& applied);

// Builds descriptor texts entry by entry; an entry that does not fit is refused (false) and the
// text is left as it was.
struct AppearanceTextWriter {
    AppearanceText& text;
    explicit AppearanceTextWriter(AppearanceText& t) : text(t) {}
    bool add_float(const char* key, float value);
    bool add_name(const char* key, const char* name);
};
