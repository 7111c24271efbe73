/*
 * Decodes Huffman-coded JPEG streams, sequential or progressive, into grey lines or RGBA pixels.
 * The constructor reads up to the end of the frame header, begin() sets up the buffers and starts
 * the one sequential scan or runs the progressive ones to the end, and after that rows come out by
 * line or as a whole image. Bytes pass from the stream through a refilled buffer into a 64-bit
 * window, then become Huffman symbols, dequantised coefficients, 8 x 8 sample blocks and colours.
 * Working memory comes from a pool owned by the decoder. An error is thrown by fail(), which
 * empties that pool, and is caught in the constructor, begin() and the row decoders, so callers
 * see a result code and error_code.
 */
#include "vector/jpeg/jpeg_decoder.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "script/binding/heap.h"
#include "vector/jpeg/jpeg_transform.h"

// Zig-zag index to row-major position: index 2 gives 8, which is row 1, column 0. Quantisation
// tables stay in zig-zag order as read, while coefficient blocks are written through this table
// into row-major order.
const uint8_t kJpegZigZag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                 12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

namespace {

using jpeg_transform::clamp_sample;

// The byte that follows 0xFF in each marker the parser tells apart.
constexpr int32_t kMarkerSof0 = 0xC0, kMarkerSof1 = 0xC1, kMarkerSof2 = 0xC2, kMarkerSof9 = 0xC9;
constexpr int32_t kMarkerDht = 0xC4, kMarkerJpg = 0xC8, kMarkerDac = 0xCC;
constexpr int32_t kMarkerRst0 = 0xD0, kMarkerRst7 = 0xD7, kMarkerSoi = 0xD8, kMarkerEoi = 0xD9;
constexpr int32_t kMarkerSos = 0xDA, kMarkerDqt = 0xDB, kMarkerDri = 0xDD, kMarkerTem = 0x01;

// Picks the markers next_marker hands to its caller; the others are consumed or refused inside it.
// The range 0xC0 to 0xCF is frame headers except for three codes, so an unsupported frame such as
// 0xC3 still gets through to read_frame_header, which refuses it with its own error.
bool is_returned_marker(int32_t m) {
    if (m >= 0xC0 && m <= 0xCF) return m != kMarkerDht && m != kMarkerJpg && m != kMarkerDac;
    return m == kMarkerSoi || m == kMarkerEoi || m == kMarkerSos;
}


// Natural (row-major) position -> zig-zag index.
struct ZigZagIndex {
    uint8_t of[64];
    ZigZagIndex() {
        // The zig-zag table is a permutation of 0 to 63, so this fills every slot: kJpegZigZag[2]
        // is 8, hence of[8] becomes 2.
        for (int32_t k = 0; k < 64; ++k) of[kJpegZigZag[k]] = static_cast<uint8_t>(k);
    }
};
// Built at start-up; kJpegZigZag is constant data, so its values are in place before this
// constructor runs.
const ZigZagIndex kZigZagIndex;

// Bit k set for every zig-zag index k whose term in the natural-order block is non-zero.
inline uint64_t non_zero_terms(const int16_t* block) {
    // Gathers the mask in row-major order first, because that is how the block lies in memory, and
    // reorders the bits afterwards.
    uint64_t natural = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (int32_t r = 0; r < 8; r += 2) {
        const __m128i a = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * r)), zero);
        const __m128i b = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * r + 8)), zero);
        // Two rows at a time: a zero term compares to all ones, packs to one 0xFF byte and gives a
        // 1 bit, so the exclusive-or turns the 16 bits into a mask of non-zero terms. Rows 2 and 3
        // land in bits 16 to 31.
        natural |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(a, b))) ^ 0xFFFFu) << (8 * r);
    }
#else
    for (int32_t pos = 0; pos < 64; ++pos) natural |= static_cast<uint64_t>(block[pos] != 0) << pos;
#endif
    uint64_t zig_zag = 0;
    // Loops once per non-zero term, taking the lowest set bit and then clearing it. A term at
    // position 8 sets bit 2.
    for (; natural; natural &= natural - 1) zig_zag |= uint64_t{1} << kZigZagIndex.of[__builtin_ctzll(natural)];
    return zig_zag;
}

}  // namespace

// ---------------------------------------------------------------- streams

JpegFileStream::~JpegFileStream() {
    // The stream owns its file and closes it here.
    if (file) std::fclose(file);
}

// Returns the number of bytes read, 0 with at_end set once the file has ended, or -1 without a
// file or after a read error. Both end states stick, so the file is not read again after either.
int32_t JpegFileStream::read(uint8_t* buffer, int32_t max_bytes, bool* at_end) {
    if (!file) return -1;
    if (ended) {
        *at_end = true;
        return 0;
    }
    if (failed) return -1;
    size_t got = std::fread(buffer, 1, static_cast<size_t>(max_bytes), file);
    // fread gives a short count both at the end of the file and on an error; ferror tells them
    // apart. On an error the bytes of the partial read are not reported.
    if (got < static_cast<size_t>(max_bytes)) {
        if (std::ferror(file)) {
            failed = true;
            return -1;
        }
        ended = true;
        *at_end = true;
    }
    return static_cast<int32_t>(got);
}

// Sets at_end together with the last bytes, not on the call after them, so the decoder learns of
// the end without an extra empty read.
int32_t JpegMemoryStream::read(uint8_t* buffer, int32_t max_bytes, bool* at_end) {
    int32_t n = std::min(max_bytes, size_ - position_);
    if (n > 0) std::memcpy(buffer, data_ + position_, static_cast<size_t>(n));
    // n is zero or less when nothing is left or nothing is asked for; the position must not move
    // back then.
    position_ += std::max(n, 0);
    if (position_ >= size_) *at_end = true;
    return std::max(n, 0);
}

// ---------------------------------------------------------------- memory and errors

void JpegDecoder::fail(int32_t code) {
    // The first error is the one kept. Control does not come back from this call, and the pool is
    // already empty when the exception is caught, so a handler must not touch the tables or sample
    // buffers.
    if (error_code == 0) error_code = code;
    free_blocks();
    throw Failure{code};
}

// A bump allocator over a list of blocks: the first block with room gives the next bytes. Single
// pieces are not given back; free_blocks releases the whole pool at once. With `zero` false the
// memory holds whatever was there before.
void* JpegDecoder::allocate(size_t size, bool zero) {
    // Rounds up to a multiple of 4 with a minimum of 4, so a request of 5 takes 8 bytes and one of
    // 0 still gets its own address. Pieces are therefore aligned to 4 bytes only.
    size = size < 4 ? 4 : (size + 3) & ~size_t(3);
    for (MemoryBlockHeader* b = blocks_; b; b = b->next) {
        if (b->used + size <= b->capacity) {
            uint8_t* p = reinterpret_cast<uint8_t*>(b + 1) + b->used;
            b->used += size;
            if (zero) std::memset(p, 0, size);
            return p;
        }
    }
    // A new block holds at least 32512 bytes, and larger requests are rounded up to a multiple of
    // 2048: 40000 becomes 40960. The small tables thus share a block, while a coefficient band
    // gets one sized for it.
    size_t capacity = std::max<size_t>(32512, (size + 2047) & ~size_t(2047));
    auto* b = static_cast<MemoryBlockHeader*>(engine_heap().allocate(sizeof(MemoryBlockHeader) + capacity, 16));
    if (!b) fail(kJpegOutOfMemory);
    // The new block goes to the head of the list, so the next request looks there first.
    b->next = blocks_;
    b->used = size;
    b->capacity = capacity;
    blocks_ = b;
    uint8_t* p = reinterpret_cast<uint8_t*>(b + 1);
    if (zero) std::memset(p, 0, size);
    return p;
}

// Called by fail() and the destructor. The list is empty afterwards, so a second call frees
// nothing twice.
void JpegDecoder::free_blocks() {
    while (blocks_) {
        MemoryBlockHeader* next = blocks_->next;
        engine_heap().free(blocks_);
        blocks_ = next;
    }
    // Nothing that pointed into the blocks may be used again.
    for (auto& q : quant_tables_) q = nullptr;
    for (int32_t i = 0; i < 8; ++i) dht_counts_[i] = dht_symbols_[i] = nullptr, huffman_[i] = nullptr;
    mcu_coefs_ = nullptr;
    mcu_row_samples_ = nullptr;
    line_buffer_ = nullptr;
    for (int32_t i = 0; i < 4; ++i) dc_store_[i].data = nullptr, ac_store_[i].block_rows = nullptr;
}

JpegDecoder::~JpegDecoder() { free_blocks(); }

// ---------------------------------------------------------------- input

void JpegDecoder::refill() {
    // Data starts kFront bytes into the buffer, which leaves space for push_back to step back even
    // right after a refill.
    input_cursor_ = input_ + kFront;
    input_remaining_ = 0;
    if (input_ended_) return;
    // A stream may return less than it was asked for, so reading goes on until the buffer is full
    // or the stream ends.
    while (input_remaining_ < kData && !input_ended_) {
        bool at_end = false;
        int32_t got = stream->read(input_cursor_ + input_remaining_, kData - input_remaining_, &at_end);
        if (got < 0) fail(kJpegReadFailed);
        // Clamped in case a stream reports more bytes than were asked for; the count must stay
        // inside the buffer.
        input_remaining_ += std::min(got, kData - input_remaining_);
        if (at_end) input_ended_ = true;
        if (got == 0 && !at_end) break;  // a stream that makes no progress counts as ended
    }
    if (input_remaining_ == 0) input_ended_ = true;
    for (int32_t i = 0; i + 1 < kBack; i += 2) {
        input_cursor_[input_remaining_ + i] = 0xFF;
        input_cursor_[input_remaining_ + i + 1] = 0xD9;
    }
}

// Gives the next input byte and does not run dry: after the end of the stream it supplies 0xFF and
// 0xD9 in turn, an endless EOI marker. The loops that search for a marker rely on this to
// terminate on a short stream.
uint32_t JpegDecoder::fetch_byte() {
    if (input_remaining_ == 0) {
        refill();
        if (input_remaining_ == 0) {
            // Differs from input_ended_, which says the stream has no more to give while buffered
            // bytes may remain. This flag says a made-up byte was handed out, which is what
            // check_not_cut asks.
            input_exhausted_ = true;
            uint32_t b = eoi_phase_ ? 0xD9 : 0xFF;
            eoi_phase_ ^= 1;
            return b;
        }
    }
    --input_remaining_;
    return *input_cursor_++;
}

// Bytes go back in the reverse of reading order: the marker code first, then its 0xFF, so that the
// 0xFF is fetched first again.
void JpegDecoder::push_back(uint8_t byte) {
    if (input_cursor_ == input_) fail(kJpegCorruptData);  // cannot happen: at most two bytes go back
    *--input_cursor_ = byte;
    ++input_remaining_;
}

