#pragma once
// JPEG decoder: Huffman-coded baseline, extended sequential and progressive frames with 8-bit
// samples, grey or YCbCr 4:4:4, 4:2:2, 4:4:0 and 4:2:0, delivered one output line at a time or
// as a whole RGBA image. Every allocation of a decoder comes from its own chain of blocks, freed
// in one sweep when it ends or fails.
#include <cstddef>
#include <cstdint>
#include <cstdio>

// Results of the entry points.
constexpr int32_t kJpegOk = 0;
constexpr int32_t kJpegFailed = -1;
constexpr int32_t kJpegDone = 1;

// Error codes recorded in JpegDecoder::error_code (values are fixed; -242, -236, -233 unused).
#define JPEG_ERROR_CODES(X)                  \
    X(kJpegBadHuffmanCounts, -256)           \
    X(kJpegBadHuffmanIndex, -255)            \
    X(kJpegBadHuffmanSegment, -254)          \
    X(kJpegBadQuantSegment, -253)            \
    X(kJpegBadQuantIndex, -252)              \
    X(kJpegBadPrecision, -251)               \
    X(kJpegBadHeight, -250)                  \
    X(kJpegBadWidth, -249)                   \
    X(kJpegTooManyComponents, -248)          \
    X(kJpegBadFrameLength, -247)             \
    X(kJpegBadSegmentLength, -246)           \
    X(kJpegBadRestartIntervalLength, -245)   \
    X(kJpegBadScanLength, -244)              \
    X(kJpegBadScanComponent, -243)           \
    X(kJpegArithmeticCoding, -241)           \
    X(kJpegUnexpectedMarker, -240)           \
    X(kJpegNotJpeg, -239)                    \
    X(kJpegUnsupportedFrame, -238)           \
    X(kJpegShortQuantTable, -237)            \
    X(kJpegMissingQuantTable, -235)          \
    X(kJpegMissingHuffmanTable, -234)        \
    X(kJpegUnsupportedComponents, -232)      \
    X(kJpegUnsupportedSampling, -231)        \
    X(kJpegCorruptData, -230)                \
    X(kJpegBadRestartMarker, -229)           \
    X(kJpegRowTooWide, -228)                 \
    X(kJpegBadSpectralSelection, -227)       \
    X(kJpegBadSuccessiveApproximation, -226) \
    X(kJpegReadFailed, -225)                 \
    X(kJpegOutOfMemory, -224)

#define JPEG_DECLARE_CODE(name, value) constexpr int32_t name = value;
JPEG_ERROR_CODES(JPEG_DECLARE_CODE)
#undef JPEG_DECLARE_CODE

// Abstract input. read copies up to max_bytes into buffer and returns the count, or -1 on
// failure; it sets *at_end when the input is exhausted.
class JpegStream {
public:
    virtual ~JpegStream() = default;
    virtual int32_t read(uint8_t* buffer, int32_t max_bytes, bool* at_end) = 0;
};

// A file opened by its creator (binary reading); closed by the destructor.
class JpegFileStream final : public JpegStream {
public:
    explicit JpegFileStream(FILE* file = nullptr) : file(file) {}
    ~JpegFileStream() override;
    int32_t read(uint8_t* buffer, int32_t max_bytes, bool* at_end) override;

    FILE* file = nullptr;
    bool ended = false;
    bool failed = false;
};

// Bytes in memory, not owned.
class JpegMemoryStream final : public JpegStream {
public:
    JpegMemoryStream(const uint8_t* data, int32_t size) : data_(data), size_(size < 0 ? 0 : size) {}
    int32_t read(uint8_t* buffer, int32_t max_bytes, bool* at_end) override;

private:
    const uint8_t* data_;
    int32_t size_;
    int32_t position_ = 0;
};

enum class JpegScanType : int32_t { Grey, Ycc444, Ycc422, Ycc440, Ycc420 };

struct JpegBounds;
enum class JpegRefusal;

// Built decode table of one DHT table: codes of up to 11 bits resolve in one look-up; longer
// codes by the canonical per-length limits.
struct JpegHuffmanTable {
    static constexpr int kFastBits = 11;
    uint16_t fast[1 << kFastBits];  // (length << 8) | symbol, 0 when the code is longer
    // For AC use: codes whose magnitude bits also fit in the first 11 bits, resolved whole:
    // (value << 8) | (run << 4) | (code length + magnitude bits); 0 otherwise. Values
    // outside -128..127 are left to the general path.
    int16_t fast_ac[1 << kFastBits];
    int32_t max_code[18];           // largest code of each length, -1 when none
    int32_t value_offset[17];       // symbol index minus first code of each length
    uint8_t symbols[256];
};

struct JpegCoefficientBuffer {
    int16_t* data = nullptr;
    int32_t blocks_across = 0;
    int32_t blocks_down = 0;
    int32_t coefs_per_block = 0;  // 1 for DC stores, 64 for AC stores
    int16_t** block_rows = nullptr;  // AC stores: where each block row starts (data is unused)
};

