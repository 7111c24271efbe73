// The rank table node and the comparison node, and their script classes.
#include "ui/elements/ui_rank_nodes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ui/core/ui_context.h"
#include "vector/draw_list_2d.h"

// Two panel nodes that turn script data into cached draw lists: one draws a titled table of ranked
// entries, the other a title, two subtitles, a ratio bar and three icon rows. Script methods check
// their arguments and store the data through populate or the entry list, which invalidates the
// node. The next draw rebuilds the list once the needed pictures are ready, and later draws only
// flush it until the node is invalidated or the atlas changes. Pictures are acquired through each
// node's services, so init has to come before populate.
LuaBoundClass g_ui_rank_table_node_class;
LuaBoundClass g_ui_comparison_node_class;

namespace {
constexpr Colour32 kWhite{255, 255, 255, 255};
constexpr int32_t kNodeCapacity = 32, kNodeLayer = 32;
}  // namespace

// ---- rank table node

namespace {
// Fractions of the node's width or height, except kFit, which caps the picture scale. kTop serves
// twice: as the top of the first row within the node and as the text offset within a row.
constexpr float kTitle = 0.04f, kTop = 0.2f, kC1 = 0.04f, kC2 = 0.14f, kC3 = 0.6f, kC4 = 0.86f, kFit = 1.0f;
}  // namespace

UiRankTableNode::UiRankTableNode(UiEnvironment* environment)
    : UiNode(environment, kNodeCapacity, kNodeLayer), entries(std::make_unique<RankEntryList>()) {
    services.init(environment);
}

UiRankTableNode::~UiRankTableNode() {
    ui_handle_release(row_image);
    services.release();
}

// The destructor releases the picture and the services again after this, so both releases must
// tolerate a second call.
void UiRankTableNode::dispose() {
    UiNode::dispose();
    ui_handle_release(row_image);
    services.release();
    // The null entries pointer marks the node as disposed; populate, draw_content and the script
    // methods test it before doing any work.
    entries.reset();
}

// Sets only the number and the shared row picture. The rows themselves arrive through set_data and
// add_entry, so the calls can come in either order.
void UiRankTableNode::populate(int32_t number, const char* row_image_name) {
    if (!entries) return;
    row_number = number;
    ui_handle_take(row_image, services.acquire(row_image_name));
    invalidate();
}

void UiRankTableNode::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    if (!draw_list || !ctx || !entries) return;
    if (cache_valid && !ctx->atlas_changed) {
        draw_list->flush("rank_table", scissor, buffer);
        return;
    }
    // Leaving before the clear keeps the cache invalid, so the next draw tries again. Nothing is
    // flushed in this call, not even the title.
    if (!ui_handle_ready(row_image)) return;
    draw_list->clear();
    const float x = absolute_x(), y = absolute_y(), w = width(), h = height();
    const float s = world_scale(), a = world_alpha();
    Name title = Name::adopt(ui_keyed_text(kRankNodeTitleKey));
    ctx->draw_text(nullptr, draw_list, title.get()->c_str(), 0, s, kUiPanelColour, x + w * kTitle, y + h * kTitle, a,
                   scissor);
    const float ph = ui_handle_height(row_image) * s;
    // Shrinks a tall picture to the row but does not enlarge a short one: with row_height 40, a
    // scaled height of 80 gives 0.5, while 20 gives 2, capped to 1. A height of 0 gives 0 and
    // avoids the division.
    const float f = ph > 0.0f ? std::min(row_height / ph, kFit) : 0.0f;
    const float iw = ui_handle_width(row_image) * s * f, ih = ph * f;
    // Entries beyond kRankNodeRows stay in the list but are not drawn.
    for (int32_t i = 0; i < std::min(entries->count(), kRankNodeRows); ++i) {
        const RankEntry& e = entries->rows[static_cast<size_t>(i)];
        // Rounding down puts each row on a whole coordinate: y 10, h 300, pitch 33.5 and i 1 give
        // 103.5, so top is 103.
        const float top = std::floor(y + h * kTop + static_cast<float>(i) * row_pitch);
        const float line = std::floor(top + row_height * kTop);
        if (i % 2 == 0) ctx->draw_sprite(draw_list, kComparisonBandSprite, 0, x, top, w, row_height, 0.0f, kRankBandEven, a, 0);
        ui_draw_picture(draw_list, row_image, x + w * kC3, top, iw, ih, kWhite, a);
        Name order = Name::adopt(ui_int_text(e.order));
        Name va = Name::adopt(ui_int_text(e.value_a));
        Name vb = Name::adopt(ui_int_text(e.value_b));
        ctx->draw_text(nullptr, draw_list, order.get()->c_str(), 5, s, kUiPanelColour, x + w * kC1, line, a, scissor);
        ctx->draw_text(nullptr, draw_list, ui_name_text(e.name), 5, s, kUiPanelColour, x + w * kC2, line, a, scissor);
        // This column starts at the picture's right edge, so it shifts with the fitted picture
        // width.
        ctx->draw_text(nullptr, draw_list, va.get()->c_str(), 5, s, kUiPanelColour, x + w * kC3 + iw, line, a, scissor);
        ctx->draw_text(nullptr, draw_list, vb.get()->c_str(), 5, s, kUiPanelColour, x + w * kC4, line, a, scissor);
    }
    cache_valid = 1;
    draw_list->flush("rank_table", scissor, buffer);
}