uint32_t JpegDecoder::read_u16() {
    // Big-endian. The high byte is fetched in a statement of its own because the two operands of |
    // have no fixed order of evaluation.
    uint32_t hi = fetch_byte();
    return (hi << 8) | fetch_byte();
}

// Handles 0xFF inside entropy-coded data. 0xFF 0x00 stands for a data byte 0xFF; 0xFF followed by
// another value is a marker. Since a marker is pushed back, the next call meets it again and
// returns 0xFF again, so the reader cannot run past it.
uint32_t JpegDecoder::entropy_byte_slow() {
    uint32_t b = fetch_byte();
    if (b != 0xFF) return b;
    uint32_t next = fetch_byte();
    if (next == 0) return 0xFF;
    // A marker: leave it in the input and feed 1-bits from here on.
    push_back(static_cast<uint8_t>(next));
    push_back(0xFF);
    fill_marker_ = next;
    return 0xFF;
}

// The common case, a buffered byte that is not 0xFF, is taken inline; an empty buffer and 0xFF go
// to the slow path.
inline uint32_t JpegDecoder::entropy_byte() {
    if (input_remaining_ > 0 && *input_cursor_ != 0xFF) {
        --input_remaining_;
        return *input_cursor_++;
    }
    return entropy_byte_slow();
}

inline void JpegDecoder::fill_bits(BitWindow& b) {
    // Whole bytes to the window at once while the next eight input bytes hold no 0xFF (so no
    // stuffed byte and no marker among them); otherwise one byte at a time.
    if (input_remaining_ >= 8 && b.count <= 56) {
        uint64_t next;
        std::memcpy(&next, input_cursor_, 8);
        const uint64_t inverted = ~next;
        // A zero-byte test applied to the inverted word: a byte of `inverted` is zero exactly
        // where the input byte is 0xFF.
        if (((inverted - 0x0101010101010101ull) & ~inverted & 0x8080808080808080ull) == 0) {
            // The load puts the first input byte lowest, but the window is consumed from the top,
            // so the bytes are reversed.
            next = __builtin_bswap64(next);
            // With 20 bits held, 44 are free: 5 whole bytes go in and 4 bits stay spare. The
            // shifted word would also put the top half of a sixth byte into those 4 bits; the mask
            // clears them, because later fills OR into the window and need zeros below the count.
            const int32_t bytes = (64 - b.count) >> 3;
            const int32_t spare = 64 - b.count - 8 * bytes;  // 0 to 7 bits below the new bytes
            b.window |= (next >> b.count) & ~((uint64_t{1} << spare) - 1);
            b.count += 8 * bytes;
            input_cursor_ += bytes;
            input_remaining_ -= bytes;
            return;
        }
    }
    // Leaves 57 to 64 bits in the window, more than a code and its magnitude bits need.
    while (b.count <= 56) {
        b.window |= static_cast<uint64_t>(entropy_byte()) << (56 - b.count);
        b.count += 8;
    }
}

inline void JpegDecoder::fill_bits() {
    BitWindow b{bit_window_, bit_count_};
    fill_bits(b);
    bit_window_ = b.window;
    bit_count_ = b.count;
}

// Returns the top n bits of the window as an unsigned value. The callers here ask for at most 14
// bits, well within what one fill guarantees.
inline int32_t JpegDecoder::get_bits(int32_t n) {
    // A shift by 64 - 0 would be undefined, so zero bits are answered here. End-of-band codes with
    // r = 0 do ask for none.
    if (n == 0) return 0;
    if (bit_count_ < n) fill_bits();
    int32_t r = static_cast<int32_t>(bit_window_ >> (64 - n));
    bit_window_ <<= n;
    bit_count_ -= n;
    return r;
}

inline int32_t JpegDecoder::get_bit() { return get_bits(1); }

inline int32_t JpegDecoder::receive_extend(int32_t s, BitWindow& b) {
    // s is 0 to 15. Neither s == 0 nor the sign is a branch: both follow the image content, so
    // a branch on them would be mispredicted about as often as not.
    if (b.count < s) fill_bits(b);
    // Shifting by 1 and then by 63 - s equals a shift by 64 - s but stays defined for s = 0. For s
    // = 3 it yields the top three bits.
    const int32_t x = static_cast<int32_t>((b.window >> 1) >> (63 - s));  // 0 when s is 0
    b.window <<= s;
    b.count -= s;
    // Values below half the range are the negative ones: x - (2^s - 1).
    const int32_t negative = -static_cast<int32_t>(x < ((1 << s) >> 1));
    // Example for s = 3: bits 101 are 5, not below 4, and stay 5; bits 010 are 2, below 4, and
    // become 2 - 7 = -5. For s = 0 the comparison is 0 < 0, so the result is 0.
    return x + (negative & (1 - (1 << s)));
}

inline int32_t JpegDecoder::receive_extend(int32_t s) {
    BitWindow b{bit_window_, bit_count_};
    const int32_t v = receive_extend(s, b);
    bit_window_ = b.window;
    bit_count_ = b.count;
    return v;
}

// Looks the code up by its first kFastBits bits, then searches longer codes length by length. A
// code takes up to 16 bits and its magnitude up to 15, so the 32 bits ensured at the start cover
// both.
inline int32_t JpegDecoder::decode_symbol(const JpegHuffmanTable& t, BitWindow& b) {
    // At least 32 bits: the code and its magnitude bits then need no further refill.
    if (b.count < 32) fill_bits(b);
    uint32_t top = static_cast<uint32_t>(b.window >> 48);
    uint32_t e = t.fast[top >> (16 - JpegHuffmanTable::kFastBits)];
    // An entry is the code length times 256 plus the symbol. Lengths start at 1, so 0 can mean
    // that no code is stored here, even for symbol 0.
    if (e) {
        int32_t len = static_cast<int32_t>(e >> 8);
        b.window <<= len;
        b.count -= len;
        return static_cast<int32_t>(e & 0xFF);
    }
    for (int32_t len = JpegHuffmanTable::kFastBits + 1; len <= 16; ++len) {
        int32_t code = static_cast<int32_t>(top >> (16 - len));
        // Canonical codes of one length are consecutive, so the largest one decides the match. A
        // length without codes has -1 here and cannot match.
        if (code <= t.max_code[len]) {
            b.window <<= len;
            b.count -= len;
            // The mask keeps the index inside the 256 symbols whatever the counts of a damaged
            // table add up to.
            return t.symbols[(t.value_offset[len] + code) & 0xFF];
        }
    }
    // No code matches (garbage or synthetic end bytes): symbol 0 after 16 bits.
    b.window <<= 16;
    b.count -= 16;
    return 0;
}

inline int32_t JpegDecoder::decode_symbol(const JpegHuffmanTable& t) {
    BitWindow b{bit_window_, bit_count_};
    const int32_t v = decode_symbol(t, b);
    bit_window_ = b.window;
    bit_count_ = b.count;
    return v;
}

// Drops the bits still held and the note of a marker. Bytes after a marker cannot be lost this
// way: the marker was pushed back into the input, so the window does not reach beyond it and
// next_marker will find it.
void JpegDecoder::reset_bits() {
    bit_window_ = 0;
    bit_count_ = 0;
    fill_marker_ = 0;
}

// ---------------------------------------------------------------- headers

JpegDecoder::JpegDecoder(JpegStream* s) : stream(s) {
    // Set before the try block, so the cursor is valid even if construction fails early.
    input_cursor_ = input_ + kFront;
    for (auto& c : block_coef_count_) c = 64;
    try {
        // Errors in the constructor do not leave it; the caller has to look at error_code before
        // using the size or calling begin().
        if (!stream) fail(kJpegReadFailed);
        refill();
        locate_soi();
        // Tables placed before the frame header are stored on the way, since next_marker consumes
        // them.
        int32_t marker = next_marker();
        read_frame_header(marker);
    } catch (const Failure&) {
    }
}

// Accepts a SOI at the very start, or looks for one in the next 4095 bytes to pass over leading
// junk. A stream that ends during the search fails at the EOI that fetch_byte makes up.
void JpegDecoder::locate_soi() {
    uint32_t a = fetch_byte(), b = fetch_byte();
    if (a == 0xFF && b == kMarkerSoi) return;
    uint32_t prev = b;
    for (int32_t i = 0; i < 4095; ++i) {
        uint32_t c = fetch_byte();
        if (prev == 0xFF && c == kMarkerSoi) {
            // A SOI found in the middle of other bytes could be chance, so it counts only when
            // another marker's 0xFF follows directly. That byte belongs to the next marker and is
            // put back.
            uint32_t next = fetch_byte();
            if (next != 0xFF) fail(kJpegNotJpeg);
            push_back(0xFF);
            return;
        }
        if (prev == 0xFF && c == kMarkerEoi) fail(kJpegNotJpeg);
        prev = c;
    }
    fail(kJpegNotJpeg);
}

// Advances to the next marker the caller must handle and processes the table and restart-interval
// segments on the way. Other segments with a length, such as comments and application data, are
// skipped. An ended stream leads to EOI, so the loop finishes.
int32_t JpegDecoder::next_marker() {
    for (;;) {
        uint32_t b;
        do b = fetch_byte();
        while (b != 0xFF);
        do b = fetch_byte();
        while (b == 0xFF);
        // 0xFF 0x00 is a stuffed data byte, so the search goes on; this lets the function also run
        // over leftover entropy data.
        if (b == 0) continue;
        int32_t m = static_cast<int32_t>(b);
        if (is_returned_marker(m)) return m;
        if (m == kMarkerDht) {
            read_dht();
        } else if (m == kMarkerDac) {
            fail(kJpegArithmeticCoding);
        } else if (m == kMarkerDqt) {
            read_dqt();
        } else if (m == kMarkerDri) {
            if (read_u16() != 4) fail(kJpegBadRestartIntervalLength);
            // An interval of 0 turns restarts off, as the tests of restart_interval_ show.
            restart_interval_ = static_cast<int32_t>(read_u16());
        } else if (m == kMarkerTem || m == kMarkerJpg || (m >= kMarkerRst0 && m <= kMarkerRst7)) {
            fail(kJpegUnexpectedMarker);
        } else {
            int32_t length = static_cast<int32_t>(read_u16());
            // The stated length includes its own two bytes, so less than 2 is impossible.
            if (length < 2) fail(kJpegBadSegmentLength);
            for (int32_t i = 0; i < length - 2; ++i) fetch_byte();
        }
    }
}

