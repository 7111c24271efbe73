// The image panel's pictures, its motion in the cell, its drawing passes and its script class.
#include "ui/widgets/ui_image_panel.h"

#include <cstring>

#include "script/binding/named_resource_service.h"
#include "script/binding/value_classes.h"
#include "ui/core/ui_skin_names.h"
#include "ui/widgets/ui_item_list.h"
#include "vector/draw_list_2d.h"

// Draws a tile's main picture through a moving texture window, with a caption over it and a second
// picture placed either on top or underneath. The setters and the script methods fill in named
// pictures and the motion's settings; advance_in_cell then moves the window in motion.uv, which
// draw_main reads when it builds a quad. draw_main also stores the quad's index in element_index,
// so that refresh_uv can move the window in a list already built, without drawing again. The badge
// is drawn by one pass or the other: badge_fills picks the underlay, otherwise the overlay places
// it by anchor, offset and pivot.
LuaBoundClass g_ui_image_panel_class;
extern LuaBoundClass g_ui_panel_element_class;

namespace {
// Gives null when the environment, its texture service or the name is missing. A handle that does
// come back carries a reference the panel owns and must release.
NamedResourceHandle* acquire_named(UiEnvironment* environment, const char* name) {
    auto* service = environment ? static_cast<NamedResourceService*>(environment->find(kEnvTextureService)) : nullptr;
    return service && name ? service->acquire(name) : nullptr;
}
}  // namespace

// The caption starts as a counted reference to the pool's empty string, so the destructor has a
// reference to drop even if no script sets a caption.
UiImagePanel::UiImagePanel(UiEnvironment* environment) : UiPanelElement(environment, 16, 0) {
    caption = name_add_ref(StringPool::instance().empty());
}

UiImagePanel::~UiImagePanel() {
    name_release(caption);
    named_resource_release(image);
    named_resource_release(badge);
}

// The pointers are cleared after the release because the destructor releases both pictures again;
// a pointer left behind would lose its reference twice. The caption stays valid until the
// destructor.
void UiImagePanel::dispose() {
    UiNode::dispose();
    named_resource_release(image);
    image = nullptr;
    named_resource_release(badge);
    badge = nullptr;
    motion.stop();
}

// The new picture is acquired before the old one is released, so setting the same name again never
// drops the last reference in between. If nothing can be acquired, the panel ends up with no
// picture and is not ready.
void UiImagePanel::set_image(UiEnvironment* environment, const char* name) {
    NamedResourceHandle* n = acquire_named(environment, name);
    named_resource_release(image);
    image = n;
}

// Anchors are fractions of the tile, pivots fractions of the drawn badge, and offsets are lengths
// that grow with the world scale. They are just stored here; draw_overlay_in_cell turns them into
// a position.
void UiImagePanel::set_badge(UiEnvironment* environment, const char* name, float anchor_x, float offset_x,
                             float anchor_y, float offset_y, float pivot_x, float pivot_y, float scale) {
    NamedResourceHandle* n = acquire_named(environment, name);
    named_resource_release(badge);
    badge = n;
    badge_anchor_x = anchor_x, badge_offset_x = offset_x, badge_anchor_y = anchor_y, badge_offset_y = offset_y;
    badge_pivot_x = pivot_x, badge_pivot_y = pivot_y, badge_scale = scale;
}

// A badge that is still loading holds back the main picture too, since draw_in_cell draws nothing
// until this is true. A panel without a badge waits for its picture alone.
bool UiImagePanel::is_ready() const { return image && image->is_loaded() && (!badge || badge->is_loaded()); }

void UiImagePanel::refresh_uv(DrawList2D* list) const {
    if (!list || element_index < 0 || element_index >= list->element_count()) return;
    DrawElement2D& e = list->element(element_index);
    if (e.vertex_count < 4) return;
    const float* uv = motion.uv;
    // Corner order is top left, top right, bottom left, bottom right, from a window stored as
    // left, top, right, bottom. It has to match the vertex order of the quad, or the picture would
    // appear twisted.
    const float corners[4][2] = {{uv[0], uv[1]}, {uv[2], uv[1]}, {uv[0], uv[3]}, {uv[2], uv[3]}};
    for (int i = 0; i < 4; ++i) {
        e.vertices[i].u = corners[i][0];
        e.vertices[i].v = corners[i][1];
    }
}

