// The text block: title and body layout, its natural height, its cached drawing and its script
// class.
#include "ui/widgets/ui_text_block.h"

#include <algorithm>
#include <cstring>

#include "script/binding/named_resource_service.h"
#include "ui/core/ui_constants.h"
#include "ui/core/ui_skin_pieces.h"
#include "ui/widgets/ui_item_list.h"
#include "ui/widgets/ui_text.h"
#include "ui/widgets/ui_widget_constants.h"

// Lays out a title and a body, works out the height they need and draws them as a panel through a
// cached draw list, with Lua bindings on top. set_text records the body height at layout time, and
// height() later adds paddings to it, or to the given image height while an image is held. The
// setters invalidate the node, so draw_content records frame, title and body anew in that order.
// Measuring and wrapping need the context, and images need the resource service found at
// construction. The block owns one reference each to its title and its image.
LuaBoundClass g_ui_text_block_class;
LuaBoundClass g_ui_text_block_align_enum;
extern LuaBoundClass g_ui_blend_class;

UiTextBlock::UiTextBlock() : title(name_add_ref(g_empty_name)) {}

// The service is only looked up, not owned. A block built without an environment has none, so
// set_body_image gives it no image.
UiTextBlock::UiTextBlock(UiEnvironment* environment)
    : UiNode(environment, 128, 1024), title(name_add_ref(g_empty_name)) {
    if (environment) resources = static_cast<NamedResourceService*>(environment->find(kEnvTextureService));
}

UiTextBlock::~UiTextBlock() {
    release_image();
    name_release(title);
}

// Clearing the pointer keeps the reference from being released twice, since dispose, the
// destructor and set_body_image all come through here.
void UiTextBlock::release_image() {
    named_resource_release(image);
    image = nullptr;
}

// With fit, a title measuring 150 makes title_width 150 + 32 = 182. Without it, the default
// title_width of 224 leaves 224 - 32 = 192 for the text. Without a context the title is stored as
// given and title_width stays unchanged.
void UiTextBlock::set_title(const char* text, bool fit) {
    const char* t = text ? text : "";
    const float s = world_scale();
    NameHandle* next;
    if (fit || !context) {
        next = StringPool::instance().intern(t);
        if (fit && context) title_width = context->measure_text(t, kTextBlockTitleFont, s) + kTextBlockTitlePadding;
    } else {
        const std::string wrapped =
            context->wrap_text(t, kTextBlockTitleFont, s, 2, title_width - kTextBlockTitlePadding);
        next = StringPool::instance().intern(wrapped.c_str());
    }
    // Released only after the new title is interned, so text may point into the old title. The
    // reference from intern passes straight to title, so no further one is taken.
    name_release(title);
    title = next;
    invalidate();
}

// Clearing first means that a block without a context ends up with no body and height 0 instead of
// the previous text. An image that is held stays and keeps hiding the text until it is replaced.
void UiTextBlock::set_text(const char* text) {
    body_lines.clear();
    body_text_height = 0.0f;
    if (context) {
        // The body is laid out and measured at scale 1, while draw_content draws it at the world
        // scale. A node 400 wide wraps its body at 400 * 0.9 = 360.
        ui_layout_text_lines(*context, body_lines, text ? text : "", kTextBlockBodyFont, 1.0f, 1,
                             width() * kTextBlockBodyWidthFactor, kTextLineHeight);
        body_text_height = body_lines.total_height(*context, kTextBlockBodyFont, 1.0f);
    }
    invalidate();
}

// The value sets the title position and the alignment of the body lines. draw_content treats
// anything other than right or centred as left.
void UiTextBlock::set_text_align(uint8_t align) {
    alignment = align;
    invalidate();
}

void UiTextBlock::set_text_colour(int32_t c0, int32_t c1, int32_t c2, int32_t c3) {
    // Masking before the shift keeps large or negative values out of the neighbouring bytes: 0x11,
    // 0x22, 0x33, 0x44 give 0x44332211.
    text_colour = (static_cast<uint32_t>(c0) & 0xFFu) | (static_cast<uint32_t>(c1) & 0xFFu) << 8 |
                  (static_cast<uint32_t>(c2) & 0xFFu) << 16 | (static_cast<uint32_t>(c3) & 0xFFu) << 24;
    use_text_colour = 1;
    invalidate();
}