// Stores the raw counts and symbols of the tables in one segment, which may hold several. Decoding
// tables are made from them later by start_scan, for the slots a scan uses.
void JpegDecoder::read_dht() {
    int32_t length = static_cast<int32_t>(read_u16());
    if (length < 2) fail(kJpegBadHuffmanSegment);
    length -= 2;
    while (length > 0) {
        uint32_t tc_th = read_u8();
        uint8_t counts[17] = {};
        int32_t total = 0;
        for (int32_t i = 1; i <= 16; ++i) {
            counts[i] = static_cast<uint8_t>(read_u8());
            total += counts[i];
        }
        if (total > 255) fail(kJpegBadHuffmanCounts);
        uint8_t symbols[256] = {};
        for (int32_t i = 0; i < total; ++i) symbols[i] = static_cast<uint8_t>(read_u8());
        // The table is read before its size is compared with the segment. That cannot overrun:
        // fetch_byte does not run out, and the local arrays hold the at most 255 symbols accepted
        // above.
        if (length < 17 + total) fail(kJpegBadHuffmanSegment);
        length -= 17 + total;
        // Table numbers above 3 are refused for DC tables too: a DC table 4-7 would otherwise
        // land on an AC slot.
        int32_t number = static_cast<int32_t>(tc_th & 15);
        if (number > 3) fail(kJpegBadHuffmanIndex);
        // Slots 0 to 3 are DC tables and 4 to 7 AC tables; read_sos adds the same 4 to AC
        // selectors.
        int32_t index = number + ((tc_th & 0x10) ? 4 : 0);
        // A table sent again for the same slot overwrites the storage already there, so repeated
        // definitions do not grow the pool.
        if (!dht_counts_[index]) {
            dht_counts_[index] = static_cast<uint8_t*>(allocate(17, true));
            dht_symbols_[index] = static_cast<uint8_t*>(allocate(256, true));
        }
        std::memcpy(dht_counts_[index], counts, 17);
        std::memcpy(dht_symbols_[index], symbols, 256);
    }
}

// Reads one or more quantisation tables of 8-bit or 16-bit entries and keeps them in zig-zag
// order.
void JpegDecoder::read_dqt() {
    int32_t length = static_cast<int32_t>(read_u16());
    if (length < 2) fail(kJpegBadQuantSegment);
    length -= 2;
    while (length > 0) {
        uint32_t pq_tq = read_u8();
        int32_t number = static_cast<int32_t>(pq_tq & 15);
        if (number > 3) fail(kJpegBadQuantIndex);
        bool wide = (pq_tq >> 4) != 0;
        // One byte of precision and number plus 64 entries: 65 bytes with 8-bit entries, 129 with
        // 16-bit ones.
        int32_t used = wide ? 129 : 65;
        if (length < used) fail(kJpegShortQuantTable);
        if (!quant_tables_[number]) quant_tables_[number] = static_cast<int16_t*>(allocate(128, true));
        for (int32_t i = 0; i < 64; ++i)
            quant_tables_[number][i] = static_cast<int16_t>(wide ? read_u16() : read_u8());
        length -= used;
    }
}

// Accepts baseline, extended sequential and progressive Huffman frames with 8-bit samples, and
// records size and components. Sampling factors and the number of components are judged later by
// prepare_frame, so the size is known even for a layout that is then refused.
void JpegDecoder::read_frame_header(int32_t marker) {
    if (marker == kMarkerSof2) {
        is_progressive = 1;
    } else if (marker == kMarkerSof9) {
        fail(kJpegArithmeticCoding);
    } else if (marker != kMarkerSof0 && marker != kMarkerSof1) {
        fail(kJpegUnsupportedFrame);
    }
    int32_t length = static_cast<int32_t>(read_u16());
    if (read_u8() != 8) fail(kJpegBadPrecision);
    int32_t h = static_cast<int32_t>(read_u16());
    // A height of 0, which the JPEG standard lets a later DNL segment fill in, is refused too.
    if (h < 1 || h > 16384) fail(kJpegBadHeight);
    int32_t w = static_cast<int32_t>(read_u16());
    if (w < 1 || w > 16384) fail(kJpegBadWidth);
    int32_t n = static_cast<int32_t>(read_u8());
    // Counts of 0, 2 and 4 pass here but are turned down by prepare_frame. The upper limit
    // protects comp_, which the loop below fills.
    if (n > 4) fail(kJpegTooManyComponents);
    // The length must match exactly: three components give 8 + 9 = 17.
    if (length != 8 + 3 * n) fail(kJpegBadFrameLength);
    height = h;
    width = w;
    frame_components = n;
    for (int32_t i = 0; i < n; ++i) {
        comp_[i].id = static_cast<int32_t>(read_u8());
        uint32_t hv = read_u8();
        comp_[i].h = static_cast<int32_t>(hv >> 4);
        comp_[i].v = static_cast<int32_t>(hv & 15);
        comp_[i].quant_selector = static_cast<int32_t>(read_u8());
    }
}

// Reads a scan header and ties the components it names by id to their places in the frame. Table
// selectors are stored unchecked; start_scan checks them before anything is looked up with them.
void JpegDecoder::read_sos() {
    int32_t length = static_cast<int32_t>(read_u16());
    int32_t n = static_cast<int32_t>(read_u8());
    if (n < 1 || n > 4 || length != 6 + 2 * n) fail(kJpegBadScanLength);
    scan_component_count_ = n;
    bool named[4] = {};
    for (int32_t i = 0; i < n; ++i) {
        int32_t selector = static_cast<int32_t>(read_u8());
        uint32_t tables = read_u8();
        int32_t found = -1;
        for (int32_t c = 0; c < frame_components; ++c)
            if (comp_[c].id == selector) {
                found = c;
                break;
            }
        // A component named twice would overrun the MCU's ten blocks.
        if (found < 0 || named[found]) fail(kJpegBadScanComponent);
        named[found] = true;
        scan_component_index_[i] = found;
        comp_[found].dc_table = static_cast<int32_t>(tables >> 4);
        // The offset leads to the AC half of the table slots filled by read_dht.
        comp_[found].ac_table = static_cast<int32_t>(tables & 15) + 4;
    }
    spectral_start_ = static_cast<int32_t>(read_u8());
    spectral_end_ = static_cast<int32_t>(read_u8());
    uint32_t a = read_u8();
    approx_high_ = static_cast<int32_t>(a >> 4);
    approx_low_ = static_cast<int32_t>(a & 15);
    // A sequential scan covers the full spectrum whatever its header says. Fixing the range here
    // also makes start_scan ask for both a DC and an AC table.
    if (!is_progressive) {
        spectral_start_ = 0;
        spectral_end_ = 63;
    }
}

// Turns the counts and symbols of one slot into canonical codes and three ways to look them up:
// `fast` by leading bits, the per-length limits for longer codes, and `fast_ac` for a code
// together with its value.
void JpegDecoder::build_huffman(int32_t index) {
    if (!huffman_[index]) huffman_[index] = static_cast<JpegHuffmanTable*>(allocate(sizeof(JpegHuffmanTable), false));
    JpegHuffmanTable& t = *huffman_[index];
    const uint8_t* counts = dht_counts_[index];
    // Codes up to this length are written straight into the look-up table.
    constexpr int32_t kDirectBits = 9;
    std::memset(t.fast, 0, sizeof t.fast);
    std::memcpy(t.symbols, dht_symbols_[index], 256);
    int32_t code = 0, k = 0;
    for (int32_t len = 1; len <= 16; ++len) {
        // The symbol of a code is then symbols[value_offset + code]. With two codes of length 2
        // and three of length 3, length 3 starts at code 4 and k = 2, so the offset is -2 and code
        // 5 finds symbol 3.
        t.value_offset[len] = k - code;
        int32_t n = counts[len];
        for (int32_t i = 0; i < n; ++i, ++k, ++code) {
            // Codes beyond the length's range come from an over-full table and are ignored.
            if (code >= (1 << len)) continue;
            if (len <= kDirectBits) {
                int32_t shift = JpegHuffmanTable::kFastBits - len;
                // The bits after a short code can be anything, so the code fills the whole run of
                // entries that begin with it.
                for (int32_t j = 0; j < (1 << shift); ++j)
                    t.fast[(code << shift) + j] = static_cast<uint16_t>((len << 8) | t.symbols[k]);
            }
        }
        // -1 marks a length without codes. The upper clamp keeps an over-full table from claiming
        // codes that do not fit the length.
        t.max_code[len] = n ? std::min(code - 1, (1 << len) - 1) : -1;
        code <<= 1;
    }
    t.max_code[17] = 0x7FFFFFFF;
    constexpr int32_t kBits = JpegHuffmanTable::kFastBits;
    // Longer codes that still fit the table take the entry the per-length search would give,
    // which for an over-full table is not always the code written there.
    for (int32_t i = 0; i < (1 << kBits); ++i) {
        if (t.fast[i]) continue;
        for (int32_t len = kDirectBits + 1; len <= kBits; ++len) {
            const int32_t prefix = i >> (kBits - len);
            if (prefix <= t.max_code[len]) {
                t.fast[i] = static_cast<uint16_t>((len << 8) | t.symbols[(t.value_offset[len] + prefix) & 0xFF]);
                break;
            }
        }
    }
    for (int32_t i = 0; i < (1 << kBits); ++i) {
        t.fast_ac[i] = 0;
        const uint32_t e = t.fast[i];
        if (!e) continue;
        const int32_t len = static_cast<int32_t>(e >> 8), run = (e >> 4) & 15, size = e & 15;
        // A size of 0 is an end or run code without a value and stays with decode_symbol. The
        // others qualify only if code and magnitude bits lie within the index.
        if (size == 0 || len + size > kBits) continue;
        const int32_t bits = (i >> (kBits - len - size)) & ((1 << size) - 1);
        // The sign rule of receive_extend, worked out in advance.
        const int32_t value = bits < (1 << (size - 1)) ? bits - ((1 << size) - 1) : bits;
        // The value is kept in the upper signed byte of the entry, which sets this range.
        if (value < -128 || value > 127) continue;
        // Packs value, run and bits used. Value -3 after 2 zeros with 4 code bits and 2 magnitude
        // bits gives -768 + 32 + 6 = -730; shifting right by 8 gives back -3, and the low byte
        // 0x26 holds run 2 and 6 bits. The bits used are at least 2, so a real entry is not 0.
        t.fast_ac[i] = static_cast<int16_t>(value * 256 + (run << 4) + len + size);
    }
}

