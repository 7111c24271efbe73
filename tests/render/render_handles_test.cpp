/*
 * Checks the 16-bit handles that name render resources, partly while compiling and partly at run
 * time. The static assertions keep the handle kinds from being mixed up, and a failure there stops
 * the build before a test can run. The run-time tests cover the raw value, with zero meaning no
 * resource, and the ordering of handles. They also cover the resource slot, which packs a texture
 * or a buffer handle into one 16-bit number and uses the top bit to tell them apart.
 */
#include "render/render_handles.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace {

// A handle of one kind is made only on purpose: not implicitly from a plain integer, and never from
// a handle of another kind.
template <typename Handle>
constexpr bool made_only_explicitly =
    !std::is_convertible_v<uint16_t, Handle> && !std::is_convertible_v<int, Handle> &&
    std::is_constructible_v<Handle, uint16_t> && !std::is_convertible_v<Handle, uint16_t> &&
    std::is_trivially_copyable_v<Handle> && std::is_standard_layout_v<Handle> && sizeof(Handle) == 2;

// Testing constructibility as well as convertibility rules out explicit casts between kinds too.
// It looks at one direction only, so each pair is asserted twice below, with the types swapped.
template <typename To, typename From>
constexpr bool kinds_kept_apart = !std::is_convertible_v<From, To> && !std::is_constructible_v<To, From>;

static_assert(made_only_explicitly<TextureHandle>);
static_assert(made_only_explicitly<BufferHandle>);
static_assert(made_only_explicitly<ConstantBufferHandle>);
static_assert(made_only_explicitly<ResourceSetHandle>);
// resource_slot picks its overload by handle type, so a buffer handle that turned into a texture
// handle would lose its bit 15 mark.
static_assert(kinds_kept_apart<TextureHandle, BufferHandle>);
static_assert(kinds_kept_apart<BufferHandle, TextureHandle>);
static_assert(kinds_kept_apart<TextureHandle, ResourceSetHandle>);
static_assert(kinds_kept_apart<ResourceSetHandle, TextureHandle>);
static_assert(kinds_kept_apart<BufferHandle, ConstantBufferHandle>);
static_assert(kinds_kept_apart<ConstantBufferHandle, BufferHandle>);
static_assert(kinds_kept_apart<ConstantBufferHandle, ResourceSetHandle>);
static_assert(kinds_kept_apart<ResourceSetHandle, ConstantBufferHandle>);

TEST(RenderHandles, RawValueRoundTripsAndZeroIsNone) {
    // 0xBEEF has bit 15 set, showing that a set handle keeps all 16 bits.
    const ResourceSetHandle set(0xBEEF);
    EXPECT_EQ(set.value, 0xBEEF);
    EXPECT_TRUE(static_cast<bool>(set));
    EXPECT_FALSE(static_cast<bool>(kNoResourceSet));
    EXPECT_EQ(kNoResourceSet.value, 0);
    EXPECT_EQ(ResourceSetHandle{}, kNoResourceSet);
    EXPECT_EQ(kNoConstantBuffer.value, 0);
    EXPECT_EQ(ConstantBufferHandle{}, kNoConstantBuffer);
    EXPECT_EQ(ConstantBufferHandle(0x7FFF).value, 0x7FFF);
    EXPECT_EQ(kNoTexture.value, 0);
    EXPECT_EQ(TextureHandle{}, kNoTexture);
    EXPECT_FALSE(static_cast<bool>(kNoBuffer));
    EXPECT_EQ(kNoBuffer.value, 0);
    EXPECT_EQ(BufferHandle{}, kNoBuffer);
    EXPECT_EQ(BufferHandle(0x1234).value, 0x1234);
}

// A resource slot is the texture's raw value, or the buffer's with bit 15 set; reading it back gives
// the kind and the handle, and none of the other kind.
TEST(RenderHandles, ResourceSlotPacksAndReadsBackEitherKind) {
    // Handles here stay within 15 bits because bit 15 of the slot carries the kind: buffer 0x1234
    // becomes 0x1234 | 0x8000 = 0x9234. An empty buffer slot is therefore 0x8000, not zero, so
    // comparing a slot with 0 doesn't detect it.
    const struct Case {
        const char* name;
        bool buffer;
        uint16_t handle;
        uint16_t slot;
    } cases[] = {
        {"texture 5", false, 5, 0x0005},        {"buffer 5", true, 5, 0x8005},
        {"texture 0x1234", false, 0x1234, 0x1234}, {"buffer 0x1234", true, 0x1234, 0x9234},
        {"largest texture", false, 0x7FFF, 0x7FFF}, {"largest buffer", true, 0x7FFF, 0xFFFF},
        {"buffer 1", true, 1, 0x8001},          {"no texture", false, 0, 0x0000},
        {"no buffer", true, 0, 0x8000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint16_t slot = c.buffer ? resource_slot(BufferHandle(c.handle)) : resource_slot(TextureHandle(c.handle));
        EXPECT_EQ(slot, c.slot);
        // Reading back starts from the slot written in the table, not the one just computed, so a
        // packing error can't hide a decoding error.
        EXPECT_EQ(resource_slot_is_buffer(c.slot), c.buffer);
        EXPECT_EQ(resource_slot_buffer(c.slot).value, c.buffer ? c.handle : 0);
        EXPECT_EQ(resource_slot_texture(c.slot).value, c.buffer ? 0 : c.handle);
    }
    // Evaluating these in static_assert also requires the packing and reading functions to stay
    // constexpr.
    static_assert(resource_slot(BufferHandle(5)) == 0x8005 && resource_slot(TextureHandle(5)) == 0x0005);
    static_assert(resource_slot_buffer(0x8005) == BufferHandle(5) && resource_slot_texture(0x0005) == TextureHandle(5));
}

TEST(RenderHandles, CompareByRawValue) {
    const ResourceSetHandle a(3), b(3), c(0x8001);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a != b);
    EXPECT_TRUE(a != c);
    // Unsigned order: a value with bit 15 set sorts after small values.
    EXPECT_TRUE(a < c);
    // Compared as signed 16-bit numbers, 0x8001 would be -32767 and come before 3, and this check
    // would fail.
    EXPECT_FALSE(c < a);
    EXPECT_TRUE(kNoResourceSet < a);
}

}  // namespace