void UiTextBlock::set_body_image(const char* name, float height) {
    // Acquired before the old image is released, so setting the same name again does not drop the
    // last reference in between.
    NamedResourceHandle* next = resources && name ? resources->acquire(name) : nullptr;
    release_image();
    image = next;
    // The height comes from the caller and not from the resource, so height() gives the same
    // answer before and after the image has loaded.
    image_height = height;
    invalidate();
}

// The widest body line at the world scale, not the width available to the body. It is unaffected
// by a held image.
float UiTextBlock::body_width() const { return body_lines.max_width(world_scale()); }

float UiTextBlock::height() {
    // With the default paddings, body text 100 high gives 2 * 12 + 2 * 42 + 100 = 208, and an
    // image of height 100 gives 2 * 12 + 2 * 32 + 100 = 188. The header band is not part of this
    // height; draw_content adds it.
    const float content = image ? 2.0f * image_padding + image_height : 2.0f * body_padding + body_text_height;
    return 2.0f * outer_padding + content + extra_height;
}

float UiTextBlock::frame_sprite_width() const {
    if (!context) return 0.0f;
    const UiAtlasRect r = context->atlas_rect(kTextBlockFrameSprite);
    // The atlas width is scaled and then reduced by the header gap of 4. Without a context there
    // is no atlas to ask, and the result is 0.
    return (r.right - r.left) * kAtlasPixelScale - kTextBlockHeaderGap;
}

// Everything is recorded back to front, and the recorded list is replayed until the block is
// invalidated or the atlas changes.
void UiTextBlock::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    if (!draw_list) return;
    if (!is_cache_valid() || ctx->atlas_changed) {
        DrawList2D* dl = draw_list;
        dl->clear();
        const float X = absolute_x(), Y = absolute_y(), W = width(), H = height();
        const float A = world_alpha(), S = world_scale(), m = frame_margin, o = header_height;
        if (show_frame) {
            // The frame is recorded first so that the header band and the body background lie on
            // it. With W 300, H 208, margin 10 and header 48 it starts 10 left of and above the
            // node and measures 320 by 208 + 48 + 20 = 276.
            ui_draw_skin_piece(19, dl, *ctx, kTextBlockFrameColour, X - m, Y - m, W + 2.0f * m,
                               H + o + m * kTextBlockFrameFactor, A, 0.0f, 3);
            ui_draw_skin_piece(22, dl, *ctx, kTextBlockFrameColour, X, Y, W, o, A, 0.0f, 3);
            ui_draw_skin_piece(20, dl, *ctx, kTextBlockFrameColour, X, Y + o + kTextBlockHeaderGap, W, H, A, 0.0f, 3);
        }
        const float ts = S * title_scale;
        const char* t = title->c_str();
        const float tw = ctx->measure_text(t, kTextBlockTitleFont, ts);
        float th = 0.0f;
        // The height is the number of lines times the line height, so a title with one line break
        // counts as two lines. At scale 0 it stays 0 and the font size is not set.
        if (ts != 0.0f) {
            const auto lines = static_cast<float>(std::count(t, t + title->length(), '\n') + 1);
            th = lines * ctx->set_font_size(kTextBlockTitleFont, ts);
        }
        // Left is the starting case. line_code carries the same choice to the body lines, so title
        // and body are aligned alike.
        float tx = X;
        int32_t line_code = 0;
        if (alignment == kTextBlockRight) {
            tx = X + W - tw;
            line_code = 3;
        } else if (alignment == kTextBlockCentred) {
            tx = ui_floor(X + m + (W - 2.0f * m - tw) * kUiCentring);
            line_code = 1;
        }
        // Centres the title in its band using the real height of all its lines, then floors the
        // position to a whole unit.
        const float ty = ui_floor(Y + title_offset_y + (title_band_height - th) * kUiCentring);
        ctx->draw_text(nullptr, dl, t, kTextBlockTitleFont, ts, ui_colour_word(ctx->style[kTextBlockTitleStyle]), tx,
                       ty, A, scissor);
        // The body starts below the header band: with the defaults, at Y + 48 + 20 = Y + 68.
        const float by = ui_floor(Y + o + body_gap);
        bool complete = true;
        if (image) {
            // A body image still loading leaves the body empty and the cache open, so the image
            // shows as soon as it has loaded.
            if (image->is_loaded()) {
                // The image is drawn at its own pixel size, centred across the node. image_height
                // affects only the height of the block, not the size of the picture.
                const auto iw = static_cast<float>(image->width()), ih = static_cast<float>(image->height());
                dl->add_quad(image->texture_resource(), ui_floor(X + (W - iw) * kUiCentring), by, iw, ih,
                             UvRect{0.0f, 0.0f, 1.0f, 1.0f}, 0, 0.0f, kTextBlockFrameColour, A, image_blend, 0, 0.5f,
                             0.5f);
            } else {
                complete = false;
            }
        } else {
            // The colour from set_text_colour wins over the style once its flag is set; the title
            // keeps its style colour either way.
            const Colour32 colour =
                use_text_colour ? ui_colour_word(text_colour) : ui_colour_word(ctx->style[kTextBlockBodyStyle]);
            body_lines.draw(nullptr, *ctx, dl, X, by, W, H, kTextBlockBodyFont, S, colour, A, 0, line_code, scissor);
        }
        cache_valid = complete ? 1 : 0;
        cache_valid_b = cache_valid;
    }
    // Runs even while an image is still loading, so frame and title are already visible by then.
    draw_list->flush(scissor, buffer);
}