// Moves to the next scan and prepares the state for decoding it; false means EOI came instead. The
// order matters: the layout and the table checks use what read_sos has just stored.
bool JpegDecoder::start_scan() {
    int32_t m = next_marker();
    if (m == kMarkerEoi) return false;
    if (m != kMarkerSos) fail(kJpegUnexpectedMarker);
    read_sos();
    compute_scan_layout();
    for (int32_t i = 0; i < scan_component_count_; ++i) {
        const JpegFrameComponent& c = comp_[scan_component_index_[i]];
        // Only the tables the scan will use must exist: a progressive DC scan needs no AC table,
        // and an AC scan no DC table. The range tests come first because selectors from the file
        // can go up to 15.
        if (spectral_start_ == 0 && (c.dc_table > 3 || !dht_counts_[c.dc_table])) fail(kJpegMissingHuffmanTable);
        if (spectral_end_ > 0 && (c.ac_table > 7 || !dht_counts_[c.ac_table])) fail(kJpegMissingHuffmanTable);
    }
    // Only the tables this scan decodes with are (re)built.
    bool used[8] = {};
    // Rebuilding for each scan is needed since a table may have been redefined between scans.
    for (int32_t i = 0; i < scan_component_count_; ++i) {
        const JpegFrameComponent& c = comp_[scan_component_index_[i]];
        if (spectral_start_ == 0 && c.dc_table <= 3) used[c.dc_table] = true;
        if (spectral_end_ > 0 && c.ac_table <= 7) used[c.ac_table] = true;
    }
    for (int32_t i = 0; i < 8; ++i)
        if (used[i] && dht_counts_[i]) build_huffman(i);
    for (int32_t i = 0; i < scan_component_count_; ++i) {
        const JpegFrameComponent& c = comp_[scan_component_index_[i]];
        if (c.quant_selector > 3 || !quant_tables_[c.quant_selector]) fail(kJpegMissingQuantTable);
    }
    // DC prediction and end-of-band runs do not carry over from one scan to the next.
    for (auto& c : comp_) {
        c.dc_predictor = 0;
        c.block_row = 0;
    }
    end_of_band_run_ = 0;
    if (restart_interval_) {
        mcus_to_restart_ = restart_interval_;
        expected_rst_ = 0;
    }
    reset_bits();
    return true;
}

// Works out how many blocks each component has and how the current scan walks them. It depends on
// the scan's components, so it runs again for each scan and once more before progressive output.
void JpegDecoder::compute_scan_layout() {
    int32_t hmax = 1, vmax = 1;
    for (int32_t c = 0; c < frame_components; ++c) {
        hmax = std::max(hmax, comp_[c].h);
        vmax = std::max(vmax, comp_[c].v);
    }
    for (int32_t c = 0; c < frame_components; ++c) {
        // The component's own size, rounded up: at a width of 100 with luma sampled twice as
        // densely, chroma is 50 samples wide and takes 7 blocks, luma 13.
        int32_t sw = (comp_[c].h * width + hmax - 1) / hmax;
        int32_t sh = (comp_[c].v * height + vmax - 1) / vmax;
        comp_[c].blocks_across = (sw + 7) / 8;
        comp_[c].blocks_down = (sh + 7) / 8;
    }
    // A scan of one component is not interleaved: its MCU is a single block, and it stops at the
    // component's real edge. Luma 100 wide has 13 blocks per row here.
    if (scan_component_count_ == 1) {
        const JpegFrameComponent& c = comp_[scan_component_index_[0]];
        scan_mcus_across_ = c.blocks_across;
        scan_mcus_down_ = c.blocks_down;
        scan_blocks_per_mcu_ = 1;
        mcu_block_component_[0] = scan_component_index_[0];
        return;
    }
    // Interleaved scans are padded to whole MCUs: for a width of 100 and hmax 2, (13 + 1) / 2 = 7
    // MCUs, so luma has 14 blocks per row instead of 13.
    scan_mcus_across_ = ((width + 7) / 8 + hmax - 1) / hmax;
    scan_mcus_down_ = ((height + 7) / 8 + vmax - 1) / vmax;
    int32_t blocks = 0;
    for (int32_t i = 0; i < scan_component_count_; ++i) {
        const JpegFrameComponent& c = comp_[scan_component_index_[i]];
        // JPEG allows ten blocks in an MCU; the check comes before the writes to
        // mcu_block_component_.
        if (blocks + c.h * c.v > 10) fail(kJpegBadScanComponent);
        for (int32_t j = 0; j < c.h * c.v; ++j) mcu_block_component_[blocks++] = scan_component_index_[i];
    }
    scan_blocks_per_mcu_ = blocks;
}

// Expects the next restart marker in sequence and starts a new interval after it. Prediction and
// end-of-band runs start afresh, so damage in one interval does not carry into the next through
// them.
void JpegDecoder::process_restart() {
    // The bits still held belong to the interval just ended.
    reset_bits();
    // Limits how many bytes the search may pass before the stream is given up as damaged.
    int32_t budget = 1536;
    uint32_t b = 0;
    while (budget > 0 && (b = fetch_byte()) != 0xFF) --budget;
    if (budget <= 0) fail(kJpegBadRestartMarker);
    while (budget > 0 && (b = fetch_byte()) == 0xFF) --budget;
    // Restart markers count from 0 to 7 and start over; another number means that data is missing
    // or out of order.
    if (budget <= 0 || static_cast<int32_t>(b) != kMarkerRst0 + expected_rst_) fail(kJpegBadRestartMarker);
    for (auto& c : comp_) c.dc_predictor = 0;
    end_of_band_run_ = 0;
    mcus_to_restart_ = restart_interval_;
    expected_rst_ = (expected_rst_ + 1) & 7;
}

// ---------------------------------------------------------------- frame set-up

void JpegDecoder::prepare_frame() {
    // Fixes the MCU layout, reserves the buffers and fills the colour tables. Only grey and three
    // components with chroma sampled 1 x 1 are accepted, so luma alone decides between 4:4:4,
    // 4:4:0, 4:2:2 and 4:2:0.
    if (frame_components == 1) {
        if (comp_[0].h != 1 || comp_[0].v != 1) fail(kJpegUnsupportedSampling);
        scan_type_ = JpegScanType::Grey;
        blocks_per_mcu_ = 1;
        mcu_width_ = mcu_height_ = 8;
    } else if (frame_components == 3) {
        for (int32_t c = 1; c < 3; ++c)
            if (comp_[c].h != 1 || comp_[c].v != 1) fail(kJpegUnsupportedSampling);
        int32_t h = comp_[0].h, v = comp_[0].v;
        if (h == 1 && v == 1) {
            scan_type_ = JpegScanType::Ycc444, blocks_per_mcu_ = 3, mcu_width_ = 8, mcu_height_ = 8;
        } else if (h == 1 && v == 2) {
            scan_type_ = JpegScanType::Ycc440, blocks_per_mcu_ = 4, mcu_width_ = 8, mcu_height_ = 16;
        } else if (h == 2 && v == 1) {
            scan_type_ = JpegScanType::Ycc422, blocks_per_mcu_ = 4, mcu_width_ = 16, mcu_height_ = 8;
        } else if (h == 2 && v == 2) {
            scan_type_ = JpegScanType::Ycc420, blocks_per_mcu_ = 6, mcu_width_ = 16, mcu_height_ = 16;
        } else {
            fail(kJpegUnsupportedSampling);
        }
    } else {
        fail(kJpegUnsupportedComponents);
    }
    frame_mcus_across_ = (width + mcu_width_ - 1) / mcu_width_;
    frame_mcus_down_ = (height + mcu_height_ - 1) / mcu_height_;
    // Grey lines stay at one byte per pixel, and jpeg_decode_whole widens them; colour lines are
    // RGBA.
    bytes_per_pixel_ = frame_components == 1 ? 1 : 4;
    line_bytes_ = width * bytes_per_pixel_;
    line_capacity_ = ((width + 15) & ~15) * bytes_per_pixel_;
    line_buffer_ = static_cast<uint8_t*>(allocate(static_cast<size_t>(line_capacity_), true));
    frame_blocks_per_row_ = blocks_per_mcu_ * frame_mcus_across_;
    // The widest frame that read_frame_header accepts, 16384 in 4:4:0, has 2048 MCUs of 4 blocks,
    // which is exactly this limit. Raising the width there makes this check matter.
    if (frame_blocks_per_row_ > 8192) fail(kJpegRowTooWide);
    // Room for the coefficients of one MCU, 64 terms of 2 bytes per block; it is reused for every
    // MCU.
    mcu_coefs_ = static_cast<int16_t*>(allocate(static_cast<size_t>(blocks_per_mcu_) * 128, true));
    for (auto& c : block_coef_count_) c = 64;
    // The number of blocks an MCU would have with chroma at full size: 2 x 2 x 3 = 12 for 4:2:0,
    // but 6 for 4:2:2 and 4:4:0. So 12 picks out 4:2:0, the one layout whose chroma is enlarged
    // during the transform.
    upsampled_blocks_per_mcu_ = comp_[0].h * comp_[0].v * frame_components;
    dct_domain_chroma_ = upsampled_blocks_per_mcu_ == 12;
    // For 4:2:0 these are 4 luma blocks and 4 enlarged blocks for each chroma component.
    samples_blocks_per_mcu_ = dct_domain_chroma_ ? 12 : blocks_per_mcu_;
    mcu_row_samples_ = static_cast<uint8_t*>(
        allocate(static_cast<size_t>(samples_blocks_per_mcu_) * frame_mcus_across_ * 64, true));
    lines_remaining_ = height;
    mcu_row_lines_remaining_ = 0;
    for (int32_t i = 0; i < 256; ++i) {
        int32_t k = i - 128;
        // Colour factors in 16-bit fixed point, 1.402 x 65536 = 91881, with 32768 added to round.
        // For a Cr of 255, k is 127 and the result is 178.
        cr_to_r_[i] = (91881 * k + 32768) >> 16;
        cb_to_b_[i] = (116130 * k + 32768) >> 16;
        cr_to_g_[i] = -(46802 * k);
        // The green terms are left unshifted and are added before the shift, so the rounding is
        // applied once, here in the Cb part.
        cb_to_g_[i] = 32768 - 22554 * k;
    }
}

// Must succeed before lines can be decoded; calling it again afterwards does nothing. A
// progressive frame is read to its EOI here, while a sequential one is only brought to the start
// of its data and decoded row by row on demand.
int32_t JpegDecoder::begin() {
    if (is_ready) return kJpegOk;
    if (error_code) return kJpegFailed;
    try {
        prepare_frame();
        if (is_progressive) {
            decode_progressive_scans();
        } else {
            if (!start_scan()) fail(kJpegUnexpectedMarker);
            // The one scan of a sequential frame must hold every component in frame order.
            if (scan_component_count_ != frame_components) fail(kJpegUnsupportedSampling);
            for (int32_t i = 0; i < scan_component_count_; ++i)
                if (scan_component_index_[i] != i) fail(kJpegUnsupportedSampling);
        }
        is_ready = true;
        return kJpegOk;
    } catch (const Failure&) {
        return kJpegFailed;
    }
}

// ---------------------------------------------------------------- sequential rows

