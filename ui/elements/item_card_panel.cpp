// The item card panel and its script class.
#include "ui/elements/item_card_panel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "game/ai/team_player_database_script.h"
#include "platform/text/text_table.h"
#include "ui/core/ui_constants.h"
#include "ui/core/ui_context.h"
#include "ui/widgets/ui_scroll_list.h"
#include "vector/draw_list_2d.h"

// Shows one data table item as a card and exposes it to scripts. The script's populate checks its
// arguments and passes them to the panel, which empties itself, fills its texts, image and row
// from the item and marks itself for redraw. The next draw turns that state into a draw list,
// which is reused once the image has been drawn. The panel owns a reference to each text and to
// the image, so a change of content goes through clear, which gives the old ones back.
LuaBoundClass g_ui_item_card_panel_class;

// populate indexes this with the item's category, so the order must match the category values 0 to
// 2.
const char* const kItemStatusKeys[kItemStatuses] = {"ITEM_STATUS_LOCKED", "ITEM_STATUS_AVAILABLE", "ITEM_STATUS_OWNED"};

namespace {
constexpr const char* kValueFormat = "%d";
constexpr int32_t kBandStyle = 105, kRowStyle = 106, kTextStyle = 299;
constexpr uint32_t kPanelBackground = 0xFF202020u;
// At a node height of 500 a band is 90 and the block of three is 270, so the block starts 115
// below the node's top.
constexpr float kBand = 0.18f;        // band height, of the node height
constexpr float kBlockFactor = 3.0f;  // the content block, in bands
constexpr float kInset = 0.05f;
constexpr float kImageWidth = 0.8f;  // of the band height
// Fractions of the node height, measured from the block's top: at height 500 the title lies 10 and
// the status 60 below it.
constexpr float kTitleLine = 0.02f, kStatusLine = 0.12f;
// The gap is in the units of the node's size, while the label line is a fraction of the band
// height.
constexpr float kRowGap = 4.0f, kLabelLine = 0.1f;
constexpr float kBandOpacity = 0.8f;

// A missing text becomes the empty name, so the slot holds a handle that drawing can read without
// a null test.
void set_text(NameHandle*& slot, NameHandle* text) { name_assign(slot, text ? text : g_empty_name); }

// Counts line breaks plus one, so an empty text still takes one line and "A\nB" takes two.
// draw_content uses it to place the name under the title.
float lines_of(const NameHandle* text) {
    const char* t = text->c_str();
    return static_cast<float>(std::count(t, t + text->length(), '\n')) + 1.0f;
}
}  // namespace

UiItemCardPanel::UiItemCardPanel(UiEnvironment* environment) : UiNode(environment, 8, 8) {
    // Each slot starts with its own reference to the empty name, which clear and the destructor
    // later replace or release.
    title = name_add_ref(g_empty_name);
    name = name_add_ref(g_empty_name);
    status = name_add_ref(g_empty_name);
    // Without an environment the service stays null and populate leaves out the image.
    if (environment) {
        renderer = static_cast<BadgeRenderer*>(environment->find(kEnvBadgeRenderer));
        resources = static_cast<NamedResourceService*>(environment->find(kEnvTextureService));
    }
}

UiItemCardPanel::~UiItemCardPanel() {
    // clear gives back the image and the rows and sets the three names to the empty name; the
    // releases below drop those last references.
    clear();
    name_release_and_clear(title);
    name_release_and_clear(name);
    name_release_and_clear(status);
}

void UiItemCardPanel::clear() {
    named_resource_release(image);
    image = nullptr;
    if (title) name_assign(title, g_empty_name);
    if (name) name_assign(name, g_empty_name);
    if (status) name_assign(status, g_empty_name);
    // The row struct has no destructor, so its three references must be released before the vector
    // drops the rows.
    for (ItemCardRow& r : rows) {
        name_release(r.label);
        name_release(r.second);
        name_release(r.value);
    }
    rows.clear();
}

