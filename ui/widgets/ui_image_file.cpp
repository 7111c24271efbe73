// The picture node: textures by name or from JPEG files, whole or framed drawing, presses, and
// its script class.
#include "ui/widgets/ui_image_file.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "script/binding/engine_services.h"

#include "platform/render/named_texture_desc.h"
#include "script/binding/heap.h"
#include "script/binding/named_resource_script.h"
#include "script/binding/named_resource_service.h"
#include "ui/core/ui_constants.h"
#include "ui/core/ui_texture_module.h"
#include "vector/renderer/target_handle.h"
#include "render/texture_resource.h"
#include "ui/widgets/ui_item_list.h"
#include "objects/core/fw_object.h"
#include "vector/draw_list_2d.h"
#include "vector/graphics/graphics_script.h"
#include "vector/image/image.h"
#include "vector/image/picture_file.h"
#include "vector/jpeg/jpeg_decoder.h"
#include "vector/renderer/vector_renderer.h"

// Shows one texture, fetched by name, rendered from a graphic, decoded from a JPEG file or shared
// by a script, either whole or as a strip of frames. Textures may load late: load, load_file and
// set_image clear ready_seen, and the first update that finds the texture loaded calls
// apply_ready_texture to settle the sizes and the pixel rectangle that had to wait. draw_content
// then bakes the frames into the cached draw list. The node owns one reference on its image, so
// replacing the image releases the old handle. Pointer events reach scripts as fractions of the
// node's size.
LuaBoundClass g_ui_image_file_class;
extern LuaBoundClass g_colour32_class;

namespace {
// Covers the whole texture but has a width and height of 0; add_frame_width fills in only the
// width.
constexpr ImageFrame kWholeTexture{0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f};

float clamp_unit(float v) { return v <= 0.0f ? 0.0f : v >= 1.0f ? 1.0f : v; }

// The graphic drawn by the renderer into a target of the renderer's own size.
NamedResourceHandle* graphic_target_handle(VectorRenderer* renderer, GraphicItem* graphic) {
    return renderer ? render_graphic_picture(renderer, graphic, renderer->target_template, nullptr) : nullptr;
}
}  // namespace

UiImageFile::UiImageFile(UiEnvironment* environment) : UiNode(environment, 32, 0) {
    if (environment) {
        textures = static_cast<NamedResourceService*>(environment->find(kEnvTextureService));
        vector_renderer = static_cast<VectorRenderer*>(environment->find(kEnvVectorRenderer));
    }
}

UiImageFile::~UiImageFile() { named_resource_release(image); }

// A graphic wins over the name, even when there is no renderer and the result is null. Nothing is
// invalidated here: clearing ready_seen makes the next update with a loaded texture do that
// through apply_ready_texture.
void UiImageFile::load(const char* name, GraphicItem* graphic) {
    named_resource_release(image);
    if (graphic) image = graphic_target_handle(vector_renderer, graphic);
    else image = textures && name ? textures->acquire(name) : nullptr;
    ready_seen = 0;
}