void JpegDecoder::decode_block_sequential(int32_t block) {
    // Decodes one block: the DC difference, then run and value pairs, dequantised as they are
    // stored. On return block_coef_count_ tells the transform how far the block reaches.
    JpegFrameComponent& c = comp_[mcu_block_component_[block]];
    int16_t* coefs = mcu_coefs_ + block * 64;
    const int16_t* q = quant_tables_[c.quant_selector];
    // One wide clear every time: choosing by what the previous block used costs mispredicted
    // branches that outweigh the stores saved.
#if defined(__SSE2__)
    for (int32_t i = 0; i < 64; i += 8) _mm_storeu_si128(reinterpret_cast<__m128i*>(coefs + i), _mm_setzero_si128());
#else
    std::memset(coefs, 0, 64 * sizeof(int16_t));
#endif
    // The bit window lives in registers for the block: as members it would go through memory
    // with every symbol, since the input bytes it is filled from are members too.
    BitWindow b{bit_window_, bit_count_};
    // The mask keeps a symbol from a damaged table within the 0 to 15 bits receive_extend takes.
    int32_t s = decode_symbol(*huffman_[c.dc_table], b) & 15;
    // Added as unsigned numbers, so a damaged stream makes the sum wrap instead of overflowing a
    // signed integer, which is undefined.
    c.dc_predictor = int32_t(uint32_t(c.dc_predictor) + uint32_t(receive_extend(s, b)));
    coefs[0] = static_cast<int16_t>(static_cast<int16_t>(c.dc_predictor) * q[0]);

    const JpegHuffmanTable& ac = *huffman_[c.ac_table];
    int32_t k = 1;
    auto corrupt = [&] {
        bit_window_ = b.window;
        bit_count_ = b.count;
        fail(kJpegCorruptData);
    };
    while (k < 64) {
        if (b.count < 32) fill_bits(b);
        // Looks at the next bits without consuming them. An entry that is not 0 gives run, value
        // and length in one step.
        const int32_t fast = ac.fast_ac[b.window >> (64 - JpegHuffmanTable::kFastBits)];
        if (fast) {
            const int32_t used = fast & 15;
            b.window <<= used;
            b.count -= used;
            k += (fast >> 4) & 15;
            // Checked before the write, because k indexes the zig-zag table and the run comes from
            // the file.
            if (k > 63) corrupt();
            coefs[kJpegZigZag[k]] = static_cast<int16_t>((fast >> 8) * q[k]);
            ++k;
            continue;
        }
        int32_t rs = decode_symbol(ac, b);
        int32_t r = rs >> 4;
        s = rs & 15;
        if (s) {
            if (k + r > 63) corrupt();
            k += r;
            coefs[kJpegZigZag[k]] = static_cast<int16_t>(receive_extend(s, b) * q[k]);
            // Symbol 0xF0 stands for sixteen zeros, and reaching exactly 64 is a valid end of the
            // block.
            ++k;
        } else if (r == 15) {
            if (k + 16 > 64) corrupt();
            k += 16;
        } else {
            // End of block: the remaining terms stay at the zeros written above.
            break;
        }
    }
    bit_window_ = b.window;
    bit_count_ = b.count;
    // One past the last zig-zag position reached, so 1 means DC alone.
    block_coef_count_[block] = k;
}

void JpegDecoder::check_not_cut() {
    // A row that starts once the stream's input has ended, or while the entropy reader takes the
    // fill bits of the EOI, has none of its data.
    if (!refuse_cut || !(input_exhausted_ || fill_marker_ == kMarkerEoi)) return;
    // Noted before the throw, since it is how jpeg_decode_whole tells a cut file from a damaged
    // one.
    cut = true;
    fail(kJpegCorruptData);
}

void JpegDecoder::decode_mcu_row() {
    // A row that starts after the stream has ended has none of its data.
    check_not_cut();
    for (int32_t m = 0; m < frame_mcus_across_; ++m) {
        // The marker is looked for just before the next MCU, not after an interval's last one, so
        // none is demanded at the end of a scan.
        if (restart_interval_ && mcus_to_restart_ == 0) process_restart();
        for (int32_t b = 0; b < blocks_per_mcu_; ++b) decode_block_sequential(b);
        transform_mcu(m);
        --mcus_to_restart_;
    }
}

// Turns the coefficients of the current MCU into samples and, when decode_image_into has set
// image_rows_, straight into pixels. Otherwise the samples stay in the MCU's slot of the row for
// emit_line.
void JpegDecoder::transform_mcu(int32_t mcu) {
    // An MCU converted straight into the image needs only the first slot, which then stays in
    // the first-level cache from transform to conversion.
    uint8_t* base = mcu_row_samples_ + (image_rows_ ? 0 : static_cast<size_t>(mcu) * samples_blocks_per_mcu_ * 64);
    if (!dct_domain_chroma_) {
        for (int32_t b = 0; b < blocks_per_mcu_; ++b) idct_block(mcu_coefs_ + b * 64, block_coef_count_[b], base + b * 64, 8);
    } else {
        for (int32_t b = 0; b < 4; ++b) idct_block(mcu_coefs_ + b * 64, block_coef_count_[b], base + b * 64, 8);
        for (int32_t c = 0; c < 2; ++c) {
            const int16_t* coefs = mcu_coefs_ + (4 + c) * 64;
            // The enlarged Cb starts at 256 and Cr at 512, each 16 x 16 samples kept as four 8 x 8
            // quadrants.
            uint8_t* out = base + (4 + 4 * c) * 64;
            // A DC of 80 gives (80 + 4) >> 3 = 10 and a flat 138 in all 256 samples.
            if (block_coef_count_[4 + c] <= 1) {
                // Only the DC term: four flat quadrants equal to the plain transform.
                std::memset(out, clamp_sample(((coefs[0] + 4) >> 3) + 128), 256);
            } else {
                upsample_chroma_block(coefs, out, block_coef_count_[4 + c]);
            }
        }
    }
    if (image_rows_) {
        const int32_t x = mcu * mcu_width_;
        // The last MCU may hang over the right edge: at a width of 100, the one at x = 96 writes 4
        // pixels.
        convert_mcu(base, image_rows_ + static_cast<size_t>(x) * 4, std::min(mcu_width_, width - x));
    }
}

// ---------------------------------------------------------------- output lines

namespace {

// clamp(v) for v in [-256, 511]: every sum of a luma sample and a colour-table term lies there.
struct ClampTable {
    uint8_t v[768];
    ClampTable() {
        // Shifted by 256 so that negative sums can be looked up; users point 256 entries into the
        // table.
        for (int32_t i = 0; i < 768; ++i) v[i] = clamp_sample(i - 256);
    }
};
const ClampTable kClamp;

#if defined(__SSE2__)
// Eight pixels of colour conversion with the tables' exact sums: each table term
// (F * k + 32768) >> 16 is split as F = 65536 m + f with |f| < 32768, so that
// (65536 m k + f k + 32768) >> 16 = m k + ((f k + 32768) >> 16), and the paired multiply-add
// forms f k + 32768 (and the green term's two products) exactly; the saturating pack clamps as
// the table does. Chroma is read at full width, or (shift 1) four samples each doubled.
__attribute__((always_inline)) inline void ycc_to_rgba8(uint8_t* px, const uint8_t* yr, const uint8_t* cbr, const uint8_t* crr,
                                                         int32_t shift) {
    const __m128i zero = _mm_setzero_si128();
    __m128i cb8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cbr));
    __m128i cr8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(crr));
    if (shift) {
        // Doubles each chroma sample, c0 c0 c1 c1, so that four cover eight pixels.
        cb8 = _mm_unpacklo_epi8(cb8, cb8);
        cr8 = _mm_unpacklo_epi8(cr8, cr8);
    }
    const __m128i centre = _mm_set1_epi16(128);
    const __m128i y = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(yr)), zero);
    const __m128i cb = _mm_sub_epi16(_mm_unpacklo_epi8(cb8, zero), centre);
    const __m128i cr = _mm_sub_epi16(_mm_unpacklo_epi8(cr8, zero), centre);
    const __m128i two = _mm_set1_epi16(2);  // paired with 16384: the rounding 32768
    // Takes the even-lane factor first, matching the unpacked pairs in which the first operand
    // sits in the even lanes.
    auto pair = [](int16_t even, int16_t odd) { return _mm_set_epi16(odd, even, odd, even, odd, even, odd, even); };
    // 91881 = 65536 + 26345; 116130 = 2 x 65536 - 14942; 46802 = 65536 - 18734.
    auto term = [&](__m128i lo_pairs, __m128i hi_pairs, __m128i k) {
        return _mm_packs_epi32(_mm_srai_epi32(_mm_madd_epi16(lo_pairs, k), 16), _mm_srai_epi32(_mm_madd_epi16(hi_pairs, k), 16));
    };
    // Only the remainder 26345 is multiplied, as 91881 does not fit in 16 bits. For cr = 127:
    // (26345 x 127 + 32768) >> 16 is 51, and 51 + 127 = 178, the same as the table.
    const __m128i r_term = _mm_add_epi16(cr, term(_mm_unpacklo_epi16(cr, two), _mm_unpackhi_epi16(cr, two), pair(26345, 16384)));
    const __m128i b_term =
        _mm_add_epi16(_mm_add_epi16(cb, cb), term(_mm_unpacklo_epi16(cb, two), _mm_unpackhi_epi16(cb, two), pair(-14942, 16384)));
    // Green: (32768 - 22554 cb - 46802 cr) >> 16 = -cr + ((-22554 cb + 18734 cr + 32768) >> 16).
    const __m128i half = _mm_set1_epi32(32768);
    const __m128i g_pairs = pair(-22554, 18734);
    const __m128i g_lo = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(cb, cr), g_pairs), half), 16);
    const __m128i g_hi = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(cb, cr), g_pairs), half), 16);
    const __m128i g_term = _mm_sub_epi16(_mm_packs_epi32(g_lo, g_hi), cr);
    const __m128i r = _mm_packus_epi16(_mm_add_epi16(y, r_term), zero);
    const __m128i g = _mm_packus_epi16(_mm_add_epi16(y, g_term), zero);
    const __m128i b = _mm_packus_epi16(_mm_add_epi16(y, b_term), zero);
    // Bytes are paired as R G and B 255, then the pairs are interleaved into R G B A.
    const __m128i rg = _mm_unpacklo_epi8(r, g);
    const __m128i ba = _mm_unpacklo_epi8(b, _mm_set1_epi8(static_cast<char>(255)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(px), _mm_unpacklo_epi16(rg, ba));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(px + 16), _mm_unpackhi_epi16(rg, ba));
}
#endif

// The luma, Cb and Cr rows of one line's 8-pixel column (0, or 1 in MCUs 16 wide) of an MCU whose
// samples start at m, laid out as the transforms write them: luma blocks first, then Cb, then Cr;
// chroma halved across is read with shift 1, chroma halved down on every other line, and the
// enlarged 4:2:0 chroma as four quadrant blocks each.
struct SampleRows {
    const uint8_t *y, *cb, *cr;
    int32_t shift;
};

