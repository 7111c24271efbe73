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

struct TextureHandleKind;
struct BufferHandleKind;
struct ConstantBufferHandleKind;
struct ResourceSetHandleKind;

using TextureHandle = RenderHandle<TextureHandleKind>;
using BufferHandle = RenderHandle<BufferHandleKind>;
using ConstantBufferHandle = RenderHandle<ConstantBufferHandleKind>;
using ResourceSetHandle = RenderHandle<ResourceSetHandleKind>;

// The handle of each kind that names nothing.
inline constexpr TextureHandle kNoTexture{0};
inline constexpr BufferHandle kNoBuffer{0};
inline constexpr ConstantBufferHandle kNoConstantBuffer{0};
inline constexpr ResourceSetHandle kNoResourceSet{0};

static_assert(sizeof(TextureHandle) == 2 && alignof(TextureHandle) == 2);
static_assert(sizeof(BufferHandle) == 2 && alignof(BufferHandle) == 2);
static_assert(sizeof(ConstantBufferHandle) == 2 && alignof(ConstantBufferHandle) == 2);
static_assert(sizeof(ResourceSetHandle) == 2 && alignof(ResourceSetHandle) == 2);

// A resource slot: one raw 16-bit value that holds either a texture or a buffer handle, as resource
// sets, draw bindings and the release queue store them. Bit 15 marks a buffer; the rest is the
// handle. These are the only places that set or test that bit.
constexpr uint16_t kBufferHandleBit = 0x8000;

constexpr uint16_t resource_slot(TextureHandle texture) { return texture.value; }
constexpr uint16_t resource_slot(BufferHandle buffer) {
    return static_cast<uint16_t>(buffer.value | kBufferHandleBit);
}
constexpr bool resource_slot_is_buffer(uint16_t slot) { return (slot & kBufferHandleBit) != 0; }
// The buffer a slot holds, or none when it holds a texture.
constexpr BufferHandle resource_slot_buffer(uint16_t slot) {
    return resource_slot_is_buffer(slot) ? BufferHandle(static_cast<uint16_t>(slot & ~kBufferHandleBit)) : kNoBuffer;
}
// The texture a slot holds, or none when it holds a buffer.
constexpr TextureHandle resource_slot_texture(uint16_t slot) {
    return resource_slot_is_buffer(slot) ? kNoTexture : TextureHandle(slot);
}
