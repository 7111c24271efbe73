#pragma once
// The compact path stream: one opcode byte (0 to 17) and a fixed number of operand bytes each,
// coordinates as big-endian 16-bit codes, colours as single bytes. A whole graphic is a
// GraphicData block whose stream opens with a 5,000 by 5,000 frame command, draws one or more
// shapes and ends with the end command.
#include <cstddef>
#include <cstdint>

enum PathOpcode : uint8_t {
    kOpFrame = 0,             // width, height (16-bit), pixel ratio (byte)
    kOpEnd = 1,
    kOpBeginPath = 2,
    kOpClosePath = 3,
    kOpQuadTo = 4,            // end point, control point
    kOpLineTo = 5,            // end point
    kOpSolidColour = 6,       // colour
    kOpFill = 7,
    kOpMoveTo = 8,            // point
    kOpEndShape = 9,
    kOpLinearDefault = 10,    // first colour, second colour, point
    kOpRadialDefault = 11,    // first colour, second colour, centre
    kOpBezierTo = 12,         // end point, control 1, control 2
    kOpSolidPath = 13,
    kOpHolePath = 14,
    kOpLinearGradient = 15,   // first colour, second colour, start point, end point
    kOpRadialGradient = 16,   // first colour, second colour, centre, two radii
    kOpFadeMask = 17,         // start alpha, end alpha, start point, end point
    kOpCount = 18,
};

// Operand bytes of every opcode; opcodes without operands and undefined ones (18 and up) take
// none. Every reader of streams skips operands by this one table.
extern const uint32_t kPathOperandLengths[256];
inline uint32_t path_operand_length(uint8_t opcode) { return kPathOperandLengths[opcode]; }

// The frame command every writer opens with and the stream of an empty graphic.
constexpr uint8_t kPathFrameCommand[6] = {0x00, 0x13, 0x88, 0x13, 0x88, 0x01};
constexpr uint32_t kPathFrameBytes = 6;
constexpr uint32_t kPathGraphicOverhead = 7;  // the frame command and the end byte

// Frames a graphic's stream around the `body_bytes` of operations written at
// stream + kPathFrameBytes: the frame command before them, the end command after. Returns the
// stream's whole size.
uint32_t frame_path_stream(uint8_t* stream, uint32_t body_bytes);

// Coordinates: code c is the float c x kCoordinateScale; a float v is written as the code
// trunc(v / kCoordinateScale) (low 16 bits). The scale is a binary fraction so that every code
// reads back to itself. Colours: byte b is b x kPathColourScale.
constexpr float kCoordinateScale = 0.078125f;
constexpr float kCoordinateScaleInverse = 12.8f;
constexpr float kPathColourScale = 1.0f / 255.0f;
constexpr float kPathColourScaleInverse = 255.0f;
// Shape coordinates lie in [0, kMaxCoordinate], within what the 16-bit codes carry.
constexpr float kMaxCoordinate = 5000.0f;
static_assert(kMaxCoordinate <= 65535.0f * kCoordinateScale);
// An end point this close to its path's start closes the path.
constexpr float kPointTolerance = 0.1f;
// The centre of the coordinate space: the implied end of a one-point linear gradient, and the
// implied outer radius of a one-point radial gradient.
constexpr float kDefaultLinearEnd = kMaxCoordinate * 0.5f;
constexpr float kDefaultRadialRadius = kMaxCoordinate * 0.5f;

inline uint16_t read_be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline void write_be16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
inline float decode_coordinate(const uint8_t* p) { return static_cast<float>(read_be16(p)) * kCoordinateScale; }
uint16_t encode_coordinate(float v);
uint8_t encode_colour(float v);

// A graphic's data block: capacity, used, then capacity bytes of which the first used hold the
// stream. Allocated on the engine heap (capacity + 8 bytes). Blocks also lie packed one behind
// the other at any byte offset (the graphic store's arena), so the record has byte alignment.
struct __attribute__((packed)) GraphicData {
    uint32_t capacity;
    uint32_t used;
    uint8_t* bytes() { return reinterpret_cast<uint8_t*>(this + 1); }
    const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(this + 1); }

    // A block of that capacity with nothing used; null when the heap refuses it.
    static GraphicData* allocate(uint32_t capacity);
    // A block holding a copy of the bytes (capacity = used = size).
    static GraphicData* copy_of(const uint8_t* data, uint32_t size);
    // The empty graphic: the frame command and the end byte.
    static GraphicData* empty_graphic();
    static void release(GraphicData* data);
};
static_assert(sizeof(GraphicData) == 8);
