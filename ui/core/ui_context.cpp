// The interface context: construction, fonts, textures, readiness, style access and the skin
// loaders that copy script tables into the fixed tables by name.
#include "ui/core/ui_context.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

extern "C" {
#include <lauxlib.h>
}

#include "script/binding/kept_values.h"
#include "script/binding/lua_class.h"
#include "script/binding/named_resource_service.h"
#include "script/binding/saturating_cast.h"
#include "script/binding/stack_ref.h"
#include "script/binding/engine_services.h"
#include "ui/controls/text_batch_entry.h"
#include "ui/controls/text_render_batch.h"
#include "ui/core/ui_node.h"

namespace {
// A record is a 64-byte name field followed by a 4-byte integer base size.
constexpr size_t kFontRecordSize = 68;
constexpr size_t kFontListHeader = 8;
constexpr float kInitialFontSize = 25.0f;
constexpr const char* kFontInitialText = "Ag";
}  // namespace

// k is not checked and has to be a valid index into colour_ids. The id found there is checked,
// since scripts can write it and may store one past the last style.
uint32_t UiStyleVariant::colour(const UiContext& context, int32_t k) const {
    const int32_t id = colour_ids[k];
    return id >= 0 && id < kUiStyleCount ? context.style[id] : kUiNoStyleColour;
}

// The tables are filled with defaults so that drawing before any skin is loaded reads defined
// colours and rects. The text batch is created here because the delegating constructor below
// writes to it.
UiContext::UiContext() {
    for (auto& v : extra_style) v = kUiStyleDefault;
    for (auto& v : style) v = kUiStyleDefault;
    for (auto& r : atlas) r = kUiDefaultRect;
    for (auto& r : icon_rects) r = kUiDefaultRect;
    text_batch = new TextRenderBatch();
}

UiContext::UiContext(UiEnvironment* environment) : UiContext() {
    if (!environment) return;
    ui_service = environment->find(kUiServiceName);
    texture_service = static_cast<NamedResourceService*>(environment->find(kEnvTextureService));
    text_host = environment->find(kUiTextHostName);
    text_batch->text_service = text_host;
    // Comes last, so that install receives a context whose services and text host are already set.
    if (ui_service) static_cast<UiService*>(ui_service)->install(*this);
}

UiContext::~UiContext() {
    // These two calls run while the fonts, the text batch and the textures still exist; the
    // release has to stay after them.
    ui_context_forget_nodes(this);
    LuaBinding::detach_handed_out(this);
    // A guard: resources still held are released here too, so a context dropped without an
    // explicit release leaks nothing. The release clears every pointer it releases, so after an
    // explicit release_resources this finds nothing and nothing is released twice.
    release_resources();
    fonts.clear();
}

// Appends to fonts, so a second list continues the slot numbers of the first and no existing slot
// moves to another index. A refused list leaves fonts unchanged.
bool UiContext::load_fonts(const uint8_t* list, size_t size) {
    if (!list || size < kFontListHeader) return false;
    int32_t count;
    // The count follows four bytes that are not read. memcpy is used because the byte buffer need
    // not be aligned for an int32.
    std::memcpy(&count, list + 4, 4);
    // An empty list counts as success. Negative counts have to leave here too, or the cast to
    // size_t below would turn them into huge ones.
    if (count <= 0) return true;
    // Dividing the space avoids the overflow that multiplying the count could cause. With 144
    // bytes, (144 - 8) / 68 gives room for 2 records, so a count of 3 is refused.
    if (static_cast<size_t>(count) > (size - kFontListHeader) / kFontRecordSize) {
        std::fprintf(stderr, "UiContext: font list of %d records refused: %zu bytes\n", count, size);
        return false;
    }
    fonts.reserve(fonts.size() + static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* record = list + kFontListHeader + static_cast<size_t>(i) * kFontRecordSize;
        UiFontSlot slot;
        // The length is capped at 64, so a name that fills its whole field without a terminator
        // does not run on into the base size.
        slot.name.assign(reinterpret_cast<const char*>(record), strnlen(reinterpret_cast<const char*>(record), 64));
        std::memcpy(&slot.base_size, record + 64, 4);
        // The slot holds this as a raw pointer; release_resources destroys and deletes it.
        auto* entry = new TextBatchEntry();
        entry->font_size = kInitialFontSize;
        entry->create(kFontInitialText, text_batch);
        entry->set_font_size(static_cast<float>(slot.base_size));
        entry->set_style(slot.name.c_str());
        float w, h;
        entry->measure(canvas_width, canvas_height, &w, &h);
        slot.font = entry;
        fonts.push_back(std::move(slot));
    }
    return true;
}