struct JpegFrameComponent {
    int32_t id = 0;
    int32_t h = 0;
    int32_t v = 0;
    int32_t quant_selector = 0;
    int32_t blocks_across = 0;
    int32_t blocks_down = 0;
    int32_t dc_table = 0;
    int32_t ac_table = 0;
    int32_t dc_predictor = 0;
    int32_t block_row = 0;
};

class JpegDecoder {
public:
    // Reads the stream up to and including the frame header; check error_code before using
    // width, height and frame_components.
    explicit JpegDecoder(JpegStream* stream);
    ~JpegDecoder();
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;

    int32_t begin();
    // One output line: grey frames 1 byte per pixel, colour frames R, G, B, 255.
    int32_t decode_scanline(const uint8_t** line, int32_t* length);

    JpegStream* stream;
    int32_t error_code = 0;
    // Set before begin(): a stream that ends (its input, or at an EOI within a scan's data)
    // before the data of an MCU row, or a progressive one whose input ends before its EOI, fails
    // with kJpegCorruptData and `cut` set, instead of decoding the missing data as the 1-bits
    // that follow a marker. Readers of whole files set it: a file cut short then costs no
    // decoding of pixels it does not hold.
    bool refuse_cut = false;
    bool cut = false;
    bool is_ready = false;
    int32_t is_progressive = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t frame_components = 0;

    // Exposed for tests: the integer 8 x 8 inverse transform of natural-order coefficients of
    // which only the first coef_count zig-zag positions may be non-zero, written with the given
    // row stride, and the same transform with no shortcut.
    static void idct_block(const int16_t* coefs, int32_t coef_count, uint8_t* out, int32_t stride);
    static void idct_full(const int16_t* coefs, uint8_t* out, int32_t stride);
    // DCT-domain enlargement of one chroma block into four 8 x 8 quadrant blocks (top-left,
    // top-right, bottom-left, bottom-right, 64 bytes each).
    // `coef_count`: how many zig-zag positions may be non-zero (rows below their reach are
    // skipped); 64 when unknown.
    static void upsample_chroma_block(const int16_t* coefs, uint8_t* out, int32_t coef_count = 64);
    // The same enlargement in 32-bit scalar arithmetic: the reference the vector form matches
    // exactly, and its fallback.
    static void upsample_chroma_block_scalar(const int16_t* coefs, uint8_t* out, int32_t coef_count = 64);

private:
    friend uint8_t* jpeg_decode_whole(JpegStream*, int32_t*, int32_t*, int32_t*, const JpegBounds*, JpegRefusal*);

    struct Failure {
        int32_t code;
    };

    [[noreturn]] void fail(int32_t code);
    void* allocate(size_t size, bool zero);
    void free_blocks();

    // Input.
    void refill();
    uint32_t fetch_byte();
    void push_back(uint8_t byte);
    uint32_t read_u8() { return fetch_byte(); }
    uint32_t read_u16();
    inline uint32_t entropy_byte();
    uint32_t entropy_byte_slow();
    // The bit reader's state, copied to a local by loops that keep it in registers.
    struct BitWindow {
        uint64_t window;
        int32_t count;
    };
    inline void fill_bits(BitWindow& bits);
    inline int32_t decode_symbol(const JpegHuffmanTable& table, BitWindow& bits);
    inline int32_t receive_extend(int32_t s, BitWindow& bits);
    inline void fill_bits();
    inline int32_t get_bits(int32_t n);
    inline int32_t get_bit();
    inline int32_t decode_symbol(const JpegHuffmanTable& table);
    inline int32_t receive_extend(int32_t s);
    void reset_bits();

    // Headers.
    void locate_soi();
    int32_t next_marker();
    void read_dht();
    void read_dqt();
    void read_frame_header(int32_t marker);
    void read_sos();
    bool start_scan();
    void build_huffman(int32_t index);
    void process_restart();

    // Frame and rows.
    void prepare_frame();
    void compute_scan_layout();
    void decode_mcu_row();
    void decode_block_sequential(int32_t block);
    void transform_mcu(int32_t mcu);
    // Colour conversion of up to eight pixels of one line from their luma and chroma rows
    // (chroma halved across with shift 1).
    void convert_run(uint8_t* px, const uint8_t* yr, const uint8_t* cbr, const uint8_t* crr, int32_t n, int32_t shift) const;
    // Every line of one MCU's samples into the image at `out`, `pixels` columns of it.
    void convert_mcu(const uint8_t* samples, uint8_t* out, int32_t pixels) const;
    void emit_line(uint8_t* out, int32_t line);
    // The next output line written to `out` (line_bytes_ bytes); kJpegOk, kJpegDone or kJpegFailed.
    int32_t decode_line_into(uint8_t* out);
    // Every remaining line of a colour frame into `image` (rows `row_bytes` apart); kJpegOk or
    // kJpegFailed.
    int32_t decode_image_into(uint8_t* image, size_t row_bytes);