void UiTextBlock::dispose() {
    UiNode::dispose();
    release_image();
}

namespace {

UiTextBlock* block_self(lua_State* L) {
    auto* b = static_cast<UiTextBlock*>(LuaBinding::to_native(L, &g_ui_text_block_class.descriptor, 1, nullptr));
    if (!b) luaL_argerror(L, 1, "UiTextBlock expected");
    return b;
}

// A missing third argument reads as false, so a call with the text alone wraps it to the current
// title width.
int block_set_title(lua_State* L) {
    UiTextBlock* b = block_self(L);
    b->set_title(luaL_checkstring(L, 2), lua_toboolean(L, 3) != 0);
    return 0;
}

int block_set_text(lua_State* L) {
    UiTextBlock* b = block_self(L);
    b->set_text(luaL_checkstring(L, 2));
    return 0;
}

int block_set_text_align(lua_State* L) {
    UiTextBlock* b = block_self(L);
    const int32_t v = ui_enum_value(L, 2, g_ui_text_block_align_enum);
    // Checked before the cast to one byte, which would otherwise turn 256 into 0 and pass as left.
    if (v < 0 || v >= kTextBlockAlignCount) return luaL_error(L, "enumeration value %d outside 0-2", v);
    b->set_text_align(static_cast<uint8_t>(v));
    return 0;
}

int block_set_body_image(lua_State* L) {
    UiTextBlock* b = block_self(L);
    const char* name = luaL_checkstring(L, 2);
    b->set_body_image(name, static_cast<float>(luaL_checknumber(L, 3)));
    return 0;
}

int block_body_width(lua_State* L) {
    lua_pushnumber(L, block_self(L)->body_width());
    return 1;
}

int block_set_text_colour(lua_State* L) {
    UiTextBlock* b = block_self(L);
    int32_t c[4];
    // The four integers are all read before any is applied, so a bad argument leaves the old
    // colour in place. Only the low byte counts: 300 becomes 44.
    for (int i = 0; i < 4; ++i) c[i] = static_cast<int32_t>(luaL_checkinteger(L, i + 2) & 0xFF);
    b->set_text_colour(c[0], c[1], c[2], c[3]);
    return 0;
}

constexpr LuaMethod kBlockMethods[] = {{"set_title", block_set_title},           {"set_text", block_set_text},
                                       {"set_text_align", block_set_text_align}, {"set_body_image", block_set_body_image},
                                       {"body_width", block_body_width},         {"set_text_colour", block_set_text_colour}};

int block_get_show_frame(lua_State* L) {
    lua_pushboolean(L, block_self(L)->show_frame);
    return 1;
}
int block_set_show_frame(lua_State* L) {
    UiTextBlock* b = block_self(L);
    b->show_frame = lua_toboolean(L, 2) ? 1 : 0;
    b->invalidate();
    return 0;
}
int block_get_title_scale(lua_State* L) {
    lua_pushnumber(L, block_self(L)->title_scale);
    return 1;
}
int block_set_title_scale(lua_State* L) {
    UiTextBlock* b = block_self(L);
    b->title_scale = static_cast<float>(luaL_checknumber(L, 2));
    b->invalidate();
    return 0;
}
// The height without one outer_padding and without extra_height: a default block with body text
// 100 high has height 208 and reports 196.
int block_content_height(lua_State* L) {
    lua_pushnumber(L, block_self(L)->content_height());
    return 1;
}
int block_frame_sprite_width(lua_State* L) {
    lua_pushnumber(L, block_self(L)->frame_sprite_width());
    return 1;
}
constexpr LuaProperty kBlockProperties[] = {{"show_frame", block_get_show_frame, block_set_show_frame},
                                            {"title_scale", block_get_title_scale, block_set_title_scale},
                                            {"content_height", block_content_height, nullptr},
                                            {"frame_sprite_width", block_frame_sprite_width, nullptr}};

// height() is computed on each call, so paddings and extra_height written here count from the next
// call on. title_width is also overwritten by set_title with fit.
void block_members(LuaClassBuilder& b) {
    b.field("body_padding", &UiTextBlock::body_padding)
        .field("title_width", &UiTextBlock::title_width)
        .field("extra_height", &UiTextBlock::extra_height)
        .field("outer_padding", &UiTextBlock::outer_padding)
        .field("header_height", &UiTextBlock::header_height)
        .field("frame_margin", &UiTextBlock::frame_margin)
        .field("title_offset_y", &UiTextBlock::title_offset_y)
        .field("title_band_height", &UiTextBlock::title_band_height)
        .field("body_gap", &UiTextBlock::body_gap)
        .add_member("image_blend", &UiTextBlock::image_blend, ui_set_enum_int_member<g_ui_blend_class, 3>,
                    ui_push_enum_int_member<g_ui_blend_class>);
}

constexpr LuaEnumValue kAligns[] = {{"left", kTextBlockLeft}, {"right", kTextBlockRight}, {"centred", kTextBlockCentred}};
// block_set_text_align checks its range against this count, so a table that no longer matches it
// stops the build.
static_assert(std::size(kAligns) == kTextBlockAlignCount);
// The default entry of the enumeration is left, whereas a new block starts centred.
const LuaClassSpec kAlignSpec{.name = "UiTextBlockAlign",
                              .bound = &g_ui_text_block_align_enum,
                              .storage = kLuaStorageEnum,
                              .alignment = 1,
                              .enum_values = kAligns,
                              .enum_default = &kAligns[0]};
LUA_REGISTER_CLASS(kAlignSpec);

// The script class depends on both enumerations: one for set_text_align, the other for the
// image_blend member.
LuaBoundClass* const kBlockPrerequisites[] = {&g_ui_text_block_align_enum, &g_ui_blend_class};

const LuaClassSpec kTextBlockSpec{.name = "UiTextBlock",
                                  .bound = &g_ui_text_block_class,
                                  .base = &g_ui_node_class,
                                  .storage = kLuaStorageFrameworkRef,
                                  .alignment = 8,
                                  .size_of = lua_size_of<UiTextBlock>,
                                  .bound_part_offset = lua_bound_part_offset<UiTextBlock>(),
                                  .push = ui_node_push_callback,
                                  .construct = ui_construct_from_environment<UiTextBlock>,
                                  .ctor_arg_count = 1,
                                  .identity = LuaTypeIdentity::kFromInstance,
                                  .read_identity = ui_class_identity<UiTextBlock>,
                                  .methods = kBlockMethods,
                                  .properties = kBlockProperties,
                                  .members = block_members,
                                  .prerequisites = kBlockPrerequisites};
LUA_REGISTER_CLASS(kTextBlockSpec);

}  // namespace