// ---- comparison node

float ui_count_ratio(uint32_t c, uint32_t d) {
    // Unsigned addition wraps, so the sum can be smaller than d: 4294967295 and 2 give 1. The
    // clamp below bounds the result in that case too.
    const uint32_t sum = c + d;  // taken in 32 bits
    const float r = ui_count_share(static_cast<float>(d), static_cast<float>(sum), kRatioMax);
    return std::clamp(r, 0.0f, kRatioMax);
}

namespace {
// Fractions of the node's size. The three rows end at 0.4 + 3 * 0.18 = 0.94 of the height, and
// kSubBX is a right edge that matches the bar's end at 0.05 + 0.9.
constexpr float kTitleX = 0.05f, kTitleY = 0.04f, kSubY = 0.16f, kSubBX = 0.95f, kBarX = 0.05f, kBarY = 0.28f;
constexpr float kBarW = 0.9f, kBarH = 0.05f, kRowTop = 0.4f, kRowH = 0.18f, kIconX = 0.1f, kLabelX = 0.2f;
constexpr float kValueX = 0.75f, kNodeFit = 1.0f, kHalf = 0.5f;
}  // namespace

// Each name slot starts with its own reference to the empty name, so the destructor can release
// all six whether or not populate ever ran.
UiComparisonNode::UiComparisonNode() {
    for (NameHandle** n : {&title, &subtitle_a, &subtitle_b, &values[0], &values[1], &values[2]})
        *n = name_add_ref(g_empty_name);
}

UiComparisonNode::UiComparisonNode(UiEnvironment* environment) : UiNode(environment, kNodeCapacity, kNodeLayer) {
    for (NameHandle** n : {&title, &subtitle_a, &subtitle_b, &values[0], &values[1], &values[2]})
        *n = name_add_ref(g_empty_name);
    services.init(environment);
}

UiComparisonNode::~UiComparisonNode() {
    clear_rows();
    for (NameHandle** n : {&title, &subtitle_a, &subtitle_b, &values[0], &values[1], &values[2]})
        name_release_and_clear(*n);
    for (NamedResourceHandle*& icon : icons) ui_handle_release(icon);
    services.release();
}

void UiComparisonNode::dispose() {
    UiNode::dispose();
    services.release();
    for (NamedResourceHandle*& icon : icons) ui_handle_release(icon);
    // The rows hold plain copies of the icon pointers, so these are nulled once the handles are
    // released. The rows keep their names until clear_rows runs.
    for (LabelledRow& r : rows) r.icon = nullptr;
}

// Releases the two name references each row owns. The icon is left alone because it belongs to the
// icons array.
void UiComparisonNode::clear_rows() {
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        name_release_and_clear(it->label);
        name_release_and_clear(it->value);
    }
    rows.clear();
}