void UiItemCardPanel::populate(int32_t kind, const char* image_name, const DataTableItem* item) {
    // Clearing comes first, so a null item leaves an empty card, and a part the new item lacks
    // cannot show the previous item's value.
    clear();
    if (item) {
        // The card owns this reference until the next clear.
        if (image_name && resources) image = resources->acquire(image_name);
        set_text(title, text_for_kind_a(kind));
        // The status is the record's category byte; the row's label is its second category's text.
        if (item->category < kItemStatuses) {
            NameHandle** text = text_lookup(NameArg(kItemStatusKeys[item->category]));
            set_text(status, text ? *text : nullptr);
        }
        // One byte more than the name field, for the terminator.
        char item_name[DataTableItem::kNameSize + 1];
        data_table_item_name(*item, item_name);
        NameHandle* n = StringPool::instance().intern(item_name);
        name_assign(name, n);
        // The slot has its own reference by now, so the one from intern is given back.
        name_release(n);
        // The longest 32-bit value, -2147483648, takes 11 characters and the terminator.
        char value[16];
        std::snprintf(value, sizeof value, kValueFormat, item->number);
        NameHandle* label = text_for_kind_b(item->category_2);
        // The row takes over all three references. The looked-up label is borrowed and needs one
        // added, while the interned value already brings its own and is not released here.
        rows.push_back(ItemCardRow{name_add_ref(label ? label : g_empty_name), name_add_ref(g_empty_name),
                                   StringPool::instance().intern(value)});
    }
    invalidate();
}

void UiItemCardPanel::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    if (!draw_list || !ctx) return;
    // A changed atlas forces a rebuild even if the card's content is the same.
    if (cache_valid && !ctx->atlas_changed) {
        draw_list->flush("item_card", scissor, buffer);
        return;
    }
    draw_list->clear();
    const float x = absolute_x(), y = absolute_y(), w = width(), h = height(), alpha = world_alpha();
    const Colour32 text_colour = ui_colour_of(ui_style_colour(ctx, kTextStyle));
    ctx->fill_rect(draw_list, x, y, w, h, ui_colour_of(kPanelBackground), 0.5f, 0, 0.0f, 0.5f, 0.5f);
    const float b = h * kBand;
    const float t = y + (h - b * kBlockFactor) * 0.5f;
    // Stays false while the image is missing or still loading, which keeps the cache from being
    // marked valid below.
    bool image_drawn = false;
    if (image && image->is_loaded()) {
        ctx->fill_rect(draw_list, x, t, w, b, ui_colour_of(ui_style_colour(ctx, kBandStyle)), kBandOpacity, 0, 0.0f,
                       0.5f, 0.5f);
        const float iw = b * kImageWidth;
        // Height follows the image's proportions: with a band of 90 the width is 72, so a 200 by
        // 100 image is drawn 36 high and centred 27 below the band's top. A width of 0 falls back
        // to a square and avoids the division.
        const float ih = image->width() > 0 ? iw * static_cast<float>(image->height()) / static_cast<float>(image->width()) : iw;
        draw_list->add_quad(image->texture_resource(), x + w * kInset, t + (b - ih) * 0.5f, iw, ih, UvRect{0, 0, 1, 1}, 0,
                            0.0f, Colour32{255, 255, 255, 255}, alpha, 0, 0, 0.5f, 0.5f);
        image_drawn = true;
    }
    // Title, name and status end at this edge: each starts its own measured width to the left of
    // it. With x 0 and width 400 the edge is 380, so a text 120 wide starts at 260.
    const float right = x + w - w * kInset;
    const float title_y = t + h * kTitleLine;
    ctx->draw_text(nullptr, draw_list, title->c_str(), 1, 1.0f, text_colour,
                   right - ctx->measure_text(title->c_str(), 1, 1.0f), title_y, alpha, scissor);
    // The name moves down with each title line, using the size set_font_size returns for the
    // title's font. The status below keeps its fixed height.
    ctx->draw_text(nullptr, draw_list, name->c_str(), 3, 1.0f, text_colour, right - ctx->measure_text(name->c_str(), 3, 1.0f),
                   title_y + lines_of(title) * ctx->set_font_size(1, 1.0f), alpha, scissor);
    ctx->draw_text(nullptr, draw_list, status->c_str(), 4, 1.0f, text_colour,
                   right - ctx->measure_text(status->c_str(), 4, 1.0f), t + h * kStatusLine, alpha, scissor);
    // Rows start right below the image band, whether or not the band was drawn. With a band of 90
    // the label lies 9 and the value 45 below the row's top, and a further row starts 94 lower.
    float top = t + b;
    for (const ItemCardRow& r : rows) {
        ctx->fill_rect(draw_list, x, top, w, b, ui_colour_of(ui_style_colour(ctx, kRowStyle)), kBandOpacity, 0, 0.0f,
                       0.5f, 0.5f);
        ctx->draw_text(nullptr, draw_list, r.label->c_str(), 16, 1.0f, text_colour, x + w * kInset,
                       std::floor(top + b * kLabelLine), alpha, scissor);
        ctx->draw_text(nullptr, draw_list, r.value->c_str(), 17, 1.0f, text_colour, x + w * kInset,
                       std::floor(top + b * 0.5f), alpha, scissor);
        top += b + kRowGap;
    }
    // A card without a drawn image is built again on each draw, so an image that finishes loading
    // later appears without another invalidate.
    if (image_drawn) cache_valid = 1;
    draw_list->flush("item_card", scissor, buffer);
}