bool UiImageFile::load_file(const char* path) {
    // Only a regular file is read, opened without waiting and at most as large as a picture file
    // of the image objects; the JPEG's header is read first, and a picture past the bound of the
    // engine's picture readers or a file cut before its pixels is refused (reported) before it is
    // decoded.
    std::string bytes, problem;
    // A refused file leaves the current picture alone, so the result tells whether the node holds
    // a picture at all, not whether this file was read. A failure with an empty problem text goes
    // unreported.
    if (!read_picture_file(path, kImageLargestFile, &bytes, &problem)) {
        if (!problem.empty()) engine_report_error("picture node: '%s' %s; it is not read", path, problem.c_str());
        return image != nullptr;
    }
    int32_t w = 0, h = 0, components = 0;
    JpegMemoryStream stream(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
    JpegRefusal refusal = JpegRefusal::none;
    uint8_t* pixels = jpeg_decode_rgba(&stream, &w, &h, &components,
                                       JpegBounds{kPictureBound.max_side, kPictureBound.max_pixels,
                                                  static_cast<int64_t>(bytes.size())},
                                       &refusal);
    // Only these two refusals are reported; w and h carry the size the file states even though no
    // pixels were decoded, and the messages print it.
    if (refusal == JpegRefusal::too_large)
        engine_report_error("picture node: '%s' states a %d x %d picture, more than this reader takes (a side of at most "
                            "%d and at most %lld pixels); it is not decoded",
                            path, w, h, kPictureBound.max_side, static_cast<long long>(kPictureBound.max_pixels));
    else if (refusal == JpegRefusal::cut)
        engine_report_error("picture node: '%s' ends before the pixels of the %d x %d picture it states: the file is cut",
                            path, w, h);
    if (pixels) {
        NamedTextureDesc desc{NameArg(path)};
        desc.width = w;
        desc.height = h;
        desc.array_size = 1;
        desc.count_a = 1;
        // Texel bytes as the description counts them; an image too large for that makes no texture.
        const int64_t bytes = static_cast<int64_t>(w) * h * 4;
        // The size fields are int32_t: 23170 x 23170 gives 2147395600 bytes and fits, 23171 x
        // 23171 gives 2147580964 and does not.
        const bool fits = bytes <= INT32_MAX;
        desc.initial_data = OwnedBytes{pixels, fits ? static_cast<int32_t>(bytes) : 0, fits ? static_cast<int32_t>(bytes) : 0, 0};
        NamedResourceHandle* made = textures && fits ? textures->create_texture(desc) : nullptr;
        // The description lets go of the pointer before the pixels are freed, so it is not left
        // referring to freed memory.
        desc.initial_data = OwnedBytes{};
        engine_heap().free(pixels);
        // The old handle goes only once the new texture exists; a failed creation keeps the
        // earlier picture.
        if (made) {
            named_resource_release(image);
            image = made;
            ready_seen = 0;
        }
        invalidate();
    }
    return image != nullptr;
}

void UiImageFile::release_image() {
    drop_texture();
    invalidate();
}

// Clearing the pointer keeps the destructor and later loads from releasing the same handle twice.
// This alone does not invalidate the node; release_image does.
void UiImageFile::drop_texture() {
    named_resource_release(image);
    image = nullptr;
}

void UiImageFile::set_image(NamedResourceHandle* handle) {
    // The new reference is taken before the old one is released, so passing the handle already
    // held cannot drop its count to zero in between.
    if (handle) ++handle->references;
    named_resource_release(image);
    image = handle;
    ready_seen = 0;
}

void UiImageFile::add_frame(float w, float h, float rotation, float u_left, float v_top, float u_right, float v_bottom) {
    frames.push_back({u_left, v_top, u_right, v_bottom, w, h, rotation});
    // The negated tests make NaN count as unknown along with negative sizes. apply_ready_texture
    // is the step that replaces such sizes with the texture's.
    if (!(w >= 0.0f) || !(h >= 0.0f)) sizes_pending = 1;
    invalidate();
}

// Takes the node's base size and rotation as they are now; a later resize does not reach frames
// already made, so the size has to be set first.
void UiImageFile::add_frame_uv(float u_left, float v_top, float u_right, float v_bottom) {
    frames.push_back({u_left, v_top, u_right, v_bottom, base_width(), base_height(), world_rotation()});
    invalidate();
}

void UiImageFile::set_frame_uv(float u_left, float v_top, float u_right, float v_bottom) {
    frames.clear();
    add_frame_uv(u_left, v_top, u_right, v_bottom);
}

// Makes a spacer: the height stays 0, so draw_content draws nothing for it but still moves on by
// its width, and width() counts it.
void UiImageFile::add_frame_width(float w) {
    ImageFrame f = kWholeTexture;
    f.width = w;
    frames.push_back(f);
    invalidate();
}

void UiImageFile::clear_frames() {
    frames.clear();
    invalidate();
}

void UiImageFile::set_colour_style(int32_t id) {
    // A missing context or an id outside the style table leaves the colour as it was.
    if (context && id >= 0 && id < kUiStyleCount) std::memcpy(&colour, &context->style[id], sizeof colour);
}

// Both ends are inclusive and clamped to the frames that exist: for widths 10, 20 and 30, the
// range 1 to 9 adds up to 50. An empty or crossed range gives 0. The node's scale is not applied.
float UiImageFile::frames_width(int32_t first, int32_t last) const {
    first = std::max(first, 0);
    last = std::min(last, static_cast<int32_t>(frames.size()) - 1);
    float sum = 0.0f;
    for (int32_t i = first; i <= last; ++i) sum += frames[static_cast<size_t>(i)].width;
    return sum;
}

bool UiImageFile::is_ready() const { return image && image->is_loaded(); }

// Takes x, y, width and height in texels and turns them into the texture coordinates of a single
// frame. On a 256 x 128 texture, {64, 32, 128, 64} becomes 0.25 to 0.75 in both u and v. The
// rectangle is stored first, so that apply_ready_texture can make the same call again once the
// size is known.
void UiImageFile::set_pixel_rect(const float r[4], bool mirror) {
    pending_rect[0] = r[0];
    pending_rect[1] = r[1];
    pending_rect[2] = r[2];
    pending_rect[3] = r[3];
    rect_mirror = mirror ? 1 : 0;
    const float tw = image ? static_cast<float>(image->width()) : 0.0f;
    const float th = image ? static_cast<float>(image->height()) : 0.0f;
    if (!is_ready() || !(tw > 0.0f) || !(th > 0.0f)) {
        // The texture's size is not known yet: the rectangle waits for it (no division by 0).
        rect_pending = 1;
        return;
    }
    rect_pending = 0;
    float left = r[0], top = r[1], right = r[0] + r[2], bottom = r[1] + r[3];
    // Swapping both pairs flips the picture across and down, which amounts to half a turn.
    if (mirror) {
        std::swap(left, right);
        std::swap(top, bottom);
    }
    set_frame_uv(left / tw, top / th, right / tw, bottom / th);
}

// Needs a loaded image, which update checks before the call. Runs once for each image set, as
// ready_seen stays 1 until load, load_file or set_image puts in another.
void UiImageFile::apply_ready_texture() {
    if (sizes_pending) {
        const float tw = static_cast<float>(image->width()), th = static_cast<float>(image->height());
        for (ImageFrame& f : frames) {
            if (!(f.width >= 0.0f)) f.width = tw;
            if (!(f.height >= 0.0f)) f.height = th;
        }
        sizes_pending = 0;
    }
    // Replaces the whole frame list by one frame, including frames whose sizes were filled in just
    // above.
    if (rect_pending) set_pixel_rect(pending_rect, rect_mirror != 0);
    invalidate();
    ready_seen = 1;
}

void UiImageFile::update(float dt) {
    if (tweens.count() > 0) {
        tweens.update(dt);
        invalidate();
    }
    update_children(dt);
    if (!ready_seen && is_ready()) apply_ready_texture();
}

void UiImageFile::dispose() {
    drop_texture();
    UiNode::dispose();
}

// Adds up the frame widths, while height() takes the tallest frame. The sum is scaled before it is
// rounded down: 10.5 and 20 at scale 1.5 make 45.75, so 45. Without frames the texture's own width
// counts, or 0 until it is loaded.
float UiImageFile::width() {
    float w = 0.0f;
    if (frames.empty()) w = is_ready() ? static_cast<float>(image->width()) : 0.0f;
    else
        for (const ImageFrame& f : frames) w += f.width;
    return ui_floor(world_scale() * w);
}

float UiImageFile::height() {
    float h = 0.0f;
    if (frames.empty()) h = is_ready() ? static_cast<float>(image->height()) : 0.0f;
    else
        for (const ImageFrame& f : frames) h = std::max(h, f.height);
    return ui_floor(world_scale() * h);
}

void UiImageFile::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    if (!draw_list) return;
    // Until the texture is loaded nothing is rebuilt and the cache is not marked valid, so a later
    // draw tries again.
    if ((!is_cache_valid() || ctx->atlas_changed) && is_ready()) {
        draw_list->clear();
        const float x = absolute_x(), y = absolute_y(), a = world_alpha(), s = world_scale();
        const float r = world_rotation();
        const float tw = static_cast<float>(image->width()), th = static_cast<float>(image->height());
        const float bw = base_width(), bh = base_height();
        TextureResource* texture = image->texture_resource();
        // Packs the two flags into one number: the first alone gives 4, the second alone 1, both
        // 5.
        const int32_t layer_word = render_flag_a * 4 + render_flag_b;
        if (frames.empty()) {
            UvRect uv{0.0f, 0.0f, 1.0f, 1.0f};
            if (flip_v) std::swap(uv.v0, uv.v1);
            float qw = tw * s, qh = th * s, qx = x, qy = y;
            if (fit && qw > 0.0f && qh > 0.0f) {
                // The cap of 1 lets fit shrink the picture but never enlarge it. A 200 x 100 quad
                // in a 100 x 100 box gets min(1, 0.5, 1) = 0.5 and becomes 100 x 50. The tests
                // above keep the divisions away from 0.
                const float k = std::max(0.0f, std::min({bh / qh, bw / qw, 1.0f}));
                qw *= k;
                qh *= k;
                qx = x + (bw - qw) * kUiCentring;
                qy = y + (bh - qh) * kUiCentring;
            }
            draw_list->add_quad(texture, qx, qy, qw, qh, uv, 0, r, colour, a, blend, layer_word, kUiCentring,
                                kUiCentring);
        } else {
            float px = x;
            const int32_t n = static_cast<int32_t>(frames.size());
            for (int32_t k = 0; k < n; ++k) {
                // Reverse walks the frames from last to first and also swaps the u pair of each,
                // so the strip is mirrored as a whole: A B is drawn as mirrored B, then mirrored
                // A.
                const ImageFrame& f = frames[static_cast<size_t>(reverse ? n - 1 - k : k)];
                if (f.height != 0.0f) {
                    UvRect uv{f.u_left, f.v_top, f.u_right, f.v_bottom};
                    if (reverse) std::swap(uv.u0, uv.u1);
                    if (flip_v) std::swap(uv.v0, uv.v1);
                    float qw = f.width * s, qh = f.height * s, qx = px, qy = y;
                    if (fit && tw > 0.0f && th > 0.0f) {
                        // With fit, the frame's size only limits the scale: the quad takes the
                        // texture's size, shrunk to the frame, and is placed within the node's
                        // base box instead of at px.
                        const float kf = std::max(0.0f, std::min({f.height / th, f.width / tw, 1.0f}));
                        qw = tw * s * kf;
                        qh = th * s * kf;
                        qx = x + (bw - qw) * kUiCentring;
                        qy = y + (bh - qh) * kUiCentring;
                    }
                    draw_list->add_quad(texture, qx, qy, qw, qh, uv, 0, r + f.rotation, colour, a, blend, layer_word, 0.5f,
                                        0.5f);
                }
                px += f.width;
            }
        }
        cache_valid = 1;
        cache_valid_b = 1;
    }
    // Runs on each call; without a rebuild the quads recorded earlier are sent again.
    draw_list->flush(scissor, buffer);
}

