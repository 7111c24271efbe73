#include "script/binding/compress.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "stb_image.h"

// The image writer's deflate encoder (fixed Huffman codes); the library exports it without
// declaring it in its header.
extern "C" unsigned char* stbi_zlib_compress(unsigned char* data, int data_len, int* out_len, int quality);

namespace {
constexpr int kCompressQuality = 8;
}  // namespace


uint32_t compress_bound(uint32_t n) {
    // Fixed codes spend at most 9 bits per literal; matches are never longer than the literals
    // they replace. Add the block header, the end code, the stream header and the checksum.
    return n + n / 8 + 16;
}

int32_t compress_bytes(uint8_t* destination, uint32_t* destination_length, const uint8_t* source,
                       uint32_t source_length) {
    if (!destination_length || (!source && source_length) || (!destination && *destination_length)) return kCompressBufferError;
    if (source_length > static_cast<uint32_t>(INT_MAX / 2)) return kCompressMemoryError;
    if (source_length == 0) {
        // The encoder drops the final block of an empty input; the stream of no bytes is fixed.
        static const uint8_t kEmptyStream[] = {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};
        if (*destination_length < sizeof kEmptyStream) return kCompressBufferError;
        std::memcpy(destination, kEmptyStream, sizeof kEmptyStream);
        *destination_length = sizeof kEmptyStream;
        return kCompressOk;
    }
    int out_len = 0;
    unsigned char* packed = stbi_zlib_compress(const_cast<unsigned char*>(source),
                                               static_cast<int>(source_length), &out_len, kCompressQuality);
    if (!packed) return kCompressMemoryError;
    int32_t result = kCompressOk;
    if (out_len < 0 || static_cast<uint32_t>(out_len) > *destination_length) {
        result = kCompressBufferError;
    } else {
        std::memcpy(destination, packed, static_cast<size_t>(out_len));
        *destination_length = static_cast<uint32_t>(out_len);
    }
    std::free(packed);
    return result;
}

static uint32_t adler32(const uint8_t* bytes, uint32_t n) {
    uint32_t a = 1, b = 0;
    for (uint32_t i = 0; i < n; ++i) {
        a = (a + bytes[i]) % 65521u;
        b = (b + a) % 65521u;
    }
    return (b << 16) | a;
}

int32_t uncompress_bytes(uint8_t* destination, uint32_t* destination_length, const uint8_t* source,
                         uint32_t source_length) {
    if (!destination_length || !source || source_length < 6 || source_length > static_cast<uint32_t>(INT_MAX))
        return kCompressDataError;
    const uint32_t room = *destination_length;
    if (room > static_cast<uint32_t>(INT_MAX) || (!destination && room)) return kCompressBufferError;
    // The decoder never writes past its room; a stream that needs more fails like a damaged one.
    static char kNoRoom = 0;
    const int n = stbi_zlib_decode_buffer(destination ? reinterpret_cast<char*>(destination) : &kNoRoom,
                                          static_cast<int>(room), reinterpret_cast<const char*>(source),
                                          static_cast<int>(source_length));
    if (n < 0) return kCompressDataError;
    // The decoder does not check the stream's checksum: a cut or damaged stream can decode to
    // wrong bytes, which the checksum in the last four bytes shows.
    const uint8_t* tail = source + source_length - 4;
    const uint32_t stored = (uint32_t{tail[0]} << 24) | (uint32_t{tail[1]} << 16) | (uint32_t{tail[2]} << 8) | tail[3];
    if (stored != adler32(destination, static_cast<uint32_t>(n))) return kCompressDataError;
    *destination_length = static_cast<uint32_t>(n);
    return kCompressOk;
}
