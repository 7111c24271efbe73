// The fill rectangle's image, sprite and colour fills and its script class.
#include "ui/widgets/ui_fill_rect.h"
#include "script/binding/script_state.h"

#include <chrono>

#include "geometry/random.h"
#include "script/binding/named_resource_service.h"
#include "ui/core/ui_constants.h"
#include "ui/widgets/ui_item_list.h"
#include "vector/draw_list_2d.h"

// Fills a node's box from one of three sources, tried in a fixed order: a named image, then an
// atlas sprite, then a solid colour. Setters and script calls change the state; draw_content reads
// it when the cache is invalid or the atlas changed, rebuilds the draw list, and otherwise flushes
// the list it already has. update() latches the image's load state and runs the tweens that force
// rebuilds. The image handle and the registry reference to a script's sprite value are held here,
// and both dispose() and the destructor give them up.
LuaBoundClass g_ui_fill_rect_class;
extern LuaBoundClass g_colour32_class;
extern LuaBoundClass g_vec2_class;

namespace {
// Sprites stretched over a fill are drawn untinted.
constexpr Colour32 kFillSpriteTint{255, 255, 255, 255};
}  // namespace

UiFillRect::UiFillRect(UiEnvironment* environment) : UiNode(environment, 1, 0) {
    // The mask keeps the low 31 bits of the microsecond count, so the seed fits int32_t and is
    // never negative.
    random_state = static_cast<int32_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch()).count() &
        0x7FFFFFFF);
    // Without an environment `resources` stays null, and set_image() then ends with no image
    // whatever name it gets.
    if (environment) resources = static_cast<NamedResourceService*>(environment->find(kEnvTextureService));
}

UiFillRect::~UiFillRect() {
    named_resource_release(image);
    image = nullptr;
    drop_sprite_ref();
}

// Can run more than once, as it does when dispose() is followed by the destructor: after the first
// pass the reference is -2 and the state null, so nothing is unreferenced twice. The value pointer
// is cleared together with the reference, because only the reference keeps its target alive.
void UiFillRect::drop_sprite_ref() {
    if (sprite_ref_state && sprite_ref >= 0) luaL_unref(sprite_ref_state, LUA_REGISTRYINDEX, sprite_ref);
    sprite_ref = -2;
    sprite_ref_state = nullptr;
    sprite_value = nullptr;
}

void UiFillRect::set_image(const char* name) {
    // The new handle is acquired before the old one is released, so setting the same name again
    // does not give up the resource in between. A null name just clears the image.
    NamedResourceHandle* next = resources && name ? resources->acquire(name) : nullptr;
    named_resource_release(image);
    image = next;
}

bool UiFillRect::is_loaded() const { return image && image->is_loaded(); }

void UiFillRect::randomise_colour() {
    uint8_t* bytes = &custom_colour.r;
    for (int32_t i = 0; i < 10; ++i) {
        const int32_t k = lcg31_advance(random_state) % 3;
        // The cast wraps modulo 256: a byte at 250 becomes 270 - 256 = 14. The index is 0, 1 or 2,
        // which relies on r, g and b lying next to each other in Colour32.
        bytes[k] = static_cast<uint8_t>(bytes[k] + 20);
    }
}

void UiFillRect::update(float dt) {
    if (!image_ready && image) image_ready = image->is_loaded() ? 1 : 0;
    // The count is tested before the step, so the update in which the last tween ends still
    // invalidates and its final values get drawn.
    if (tweens.count() > 0) {
        tweens.update(dt);
        invalidate();
    }
    update_children(dt);
}

void UiFillRect::dispose() {
    // The handle is nulled after release because the destructor releases `image` again.
    named_resource_release(image);
    image = nullptr;
    drop_sprite_ref();
    UiNode::dispose();
}