// Tracks a press that has to start inside with flag1 and lasts while flag0 is set. With
// pointer_capture, a press already held keeps reporting, marked as pressed, even outside the node
// if the event is captured. Otherwise only events inside report, and only when the flag chosen by
// input_mode is set. Returns the number of values pushed.
int32_t UiImageFile::on_pointer(lua_State* L, const PointerEventState* s) {
    const bool inside = hit_test(s->x, s->y);
    const float w = width(), h = height();
    auto push_fractions = [&](bool with_pressed) {
        lua_createtable(L, 0, 3);
        // With the node at x 100 and 200 wide, an event at 150 gives 0.25; a captured one at 350
        // gives 1.25 and is clamped to 1. A width of 0 gives 0 and avoids the division.
        lua_pushnumber(L, clamp_unit(w > 0.0f ? (s->x - absolute_x()) / w : 0.0f));
        lua_setfield(L, -2, "x");
        lua_pushnumber(L, clamp_unit(h > 0.0f ? (s->y - absolute_y()) / h : 0.0f));
        lua_setfield(L, -2, "y");
        if (with_pressed) {
            lua_pushboolean(L, 1);
            lua_setfield(L, -2, "pressed");
        }
    };
    if (pointer_capture && pressed) {
        if (!s->flag0) {
            pressed = 0;
            return 0;
        }
        if (!(s->captured || inside)) return 0;
        push_fractions(true);
        return 1;
    }
    if (!inside) {
        // A press still held survives leaving the node and counts again when the pointer comes
        // back.
        if (!s->flag0) pressed = 0;
        return 0;
    }
    if (s->flag1) pressed = 1;
    if (!pressed) return 0;
    // Worked out before the press is cleared below, so in mode 2 an event with flag2 but neither
    // flag0 nor flag1 can still report as the press ends. Modes other than 0 to 2 report nothing
    // here.
    const bool report = input_mode == 0 ? s->flag0 : input_mode == 1 ? s->flag1 : input_mode == 2 ? s->flag2 : false;
    if (!s->flag0 && !s->flag1) pressed = 0;  // the press has ended
    if (!report) return 0;
    push_fractions(false);
    return 1;
}

