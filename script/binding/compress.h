#pragma once
// The engine's one-shot compress and uncompress pair (zlib streams), with the calling convention
// of the classic one-shot functions: (destination, in/out destination length, source, source
// length) -> 0 on success. Every module that packs bytes uses this pair, so what one writes the
// other reads.
#include <cstdint>

constexpr int32_t kCompressOk = 0;
constexpr int32_t kCompressBufferError = -5;  // the destination is too small
constexpr int32_t kCompressDataError = -3;    // the source is not a complete stream
constexpr int32_t kCompressMemoryError = -4;

// Bytes a compressed form of n source bytes can take at most; a destination of this size never
// gives kCompressBufferError.
uint32_t compress_bound(uint32_t n);

// Compresses the source into the destination. *destination_length gives the room on entry and
// the bytes written on success; on failure nothing is promised about the destination's bytes.
int32_t compress_bytes(uint8_t* destination, uint32_t* destination_length, const uint8_t* source,
                       uint32_t source_length);
// Decompresses a whole stream. *destination_length gives the room on entry and the bytes written
// on success; a stream that does not fit, or that is damaged or cut short, fails.
int32_t uncompress_bytes(uint8_t* destination, uint32_t* destination_length, const uint8_t* source,
                         uint32_t source_length);