// The fonts go first because their entries were created in text_batch, which is deleted after
// them. The slots themselves stay in the vector with a null font, so a repeated call skips them
// and slot numbers remain valid.
void UiContext::release_resources() {
    for (size_t i = fonts.size(); i-- > 0;) {
        if (!fonts[i].font) continue;
        fonts[i].font->destroy();
        delete fonts[i].font;
        fonts[i].font = nullptr;
    }
    delete text_batch;
    text_batch = nullptr;
    named_resource_release(icon_texture);
    icon_texture = nullptr;
    named_resource_release(atlas_texture);
    atlas_texture = nullptr;
}

void UiContext::set_icon_texture(const char* name) {
    // The new handle is acquired before the old one is released, so setting the same name again
    // never leaves the texture without a holder in between. Without a texture service the icon
    // texture becomes null and is_ready turns false.
    NamedResourceHandle* found = texture_service ? texture_service->acquire(name) : nullptr;
    if (found != icon_texture) atlas_changed = true;
    named_resource_release(icon_texture);
    icon_texture = found;
}

// Takes over the caller's hold on the handle: nothing is acquired here, yet the handle is released
// by the next install or by release_resources.
void UiContext::install_atlas_texture(NamedResourceHandle* texture) {
    named_resource_release(atlas_texture);
    atlas_texture = texture;
}

bool UiContext::is_ready() const {
    return atlas_texture && atlas_texture->is_loaded() && icon_texture && icon_texture->is_loaded();
}

void UiContext::report_not_ready() {
    if (unready_reported || is_ready()) return;
    // Set before reporting and not cleared here, so a context that becomes unready again later
    // stays silent.
    unready_reported = true;
    std::string missing;
    // Adds one part per missing texture, joined by "and": an icon texture still loading and no
    // atlas give "the icon texture 'name' (not loaded) and the atlas texture (none is installed)".
    const auto add = [&missing](const char* what, const NamedResourceHandle* texture, const char* when_absent) {
        if (texture && texture->is_loaded()) return;
        if (!missing.empty()) missing += " and ";
        missing += what;
        missing += texture ? " '" + texture->name + "' (not loaded)" : std::string(" (") + when_absent + ")";
    };
    add("the icon texture", icon_texture, "none is set: a script sets it with ctx:set_icon_texture(name)");
    add("the atlas texture", atlas_texture, "none is installed");
    engine_report_error("interface: nothing is drawn while the context lacks %s", missing.c_str());
}

// load_style starts at id 1, so this colour survives a change of skin. The alpha byte is always
// 255.
void UiContext::set_style_colour0(uint8_t r, uint8_t g, uint8_t b) {
    const uint8_t bytes[4] = {r, g, b, 255};
    std::memcpy(&style[0], bytes, 4);
}

void UiContext::set_style_variant_ids(UiStyleVariant& variant, int32_t number) const {
    ui_select_style_variant(variant, number);
}

void ui_select_style_variant(UiStyleVariant& variant, int32_t number) {
    // Selecting the current number again leaves the ids alone, including those a script has
    // written one by one.
    if (number == variant.variant) return;
    variant.variant = number;
    // A negative number is stored as given but uses the ids of variant 0: -3 is kept as the
    // number, with the colours of 0.
    const int32_t v = number < 0 ? 0 : number;
    for (int32_t k = 0; k < kUiVariantColumnCount; ++k) variant.colour_ids[k] = ui_variant_style_id(k, v);
}

// --- skin loaders -------------------------------------------------------------------------------