// The rows are not touched here and still carry the previous icon pointers until the next rebuild,
// so they must not be read in between.
void UiComparisonNode::populate(const Fill& f) {
    ui_name_set(title, f.title);
    ui_name_set(subtitle_a, f.subtitle_a);
    ui_name_set(subtitle_b, f.subtitle_b);
    kept_number = f.number;
    for (int32_t i = 0; i < 3; ++i) {
        ui_handle_take(icons[i], services.acquire(f.icons[i]));
        ui_name_set(values[i], f.values[i]);
    }
    kept_value = f.value;
    ratio = ui_count_ratio(f.count_c, f.count_d);
    invalidate();
}

void UiComparisonNode::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    if (!draw_list || !ctx) return;
    if (cache_valid && !ctx->atlas_changed) {
        draw_list->flush("comparison", scissor, buffer);
        return;
    }
    // One icon that is not ready holds back the whole panel, and the cache stays invalid so that a
    // later draw tries again.
    for (const NamedResourceHandle* icon : icons)
        if (!ui_handle_ready(icon)) return;
    draw_list->clear();
    const float x = absolute_x(), y = absolute_y(), w = width(), h = height();
    const float s = world_scale(), a = world_alpha();
    // Old rows go first, as the loop below appends. Each new row takes one reference to its label
    // and one to its value, which clear_rows later gives back.
    clear_rows();
    for (int32_t i = 0; i < 3; ++i)
        rows.push_back(LabelledRow{ui_keyed_text(kComparisonLabelKeys[i]), name_add_ref(values[i]), icons[i]});
    ctx->draw_text(nullptr, draw_list, ui_name_text(title), 14, s, kUiPanelColour, x + w * kTitleX, y + h * kTitleY, a,
                   scissor);
    ctx->draw_text(nullptr, draw_list, ui_name_text(subtitle_a), 32, s, kUiPanelColour, x + w * kTitleX, y + h * kSubY,
                   a, scissor);
    // Measured with the same font and scale as the draw, so that the text ends at kSubBX: with x
    // 0, w 400 and a text 100 wide it starts at 380 - 100 = 280.
    const float sub_b = ctx->measure_text(ui_name_text(subtitle_b), 32, s);
    ctx->draw_text(nullptr, draw_list, ui_name_text(subtitle_b), 32, s, kUiPanelColour, x + w * kSubBX - sub_b,
                   y + h * kSubY, a, scissor);
    const float bx = x + w * kBarX, by = y + h * kBarY, bw = w * kBarW, bh = h * kBarH;
    ctx->draw_sprite(draw_list, kComparisonBarSprite, 0, bx, by, bw, bh, 0.0f, kComparisonNodeBar, a, 0);
    // Drawn after the full-width bar and from the same left edge, so it covers the filled part: a
    // width of 360 and a ratio of 0.25 give 90.
    ctx->draw_sprite(draw_list, kComparisonBarSprite, 0, bx, by, bw * ratio, bh, 0.0f,
                     ui_panel_style(ctx, style_variant.colour_ids[0]), a, 0);
    const float ih0 = ui_handle_height(icons[0]) * s, iw0 = ui_handle_width(icons[0]) * s;
    const float rh = h * kRowH;
    // The first icon alone sets the size for all three rows, so icons of other proportions are
    // stretched to it. With rh 54 and a height of 108 the factor is 0.5; a height of 0 gives 0
    // without dividing.
    const float f = ih0 > 0.0f ? std::min(rh / ih0, kNodeFit) : 0.0f;
    for (size_t i = 0; i < rows.size(); ++i) {
        const float top = y + h * kRowTop + static_cast<float>(i) * rh;
        if (i % 2 == 0) ctx->draw_sprite(draw_list, kComparisonBandSprite, 0, x, top, w, rh, 0.0f, kComparisonNodeBand, a, 0);
        // kIconX marks the icon's centre, not its left edge, so half the fitted size is taken off
        // in both directions.
        draw_list->add_quad(rows[i].icon->texture_resource(), x + w * kIconX - iw0 * f * kHalf,
                            top + rh * kHalf - ih0 * f * kHalf, iw0 * f, ih0 * f, UvRect{0, 0, 1, 1}, kQuadRect, 0.0f,
                            kWhite, a, 0, 0, kHalf, kHalf);
        ctx->draw_text(nullptr, draw_list, ui_name_text(rows[i].label), 5, s, kUiPanelColour, x + w * kLabelX,
                       top + rh * kHalf, a, scissor);
        ctx->draw_text(nullptr, draw_list, ui_name_text(rows[i].value), 5, s, kUiPanelColour, x + w * kValueX,
                       top + rh * kHalf, a, scissor);
    }
    cache_valid = 1;
    draw_list->flush("comparison", scissor, buffer);
}