namespace {

UiImageFile* image_self(lua_State* L) {
    auto* m = static_cast<UiImageFile*>(LuaBinding::to_native(L, &g_ui_image_file_class.descriptor, 1, nullptr));
    if (!m) luaL_argerror(L, 1, "UiImageFile expected");
    return m;
}

float num(lua_State* L, int i) { return static_cast<float>(luaL_checknumber(L, i)); }

// load(name [, graphic]): a GraphicItem shows the render target of that graphic.
int image_load(lua_State* L) {
    UiImageFile* m = image_self(L);
    // The name is required even when a graphic is given, though UiImageFile::load then does not
    // use it.
    const char* name = luaL_checkstring(L, 2);
    GraphicItem* graphic = nullptr;
    if (!lua_isnoneornil(L, 3)) {
        graphic = check_graphic_item(L, 3);
        if (!graphic) return luaL_typerror(L, 3, "GraphicItem");
    }
    m->load(name, graphic);
    return 0;
}
int image_release(lua_State* L) {
    image_self(L)->release_image();
    return 0;
}
int image_load_file(lua_State* L) {
    UiImageFile* m = image_self(L);
    lua_pushboolean(L, m->load_file(luaL_checkstring(L, 2)));
    return 1;
}
int image_add_frame(lua_State* L) {
    UiImageFile* m = image_self(L);
    // All the numbers are read before add_frame runs, so a wrong argument raises with the frame
    // list unchanged.
    m->add_frame(num(L, 2), num(L, 3), num(L, 4), num(L, 5), num(L, 6), num(L, 7), num(L, 8));
    return 0;
}
int image_add_frame_uv(lua_State* L) {
    UiImageFile* m = image_self(L);
    m->add_frame_uv(num(L, 2), num(L, 3), num(L, 4), num(L, 5));
    return 0;
}
int image_set_frame_uv(lua_State* L) {
    UiImageFile* m = image_self(L);
    m->set_frame_uv(num(L, 2), num(L, 3), num(L, 4), num(L, 5));
    return 0;
}
int image_add_frame_width(lua_State* L) {
    UiImageFile* m = image_self(L);
    m->add_frame_width(num(L, 2));
    return 0;
}
int image_clear_frames(lua_State* L) {
    image_self(L)->clear_frames();
    return 0;
}
int image_set_colour_style(lua_State* L) {
    UiImageFile* m = image_self(L);
    m->set_colour_style(ui_enum_value(L, 2, g_ui_style_id_enum));
    return 0;
}
int image_is_ready(lua_State* L) {
    lua_pushboolean(L, image_self(L)->is_ready());
    return 1;
}
int image_drop_texture(lua_State* L) {
    image_self(L)->drop_texture();
    return 0;
}
// set_image(texture): the picture takes a use of a UiTexture's (or a pushed named resource's)
// handle; nil drops the one it holds.
int image_set_image(lua_State* L) {
    UiImageFile* m = image_self(L);
    if (lua_isnoneornil(L, 2)) {
        m->set_image(nullptr);
        return 0;
    }
    if (auto* t = static_cast<UiTextureRef*>(LuaBinding::to_native(L, &g_ui_texture_class.descriptor, 2, nullptr))) {
        // A UiTexture without a handle clears the picture, just as nil does, while a named
        // resource without one is a type error below.
        m->set_image(t->handle);
        return 0;
    }
    auto* ref = static_cast<NamedResourceRef*>(LuaBinding::to_native(L, &g_named_resource_class.descriptor, 2, nullptr));
    if (!ref || !ref->handle) return luaL_typerror(L, 2, "UiTexture");
    m->set_image(ref->handle);
    return 0;
}
// get_image(): a UiTexture holding its own use of the picture's handle (nil without one), so the
// value stays valid after the picture lets the handle go.
int image_get_image(lua_State* L) {
    if (!image_self(L)->image) return lua_pushnil(L), 1;
    auto* out = static_cast<UiTextureRef*>(
        LuaBinding::new_value(L, &g_ui_texture_class.descriptor, static_cast<int32_t>(sizeof(UiTextureRef)), 0));
    // Read after the value is made: its collector step may run a finaliser that lets the handle go.
    NamedResourceHandle* h = image_self(L)->image;
    if (!h) {
        lua_pop(L, 1);
        lua_pushnil(L);
        return 1;
    }
    ++h->references;
    out->handle = h;
    return 1;
}
// frames_width(first, last): 1-based, inclusive.
int image_frames_width(lua_State* L) {
    UiImageFile* m = image_self(L);
    const lua_Integer first = luaL_checkinteger(L, 2), last = luaL_checkinteger(L, 3);
    // Clamped before the 1-based position becomes an index, so no script integer wraps.
    const auto index = [](lua_Integer v) { return static_cast<int32_t>(std::clamp<lua_Integer>(v, 0, 1 << 30)) - 1; };
    lua_pushnumber(L, m->frames_width(index(first), index(last)));
    return 1;
}
// UiImageFile.create(env, name, {x, y, w, h}, parent, width ratio, height ratio, [mirror])
int image_create(lua_State* L) {
    auto* env = static_cast<UiEnvironment*>(LuaBinding::to_native(L, &g_ui_environment_class.descriptor, 1, nullptr));
    if (!env) return luaL_argerror(L, 1, "ServiceEnvironment expected");
    const char* name = luaL_checkstring(L, 2);
    luaL_checktype(L, 3, LUA_TTABLE);
    auto* parent = static_cast<UiNode*>(LuaBinding::to_native(L, &g_ui_node_class.descriptor, 4, nullptr));
    if (!parent) return luaL_argerror(L, 4, "UiNode expected");
    const float wr = num(L, 5), hr = num(L, 6);
    const bool mirror = lua_toboolean(L, 7) != 0;
    float rect[4];
    for (int i = 0; i < 4; ++i) {
        lua_rawgeti(L, 3, i + 1);
        if (!lua_isnumber(L, -1)) return luaL_error(L, "create: rectangle entry %d is not a number", i + 1);
        rect[i] = static_cast<float>(lua_tonumber(L, -1));
        lua_pop(L, 1);
    }
    auto* m = new UiImageFile(env);
    parent->add_child(m);
    m->load(name);
    // Both sizes go in before the rectangle: if the texture is loaded already, set_pixel_rect
    // makes its frame at once from the base size.
    m->set_width(wr, 0.0f);
    m->set_height(hr, 0.0f);
    m->set_pixel_rect(rect, mirror);
    // The parent and the script value hold it; the creation reference goes also when the push
    // raises.
    const FwPtr<UiNode> creation = FwPtr<UiNode>::adopt(m);
    ui_node_push(L, m);
    return 1;
}
int image_get_name(lua_State* L) {
    UiImageFile* m = image_self(L);
    if (!m->image) return 0;
    lua_pushstring(L, m->image->name.c_str());
    return 1;
}
int image_get_colour(lua_State* L) {
    UiImageFile* m = image_self(L);
    return g_colour32_class.descriptor.push(L, &g_colour32_class.descriptor, &m->colour);
}
int image_set_colour(lua_State* L) {
    UiImageFile* m = image_self(L);
    const auto* c = static_cast<const Colour32*>(LuaBinding::to_native(L, &g_colour32_class.descriptor, 2, nullptr));
    if (!c) return luaL_argerror(L, 2, "Colour32 expected");
    m->colour = *c;
    // The colour is baked into the cached quads, so they have to be rebuilt to show the new one.
    m->invalidate();
    return 0;
}

constexpr LuaMethod kImageMethods[] = {
    {"load", image_load},           {"release", image_release},
    {"load_file", image_load_file}, {"add_frame", image_add_frame},
    {"add_frame_uv", image_add_frame_uv}, {"set_frame_uv", image_set_frame_uv},
    {"add_frame_width", image_add_frame_width}, {"clear_frames", image_clear_frames},
    {"set_colour_style", image_set_colour_style}, {"is_ready", image_is_ready},
    {"drop_texture", image_drop_texture}, {"frames_width", image_frames_width},
    {"create", image_create},             {"set_image", image_set_image},
    {"get_image", image_get_image}};
// image_name has no setter, so scripts change it only by giving the node another picture.
constexpr LuaProperty kImageProperties[] = {{"image_name", image_get_name, nullptr},
                                            {"colour", image_get_colour, image_set_colour}};

void image_members(LuaClassBuilder& b) {
    b.add_bool_field("fit", offsetof(UiImageFile, fit))
        .add_bool_field("reverse", offsetof(UiImageFile, reverse))
        .add_bool_field("flip_v", offsetof(UiImageFile, flip_v))
        .add_bool_field("render_flag_a", offsetof(UiImageFile, render_flag_a))
        .add_bool_field("render_flag_b", offsetof(UiImageFile, render_flag_b))
        .field("blend", &UiImageFile::blend);
}

// The methods above check arguments and push results through the descriptors of the colour, named
// resource and texture classes, so a method that takes or returns a further bound class needs that
// class listed here too.
LuaBoundClass* const kImagePrerequisites[] = {&g_ui_constants_class, &g_colour32_class, &g_named_resource_class,
                                              &g_ui_texture_class, &g_graphic_item_class};

const LuaClassSpec kImageSpec{.name = "UiImageFile",
                              .bound = &g_ui_image_file_class,
                              .base = &g_ui_node_class,
                              .storage = kLuaStorageFrameworkRef,
                              .alignment = 8,
                              .size_of = lua_size_of<UiImageFile>,
                              .bound_part_offset = lua_bound_part_offset<UiImageFile>(),
                              .push = ui_node_push_callback,
                              .construct = ui_construct_from_environment<UiImageFile>,
                              .ctor_arg_count = 1,
                              .identity = LuaTypeIdentity::kFromInstance,
                              .read_identity = ui_class_identity<UiImageFile>,
                              .methods = kImageMethods,
                              .properties = kImageProperties,
                              .members = image_members,
                              .prerequisites = kImagePrerequisites};
LUA_REGISTER_CLASS(kImageSpec);

}  // namespace