void UiFillRect::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    if (!draw_list) return;
    if (!is_cache_valid() || ctx->atlas_changed) {
        draw_list->clear();
        const float x = absolute_x(), y = absolute_y(), w = width(), h = height();
        const float a = world_alpha();
        // A plain rectangle turns with the node (about the pivot); cut shapes do not turn.
        const float r = world_rotation();
        // A script's sprite value wins over the native `sprite`. Any id other than kUiNoSprite
        // shuts out the colour: an id outside the atlas draws nothing at all, and that empty
        // result is cached like any other.
        if (!image) {
            const int32_t id = sprite_value ? *sprite_value : sprite;
            Colour32 fill{};
            if (id != kUiNoSprite) {
                if (id >= 0 && id < kUiAtlasCount) {
                    const UiAtlasRect& r = ctx->atlas[id];
                    // The inner `r` is the atlas rectangle and hides the rotation of the same
                    // name; the sprite is drawn with a fixed rotation of 0.
                    draw_list->add_quad(ctx->atlas_texture ? ctx->atlas_texture->texture_resource() : nullptr, x, y, w,
                                        h, UvRect{r.left, r.top, r.right, r.bottom}, 3, 0.0f, kFillSpriteTint, a, 0, 0,
                                        kUiCentring, kUiCentring);
                }
            } else if (shape >= 0 && shape < 8 && ui_widget_tint(*ctx, colour, custom_colour, &fill)) {
                // One argument serves two purposes: for shape 0 it is the rotation, for shapes 1
                // to 7 the corner cut.
                ctx->fill_rect(draw_list, x, y, w, h, fill, a, shape, shape != 0 ? corner_cut : r, pivot[0], pivot[1]);
            }
            cache_valid = 1;
            // Both cache flags are set only once something final was decided. While an image is
            // still loading neither branch runs, so the list stays empty and the next draw tries
            // again.
            cache_valid_b = 1;
        } else if (image_ready || image->is_loaded()) {
            const float iw = static_cast<float>(image->width()), ih = static_cast<float>(image->height());
            // Texture coordinates above 1 repeat the image at its own pixel size: a 200 by 30 box
            // with a 50 by 60 image gets 4 repeats across and the upper half of one down. The size
            // test keeps a zero out of the divisions.
            if (iw > 0.0f && ih > 0.0f)
                draw_list->add_quad(image->texture_resource(), x, y, w, h, UvRect{0.0f, 0.0f, w / iw, h / ih}, 0, r,
                                    Colour32{255, 255, 255, 255}, a, 0, 0, kUiCentring, kUiCentring);
            cache_valid = 1;
            cache_valid_b = 1;
        }
    }
    // Set outside the rebuild, so a change of `separate_batch` takes effect on the next draw even
    // when the cache is valid.
    draw_list->begins_segment = separate_batch;
    draw_list->flush(scissor, buffer);
}