// ---- script classes

namespace {

UiRankTableNode* rank(lua_State* L) { return lua_self<UiRankTableNode>(L, g_ui_rank_table_node_class); }
int rank_populate(lua_State* L) {
    UiRankTableNode* n = rank(L);
    const int32_t number = lua_check_int32(L, 2);
    // The string belongs to Lua and stays valid during the call because the argument remains on
    // the stack.
    n->populate(number, luaL_checkstring(L, 3));
    return 0;
}
int rank_set_data(lua_State* L) {
    UiRankTableNode* n = rank(L);
    // After dispose there is no list, and the call does nothing.
    if (n->entries) {
        n->entries->set_data(L, 2);
        n->invalidate();
    }
    return 0;
}
int rank_add_entry(lua_State* L) {
    UiRankTableNode* n = rank(L);
    if (n->entries) {
        n->entries->add_entry(L, 2);
        n->invalidate();
    }
    return 0;
}
constexpr LuaMethod kRankMethods[] = {{"populate", rank_populate},
                                      {"set_data", rank_set_data},
                                      {"add_entry", rank_add_entry},
                                      {"set_image", ui_panel_set_image<UiRankTableNode, g_ui_rank_table_node_class>}};
const LuaClassSpec kRankSpec = ui_panel_class<UiRankTableNode>("UiRankTableNode", &g_ui_rank_table_node_class,
                                                               kRankMethods, nullptr, &g_ui_node_class);
LUA_REGISTER_CLASS(kRankSpec);

// Accepts the whole unsigned 32-bit range, which a signed 32-bit check would cut off at
// 2147483647.
uint32_t count_arg(lua_State* L, int arg) { return static_cast<uint32_t>(lua_check_integer(L, arg, 0, UINT32_MAX)); }
int comparison_populate(lua_State* L) {
    UiComparisonNode* n = lua_self<UiComparisonNode>(L, g_ui_comparison_node_class);
    UiComparisonNode::Fill f{};
    f.title = luaL_checkstring(L, 2);
    f.subtitle_a = luaL_checkstring(L, 3);
    f.subtitle_b = luaL_checkstring(L, 4);
    f.number = lua_check_int32(L, 5);
    // Icons and values alternate on the stack: the pairs sit at 6 and 7, 8 and 9, 10 and 11.
    for (int32_t i = 0; i < 3; ++i) {
        f.icons[i] = luaL_checkstring(L, 6 + 2 * i);
        f.values[i] = luaL_checkstring(L, 7 + 2 * i);
    }
    f.value = static_cast<float>(luaL_checknumber(L, 12));
    f.count_c = count_arg(L, 13);
    // The argument is still checked, so scripts have to pass an integer here, and the second count
    // stays at position 15.
    lua_check_int32(L, 14);  // not used
    f.count_d = count_arg(L, 15);
    // Runs only after every argument has been read, so a bad argument leaves the node's earlier
    // contents in place.
    n->populate(f);
    return 0;
}
constexpr LuaMethod kComparisonMethods[] = {
    {"populate", comparison_populate},
    {"set_image", ui_panel_set_image<UiComparisonNode, g_ui_comparison_node_class>}};
const LuaClassSpec kComparisonSpec = ui_panel_class<UiComparisonNode>(
    "UiComparisonNode", &g_ui_comparison_node_class, kComparisonMethods, nullptr, &g_ui_node_class);
LUA_REGISTER_CLASS(kComparisonSpec);

}  // namespace
