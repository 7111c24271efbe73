// The texture table on the headless device: which device format each resource-service format code
// makes.
#include <gtest/gtest.h>

#include <memory>

#include "render/pixel_format.h"
#include "render/texture_resource.h"
#include "tests/render/execution_fixture.h"

namespace {

class TextureTableFormatTest : public ExecutionTest {};

TEST_F(TextureTableFormatTest, EachServiceFormatCodeMakesItsDeviceFormat) {
    TextureResourceTable table(device_);
    struct Case {
        int32_t code;
        uint32_t device_format;
    } const cases[] = {
        {16, gpu::kFormatR8G8B8A8Typeless},      // graphic targets: 8-bit RGBA
        {0, gpu::kFormatR8G8B8A8Typeless},       // plain named texture: 8-bit RGBA
        {34, gpu::kFormatR10G10B10A2Unorm},      // typed named texture: 10-bit colour
        {25, gpu::kFormatR32G8X24Typeless},      // depth-stencil
        {7, gpu::kFormatR8G8B8A8Typeless},       // anything else: 8-bit RGBA
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        TextureResource* r = table.create(NameArg("t"), 4, 4, c.code);
        ASSERT_NE(r, nullptr);
        const TextureInfo info = device_->texture_info(r->texture);
        EXPECT_EQ(render_format_to_dxgi(info.format, false, false), c.device_format);
        table.release(r);
    }
    EXPECT_EQ(table.count(), 0);
}

}  // namespace
