// The skill card panel and its script class (with the player entry's).
#include "ui/elements/skill_card_panel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "game/ai/team_player_database_script.h"
#include "platform/text/text_table.h"
#include "ui/core/ui_context.h"
#include "ui/core/ui_skin_pieces.h"
#include "ui/widgets/ui_scroll_list.h"
#include "vector/draw_list_2d.h"

// Shows a player's skills as one summed row per category, under a title, a name, a subtitle and an
// optional image. populate replaces the whole content: it clears the old card, takes the texts and
// image, and works out the row values from the player and the category table. draw_content only
// lays out those stored results, recording them in a draw list that it can flush again without
// rebuilding. The texts, row labels and image are held as references that clear and the destructor
// give back. Scripts fill the card through populate and read the same rows back through row_value.
LuaBoundClass g_ui_skill_card_panel_class;
LuaBoundClass g_player_entry_class;
// Defined elsewhere; populate's category argument is converted through it.
extern LuaBoundClass g_byte_sheet_code_enum;

// The position here is the category number. It also picks the gate rows of the category table and
// the row that gets the change, so reordering the keys alone would put labels on the wrong sums.
const char* const kSkillCategoryLabelKeys[kSkillCategories] = {
    "SKILL_CATEGORY_BATTING", "SKILL_CATEGORY_POWER",    "SKILL_CATEGORY_TECHNIQUE", "SKILL_CATEGORY_PACE",
    "SKILL_CATEGORY_SPIN",    "SKILL_CATEGORY_FIELDING", "SKILL_CATEGORY_FITNESS"};

namespace {
// A row with a change takes its own style; the others alternate by row index, starting with the
// even one.
constexpr int32_t kStyleChangedRow = 89;
constexpr int32_t kStyleEvenRow = 87;
constexpr int32_t kStyleOddRow = 88;
// The card's background: the skin panel's own piece over the node.
constexpr int32_t kCardBackgroundPiece = 18;
constexpr int32_t kCardBackgroundMode = 3;
// Shares of the card, not fixed sizes. At a height of 400 the image area is 140 high, the title
// line lies 56 below the top (0.4 of that area) and the rows begin at 148, which is the area plus
// 0.02 of the height. The inset is a share of the width on each side.
constexpr float kImageArea = 0.35f;
constexpr float kInset = 0.05f;
constexpr float kTitleLine = 0.4f;
constexpr float kRowOffset = 0.02f;
constexpr float kBottomMargin = 8.0f;
constexpr float kRowGap = 2.0f;
constexpr float kBandOpacity = 0.8f;
constexpr Colour32 kPanelText{255, 255, 255, 255};
constexpr Colour32 kPositiveChange{80, 220, 80, 255};

// Null text becomes the empty string, which lets populate pass on a missing subtitle as it is.
void set_text(NameHandle*& slot, const char* text) {
    NameHandle* n = StringPool::instance().intern(text ? text : "");
    name_assign(slot, n);
    name_release(n);
}
}  // namespace

UiSkillCardPanel::UiSkillCardPanel(UiEnvironment* environment) : UiNode(environment, 32, 8) {
    // Each text slot takes its own reference to the shared empty name, so drawing always has a
    // string to read and the destructor has a reference to release.
    title = name_add_ref(g_empty_name);
    name = name_add_ref(g_empty_name);
    subtitle = name_add_ref(g_empty_name);
    if (environment) {
        renderer = static_cast<BadgeRenderer*>(environment->find(kEnvBadgeRenderer));
        resources = static_cast<NamedResourceService*>(environment->find(kEnvTextureService));
        // The table is copied, so later changes to the environment's table do not reach this
        // panel.
        if (const void* table = environment->find(kEnvSkillCategoryTable))
            std::memcpy(&category_table, table, sizeof category_table);
    }
}