namespace {

UiItemCardPanel* panel(lua_State* L) { return lua_self<UiItemCardPanel>(L, g_ui_item_card_panel_class); }
// populate(database, kind 0-3, image name, [item]): the database is converted, not otherwise read.
int panel_populate(lua_State* L) {
    // Self is checked before the other arguments, so a wrong receiver is reported first.
    UiItemCardPanel* p = panel(L);
    LuaBinding::to_native(L, &g_team_player_database_class.descriptor, 2, nullptr);
    const int32_t kind = ui_enum_value(L, 3, g_data_table_kind_enum);
    // populate does not check the kind itself, so the range is enforced here; luaL_argerror raises
    // the error and does not return.
    if (kind < 0 || kind >= kDataTableKinds) return luaL_argerror(L, 3, "DataTableKind 0-3 expected");
    const char* image = luaL_checkstring(L, 4);
    // A missing or nil item becomes null, which makes the call empty the card.
    const auto* item = lua_isnoneornil(L, 5)
                           ? nullptr
                           : static_cast<const DataTableItem*>(LuaBinding::to_native(L, &g_data_table_item_class.descriptor, 5, nullptr));
    p->populate(kind, image, item);
    return 0;
}
// An unset text and an empty one both read as nil in the script, so an empty card has a nil title,
// name and status.
int text_or_nil(lua_State* L, const NameHandle* n) {
    if (!n || n->length() == 0) lua_pushnil(L);
    else lua_pushstring(L, n->c_str());
    return 1;
}
int panel_title(lua_State* L) { return text_or_nil(L, panel(L)->title); }
int panel_name(lua_State* L) { return text_or_nil(L, panel(L)->name); }
int panel_status(lua_State* L) { return text_or_nil(L, panel(L)->status); }
constexpr LuaMethod kPanelMethods[] = {{"populate", panel_populate}};
constexpr LuaProperty kPanelProperties[] = {
    {"title", panel_title, nullptr}, {"name", panel_name, nullptr}, {"status", panel_status, nullptr}};
// The classes and the enum panel_populate converts its arguments with.
LuaBoundClass* const kPanelPrerequisites[] = {&g_team_player_database_class, &g_data_table_item_class,
                                              &g_data_table_kind_enum};
const LuaClassSpec kPanelSpec{.name = "UiItemCardPanel",
                              .bound = &g_ui_item_card_panel_class,
                              .base = &g_ui_node_class,
                              .storage = kLuaStorageFrameworkRef,
                              .alignment = 8,
                              .size_of = lua_size_of<UiItemCardPanel>,
                              .bound_part_offset = lua_bound_part_offset<UiItemCardPanel>(),
                              .push = ui_node_push_callback,
                              .construct = ui_construct_from_environment<UiItemCardPanel>,
                              .ctor_arg_count = 1,
                              .identity = LuaTypeIdentity::kFromInstance,
                              .read_identity = ui_class_identity<UiItemCardPanel>,
                              .methods = kPanelMethods,
                              .properties = kPanelProperties,
                              .prerequisites = kPanelPrerequisites};
LUA_REGISTER_CLASS(kPanelSpec);

}  // namespace