inline SampleRows sample_rows(JpegScanType type, const uint8_t* m, int32_t line, int32_t column) {
    const int32_t r8 = line & 7;
    switch (type) {
    case JpegScanType::Ycc422: {
        // Column 1 begins at the fifth chroma sample, as eight pixels use four of them.
        const int32_t half = column * 4;
        return {m + column * 64 + line * 8, m + 128 + line * 8 + half, m + 192 + line * 8 + half, 1};
    }
    case JpegScanType::Ycc440:
        return {m + (line / 8) * 64 + r8 * 8, m + 128 + (line / 2) * 8, m + 192 + (line / 2) * 8, 0};
    case JpegScanType::Ycc420: {
        const int32_t j = 2 * (line / 8) + column, at = r8 * 8;
        return {m + j * 64 + at, m + (4 + j) * 64 + at, m + (8 + j) * 64 + at, 0};
    }
    case JpegScanType::Grey:
    case JpegScanType::Ycc444:
        break;
    }
    return {m + line * 8, m + 64 + line * 8, m + 128 + line * 8, 0};
}

#if defined(__SSE2__)
// Every line of one whole MCU into the image, the layout fixed so the offsets fold.
template <JpegScanType Type>
void convert_whole_mcu(const uint8_t* m, uint8_t* out, size_t row_bytes) {
    constexpr int32_t kColumns = (Type == JpegScanType::Ycc422 || Type == JpegScanType::Ycc420) ? 2 : 1;
    constexpr int32_t kLines = (Type == JpegScanType::Ycc440 || Type == JpegScanType::Ycc420) ? 16 : 8;
    for (int32_t line = 0; line < kLines; ++line, out += row_bytes)
        for (int32_t c = 0; c < kColumns; ++c) {
            const SampleRows s = sample_rows(Type, m, line, c);
            ycc_to_rgba8(out + 32 * c, s.y, s.cb, s.cr, s.shift);
        }
}
#endif

}  // namespace

void JpegDecoder::convert_run(uint8_t* px, const uint8_t* yr, const uint8_t* cbr, const uint8_t* crr, int32_t n,
                              int32_t shift) const {
#if defined(__SSE2__)
    // The vector path writes 32 bytes, so a shorter run at the right edge has to take the loop
    // below or it would write past the row.
    if (n == 8) {
        ycc_to_rgba8(px, yr, cbr, crr, shift);
        return;
    }
#endif
    // Pointing into the middle lets a sum such as -40 be used as an index directly.
    const uint8_t* clamp = kClamp.v + 256;
    for (int32_t i = 0; i < n; ++i, px += 4) {
        const int32_t y = yr[i], cb = cbr[i >> shift], cr = crr[i >> shift];
        px[0] = clamp[y + cr_to_r_[cr]];
        // Both green terms are summed before the shift, which keeps the rounding exact.
        px[1] = clamp[y + ((cb_to_g_[cb] + cr_to_g_[cr]) >> 16)];
        px[2] = clamp[y + cb_to_b_[cb]];
        px[3] = 255;
    }
}

void JpegDecoder::convert_mcu(const uint8_t* m, uint8_t* out, int32_t pixels) const {
#if defined(__SSE2__)
    // An MCU fully inside the image takes a version with its layout fixed at compile time; one
    // that crosses the right edge goes through the loop below, which limits each run.
    if (pixels == mcu_width_) {
        switch (scan_type_) {
        case JpegScanType::Grey:
            break;
        case JpegScanType::Ycc444:
            convert_whole_mcu<JpegScanType::Ycc444>(m, out, image_row_bytes_);
            return;
        case JpegScanType::Ycc422:
            convert_whole_mcu<JpegScanType::Ycc422>(m, out, image_row_bytes_);
            return;
        case JpegScanType::Ycc440:
            convert_whole_mcu<JpegScanType::Ycc440>(m, out, image_row_bytes_);
            return;
        case JpegScanType::Ycc420:
            convert_whole_mcu<JpegScanType::Ycc420>(m, out, image_row_bytes_);
            return;
        }
    }
#endif
    // Every line of the MCU is written, so the caller must have mcu_height_ rows left in the
    // image; decode_image_into sees to that.
    for (int32_t line = 0; line < mcu_height_; ++line, out += image_row_bytes_)
        for (int32_t x = 0; x < pixels; x += 8) {
            const SampleRows s = sample_rows(scan_type_, m, line, x / 8);
            convert_run(out + x * 4, s.y, s.cb, s.cr, std::min(8, pixels - x), s.shift);
        }
}

// Writes one line from the samples of the current MCU row; `line` counts from the top of that row.
// Samples lie block by block, so a line is pieced together from eight samples per block.
void JpegDecoder::emit_line(uint8_t* out, int32_t line) {
    const uint8_t* rows = mcu_row_samples_;
    const int32_t stride = samples_blocks_per_mcu_ * 64;
    // Grey has one block per MCU, so block x / 8 starts at 64 times that number. The copy is cut
    // at the width, since samples beyond it are padding.
    if (scan_type_ == JpegScanType::Grey) {
        for (int32_t x = 0; x < width; x += 8)
            std::memcpy(out + x, rows + (x / 8) * 64 + line * 8, static_cast<size_t>(std::min(8, width - x)));
        return;
    }
    const int32_t r8 = line & 7;
    // Whole block columns (whole MCUs when chroma is halved across) first, with the block
    // offsets of the line worked out once; the generic loop below finishes the rest.
    int32_t x0 = 0;
#if defined(__SSE2__)
    switch (scan_type_) {
    case JpegScanType::Grey:
        break;
    case JpegScanType::Ycc444:
        x0 = width & ~7;
        for (int32_t b = 0; b < width / 8; ++b) {
            const uint8_t* m = rows + b * stride + line * 8;
            ycc_to_rgba8(out + b * 32, m, m + 64, m + 128, 0);
        }
        break;
    case JpegScanType::Ycc422:
        // Whole MCUs only: a width of 100 gives x0 = 96 and leaves 4 pixels to the loop at the
        // end.
        x0 = width & ~15;
        for (int32_t b = 0; b < width / 16; ++b) {
            const uint8_t* m = rows + b * stride + line * 8;
            // The left block uses chroma samples 0 to 3 of the line and the right one 4 to 7,
            // hence the offsets 132 and 196.
            ycc_to_rgba8(out + b * 64, m, m + 128, m + 192, 1);
            ycc_to_rgba8(out + b * 64 + 32, m + 64, m + 132, m + 196, 1);
        }
        break;
    case JpegScanType::Ycc440:
        x0 = width & ~7;
        for (int32_t b = 0; b < width / 8; ++b) {
            const uint8_t* m = rows + b * stride;
            ycc_to_rgba8(out + b * 32, m + (line / 8) * 64 + r8 * 8, m + 128 + (line / 2) * 8, m + 192 + (line / 2) * 8, 0);
        }
        break;
    case JpegScanType::Ycc420:
        x0 = width & ~15;
        for (int32_t b = 0; b < width / 16; ++b) {
            const uint8_t* m = rows + b * stride + (line / 8) * 128 + r8 * 8;
            ycc_to_rgba8(out + b * 64, m, m + 256, m + 512, 0);
            ycc_to_rgba8(out + b * 64 + 32, m + 64, m + 320, m + 576, 0);
        }
        break;
    }
#else
    (void)r8;
#endif
    // Handles what the vector cases left over, or the full line when there were none.
    for (int32_t x = x0; x < width; x += 8) {
        const SampleRows s = sample_rows(scan_type_, rows + (x / mcu_width_) * stride, line, (x % mcu_width_) / 8);
        convert_run(out + x * 4, s.y, s.cb, s.cr, std::min(8, width - x), s.shift);
    }
}

// Hands out the decoder's own line buffer, which the next call overwrites and the decoder frees.
// The outputs are set only on success.
int32_t JpegDecoder::decode_scanline(const uint8_t** line, int32_t* length) {
    const int32_t result = decode_line_into(line_buffer_);
    if (result == kJpegOk) {
        if (line) *line = line_buffer_;
        if (length) *length = line_bytes_;
    }
    return result;
}

// Writes the next line to `out`, which needs width x bytes_per_pixel_ bytes. A new MCU row is
// decoded when the lines of the last one are used up, so the cost falls on the first line of each
// row. Returns kJpegDone after the last line.
int32_t JpegDecoder::decode_line_into(uint8_t* out) {
    if (error_code || !is_ready) return kJpegFailed;
    if (lines_remaining_ <= 0) return kJpegDone;
    try {
        if (mcu_row_lines_remaining_ == 0) {
            if (is_progressive) {
                emit_progressive_row();
            } else {
                decode_mcu_row();
                // After the last row of a sequential frame the bits still held are padding; they
                // are dropped before the input is read on to the next marker. A refusal by
                // next_marker fails this call.
                if (lines_remaining_ <= mcu_height_) {
                    reset_bits();
                    next_marker();
                }
            }
            mcu_row_lines_remaining_ = mcu_height_;
        }
        // The lines left count down, so the index runs from 0 up to mcu_height_ - 1.
        emit_line(out, mcu_height_ - mcu_row_lines_remaining_);
        --mcu_row_lines_remaining_;
        --lines_remaining_;
        return kJpegOk;
    } catch (const Failure&) {
        return kJpegFailed;
    }
}

// Decodes the remaining lines into an image with row_bytes between rows. convert_mcu writes 4
// bytes per pixel, so this is for colour frames; jpeg_decode_whole takes grey ones line by line.
int32_t JpegDecoder::decode_image_into(uint8_t* image, size_t row_bytes) {
    if (error_code || !is_ready) return kJpegFailed;
    while (lines_remaining_ > 0) {
        // Placed by the lines already delivered, so the call can follow earlier line-by-line
        // decoding.
        uint8_t* row = image + static_cast<size_t>(height - lines_remaining_) * row_bytes;
        // A row that is partly delivered has its samples in the row buffer, and a last row shorter
        // than an MCU would make convert_mcu write below the image.
        if (mcu_row_lines_remaining_ != 0 || lines_remaining_ < mcu_height_) {
            // A partial last MCU row goes line by line through the row of samples.
            if (decode_line_into(row) != kJpegOk) return kJpegFailed;
            continue;
        }
        // A whole MCU row: each MCU is converted as soon as it is transformed, so its samples
        // are read back from the first-level cache and the image is written once, in order.
        image_rows_ = row;
        image_row_bytes_ = row_bytes;
        try {
            if (is_progressive) {
                emit_progressive_row();
            } else {
                decode_mcu_row();
                if (lines_remaining_ <= mcu_height_) {
                    reset_bits();
                    next_marker();
                }
            }
        } catch (const Failure&) {
            image_rows_ = nullptr;
            return kJpegFailed;
        }
        image_rows_ = nullptr;
        lines_remaining_ -= mcu_height_;
    }
    return kJpegOk;
}

