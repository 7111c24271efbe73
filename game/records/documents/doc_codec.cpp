// Base64, link-byte texts, hexadecimal halves, id lists, blob compression and reply reading.
#include "game/records/documents/doc_codec.h"

#include <cjson/cJSON.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "script/binding/compress.h"

namespace {
// Gives -1 for the terminator too, which is what stops read_hex64 at the end of a short text.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace


namespace LinkBytes {
std::string to_text(const uint8_t bytes[3]) {
    if (bytes[0] == 255 && bytes[1] == 255 && bytes[2] == 255) return std::string();
    char text[8];
    // Bytes 18, 0 and 255 give "1200ff"; six digits and the terminator fit the eight characters.
    std::snprintf(text, sizeof text, "%02x%02x%02x", bytes[0], bytes[1], bytes[2]);
    return text;
}
}  // namespace LinkBytes

uint64_t read_hex64(const char* text) {
    if (!text) return 0;
    uint64_t v = 0;
    for (int i = 0; i < 16; ++i) {
        const int d = hex_digit(text[i]);
        // Leaving at the first bad character also keeps the loop from reading past the end of a
        // short text.
        if (d < 0) return 0;
        v = (v << 4) | static_cast<uint64_t>(d);
    }
    // A seventeenth character makes the text invalid. Sixteen zeros also give 0, so callers cannot
    // tell that value from an error.
    return text[16] == 0 ? v : 0;
}

std::string format_picture_id(uint64_t high, uint64_t low) {
    char text[40];
    // The zero padding fixes each half at 16 digits, the only length read_hex64 accepts.
    std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(high),
                  static_cast<unsigned long long>(low));
    return text;
}

bool IdListText::append(int32_t id) {
    if (id == -1) return false;
    char piece[16];
    const int n = std::snprintf(piece, sizeof piece, "%d", id);
    return append_piece(piece, static_cast<uint32_t>(n));
}

bool IdListText::append_piece(const char* piece, uint32_t length) {
    // Room for the piece, its separator and the terminator of a bounded text.
    if (text_.size() + length + 2 > capacity_) return false;
    text_.append(piece, length);
    text_ += ',';
    return true;
}

bool compress_blob(const uint8_t* bytes, uint32_t n, uint32_t capacity, std::vector<uint8_t>& out) {
    out.assign(capacity, 0);
    // Goes in as the room available and comes back as the compressed size.
    uint32_t length = capacity;
    if (compress_bytes(out.data(), &length, bytes, n) != kCompressOk || length > capacity) {
        out.clear();
        return false;
    }
    out.resize(length);
    return true;
}

namespace JsonBlobItemWriter {
void add_binary(cJSON* object, const char* key, const uint8_t* bytes, uint32_t n) {
    cJSON_AddItemToObject(object, key, cJSON_CreateString(Base64::encode(bytes, n).c_str()));
}
void add_bool(cJSON* object, const char* key, uint8_t value) { cJSON_AddItemToObject(object, key, cJSON_CreateBool(value == 1)); }
}  // namespace JsonBlobItemWriter

namespace JsonDocStore {

int32_t reply_result(const char* reply) {
    cJSON* root = reply ? cJSON_Parse(reply) : nullptr;
    int32_t result = -1;
    const cJSON* item = root ? cJSON_GetObjectItem(root, kReplyResultKey) : nullptr;
    if (cJSON_IsNumber(item)) {
        result = item->valueint;
    } else if (cJSON_IsString(item) && item->valuestring && item->valuestring[0]) {
        char* end = nullptr;
        errno = 0;
        const long v = std::strtol(item->valuestring, &end, 10);
        // The whole text must be a number in the 32-bit range: "42" gives 42, "42a" gives -1. The
        // range test matters where long has 64 bits.
        if (*end == 0 && errno == 0 && v >= INT32_MIN && v <= INT32_MAX) result = static_cast<int32_t>(v);
    }
    // The item belongs to this tree, so its value has to be taken before the delete.
    cJSON_Delete(root);
    return result;
}

void read_int_field(const char* reply, DocProgress& progress, int32_t value) {
    const int32_t result = reply_result(reply);
    progress.done = 1;
    progress.cleared = 0;
    progress.value = value;
    progress.result = result;
    // The caller must start first_value at -1; later replies then leave the first stored value
    // alone. An unreadable reply still marks the record done, with result -1.
    if (progress.first_value == -1) progress.first_value = value;
}

}  // namespace JsonDocStore

bool text_equal_nocase(const char* a, const char* b) {
    // Two null pointers count as equal, a null and a text do not.
    if (!a || !b) return a == b;
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    // Equal only if both texts ended together, so "ab" does not match "abc".
    return *a == *b;
}