UiSkillCardPanel::~UiSkillCardPanel() {
    // Releases the image and row labels and points title and name at the empty name; the
    // references the three text slots still hold are then dropped below.
    clear();
    name_release_and_clear(title);
    name_release_and_clear(name);
    name_release_and_clear(subtitle);
}

void UiSkillCardPanel::clear() {
    named_resource_release(image);
    // Nulling the pointer keeps a second clear, such as the destructor's, from releasing the same
    // image again.
    image = nullptr;
    if (title) name_assign(title, g_empty_name);
    if (name) name_assign(name, g_empty_name);
    // Each label holds a reference taken in populate, which has to be given back before the rows
    // are dropped.
    for (SkillCardRow& r : rows) name_release_and_clear(r.label);
    rows.clear();
}

void UiSkillCardPanel::populate(const char* title_text, const char* name_text, const char* subtitle_text,
                                const char* image_name, const PlayerEntry* player, bool has_category, int32_t category,
                                bool has_change, int32_t change) {
    // Must come first: the image pointer is overwritten below, and the old reference would be lost
    // if it were still held.
    clear();
    if (image_name && resources) image = resources->acquire(image_name);
    set_text(title, title_text);
    set_text(name, name_text);
    set_text(subtitle, subtitle_text);
    // Without a player the card has no rows, only its texts and image.
    if (player) {
        for (int32_t c = 0; c < kSkillCategories; ++c)
            rows.push_back(SkillCardRow{name_add_ref(*text_lookup(NameArg(kSkillCategoryLabelKeys[c]))), 0, 0});
        // A change outside the categories, or given without a category, is ignored. Only its low
        // byte is kept, so 300 becomes 44 and the stored change lies between 0 and 255.
        if (has_category && has_change && category >= 0 && category < kSkillCategories)
            rows[static_cast<size_t>(category)].change = change & 0xFF;
        for (int32_t c = 0; c < kSkillCategories; ++c) {
            // A nonzero gate byte lets a skill count towards this category; its size is no weight.
            // A skill gated in several rows adds to each of them. Extra skills count three times:
            // gated skills of 10 and 12 with one gated extra skill of 4 give 10 + 12 + 3 * 4 = 34.
            const uint8_t* skill_gates = category_table.grid_1.rows[c].bytes;
            const uint8_t* extra_gates = category_table.grid_2.rows[c].bytes;
            int32_t sum = 0;
            for (int32_t k = 0; k < 38; ++k)
                if (skill_gates[k]) sum += player->skills[k];
            for (int32_t j = 0; j < 17; ++j)
                if (extra_gates[j]) sum += 3 * player->extra_skills[j];
            rows[static_cast<size_t>(c)].value = sum;
        }
    }
    invalidate();
}