// Without a picture the sizes are passed as 0, together with a ready flag that is false in that
// case.
void UiImagePanel::advance_in_cell(float dt, float w, float h) {
    const float iw = image ? static_cast<float>(image->width()) : 0.0f;
    const float ih = image ? static_cast<float>(image->height()) : 0.0f;
    motion.advance(dt, is_ready(), iw, ih, w, h);
}

// The caller must have checked the list and the picture, as both are used without a test. Each
// call overwrites element_index, so when an underlay is drawn as well, the main picture has to
// come after it for refresh_uv to reach the right quad.
bool UiImagePanel::draw_main(DrawList2D* list, NamedResourceHandle* picture, float x, float y, float w, float h,
                             float opacity, bool shaped) {
    const UvRect uv{motion.uv[0], motion.uv[1], motion.uv[2], motion.uv[3]};
    TextureResource* t = picture->texture_resource();
    const int32_t blend = locked ? 1 : 0;
    element_index = shaped ? list->add_shaped_quad(t, x, y, w, h, uv, 4, 0.0f, 0.0f, kPanelTint, opacity, blend)
                           : list->add_quad(t, x, y, w, h, uv, 0, 0.0f, kPanelTint, opacity, blend, 0, 0.5f, 0.5f);
    return true;
}

bool UiImagePanel::draw_in_cell(DrawList2D* list, float x, float y, float w, float h, float opacity, bool) {
    if (!is_ready() || !list) return false;
    draw_main(list, image, x, y, w, h, opacity, false);
    // The default constructor leaves the caption null, hence the pointer test before its text is
    // read.
    if (context && caption && caption->c_str()[0] != '\0') {
        const float s = world_scale();
        const float tw = context->measure_text(caption->c_str(), kPanelCaptionFont, s);
        Colour32 c;
        std::memcpy(&c, &context->style[kPanelCaptionStyle], sizeof c);
        // Right-aligned: with x 100, a tile 200 wide and text 50 wide, the text starts at 100 +
        // 200 - 50 - 8 = 242. The floor keeps it on a whole pixel; the gap does not grow with the
        // world scale.
        context->draw_text(nullptr, list, caption->c_str(), kPanelCaptionFont, s, c, ui_floor(x + w - tw - kPanelTextGap),
                           y + kPanelCaptionY, opacity, nullptr);
    }
    return true;
}

// The main picture is a plain quad in a shaped tile too; the shape reaches draw_main through
// draw_underlay alone.
bool UiImagePanel::draw_in_cell_shaped(DrawList2D* list, float x, float y, float w, float h, float opacity,
                                       bool selected) {
    return draw_in_cell(list, x, y, w, h, opacity, selected);
}

void UiImagePanel::draw_overlay_in_cell(DrawList2D* list, float x, float y, float w, float h, float opacity, bool) {
    if (!list || !badge || badge_fills) return;
    const float scale = world_scale();
    const float s = scale * badge_scale;
    const float bw = static_cast<float>(badge->width()), bh = static_cast<float>(badge->height());
    // Example at world scale 1: a tile at x 0, 200 wide, anchor 1, offset -10, pivot 1 and a
    // 40-pixel badge at scale 0.5 give -10 + 200 - 20 = 170, so the badge ends 10 pixels inside
    // the right edge. badge_scale changes the badge's size but not its offset.
    const float bx = ui_floor(x + scale * badge_offset_x + w * badge_anchor_x - bw * s * badge_pivot_x);
    const float by = ui_floor(y + scale * badge_offset_y + h * badge_anchor_y - bh * s * badge_pivot_y);
    const UvRect full{kMotionFullUv[0], kMotionFullUv[1], kMotionFullUv[2], kMotionFullUv[3]};
    list->add_quad(badge->texture_resource(), bx, by, bw * s, bh * s, full, 0, 0.0f, kPanelTint, opacity,
                   locked ? 1 : 0, 0, 0.5f, 0.5f);
}