    // Progressive.
    void decode_progressive_scans();
    void decode_progressive_block(int32_t comp, int32_t bx, int32_t by);
    void emit_progressive_row();
    // Clears the first `rows` block rows of a component's coefficient plane where not yet done.
    void clear_ac_rows(int32_t comp, int32_t rows);

    struct MemoryBlockHeader {
        MemoryBlockHeader* next;
        size_t used;
        size_t capacity;
    };
    MemoryBlockHeader* blocks_ = nullptr;

    JpegFrameComponent comp_[4];
    int32_t scan_component_count_ = 0;
    int32_t scan_component_index_[4] = {};
    int32_t spectral_start_ = 0, spectral_end_ = 63, approx_high_ = 0, approx_low_ = 0;
    int16_t* quant_tables_[4] = {};
    uint8_t* dht_counts_[8] = {};
    uint8_t* dht_symbols_[8] = {};
    JpegHuffmanTable* huffman_[8] = {};
    int32_t restart_interval_ = 0, mcus_to_restart_ = 0, expected_rst_ = 0;
    int32_t end_of_band_run_ = 0;
    JpegScanType scan_type_ = JpegScanType::Grey;
    int32_t blocks_per_mcu_ = 0, mcu_width_ = 8, mcu_height_ = 8;
    int32_t scan_mcus_across_ = 0, scan_mcus_down_ = 0;
    int32_t frame_mcus_across_ = 0, frame_mcus_down_ = 0;
    int32_t frame_blocks_per_row_ = 0;
    int32_t scan_blocks_per_mcu_ = 0;
    int32_t mcu_block_component_[10] = {};
    int32_t block_coef_count_[10] = {};
    int16_t* mcu_coefs_ = nullptr;
    uint8_t* mcu_row_samples_ = nullptr;
    int32_t upsampled_blocks_per_mcu_ = 0;
    bool dct_domain_chroma_ = false;
    int32_t samples_blocks_per_mcu_ = 0;
    JpegCoefficientBuffer dc_store_[4];
    JpegCoefficientBuffer ac_store_[4];
    int32_t ac_rows_cleared_[4] = {};
    int32_t output_mcu_row_ = 0;
    int32_t bytes_per_pixel_ = 1;
    int32_t line_bytes_ = 0, line_capacity_ = 0;
    uint8_t* line_buffer_ = nullptr;
    int32_t lines_remaining_ = 0, mcu_row_lines_remaining_ = 0;
    // While set, each transformed MCU is converted at once into these image rows.
    uint8_t* image_rows_ = nullptr;
    size_t image_row_bytes_ = 0;
    int32_t cr_to_r_[256], cb_to_b_[256], cr_to_g_[256], cb_to_g_[256];

    // Bit reader: the next bits at the top of a 64-bit window.
    uint64_t bit_window_ = 0;
    int32_t bit_count_ = 0;

    static constexpr int32_t kFront = 128, kData = 8192, kBack = 128;
    uint8_t input_[kFront + kData + kBack];
    uint8_t* input_cursor_ = nullptr;
    int32_t input_remaining_ = 0;
    bool input_ended_ = false;
    bool input_exhausted_ = false;  // a byte was asked for after the stream's last one
    uint32_t fill_marker_ = 0;      // the marker whose 1-bits the entropy reader is taking, 0 for none
    void check_not_cut();
    int32_t eoi_phase_ = 0;
};

// Whole-image decode into a tightly packed RGBA buffer from the engine heap (caller frees it
// with the heap), or null on any failure. component_count is set to 0 first, then to the
// frame's component count once the header is read.
uint8_t* jpeg_decode_rgba(JpegStream* stream, int32_t* width, int32_t* height, int32_t* component_count);

// The bounds of a reader of whole picture files: the longest side and the most pixels it takes,
// and the stream's length in bytes (-1 when unknown).
struct JpegBounds {
    int32_t max_side;
    int64_t max_pixels;
    int64_t input_bytes;
};
enum class JpegRefusal { none, damaged, too_large, cut };
// The same decode for a reader of whole files: the frame header is read first and a frame past
// the bounds is refused (too_large) before anything is allocated or decoded; a stream shorter
// than its frame can be (every 8 x 8 block of a frame codes its DC term in one bit at least) or
// one that ends before its last MCU row's data (refuse_cut) is refused as cut; any other failure
// is damaged. width and height are the frame's as its header states them, once read.
uint8_t* jpeg_decode_rgba(JpegStream* stream, int32_t* width, int32_t* height, int32_t* component_count,
                          const JpegBounds& bounds, JpegRefusal* refusal);

// Zig-zag index -> natural (row-major) position.
extern const uint8_t kJpegZigZag[64];