namespace {
// Pushes element `n` of the table at the top and returns it as a number (script error otherwise).
// An entry that is not a table (a userdata whatever its metatable) is the script error of a table
// expected, never read as one.
double element_number(lua_State* L, int n) {
    // This check has to come before lua_rawgeti, which requires a table. Raw access also means
    // that a metatable on the entry cannot supply elements.
    if (!lua_istable(L, -1)) luaL_error(L, "skin entry: table expected, got %s", luaL_typename(L, -1));
    lua_rawgeti(L, -1, n);
    // lua_isnumber also accepts a string that converts to a number, so an element "12" is read as
    // 12.
    if (!lua_isnumber(L, -1)) {
        const char* name = lua_typename(L, lua_type(L, -1));
        luaL_error(L, "skin entry element %d: number expected, got %s", n, name);
    }
    const double v = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return v;
}

// Reads the four colour integers of the array at the top into out (low bytes). A number past the
// 64-bit range, an infinity or NaN converts to the nearest bound (NaN to 0) before its low byte is
// taken.
void read_colour_array(lua_State* L, uint32_t* out) {
    uint8_t bytes[4];
    // Out-of-range numbers wrap and are not clamped to 255: 300 becomes 44 and -1 becomes 255.
    // Positive infinity saturates to the largest int64, whose low byte is 255.
    for (int n = 1; n <= 4; ++n) bytes[n - 1] = static_cast<uint8_t>(saturating_cast<int64_t>(element_number(L, n)) & 0xFF);
    std::memcpy(out, bytes, 4);
}

// Pushes table[name]; false (nothing pushed) when it is nil.
bool push_entry(lua_State* L, int table, const char* name) {
    // lua_getfield follows __index, so a skin table may inherit entries from another table through
    // its metatable.
    lua_getfield(L, table, name);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    return true;
}
}  // namespace

void UiContext::load_atlas(lua_State* L, int index, float width, float height) {
    // The loop pushes entries, which would make a negative index point at something else, so it is
    // made absolute first.
    index = lua_absindex_compat(L, index);
    // width and height are the size of the page in the units of the entries and must not be zero.
    const float sx = 1.0f / width, sy = 1.0f / height;
    for (int32_t i = 0; i < kUiAtlasCount; ++i) {
        // A name missing from the table goes back to the default rect; it does not keep the one
        // from the previous skin.
        if (!push_entry(L, index, kUiAtlasNames[i].name)) {
            atlas[i] = kUiDefaultRect;
            continue;
        }
        const auto x = static_cast<float>(element_number(L, 1)), y = static_cast<float>(element_number(L, 2));
        const auto w = static_cast<float>(element_number(L, 3)), h = static_cast<float>(element_number(L, 4));
        lua_pop(L, 1);
        // Entries give position and size, while the atlas stores edges as fractions. On a 1024 by
        // 512 page, {256, 128, 64, 32} becomes left 0.25, top 0.25, right 0.3125, bottom 0.3125.
        atlas[i] = {x * sx, y * sy, (x + w) * sx, (y + h) * sy};
    }
}