// ---------------------------------------------------------------- progressive

void JpegDecoder::decode_progressive_scans() {
    // Collects the coefficients of the whole image, because each scan adds some terms or bits to
    // them; pixels can be made only after the last scan. DC and AC terms are kept in separate
    // stores.
    for (int32_t c = 0; c < frame_components; ++c) {
        // Sized in whole MCUs, since an interleaved scan also codes the padding blocks beyond the
        // image's edge.
        int32_t across = frame_mcus_across_ * comp_[c].h, down = frame_mcus_down_ * comp_[c].v;
        size_t blocks = static_cast<size_t>(across) * static_cast<size_t>(down);
        dc_store_[c] = {static_cast<int16_t*>(allocate(blocks * 2, true)), across, down, 1};
        // Bands of whole block rows, each small enough for the heap to keep for reuse when it is
        // freed: decoding one large image after another then does not have the system fault
        // every page of the planes in again. Rows are cleared as scans or the output first reach
        // them (clear_ac_rows), while they are about to be used, not in a pass of their own.
        constexpr size_t kBandBytes = size_t(4) << 20;
        const size_t row_terms = static_cast<size_t>(across) * 64;
        // For 256 blocks across a row takes 256 x 64 x 2 = 32768 bytes, so a band of 4 MiB holds
        // 128 rows. A row larger than a band still gets one to itself.
        const int32_t rows_per_band = static_cast<int32_t>(std::max<size_t>(1, kBandBytes / (row_terms * 2)));
        // The pool hands out blocks on 4-byte boundaries; the row pointers need 8.
        auto* row_bytes = static_cast<uint8_t*>(allocate(static_cast<size_t>(down) * sizeof(int16_t*) + 4, false));
        // The 4 extra bytes requested above allow the array to begin 4 bytes later when the
        // address is not a multiple of 8.
        auto** rows = reinterpret_cast<int16_t**>(row_bytes + (reinterpret_cast<uintptr_t>(row_bytes) & 4));
        for (int32_t y = 0; y < down; y += rows_per_band) {
            const int32_t n = std::min(rows_per_band, down - y);
            auto* band = static_cast<int16_t*>(allocate(static_cast<size_t>(n) * row_terms * 2, false));
            for (int32_t i = 0; i < n; ++i) rows[y + i] = band + static_cast<size_t>(i) * row_terms;
        }
        ac_store_[c] = {nullptr, across, down, 64, rows};
        ac_rows_cleared_[c] = 0;
    }
    while (start_scan()) {
        // The band limits index the zig-zag table and shift the bit masks in
        // decode_progressive_block, so they are checked before a block is decoded.
        if (spectral_start_ > spectral_end_ || spectral_end_ > 63) fail(kJpegBadSpectralSelection);
        // In progressive frames DC has scans of its own, and a scan of AC terms names one
        // component.
        if (spectral_start_ == 0 && spectral_end_ != 0) fail(kJpegBadSpectralSelection);
        if (spectral_start_ > 0 && scan_component_count_ != 1) fail(kJpegBadSpectralSelection);
        // A refinement scan adds exactly one bit below those already known.
        if (approx_high_ != 0 && approx_low_ != approx_high_ - 1) fail(kJpegBadSuccessiveApproximation);
        for (int32_t my = 0; my < scan_mcus_down_; ++my) {
            check_not_cut();
            // Terms past the DC are only in scans of one component, whose MCUs are its blocks.
            if (spectral_start_ > 0) clear_ac_rows(scan_component_index_[0], my + 1);
            for (int32_t mx = 0; mx < scan_mcus_across_; ++mx) {
                if (restart_interval_ && mcus_to_restart_ == 0) process_restart();
                if (scan_component_count_ == 1) {
                    decode_progressive_block(scan_component_index_[0], mx, my);
                } else {
                    for (int32_t i = 0; i < scan_component_count_; ++i) {
                        int32_t c = scan_component_index_[i];
                        for (int32_t by = 0; by < comp_[c].v; ++by)
                            for (int32_t bx = 0; bx < comp_[c].h; ++bx)
                                decode_progressive_block(c, mx * comp_[c].h + bx, my * comp_[c].v + by);
                    }
                }
                --mcus_to_restart_;
            }
        }
        // Leftover bits of this scan go before start_scan looks for the next marker.
        reset_bits();
    }
    // The EOI that ended the scans was the stream's end, not the stream's own.
    check_not_cut();
    // Output: one interleaved pass over every component in frame order; a component that no
    // scan named may still lack its quantisation table.
    for (int32_t c = 0; c < frame_components; ++c)
        if (comp_[c].quant_selector > 3 || !quant_tables_[comp_[c].quant_selector]) fail(kJpegMissingQuantTable);
    // The layout left by the last scan may cover a single component; output walks them all
    // together.
    scan_component_count_ = frame_components;
    for (int32_t i = 0; i < frame_components; ++i) scan_component_index_[i] = i;
    compute_scan_layout();
    output_mcu_row_ = 0;
}

// Zeroes the block rows up to `rows` that have not been cleared yet. The count per component only
// grows, so a row is cleared once and later scans keep the terms earlier ones stored.
void JpegDecoder::clear_ac_rows(int32_t ci, int32_t rows) {
    JpegCoefficientBuffer& store = ac_store_[ci];
    rows = std::min(rows, store.blocks_down);
    if (rows <= ac_rows_cleared_[ci]) return;
    const size_t row_bytes = static_cast<size_t>(store.blocks_across) * 64 * sizeof(int16_t);
    for (int32_t r = ac_rows_cleared_[ci]; r < rows; ++r) std::memset(store.block_rows[r], 0, row_bytes);
    ac_rows_cleared_[ci] = rows;
}

void JpegDecoder::decode_progressive_block(int32_t ci, int32_t bx, int32_t by) {
    // Adds what one scan knows about one block, in one of four ways: first or refinement pass, for
    // DC or for AC. approx_low_ is the bit position the scan works at.
    JpegFrameComponent& c = comp_[ci];
    size_t at = static_cast<size_t>(by) * dc_store_[ci].blocks_across + static_cast<size_t>(bx);
    if (spectral_start_ == 0) {
        int16_t* dc = dc_store_[ci].data + at;
        if (approx_high_ == 0) {
            int32_t s = decode_symbol(*huffman_[c.dc_table]) & 15;
            // Prediction runs on the unscaled values; the shift to the scan's bit position is
            // applied when storing.
            c.dc_predictor = int32_t(uint32_t(c.dc_predictor) + uint32_t(receive_extend(s)));
            *dc = static_cast<int16_t>(static_cast<uint32_t>(c.dc_predictor) << approx_low_);
        } else {
            *dc = static_cast<int16_t>(*dc | (get_bit() << approx_low_));
        }
        return;
    }
    int16_t* block = ac_store_[ci].block_rows[by] + static_cast<size_t>(bx) * 64;
    const JpegHuffmanTable& ac = *huffman_[c.ac_table];
    if (approx_high_ == 0) {
        // An earlier block announced a run of blocks with nothing more in this band, so no bits
        // are read for this one.
        if (end_of_band_run_) {
            --end_of_band_run_;
            return;
        }
        for (int32_t k = spectral_start_; k <= spectral_end_; ++k) {
            if (bit_count_ < 32) fill_bits();
            const int32_t fast = ac.fast_ac[bit_window_ >> (64 - JpegHuffmanTable::kFastBits)];
            if (fast) {
                const int32_t used = fast & 15;
                bit_window_ <<= used;
                bit_count_ -= used;
                k += (fast >> 4) & 15;
                if (k > 63) fail(kJpegCorruptData);
                // Shifted as unsigned because shifting a negative number left is not defined in
                // every C++ standard.
                block[kJpegZigZag[k]] = static_cast<int16_t>(static_cast<uint32_t>(fast >> 8) << approx_low_);
                continue;
            }
            int32_t rs = decode_symbol(ac);
            int32_t r = rs >> 4, s = rs & 15;
            if (s) {
                k += r;
                if (k > 63) fail(kJpegCorruptData);
                block[kJpegZigZag[k]] = static_cast<int16_t>(static_cast<uint32_t>(receive_extend(s)) << approx_low_);
            } else if (r == 15) {
                // 15 here and one more from the loop make the sixteen zeros.
                k += 15;
                if (k > 63) fail(kJpegCorruptData);
            } else {
                // The run includes this block, which is done, so one is taken off: r = 3 with
                // extra bits 5 means 13 blocks, 12 of them still to come.
                end_of_band_run_ = (1 << r) - 1 + get_bits(r);
                break;
            }
        }
        return;
    }
    // The weight of the bit this scan adds: with approx_low_ 1, a new or corrected term changes by
    // 2.
    const int32_t p1 = 1 << approx_low_;
    const int32_t m1 = -p1;
    auto refine = [&](int16_t* coef) {
        // The correction moves the term away from zero. The bit is read first in the condition,
        // since it is in the stream whether or not the term already has that bit set.
        if (get_bit() && (*coef & p1) == 0) *coef = static_cast<int16_t>(*coef + (*coef >= 0 ? p1 : m1));
    };
    int32_t k = spectral_start_;
    if (k > spectral_end_) {
        if (end_of_band_run_ > 0) --end_of_band_run_;
        return;
    }
    // Positions from k to the band's end, as zig-zag bits. The walks below visit only the
    // non-zero terms (each takes a correction bit) and count zero terms by clearing bits: the
    // mask of the block stays right for the positions still ahead, since a term placed here lies
    // behind them and a correction never makes a term zero.
    const uint64_t to_end = ~uint64_t{0} >> (63 - spectral_end_);
    // The test for 63 avoids a shift by 64, which is undefined.
    auto from = [&](int32_t at) { return at > 63 ? 0 : (~uint64_t{0} << at) & to_end; };
    const uint64_t non_zero = non_zero_terms(block);
    auto refine_before = [&](int32_t stop) {
        const uint64_t before = stop > 63 ? ~uint64_t{0} : (uint64_t{1} << stop) - 1;
        for (uint64_t terms = non_zero & from(k) & before; terms; terms &= terms - 1)
            refine(block + kJpegZigZag[__builtin_ctzll(terms)]);
    };
    if (end_of_band_run_ == 0) {
        for (; k <= spectral_end_; ++k) {
            int32_t rs = decode_symbol(ac);
            int32_t r = rs >> 4, s = rs & 15;
            int32_t value = 0;
            if (s) {
                // A term that appears in a refinement scan has magnitude one at this bit position,
                // so other sizes mean damage.
                if (s != 1) fail(kJpegCorruptData);
                // The sign bit precedes the correction bits of the terms passed over, so it is
                // read before refine_before runs.
                value = get_bit() ? p1 : m1;
            } else if (r != 15) {
                // Unlike in the first pass the full count is kept, because this block still needs
                // its corrections below and is counted off there.
                end_of_band_run_ = (1 << r) + get_bits(r);
                break;
            }
            // Skip r zero terms; the next zero term is where the new term goes (or the band ends).
            uint64_t zeros = ~non_zero & from(k);
            // Say k = 5, the term at 6 is non-zero and 7 and 8 are zero. With r = 1, position 5 is
            // skipped, stop becomes 7, the term at 6 is refined and the new one goes to 7.
            for (; r > 0 && zeros; --r) zeros &= zeros - 1;
            const int32_t stop = zeros ? __builtin_ctzll(zeros) : spectral_end_ + 1;
            refine_before(stop);
            k = stop;
            // For the sixteen-zero code value is 0: fifteen zeros are skipped, the sixteenth is
            // where k stops, and the loop steps past it.
            if (value && k < 64) block[kJpegZigZag[k]] = static_cast<int16_t>(value);
        }
    }
    if (end_of_band_run_ > 0) {
        // Inside a band run every remaining non-zero term takes its correction bit.
        if (k <= spectral_end_) refine_before(64);
        --end_of_band_run_;
    }
}