void UiSkillCardPanel::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    if (!draw_list || !ctx) return;
    // The recorded commands are flushed again as they stand unless the atlas has changed, in which
    // case they are rebuilt.
    if (cache_valid && !ctx->atlas_changed) {
        draw_list->flush("skill_card", scissor, buffer);
        return;
    }
    // Starts the rebuild from an empty list, so the old commands are not drawn along with the new
    // ones.
    draw_list->clear();
    const float x = absolute_x(), y = absolute_y(), w = width(), h = height(), alpha = world_alpha();
    ui_draw_skin_piece(kCardBackgroundPiece, draw_list, *ctx, kUiSkinColour, x, y, w, h, alpha, 0.0f, kCardBackgroundMode);
    const float area = h * kImageArea;
    const float left = x + w * kInset, right = x + w - w * kInset;
    bool image_drawn = false;
    if (image && image->is_loaded()) {
        // The image takes half the area's height, centred in it, and its width follows the
        // picture's proportions: in an area of 140, a 200 by 100 picture is drawn 140 by 70,
        // starting 35 down. A picture of zero height is drawn square, which avoids dividing by
        // zero.
        const float ih = area * 0.5f;
        const float iw = image->height() > 0 ? ih * static_cast<float>(image->width()) / static_cast<float>(image->height()) : ih;
        draw_list->add_quad(image->texture_resource(), left, y + (area - ih) * 0.5f, iw, ih, UvRect{0, 0, 1, 1}, 0, 0.0f,
                            Colour32{255, 255, 255, 255}, alpha, 0, 0, 0.5f, 0.5f);
        image_drawn = true;
    }
    const float title_y = y + h * kTitleLine * kImageArea;
    ctx->draw_text(nullptr, draw_list, title->c_str(), 13, 1.0f, kPanelText, left, title_y, alpha, scissor);
    ctx->draw_text(nullptr, draw_list, subtitle->c_str(), 3, 1.0f, kPanelText,
                   right - ctx->measure_text(subtitle->c_str(), 3, 1.0f), title_y, alpha, scissor);
    // The wrap width is the card less both insets, the same span as from left to right.
    const std::string wrapped = ctx->wrap_text(name->c_str(), 4, 1.0f, 3, w - 2.0f * w * kInset);
    const char* t = title->c_str();
    // A title with one line break counts as two lines, so the name is placed two text blocks below
    // the title's start.
    const float title_lines = static_cast<float>(std::count(t, t + title->length(), '\n')) + 1.0f;
    ctx->draw_text(nullptr, draw_list, wrapped.c_str(), 4, 1.0f, kPanelText, left,
                   title_y + title_lines * ctx->text_block_height("A", 4, 1.0f), alpha, scissor);
    const int32_t f = static_cast<int32_t>(rows.size());
    // The test also guards the division by the row count. With seven rows and a height of 400,
    // each is (400 - 140 - 8 - 12) / 7, about 34.3 high.
    if (f > 0) {
        const float rh = (h - area - kBottomMargin - static_cast<float>(f - 1) * kRowGap) / static_cast<float>(f);
        float top = y + area + h * kRowOffset;
        for (int32_t i = 0; i < f; ++i, top += rh) {
            const SkillCardRow& r = rows[static_cast<size_t>(i)];
            const int32_t style = r.change ? kStyleChangedRow : (i % 2 == 0 ? kStyleEvenRow : kStyleOddRow);
            ctx->fill_rect(draw_list, x, top, w, rh, ui_colour_of(ui_style_colour(ctx, style)), alpha * kBandOpacity, 0,
                           0.0f, 0.5f, 0.5f);
            // Centres the text in its row, then rounds down so that it starts at a whole
            // coordinate even though row heights are fractional.
            const float ty = std::floor(top + (rh - ctx->text_block_height("A", 5, 1.0f)) * 0.5f);
            ctx->draw_text(nullptr, draw_list, r.label->c_str(), 5, 1.0f, kPanelText, left, ty, alpha, scissor);
            char number[16];
            std::snprintf(number, sizeof number, "%d", r.value);
            ctx->draw_text(nullptr, draw_list, number, 5, 1.0f, kPanelText, right - ctx->measure_text(number, 5, 1.0f),
                           ty, alpha, scissor);
            // The change ends at three quarters of the card's width, left of the value. It is
            // never negative after the mask in populate, so the plus sign is fixed text.
            if (r.change) {
                std::snprintf(number, sizeof number, "+%d", r.change);
                ctx->draw_text(nullptr, draw_list, number, 1, 1.0f, kPositiveChange,
                               x + w - w * 0.25f - ctx->measure_text(number, 1, 1.0f), ty, alpha, scissor);
            }
        }
    }
    // The list is reused only once it contains the image. Until then every draw rebuilds it, so a
    // picture that finishes loading later still appears.
    if (image_drawn) cache_valid = 1;
    draw_list->flush("skill_card", scissor, buffer);
}

