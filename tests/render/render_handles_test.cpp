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

template <typename To, typename From>
constexpr bool kinds_kept_apart = !std::is_convertible_v<From, To> && !std::is_constructible_v<To, From>;

static_assert(made_only_explicitly<ConstantBufferHandle>);
static_assert(made_only_explicitly<ResourceSetHandle>);
static_assert(kinds_kept_apart<ConstantBufferHandle, ResourceSetHandle>);
static_assert(kinds_kept_apart<ResourceSetHandle, ConstantBufferHandle>);

TEST(RenderHandles, RawValueRoundTripsAndZeroIsNone) {
    const ResourceSetHandle set(0xBEEF);
    EXPECT_EQ(set.value, 0xBEEF);
    EXPECT_TRUE(static_cast<bool>(set));
    EXPECT_FALSE(static_cast<bool>(kNoResourceSet));
    EXPECT_EQ(kNoResourceSet.value, 0);
    EXPECT_EQ(ResourceSetHandle{}, kNoResourceSet);
    EXPECT_EQ(kNoConstantBuffer.value, 0);
    EXPECT_EQ(ConstantBufferHandle{}, kNoConstantBuffer);
    EXPECT_EQ(ConstantBufferHandle(0x7FFF).value, 0x7FFF);
}

TEST(RenderHandles, CompareByRawValue) {
    const ResourceSetHandle a(3), b(3), c(0x8001);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a != b);
    EXPECT_TRUE(a != c);
    // Unsigned order: a value with bit 15 set sorts after small values.
    EXPECT_TRUE(a < c);
    EXPECT_FALSE(c < a);
    EXPECT_TRUE(kNoResourceSet < a);
}

}  // namespace