namespace {

// luaL_argerror does not return, so callers can use the result without a null test.
UiFillRect* fill_self(lua_State* L) {
    auto* f = static_cast<UiFillRect*>(LuaBinding::to_native(L, &g_ui_fill_rect_class.descriptor, 1, nullptr));
    if (!f) luaL_argerror(L, 1, "UiFillRect expected");
    return f;
}

int fill_randomise_colour(lua_State* L) {
    fill_self(L)->randomise_colour();
    return 0;
}

int fill_set_colour(lua_State* L) {
    UiFillRect* f = fill_self(L);
    f->set_colour(ui_enum_value(L, 2, g_ui_style_id_enum));
    return 0;
}

int fill_clear_colour(lua_State* L) {
    fill_self(L)->clear_colour();
    return 0;
}

int fill_set_image(lua_State* L) {
    UiFillRect* f = fill_self(L);
    f->set_image(luaL_checkstring(L, 2));
    return 0;
}

int fill_is_loaded(lua_State* L) {
    lua_pushboolean(L, fill_self(L)->is_loaded());
    return 1;
}

int fill_set_pivot(lua_State* L) {
    UiFillRect* f = fill_self(L);
    f->set_pivot(static_cast<float>(luaL_checknumber(L, 2)), static_cast<float>(luaL_checknumber(L, 3)));
    return 0;
}

// stub_setup(environment, node) and stub_setup_rect(environment, node, eight numbers): the
// arguments are checked and nothing else happens.
int fill_stub_setup(lua_State* L) {
    if (!LuaBinding::to_native(L, &g_ui_environment_class.descriptor, 1, nullptr))
        return luaL_argerror(L, 1, "ServiceEnvironment expected");
    if (!LuaBinding::to_native(L, &g_ui_node_class.descriptor, 2, nullptr)) return luaL_argerror(L, 2, "UiNode expected");
    return 0;
}

int fill_stub_setup_rect(lua_State* L) {
    // The first two checks raise a Lua error on failure instead of returning, so the result can be
    // ignored here.
    fill_stub_setup(L);
    for (int i = 3; i <= 10; ++i) luaL_checknumber(L, i);
    return 0;
}

// sprite_ref: the UiSpriteId value itself is kept (by a registry reference), so that a later
// change of that value shows on the next rebuild.
int fill_get_sprite_ref(lua_State* L) {
    UiFillRect* f = fill_self(L);
    // A registry index means something only in the Lua state that made it. Coroutines share their
    // main thread's registry, so comparing main threads accepts a call from any coroutine of that
    // state and yields nil for another state.
    if (f->sprite_ref >= 0 && f->sprite_ref_state == ScriptState::main_thread(L)) lua_rawgeti(L, LUA_REGISTRYINDEX, f->sprite_ref);
    else lua_pushnil(L);
    return 1;
}

int fill_set_sprite_ref(lua_State* L) {
    UiFillRect* f = fill_self(L);
    if (lua_isnil(L, 2)) {
        if (f->sprite_ref_state && f->sprite_ref >= 0) luaL_unref(f->sprite_ref_state, LUA_REGISTRYINDEX, f->sprite_ref);
        f->sprite_ref = -2;
        f->sprite_ref_state = nullptr;
        f->sprite_value = nullptr;
        return 0;
    }
    const auto* value = static_cast<const int32_t*>(LuaBinding::to_native(L, &g_ui_sprite_id_enum.descriptor, 2, nullptr));
    // The argument is checked before the old reference is dropped, so a bad value leaves the
    // current sprite in place. Full userdata is required because `sprite_value` will point into it
    // for as long as the reference is held.
    if (!value || lua_type(L, 2) != LUA_TUSERDATA) return luaL_argerror(L, 2, "UiSpriteId value expected");
    if (f->sprite_ref_state && f->sprite_ref >= 0) luaL_unref(f->sprite_ref_state, LUA_REGISTRYINDEX, f->sprite_ref);
    lua_pushvalue(L, 2);
    // luaL_ref pops the copy pushed above, which leaves the argument itself on the stack.
    f->sprite_ref = luaL_ref(L, LUA_REGISTRYINDEX);
    // The main thread is stored, not `L`, since a calling coroutine can be collected while the
    // fill still needs a state to unreference with.
    f->sprite_ref_state = ScriptState::main_thread(L);
    f->sprite_value = value;
    return 0;
}

constexpr LuaMethod kFillMethods[] = {{"randomise_colour", fill_randomise_colour},
                                      {"set_colour", fill_set_colour},
                                      {"clear_colour", fill_clear_colour},
                                      {"set_image", fill_set_image},
                                      {"is_loaded", fill_is_loaded},
                                      {"set_pivot", fill_set_pivot},
                                      {"stub_setup", fill_stub_setup},
                                      {"stub_setup_rect", fill_stub_setup_rect}};
// A property with its own functions, because assigning it has to swap the registry reference, the
// state and the pointer together.
constexpr LuaProperty kFillProperties[] = {{"sprite_ref", fill_get_sprite_ref, fill_set_sprite_ref}};

void fill_members(LuaClassBuilder& b) {
    b.add_member("colour", &UiFillRect::colour, ui_set_enum_int_member<g_ui_style_id_enum, 0>,
                 ui_push_enum_int_member<g_ui_style_id_enum>)
        .add_value_field<g_colour32_class>("custom_colour", offsetof(UiFillRect, custom_colour))
        .field("shape", &UiFillRect::shape)
        .field("corner_cut", &UiFillRect::corner_cut)
        .add_value_field<g_vec2_class>("pivot", offsetof(UiFillRect, pivot))
        .add_bool_field("separate_batch", offsetof(UiFillRect, separate_batch));
}

LuaBoundClass* const kFillPrerequisites[] = {&g_ui_constants_class, &g_colour32_class, &g_vec2_class};

const LuaClassSpec kFillSpec{.name = "UiFillRect",
                             .bound = &g_ui_fill_rect_class,
                             .base = &g_ui_node_class,
                             .storage = kLuaStorageFrameworkRef,
                             .alignment = 8,
                             .size_of = lua_size_of<UiFillRect>,
                             .bound_part_offset = lua_bound_part_offset<UiFillRect>(),
                             .push = ui_node_push_callback,
                             .construct = ui_construct_from_environment<UiFillRect>,
                             .ctor_arg_count = 1,
                             .identity = LuaTypeIdentity::kFromInstance,
                             .read_identity = ui_class_identity<UiFillRect>,
                             .methods = kFillMethods,
                             .properties = kFillProperties,
                             .members = fill_members,
                             .prerequisites = kFillPrerequisites};
LUA_REGISTER_CLASS(kFillSpec);

}  // namespace

LuaClassDescriptor* ui_fill_rect_push_class(lua_State* L) {
    // Pushes whatever the global holds at the time and leaves it for the caller to pop; the
    // returned descriptor does not depend on it.
    lua_getglobal(L, "UiFillRect");
    return &g_ui_fill_rect_class.descriptor;
}
