#pragma once
// The encodings every document store shares (Base64 of blob bytes is the web layer's): the text form of a link's three
// trailing bytes, 64-bit hexadecimal halves of picture ids, id-list texts, checked compression of a
// blob into a fixed buffer, the blob item writer and the reader of a submission's integer reply.
#include <cstdint>
#include <string>
#include <vector>

#include "online/web/base64.h"

struct cJSON;


namespace LinkBytes {
// The text form of three link bytes: two lower-case hexadecimal digits each; the empty text for
// the unset link (255, 255, 255).
std::string to_text(const uint8_t bytes[3]);
}  // namespace LinkBytes

// The value of exactly 16 hexadecimal digits (either case); 0 for anything else.
uint64_t read_hex64(const char* text);
// 32 lower-case hexadecimal digits, the high half first.
std::string format_picture_id(uint64_t high, uint64_t low);

// A bounded id-list text: each id in decimal followed by ','; an append that would not fit (or
// the id -1) is dropped.
struct IdListText {
    explicit IdListText(uint32_t capacity) : capacity_(capacity) {}
    bool append(int32_t id);
    // Appends a raw piece followed by ','.
    bool append_piece(const char* piece, uint32_t length);
    bool empty() const { return text_.empty(); }
    const std::string& text() const { return text_; }

private:
    uint32_t capacity_;
    std::string text_;
};

// Compresses a blob into a destination of `capacity` bytes; false (out emptied) when the
// compressor fails or the result does not fit, so no cut-short data item is ever written.
bool compress_blob(const uint8_t* bytes, uint32_t n, uint32_t capacity, std::vector<uint8_t>& out);

namespace JsonBlobItemWriter {
// Adds the Base64 text of the bytes as a string item.
void add_binary(cJSON* object, const char* key, const uint8_t* bytes, uint32_t n);
// Adds true when the byte is 1, else false.
void add_bool(cJSON* object, const char* key, uint8_t value);
}  // namespace JsonBlobItemWriter

// The reply key whose value is a submission's result.
constexpr const char* kReplyResultKey = "id";

// The progress record of a submission's reply.
struct DocProgress {
    uint8_t done;
    uint8_t cleared;
    uint8_t pad[2];
    int32_t first_value;
    int32_t value;
    int32_t result;
};
static_assert(sizeof(DocProgress) == 16);

namespace JsonDocStore {
// The reply's result item (key matched in any case): a number gives its integer, a numeric text
// its decimal value, anything else (or a reply that does not parse) -1.
int32_t reply_result(const char* reply);
// Marks the record done, keeps the value (and the first value while it is -1) and the result.
void read_int_field(const char* reply, DocProgress& progress, int32_t value);
}  // namespace JsonDocStore

// Case-insensitive comparison of two texts.
bool text_equal_nocase(const char* a, const char* b);