void UiContext::load_style(lua_State* L, int index) {
    index = lua_absindex_compat(L, index);
    // Id 0 is left out because set_style_colour0 sets it.
    for (int32_t id = 1; id < kUiStyleCount; ++id) {
        if (!push_entry(L, index, kUiStyleNames[id].name)) {
            style[id] = kUiStyleDefault;
            continue;
        }
        read_colour_array(L, &style[id]);
        lua_pop(L, 1);
    }
    // A style table without the sub-table keeps the extra colours' defaults.
    const int top = lua_gettop(L);
    // When the value exists it lies at top + 1, where the loop looks it up. A value that is not a
    // table also stays on the stack until the lua_settop at the end.
    const bool has_extra = push_entry(L, index, kUiExtraStyleTable) && lua_istable(L, -1);
    for (int32_t j = 0; j < kUiExtraStyleCount; ++j) {
        // The default is written first, so every way out of this pass, such as a missing entry or
        // one that is not a table, leaves a defined colour.
        extra_style[j] = kUiStyleDefault;
        if (!has_extra || !push_entry(L, top + 1, kUiExtraStyleNames[j].name)) continue;
        if (lua_istable(L, -1) && push_entry(L, lua_gettop(L), kUiExtraStyleKey)) {
            read_colour_array(L, &extra_style[j]);
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
    lua_settop(L, top);
}

void ui_style_subtable_ref(const LuaStackRef& table, int* slot) {
    lua_State* L = table.state;
    lua_getfield(L, table.index, kUiExtraStyleTable);
    // Without a sub-table the slot keeps its earlier reference, which is given up only once a
    // replacement is at hand.
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    // The slot has to hold LUA_NOREF, LUA_REFNIL or a live registry reference on entry. luaL_ref
    // then pops the table, so the stack ends as it began.
    if (*slot != LUA_NOREF && *slot != LUA_REFNIL) luaL_unref(L, LUA_REGISTRYINDEX, *slot);
    *slot = luaL_ref(L, LUA_REGISTRYINDEX);
}

void UiContext::load_icon_rects(lua_State* L, int index) {
    const LuaStackRef ref{L, lua_absindex_compat(L, index)};
    for (int32_t i = 0; i < kUiIconCount; ++i) {
        float r[4];
        ref.get_vec4_field(kUiIconNames[i].name, r);
        // The four numbers are stored as they are; unlike load_atlas, nothing is divided by a page
        // size.
        icon_rects[i] = {r[0], r[1], r[2], r[3]};
    }
}

// --- sprites ------------------------------------------------------------------------------------

UiAtlasRect ui_flip_rect(UiAtlasRect r, int32_t mode) {
    // Mirroring swaps texture edges and leaves the quad where it is: MirrorX turns {0.1, 0.2, 0.3,
    // 0.4} into {0.3, 0.2, 0.1, 0.4}. A flipped rect can have right below left, so piece sizes are
    // taken from the unflipped one.
    switch (mode) {
        case kFlipMirrorX: return {r.right, r.top, r.left, r.bottom};
        case kFlipMirrorY: return {r.left, r.bottom, r.right, r.top};
        case kFlipMirrorXY: return {r.right, r.bottom, r.left, r.top};
        default: return r;
    }
}

void ui_sprite_desc_copy(UiSpriteDesc* destination, const UiSpriteDesc& source) {
    // The assignment below overwrites the whole description, so the target's rect and flag are
    // saved first and put back when the source has no inline rect.
    const UiAtlasRect own_rect = destination->inline_rect;
    const bool own_flag = destination->has_inline_rect;
    *destination = source;
    if (!source.has_inline_rect) {
        destination->inline_rect = own_rect;
        destination->has_inline_rect = own_flag;
    }
}

UiSpriteDesc* OptionalBlock16::copy(UiSpriteDesc* destination, const UiSpriteDesc& source) {
    *destination = source;
    // Here the rect falls back to the default, whereas ui_sprite_desc_copy keeps the target's own.
    // The flag is already false, copied from the source.
    if (!source.has_inline_rect) destination->inline_rect = kUiDefaultRect;
    return destination;
}

namespace {
UvRect uv_of(const UiAtlasRect& r) { return {r.left, r.top, r.right, r.bottom}; }
// Frames c and g draw a piece whose size came out negative 1 wide instead.
float ui_guard_size(float v) { return v < 0.0f ? 1.0f : v; }
}  // namespace

TextureResource* UiContext::atlas_resource() const {
    return atlas_texture ? atlas_texture->texture_resource() : nullptr;
}

int32_t UiContext::fill_rect(DrawList2D* list, float x, float y, float w, float h, Colour32 colour, float alpha,
                             int32_t shape, float shape_param, float pivot_x, float pivot_y) const {
    // The default rect is used on plain_texture, so filling needs neither the atlas nor the icon
    // texture.
    return list->add_quad(plain_texture, x, y, w, h, uv_of(kUiDefaultRect), shape, shape_param, colour, alpha, 0, 0,
                          pivot_x, pivot_y);
}

int32_t UiContext::draw_sprite_desc(DrawList2D* list, const UiSpriteDesc& d) const {
    // The index matters only without an inline rect, so only then is it checked. -1 tells the
    // caller that no quad was added.
    if (!d.has_inline_rect && (d.atlas_index < 0 || d.atlas_index >= kUiAtlasCount)) return -1;
    const UiAtlasRect r = ui_flip_rect(d.has_inline_rect ? d.inline_rect : atlas[d.atlas_index], d.flip);
    return list->add_quad(atlas_resource(), d.x, d.y, d.width, d.height, uv_of(r), d.shape, d.shape_param, d.colour,
                          d.alpha, d.blend, 0, d.pivot[0], d.pivot[1]);
}

int32_t UiContext::draw_sprite(DrawList2D* list, int32_t index, int32_t flip, float x, float y, float w, float h,
                               float cut, Colour32 colour, float alpha, int32_t blend) const {
    // The 0.0f for cut2 has no effect here, since an unshaped sprite does not use it.
    return draw_sprite_ex(list, index, flip, x, y, w, h, cut, colour, alpha, false, blend, 0.0f, 3);
}

int32_t UiContext::draw_sprite_ex(DrawList2D* list, int32_t index, int32_t flip, float x, float y, float w, float h,
                                  float cut, Colour32 colour, float alpha, bool shaped, int32_t blend, float cut2,
                                  int32_t shape) const {
    if (index < 0 || index >= kUiAtlasCount) return -1;
    const UvRect uv = uv_of(ui_flip_rect(atlas[index], flip));
    // A shaped quad takes both cuts. The plain quad passes cut as its shape parameter, ignores
    // cut2 and has its pivot at the centre.
    if (shaped) return list->add_shaped_quad(atlas_resource(), x, y, w, h, uv, shape, cut, cut2, colour, alpha, blend);
    return list->add_quad(atlas_resource(), x, y, w, h, uv, shape, cut, colour, alpha, blend, 0, 0.5f, 0.5f);
}

int32_t UiContext::draw_sprite_va(DrawList2D* list, int32_t index, int32_t flip, float x, float y, float w, float h,
                                  float cut, Colour32 colour, float alpha, bool shaped, int32_t blend,
                                  float cut2) const {
    // The caller does not choose the shape: 4 goes with the shaped quad and 3 with the plain one.
    return draw_sprite_ex(list, index, flip, x, y, w, h, cut, colour, alpha, shaped, blend, cut2, shaped ? 4 : 3);
}

int32_t UiContext::draw_sprite_flipped(DrawList2D* list, int32_t index, int32_t flip, float x, float y, float w,
                                       float h, Colour32 colour, float alpha, float angle, float pivot_x,
                                       float pivot_y) const {
    if (index < 0 || index >= kUiAtlasCount) return -1;
    // Shape 0 receives the angle in the argument where draw_sprite_ex passes its cut.
    return list->add_quad(atlas_resource(), x, y, w, h, uv_of(ui_flip_rect(atlas[index], flip)), 0, angle, colour,
                          alpha, 0, 0, pivot_x, pivot_y);
}

// Takes the texture rect directly, so there is no sprite index to check, and samples the atlas
// texture.
int32_t UiContext::draw_font_quad(DrawList2D* list, const UiAtlasRect& uv, float x, float y, float w, float h,
                                  float angle, Colour32 colour, float alpha) const {
    return list->add_quad(atlas_resource(), x, y, w, h, uv_of(uv), 0, angle, colour, alpha, 0, 0, 0.5f, 0.5f);
}

int32_t UiContext::draw_sprite_arc(DrawList2D* list, int32_t index, float cx, float cy, float w, float h, float start,
                                   float end, Colour32 colour, float alpha) const {
    if (index < 0 || index >= kUiAtlasCount) return -1;
    // Position is given as the centre here, not as the top left corner, and the rect is used
    // without a flip.
    return list->add_arc(atlas_resource(), cx, cy, w, h, start, end, uv_of(atlas[index]), colour, alpha, 0);
}

int32_t UiContext::draw_icon_atlas(DrawList2D* list, int32_t code, float x, float y, float w, float h,
                                   float alpha) const {
    return draw_icon(list, icon_texture ? icon_texture->texture_resource() : nullptr, code, x, y, w, h, alpha);
}

int32_t UiContext::draw_sprite_desc_copy(DrawList2D* list, const UiSpriteDesc& desc) const {
    UiSpriteDesc copy;
    // The caller's description stays untouched. One without an inline rect still draws by its
    // atlas index, because the copied flag is false.
    OptionalBlock16::copy(&copy, desc);
    return draw_sprite_desc(list, copy);
}

int32_t UiContext::draw_edge_frame_a(DrawList2D* list, float x, float y, float w, float h, float c, float cut,
                                     Colour32 colour, float alpha) const {
    // The atlas stores fractions of the page, so the page size turns them back into lengths: t is
    // the thickness of the horizontal edge and s that of the vertical one.
    const float t = (atlas[171].bottom - atlas[171].top) * kUiAtlasPageSize;
    const float s = (atlas[172].right - atlas[172].left) * kUiAtlasPageSize;
    TextureResource* tex = atlas_resource();
    // Draws bottom, left and right, with no top edge. The bottom and right edges stop c short of
    // the bottom right corner, where piece 173 goes: at 200 by 100 with c 16, the bottom is 184
    // wide, the right side 84 high and the corner starts at (184, 84).
    list->add_quad(tex, x, y + h - t, w - c, t, uv_of(ui_flip_rect(atlas[171], kFlipMirrorY)), 3, cut, colour, alpha,
                   0, 0, 0.5f, 0.5f);
    list->add_quad(tex, x, y, s, h, uv_of(atlas[172]), 3, cut, colour, alpha, 0, 0, 0.5f, 0.5f);
    list->add_quad(tex, x + w - s, y, s, h - c, uv_of(ui_flip_rect(atlas[172], kFlipMirrorX)), 3, cut, colour, alpha,
                   0, 0, 0.5f, 0.5f);
    return draw_sprite(list, 173, kFlipMirrorXY, x + w - c, y + h - c, c, c, cut, colour, alpha, 0);
}

int32_t UiContext::draw_list_item_piece_f(DrawList2D* list, float x, float y, float w, float h, int32_t level,
                                          float alpha) const {
    if (level <= 0) return -1;
    // Level 1 has a piece of its own and all higher levels share 46. The strip spans the full
    // width and its lower edge lies on the bottom of the item.
    const int32_t piece = level == 1 ? 44 : 46;
    const float ph = piece_height(piece);
    return list->add_quad(atlas_resource(), x, y + h - ph, w, ph, uv_of(atlas[piece]), 3, 0.0f, kUiPieceColourB,
                          alpha, 0, 0, 0.5f, 0.5f);
}

int32_t UiContext::draw_list_item_piece_c(DrawList2D* list, float x, float y, float w, float h, float alpha) const {
    const float w53 = piece_width(53), h53 = piece_height(53), w55 = piece_width(55), h55 = piece_height(55);
    const float w56 = piece_width(56), h56 = piece_height(56);
    struct Piece {
        int32_t index, flip;
        float px, py, pw, ph;
    };
    // The frame lies outside the item. With w 100, w53 20 and h55 4, the top run starts at x + 16
    // and is 8 + 100 - 20 = 88 wide, so it ends at x + 104, 4 past the right edge.
    const Piece pieces[] = {
        {53, kFlipNone, x - h55, y - h55, w53, h53},
        {55, kFlipNone, x - h55 + w53, y - h55, w55 == 0.0f ? 0.0f : 2 * h55 + w - w53, h55},
        {53, kFlipMirrorXY, x + w - w53 + h55, y + h - h53 + h55, w53, h53},
        {55, kFlipMirrorY, x - w56, y + h, w56 + 2 * h55 + w - w53, h55},
        {56, kFlipNone, x - w56, y + h53 - w56, w56, w56 + 2 * h56 + h - h53},
        {56, kFlipMirrorX, x + w, y - w56, w56, 2 * w56 + 2 * h56 + h - h53}};
    int32_t last = -1;
    // The guard applies to negative sizes only: with the same pieces and w 5 the top run comes to
    // -7 and is drawn 1 wide, while a size of 0 stays 0. The result is that of the last piece.
    for (const Piece& p : pieces)
        last = draw_sprite(list, p.index, p.flip, p.px, p.py, ui_guard_size(p.pw), ui_guard_size(p.ph), 0.0f,
                           kUiPieceColourA, alpha, 0);
    return last;
}

int32_t UiContext::draw_list_item_piece_g(DrawList2D* list, float x, float y, float w, float h, float alpha) const {
    const float half = w * 0.5f;
    // Corner and side widths are limited to half the item: for w 20 a piece 16 wide is drawn 10
    // wide.
    const float cw = ui_guard_size(piece_width(626) < half ? piece_width(626) : half);
    const float ew = ui_guard_size(piece_width(623) < half ? piece_width(623) : half);
    const float ch = piece_height(626), eh = piece_height(624);
    const float a = kUiFrameGOffsetA, b = kUiFrameGOffsetB;
    struct Piece {
        int32_t index;
        float px, py, pw, ph;
    };
    // The pieces on the left reuse the widths measured on the right, and the top row reuses the
    // heights of the bottom row, so both sides come out equal. The offsets a and b move the left
    // and top pieces outwards.
    const Piece pieces[] = {{624, x + 1, y + h, w - 1, eh},  {623, x + w, y, ew, h},     {626, x + w, y + h, cw, ch},
                            {625, x - a, y + h, cw, ch},     {622, x - a, y, ew, h},     {628, x - a, y - b, cw, ch},
                            {627, x + 1, y - b, w - 1, eh},  {629, x + w, y - b, cw, ch}};
    int32_t last = -1;
    for (const Piece& p : pieces)
        last = list->add_quad(atlas_resource(), p.px, p.py, ui_guard_size(p.pw), ui_guard_size(p.ph),
                              uv_of(atlas[p.index]), 3, 0.0f, kUiPieceColourB, alpha, 0, 0, 0.5f, 0.5f);
    return last;
}

int32_t UiContext::draw_edge_frame_b(DrawList2D* list, float x, float y, float w, float h, float c, float cut,
                                     Colour32 colour, float alpha) const {
    // The layout is that of draw_edge_frame_a with a top edge of full width added, drawn first so
    // that later pieces lie over it.
    const float t = piece_height(171), s = piece_width(172);
    TextureResource* tex = atlas_resource();
    list->add_quad(tex, x, y, w, t, uv_of(atlas[171]), 3, cut, colour, alpha, 0, 0, 0.5f, 0.5f);
    list->add_quad(tex, x, y + h - t, w - c, t, uv_of(ui_flip_rect(atlas[171], kFlipMirrorY)), 3, cut, colour, alpha,
                   0, 0, 0.5f, 0.5f);
    list->add_quad(tex, x, y, s, h, uv_of(atlas[172]), 3, cut, colour, alpha, 0, 0, 0.5f, 0.5f);
    draw_sprite(list, 172, kFlipMirrorX, x + w - s, y, s, h - c, cut, colour, alpha, 0);
    // Calls draw_sprite_ex directly because the corner uses shape 0, while draw_sprite would fix
    // it at 3.
    return draw_sprite_ex(list, 173, kFlipMirrorXY, x + w - c, y + h - c, c, c, cut, colour, alpha, false, 0, 0.0f, 0);
}

int32_t UiContext::draw_edge_frame_c(DrawList2D* list, float x, float y, float w, float h, float c, float cut,
                                     Colour32 colour, float alpha) const {
    const float t = piece_height(171), s = piece_width(172);
    TextureResource* tex = atlas_resource();
    // The open corner is at the top left here and the bottom has no edge. Piece 173 is used
    // unflipped, the top edge starts c to its right and the left edge c below it, while the right
    // edge runs the full height.
    list->add_quad(tex, x, y, c, c, uv_of(atlas[173]), 0, cut, colour, alpha, 0, 0, 0.5f, 0.5f);
    list->add_quad(tex, x + c, y, w - c, t, uv_of(atlas[171]), 3, cut, colour, alpha, 0, 0, 0.5f, 0.5f);
    list->add_quad(tex, x, y + c, s, h - c, uv_of(atlas[172]), 3, cut, colour, alpha, 0, 0, 0.5f, 0.5f);
    return draw_sprite(list, 172, kFlipMirrorX, x + w - s, y, s, h, cut, colour, alpha, 0);
}