void JpegDecoder::emit_progressive_row() {
    // Rows come out strictly in order, one per call, from the stores that begin() filled.
    int32_t my = output_mcu_row_++;
    // Quantizers in natural order, so dequantizing is one product per position.
    int16_t natural_q[4][64];
    for (int32_t ci = 0; ci < frame_components; ++ci) {
        const int16_t* q = quant_tables_[comp_[ci].quant_selector];
        for (int32_t k = 0; k < 64; ++k) natural_q[ci][kJpegZigZag[k]] = q[k];
    }
    // A component no scan gave terms past the DC (or rows no scan reached) reads as zero.
    for (int32_t ci = 0; ci < frame_components; ++ci) clear_ac_rows(ci, (my + 1) * comp_[ci].v);
    for (int32_t mx = 0; mx < frame_mcus_across_; ++mx) {
        int32_t b = 0;
        for (int32_t ci = 0; ci < frame_components; ++ci) {
            const JpegFrameComponent& c = comp_[ci];
            const int16_t* q = natural_q[ci];
            for (int32_t by = 0; by < c.v; ++by)
                for (int32_t bx = 0; bx < c.h; ++bx, ++b) {
                    size_t at = static_cast<size_t>(my * c.v + by) * dc_store_[ci].blocks_across +
                                static_cast<size_t>(mx * c.h + bx);
                    const int16_t* src = ac_store_[ci].block_rows[my * c.v + by] + static_cast<size_t>(mx * c.h + bx) * 64;
                    int16_t* dst = mcu_coefs_ + b * 64;
                    // The transform variants all give the same samples, so the count only tells
                    // DC alone (1), DC and the first AC term (2), terms only in the top-left
                    // 4 x 4 corner (10, the zig-zag positions that corner holds first), or
                    // anything more (64).
#if defined(__SSE2__)
                    const __m128i left_half = _mm_set_epi16(0, 0, 0, 0, -1, -1, -1, -1);
                    const __m128i past_second = _mm_set_epi16(-1, -1, -1, -1, -1, -1, 0, 0);
                    __m128i outside_corner = _mm_setzero_si128(), beyond = _mm_setzero_si128();
                    for (int32_t r = 0; r < 8; ++r) {
                        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 8 * r));
                        const __m128i qr = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 8 * r));
                        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 8 * r), _mm_mullo_epi16(v, qr));
                        // Collects terms outside the top-left 4 x 4 corner: columns 4 to 7 of the
                        // upper four rows and everything in the lower four. The stored terms are
                        // tested, not their products with the quantisers.
                        outside_corner = _mm_or_si128(outside_corner, r < 4 ? _mm_andnot_si128(left_half, v) : v);
                        beyond = _mm_or_si128(beyond, r == 0 ? _mm_and_si128(past_second, v) : v);
                    }
                    const __m128i zero = _mm_setzero_si128();
                    const bool has_beyond = _mm_movemask_epi8(_mm_cmpeq_epi16(beyond, zero)) != 0xFFFF;
                    const bool corner_only = _mm_movemask_epi8(_mm_cmpeq_epi16(outside_corner, zero)) == 0xFFFF;
                    // DC has its own store and slot 0 of the AC block stays zero, so this must
                    // follow the loop that writes the products.
                    dst[0] = static_cast<int16_t>(dc_store_[ci].data[at] * q[0]);
                    block_coef_count_[b] = has_beyond ? (corner_only ? 10 : 64) : (src[1] ? 2 : 1);
#else
                    uint32_t beyond_first = 0;
                    for (int32_t pos = 0; pos < 64; ++pos) {
                        dst[pos] = static_cast<int16_t>(src[pos] * q[pos]);
                        // Position 1 is the first AC term in both orders, so positions from 2 on
                        // decide whether there is more than that.
                        if (pos > 1) beyond_first |= static_cast<uint16_t>(src[pos]);
                    }
                    dst[0] = static_cast<int16_t>(dc_store_[ci].data[at] * q[0]);
                    block_coef_count_[b] = beyond_first ? 64 : (src[1] ? 2 : 1);
#endif
                }
        }
        transform_mcu(mx);
    }
}

// ---------------------------------------------------------------- whole image

// The whole-image decode; with bounds, a frame past them or a stream too short for it is refused
// before anything is allocated.
uint8_t* jpeg_decode_whole(JpegStream* stream, int32_t* width, int32_t* height, int32_t* component_count,
                      const JpegBounds* bounds, JpegRefusal* refusal) {
    // Every early return then reads as damaged unless a more exact reason is set on the way.
    if (refusal) *refusal = JpegRefusal::damaged;
    if (!component_count) return nullptr;
    *component_count = 0;
    if (!stream || !width || !height) return nullptr;
    JpegDecoder decoder(stream);
    // The header alone has been read at this point. The size is passed out next, so a caller still
    // gets it when the picture is refused for its bounds.
    if (decoder.error_code) return nullptr;
    *width = decoder.width;
    *height = decoder.height;
    *component_count = decoder.frame_components;
    if (bounds) {
        // In 64 bits, so the product is compared in the type of max_pixels.
        const int64_t w = decoder.width, h = decoder.height;
        if (w > bounds->max_side || h > bounds->max_side || w * h > bounds->max_pixels) {
            *refusal = JpegRefusal::too_large;
            return nullptr;
        }
        // Each 8 x 8 block of the image needs at least one bit, so an input shorter than blocks /
        // 8 bytes cannot be complete: 4096 x 4096 has 262144 blocks and needs 32768 bytes. A
        // negative input_bytes turns this test off.
        const int64_t blocks = ((w + 7) / 8) * ((h + 7) / 8);
        if (bounds->input_bytes >= 0 && bounds->input_bytes < blocks / 8) {
            *refusal = JpegRefusal::cut;
            return nullptr;
        }
        // Has to be set before begin(), which already decodes progressive scans and checks for a
        // cut.
        decoder.refuse_cut = true;
    }
    const auto failed = [&]() -> uint8_t* {
        if (refusal && decoder.cut) *refusal = JpegRefusal::cut;
        return nullptr;
    };
    if (decoder.begin() != kJpegOk) return failed();
    const int32_t w = decoder.width, h = decoder.height;
    // The image is a block of the engine heap that passes to the caller on success; the failure
    // paths below free it.
    auto* pixels = static_cast<uint8_t*>(engine_heap().allocate(static_cast<size_t>(w) * 4 * static_cast<size_t>(h)));
    if (!pixels) return nullptr;
    if (decoder.frame_components != 1) {
        // Colour lines are already RGBA: straight into the image.
        if (decoder.decode_image_into(pixels, static_cast<size_t>(w) * 4) != kJpegOk) {
            engine_heap().free(pixels);
            return failed();
        }
        if (refusal) *refusal = JpegRefusal::none;
        return pixels;
    }
    for (int32_t y = 0; y < h; ++y) {
        // Grey comes as one byte per pixel and is widened here to RGBA with full alpha.
        uint8_t* row = pixels + static_cast<size_t>(y) * w * 4;
        const uint8_t* line = nullptr;
        int32_t length = 0;
        if (decoder.decode_scanline(&line, &length) != kJpegOk) {
            engine_heap().free(pixels);
            return failed();
        }
        int32_t x = 0;
#if defined(__SSE2__)
        const __m128i alpha = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
        // Sixteen grey bytes become 64: doubling twice repeats each value four times, and the OR
        // sets the fourth byte to 255.
        for (; x + 16 <= w; x += 16) {
            const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + x));
            const __m128i gg_lo = _mm_unpacklo_epi8(g, g), gg_hi = _mm_unpackhi_epi8(g, g);
            __m128i* dst = reinterpret_cast<__m128i*>(row + x * 4);
            _mm_storeu_si128(dst, _mm_or_si128(_mm_unpacklo_epi16(gg_lo, gg_lo), alpha));
            _mm_storeu_si128(dst + 1, _mm_or_si128(_mm_unpackhi_epi16(gg_lo, gg_lo), alpha));
            _mm_storeu_si128(dst + 2, _mm_or_si128(_mm_unpacklo_epi16(gg_hi, gg_hi), alpha));
            _mm_storeu_si128(dst + 3, _mm_or_si128(_mm_unpackhi_epi16(gg_hi, gg_hi), alpha));
        }
#endif
        // The last pixels of a line, up to 15 after the vector loop, or the full line without it.
        for (; x < w; ++x) {
            row[x * 4] = row[x * 4 + 1] = row[x * 4 + 2] = line[x];
            row[x * 4 + 3] = 255;
        }
    }
    if (refusal) *refusal = JpegRefusal::none;
    return pixels;
}

// Decodes without limits on size, and a stream that ends early is not refused for that: the
// missing data is read as fill bits.
uint8_t* jpeg_decode_rgba(JpegStream* stream, int32_t* width, int32_t* height, int32_t* component_count) {
    return jpeg_decode_whole(stream, width, height, component_count, nullptr, nullptr);
}

uint8_t* jpeg_decode_rgba(JpegStream* stream, int32_t* width, int32_t* height, int32_t* component_count,
                          const JpegBounds& bounds, JpegRefusal* refusal) {
    // With bounds given, jpeg_decode_whole writes its refusal without a null check, so a caller
    // who passes none gets this stand-by variable.
    JpegRefusal ignored;
    return jpeg_decode_whole(stream, width, height, component_count, &bounds, refusal ? refusal : &ignored);
}
