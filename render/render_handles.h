#pragma once
// The render device's resource handles: 1-based 16-bit indices into its pools, 0 meaning none.
// Code that only passes handles along includes this header rather than the device's.
//
// A typed handle is a type of its own per kind, so passing one kind where another is wanted does
// not compile. It is made from its raw 16-bit value and gives it back only on request (`.value`);
// stored records and script values carry the raw value and convert at that edge.
#include <compare>
#include <cstdint>

template <typename Kind>
struct RenderHandle {
    uint16_t value;

    RenderHandle() = default;
    constexpr explicit RenderHandle(uint16_t raw) : value(raw) {}

    constexpr explicit operator bool() const { return value != 0; }
    friend constexpr bool operator==(RenderHandle, RenderHandle) = default;
    friend constexpr auto operator<=>(RenderHandle, RenderHandle) = default;
};

struct ConstantBufferHandleKind;
struct ResourceSetHandleKind;

// Texture and buffer handles share one 16-bit slot (a buffer sets bit 15), so they stay raw values.
using TextureHandle = uint16_t;
using BufferHandle = uint16_t;
using ConstantBufferHandle = RenderHandle<ConstantBufferHandleKind>;
using ResourceSetHandle = RenderHandle<ResourceSetHandleKind>;

// The handle of each kind that names nothing.
inline constexpr ConstantBufferHandle kNoConstantBuffer{0};
inline constexpr ResourceSetHandle kNoResourceSet{0};

static_assert(sizeof(ConstantBufferHandle) == 2 && alignof(ConstantBufferHandle) == 2);
static_assert(sizeof(ResourceSetHandle) == 2 && alignof(ResourceSetHandle) == 2);

// Where one 16-bit slot holds either kind, bit 15 marks a buffer.
constexpr uint16_t kBufferHandleBit = 0x8000;