namespace {

// Scripts can read these two fields but not set them.
void player_members(LuaClassBuilder& b) {
    b.field_readonly("id", &PlayerEntry::id).field_readonly("role", &PlayerEntry::role);
}
const LuaClassSpec kPlayerSpec{.name = "PlayerEntry",
                               .bound = &g_player_entry_class,
                               .storage = kLuaStorageObject,
                               .alignment = 8,
                               .members = player_members};
LUA_REGISTER_CLASS(kPlayerSpec);

// A missing argument and an explicit nil both give null; anything else must pass luaL_checkstring,
// which raises an error for values that are neither strings nor numbers.
const char* optional_string(lua_State* L, int arg) { return lua_isnoneornil(L, arg) ? nullptr : luaL_checkstring(L, arg); }

UiSkillCardPanel* panel(lua_State* L) { return lua_self<UiSkillCardPanel>(L, g_ui_skill_card_panel_class); }
// populate(title, name, [subtitle], [image name], [player], [category: ByteSheetCode], [change])
int panel_populate(lua_State* L) {
    UiSkillCardPanel* p = panel(L);
    // The pointers belong to Lua strings that stay on the stack during the call; populate interns
    // the texts, so the card does not depend on them afterwards.
    const char* title = luaL_checkstring(L, 2);
    const char* name = luaL_checkstring(L, 3);
    const char* subtitle = optional_string(L, 4);
    const char* image = optional_string(L, 5);
    const auto* player = lua_isnoneornil(L, 6)
                             ? nullptr
                             : static_cast<const PlayerEntry*>(LuaBinding::to_native(L, &g_player_entry_class.descriptor, 6, nullptr));
    // The category is a ByteSheetCode, converted through its class (other values are type errors).
    const bool has_category = !lua_isnoneornil(L, 7);
    // The enumeration's native value is a single byte, hence the uint8_t read. A code beyond the
    // card's categories is left to populate, which ignores it.
    const int32_t category =
        has_category ? *static_cast<const uint8_t*>(LuaBinding::to_native(L, &g_byte_sheet_code_enum.descriptor, 7, nullptr))
                     : 0;
    const bool has_change = !lua_isnoneornil(L, 8);
    const int32_t change = has_change ? lua_check_int32(L, 8) : 0;
    p->populate(title, name, subtitle, image, player, has_category, category, has_change, change);
    return 0;
}
int panel_row_value(lua_State* L) {
    UiSkillCardPanel* p = panel(L);
    const lua_Integer i = luaL_checkinteger(L, 2);
    // Rows count from 1. An index outside them, or any index on a card without rows, returns a
    // single nil instead of raising an error.
    if (i < 1 || i > static_cast<lua_Integer>(p->rows.size())) return lua_pushnil(L), 1;
    // Two results: the category's sum, then its change, which is 0 for a row without one.
    lua_pushinteger(L, p->rows[static_cast<size_t>(i - 1)].value);
    lua_pushinteger(L, p->rows[static_cast<size_t>(i - 1)].change);
    return 2;
}
constexpr LuaMethod kPanelMethods[] = {{"populate", panel_populate}, {"row_value", panel_row_value}};
// Both classes are needed by populate, which converts its player and category arguments through
// their descriptors.
LuaBoundClass* const kPanelPrerequisites[] = {&g_player_entry_class, &g_byte_sheet_code_enum};
const LuaClassSpec kPanelSpec{.name = "UiSkillCardPanel",
                              .bound = &g_ui_skill_card_panel_class,
                              .base = &g_ui_node_class,
                              .storage = kLuaStorageFrameworkRef,
                              .alignment = 8,
                              .size_of = lua_size_of<UiSkillCardPanel>,
                              .bound_part_offset = lua_bound_part_offset<UiSkillCardPanel>(),
                              .push = ui_node_push_callback,
                              .construct = ui_construct_from_environment<UiSkillCardPanel>,
                              .ctor_arg_count = 1,
                              .identity = LuaTypeIdentity::kFromInstance,
                              .read_identity = ui_class_identity<UiSkillCardPanel>,
                              .methods = kPanelMethods,
                              .prerequisites = kPanelPrerequisites};
LUA_REGISTER_CLASS(kPanelSpec);

}  // namespace
