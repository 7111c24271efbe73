// The image icon's drawing, image ownership and script class.
#include "ui/elements/ui_image_icon.h"

#include "script/binding/named_resource_service.h"
#include "ui/core/ui_constants.h"
#include "vector/draw_list_2d.h"

// Draws one texture as a fixed square and holds a counted reference on it. The methods here change
// the image through set_image, which keeps the count balanced, and draw_content records the quad
// afresh at each call without asking whether the cache is valid.
LuaBoundClass g_ui_image_icon_class;

// After a dispose the image is already null, so this call returns at its first test and nothing is
// released twice.
UiImageIcon::~UiImageIcon() { set_image(nullptr); }

void UiImageIcon::set_image(NamedResourceHandle* handle) {
    if (handle == image) return;
    // The new reference is taken before the old one is given up, and the member is switched in
    // between, so it does not point at a released handle.
    if (handle) ++handle->references;
    NamedResourceHandle* old = image;
    image = handle;
    named_resource_release(old);
}

void UiImageIcon::dispose() {
    set_image(nullptr);
    UiNode::dispose();
}

void UiImageIcon::draw_content(UiContext*, ScissorStack* scissor, DrawBuffer* buffer) {
    if (!draw_list) return;
    draw_list->clear();
    // Without an image the cleared list is flushed empty, which removes the old icon.
    if (image) {
        const UvRect full{0.0f, 0.0f, 1.0f, 1.0f};
        draw_list->add_quad(image->texture_resource(), absolute_x(), absolute_y() + kIconOffsetY, kIconSize, kIconSize,
                            full, 0, 0.0f, Colour32{255, 255, 255, 255}, world_alpha(), 0, 0, 0.5f, 0.5f);
    }
    cache_valid = 1;
    cache_valid_b = 1;
    draw_list->flush(scissor, buffer);
}

namespace {

LuaBoundClass* const kIconPrerequisites[] = {&g_ui_constants_class};

const LuaClassSpec kIconSpec{.name = "UiImageIcon",
                             .bound = &g_ui_image_icon_class,
                             .base = &g_ui_node_class,
                             .storage = kLuaStorageFrameworkRef,
                             .alignment = 8,
                             .size_of = lua_size_of<UiImageIcon>,
                             .bound_part_offset = lua_bound_part_offset<UiImageIcon>(),
                             .push = ui_node_push_callback,
                             .construct = ui_construct_from_environment<UiImageIcon>,
                             .ctor_arg_count = 1,
                             .identity = LuaTypeIdentity::kFromInstance,
                             .read_identity = ui_class_identity<UiImageIcon>,
                             .prerequisites = kIconPrerequisites};
LUA_REGISTER_CLASS(kIconSpec);

}  // namespace