// The badge is stretched over the tile with the same motion window as the main picture, so the two
// pan and zoom together.
void UiImagePanel::draw_underlay(DrawList2D* list, float x, float y, float w, float h, float opacity, bool,
                                 bool shaped) {
    if (!list || !badge || !badge_fills) return;
    draw_main(list, badge, x, y, w, h, opacity, shaped);
}

// ---------------------------------------------------------------------------------------------
namespace {

// luaL_argerror does not return, so callers get a non-null panel. The same holds for the two
// argument readers below.
UiImagePanel* panel_self(lua_State* L) {
    auto* p = static_cast<UiImagePanel*>(LuaBinding::to_native(L, &g_ui_image_panel_class.descriptor, 1, nullptr));
    if (!p) luaL_argerror(L, 1, "UiImagePanel expected");
    return p;
}
UiEnvironment* env_arg(lua_State* L, int arg) {
    auto* e = static_cast<UiEnvironment*>(LuaBinding::to_native(L, &g_ui_environment_class.descriptor, arg, nullptr));
    if (!e) luaL_argerror(L, arg, "ServiceEnvironment expected");
    return e;
}
Float2ValueA pair_arg(lua_State* L, int arg) {
    auto* p = static_cast<Float2ValueA*>(LuaBinding::to_native(L, &g_float2_value_class.descriptor, arg, nullptr));
    if (!p) luaL_argerror(L, arg, "Float2 expected");
    return *p;
}

int image_set_image(lua_State* L) {
    UiImagePanel* p = panel_self(L);
    UiEnvironment* e = env_arg(L, 2);
    p->set_image(e, luaL_checkstring(L, 3));
    return 0;
}
int image_set_badge(lua_State* L) {
    UiImagePanel* p = panel_self(L);
    UiEnvironment* e = env_arg(L, 2);
    const char* name = luaL_checkstring(L, 3);
    // The first two pairs are anchor and offset, for x and then for y; the third is the pivot as x
    // and y.
    const Float2ValueA a = pair_arg(L, 4), b = pair_arg(L, 5), c = pair_arg(L, 6);
    const float scale = static_cast<float>(luaL_checknumber(L, 7));
    p->set_badge(e, name, a.x, a.y, b.x, b.y, c.x, c.y, scale);
    return 0;
}
int image_configure(lua_State* L) {
    UiImagePanel* p = panel_self(L);
    luaL_checktype(L, 2, LUA_TTABLE);
    p->motion.configure(L, 2);
    return 0;
}

constexpr LuaMethod kImageMethods[] = {
    {"set_image", image_set_image}, {"set_badge", image_set_badge}, {"configure", image_configure}};

void image_members(LuaClassBuilder& b) {
    b.field("caption", &UiImagePanel::caption)
        .field("content_kind", &UiImagePanel::content_kind)
        .add_bool_field("badge_fills", offsetof(UiImagePanel, badge_fills))
        .add_bool_field("spare_flag", offsetof(UiImagePanel, spare_flag));
}

// set_badge unwraps its pairs with this class's descriptor.
LuaBoundClass* const kImagePrerequisites[] = {&g_float2_value_class};

const LuaClassSpec kImagePanelSpec{.name = "UiImagePanel",
                                   .bound = &g_ui_image_panel_class,
                                   .base = &g_ui_panel_element_class,
                                   .storage = kLuaStorageFrameworkRef,
                                   .alignment = 8,
                                   .size_of = lua_size_of<UiImagePanel>,
                                   .bound_part_offset = lua_bound_part_offset<UiImagePanel>(),
                                   .push = ui_node_push_callback,
                                   .construct = ui_construct_from_environment<UiImagePanel>,
                                   .ctor_arg_count = 1,
                                   .identity = LuaTypeIdentity::kFromInstance,
                                   .read_identity = ui_class_identity<UiImagePanel>,
                                   .methods = kImageMethods,
                                   .members = image_members,
                                   .prerequisites = kImagePrerequisites};
LUA_REGISTER_CLASS(kImagePanelSpec);

}  // namespace
