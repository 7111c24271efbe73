// The picture item kinds: content, drawing and their script classes.
#include "ui/elements/picture_items.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "ui/core/ui_context.h"
#include "ui/elements/attribute_lists.h"
#include "game/ai/team_player_database_script.h"
#include "ui/elements/label_grid.h"
#include "ui/elements/team_grid.h"
#include "ui/widgets/ui_item_list.h"
#include "ui/widgets/ui_list_item_kinds.h"
#include "vector/draw_list_2d.h"

LuaBoundClass g_ui_keyed_text_item_class;
LuaBoundClass g_ui_picture_card_item_class;
LuaBoundClass g_ui_picture_note_item_class;
LuaBoundClass g_ui_emblem_item_class;
extern LuaBoundClass g_vector_scene_class;

const UiPictureKindTraits kPictureKinds[4] = {
    {"UiKeyedTextItem", 0},
    {"UiPictureCardItem", 1},
    {"UiPictureNoteItem", 1},
    {"UiEmblemItem", 0},
};

namespace {

constexpr Colour32 kKeyedPictureColour{210, 210, 210, 255};
constexpr Colour32 kKeyedPictureColourSelected{255, 255, 255, 255};
constexpr Colour32 kCardPictureColour{200, 200, 200, 255};
constexpr Colour32 kCardPictureColourSelected{255, 255, 255, 255};
constexpr Colour32 kNotePictureColour{255, 255, 255, 255};

bool ready(const NamedResourceHandle* h) { return h && h->is_loaded() && h->height() > 0; }

int32_t lines_of(const std::string& t) {
    int32_t n = 1;
    for (char c : t) n += c == '\n';
    return n;
}

void picture_quad(const UiItemRow& row, const NamedResourceHandle* p, float x, float y, float w, float h, Colour32 colour) {
    row.list->add_quad(p->texture_resource(), x, y, w, h, UvRect{0, 0, 1, 1}, 0, 0.0f, colour, row.alpha, 0, 0, 0.5f, 0.5f);
}

void text_at(const UiItemRow& row, const std::string& t, int32_t slot, Colour32 c, float x, float y) {
    row.context->draw_text(row.target, row.list, t.c_str(), slot, row.scale, c, x, y, row.alpha, nullptr);
}

NameHandle* keyed_format(const char* format, const char* name, int32_t table_index) {
    char key[261];
    const NameHandle* t = keyed_category_name(table_index);
    std::snprintf(key, sizeof key, format, name, t ? t->c_str() : "");
    return ui_keyed_text(key);
}

}  // namespace

UiPictureItem::UiPictureItem(UiPictureKind k) : kind(k) {
    for (NameHandle*& t : texts) t = name_add_ref(g_empty_name);
}

UiPictureItem::~UiPictureItem() {
    release_pictures();
    for (NameHandle* t : texts) name_release(t);
}

void UiPictureItem::release_resources() {
    if (traits().releases_with_list) release_pictures();
}

void UiPictureItem::set_picture(NamedResourceHandle*& slot, NamedResourceHandle* fresh) {
    named_resource_release(slot);
    slot = fresh;
}

void UiPictureItem::release_pictures() {
    set_picture(picture, nullptr);
    set_picture(second, nullptr);
}

// --- keyed text

UiKeyedTextItem::UiKeyedTextItem() : UiPictureItem(UiPictureKind::kKeyedText) {}

void UiKeyedTextItem::set_image(NamedResourceService* service, const char* name) {
    if (!name || !*name || !service) return;  // an empty name keeps the current picture
    set_picture(picture, service->acquire(name));
}

void UiKeyedTextItem::set_content(const DefinitionRecord& record) {
    if (record.content) {
        const std::string name(record.name, strnlen(record.name, sizeof record.name));
        name_release(texts[0]);
        texts[0] = keyed_format(kKeyedTitleFormat, name.c_str(), record.table_index);
        name_release(texts[1]);
        texts[1] = keyed_format(kKeyedSubtitleFormat, name.c_str(), record.table_index);
        has_content = 1;
    } else {  // has_content keeps its value
        name_release(texts[0]);
        texts[0] = ui_keyed_text(kKeyedFallbackTitleKey);
        name_release(texts[1]);
        texts[1] = ui_keyed_text(kKeyedFallbackSubtitleKey);
    }
}

bool UiKeyedTextItem::draw(const UiItemRow& row, bool highlighted) {
    if (locked && !has_content) return true;
    if (!ready(picture)) return false;
    UiContext* ctx = row.context;
    const float px = row.x + kEdgeGap, k = row.h / static_cast<float>(picture->height());
    const float pw = std::floor(static_cast<float>(picture->width()) * k);
    const float ph = std::floor(static_cast<float>(picture->height()) * k);
    const float py = std::floor(row.y + row.h * 0.5f - ph * 0.5f);
    picture_quad(row, picture, px, py, pw, ph, highlighted ? kKeyedPictureColourSelected : kKeyedPictureColour);
    const float tx = px + pw + 6.0f, max_w = row.w - pw - kKeyedWrapMargin;
    const std::string t1 = ctx->wrap_text(texts[0]->c_str(), 16, row.scale, 1, max_w);
    const std::string t2 = ctx->wrap_text(texts[1]->c_str(), 26, row.scale, 1, max_w);
    const float b1 = row.scale == 0.0f ? 0.0f : static_cast<float>(lines_of(t1)) * ctx->set_font_size(16, row.scale);
    const float b2 = row.scale == 0.0f ? 0.0f : static_cast<float>(lines_of(t2)) * ctx->set_font_size(26, row.scale);
    const float block = texts[1]->length() == 0 ? b1 : b1 + b2 + kItemGap;
    const float ty = std::floor(row.y + row.h * 0.5f - block * 0.5f);
    const Colour32 c = text_colour(ctx, highlighted);
    text_at(row, t1, 16, c, tx, ty);
    text_at(row, t2, 26, c, tx, ty + b1);
    return true;
}

void UiKeyedTextItem::draw_selected_overlay(const UiItemRow& row, float, float) {
    if (!offers_action || locked) return;
    row.context->draw_icon_anchored(row.x + row.w - row.inset, 0.5f, row.inset, row.y, 0.5f, row.h, row.list, row.alpha,
                                    action_icon, row.scale);
}

// --- picture card

void UiPictureCardItem::set_content(NamedResourceService* service, NameHandle* title, NameHandle* subtitle,
                                    NameHandle* caption, const char* picture_name) {
    if (picture_name && service) set_picture(picture, service->acquire(picture_name));
    if (locked && service) set_picture(second, service->acquire(kCardLockPictureName));
    name_assign(texts[0], title ? title : g_empty_name);
    name_assign(texts[1], subtitle ? subtitle : g_empty_name);
    name_assign(texts[2], caption ? caption : g_empty_name);
}

bool UiPictureCardItem::draw(const UiItemRow& row, bool highlighted) {
    UiContext* ctx = row.context;
    bool finished = true;
    const Colour32 c2 = ui_colour_of(ui_style_colour(ctx, highlighted ? 111 : 110));
    const float ph = row.h * kCardPictureFraction, px = row.x + row.w * kCardPictureX, py = row.y + row.h * kLineFraction;
    if (ready(picture)) {
        picture_quad(row, picture, px, py, ph / static_cast<float>(picture->height()) * static_cast<float>(picture->width()),
                     ph, highlighted ? kCardPictureColourSelected : kCardPictureColour);
    } else {
        ctx->fill_rect(row.list, px, py, ph, ph, kCardPictureColour, kPlaceholderAlpha, 0, 0.0f, 0.5f, 0.5f);
        finished = false;
    }
    const float cx = row.x + row.w * 0.25f, max_w = row.w - row.w * 0.25f;
    text_at(row, ctx->wrap_text(texts[0]->c_str(), 16, row.scale, 1, max_w), 16, c2, cx, std::floor(row.y + row.h * kLineFraction));
    if (second) {
        if (ready(second)) {
            const float lh = row.h * 0.25f;
            const float lw = static_cast<float>(second->width()) * lh / static_cast<float>(second->height());
            picture_quad(row, second, row.x + row.w - row.w * kCardRightInset - lw, std::floor(row.y + row.h * kLineFraction),
                         lw, lh, c2);
        } else {
            finished = false;
        }
    }
    text_at(row, ctx->wrap_text(texts[1]->c_str(), 17, row.scale, 1, max_w), 17, c2, cx,
            std::floor(row.y + row.h * kCardSubtitleFraction));
    const std::string caption = ctx->wrap_text(texts[2]->c_str(), 17, row.scale, 1, max_w);
    text_at(row, caption, 17, c2, row.x + row.w - row.w * kCardRightInset - ctx->measure_text(texts[2]->c_str(), 17, row.scale),
            std::floor(row.y + row.h * kSwatchFraction));
    return finished;
}

// --- picture note

void UiPictureNoteItem::set_content(NamedResourceService* service, const char* picture_name) {
    if (service && picture_name) set_picture(picture, service->acquire(picture_name));
    const char* notes[3] = {kNoteText1, kNoteText2, kNoteText3};
    for (int i = 0; i < 3; ++i) {
        name_release(texts[i]);
        texts[i] = StringPool::instance().intern(notes[i]);
    }
}

bool UiPictureNoteItem::draw(const UiItemRow& row, bool highlighted) {
    UiContext* ctx = row.context;
    bool finished = true;
    const float hh = std::floor(row.h * 0.5f);
    float tx = row.x + kNoteTextOffset;
    if (ready(picture)) {
        picture_quad(row, picture, std::floor(row.x + kEdgeGap), std::floor(row.y + hh - static_cast<float>(picture->height()) * 0.5f),
                     static_cast<float>(picture->width()), static_cast<float>(picture->height()), kNotePictureColour);
        tx += static_cast<float>(picture->width());
    } else {
        finished = false;
    }
    const float base = row.y + hh * 0.5f, max_w = row.w - kNoteWrapMargin;
    const float lh = row.scale == 0.0f ? 0.0f : ctx->set_font_size(5, row.scale);
    const Colour32 c = text_colour(ctx, highlighted);
    std::string notes[3];
    for (int i = 0; i < 3; ++i) notes[i] = ctx->wrap_text(texts[i]->c_str(), 5, row.scale, 1, max_w);
    text_at(row, notes[0], 5, c, tx, std::floor(base));
    text_at(row, notes[1], 5, c, tx, std::floor(base + 2.0f * lh * static_cast<float>(lines_of(notes[1]))));
    text_at(row, notes[2], 5, c, tx, std::floor(base + kItemGap * lh * static_cast<float>(lines_of(notes[2]))));
    return finished;
}

// --- emblem

UiEmblemItem::UiEmblemItem(UiEnvironment* environment) : UiPictureItem(UiPictureKind::kEmblem) {
    if (environment) {
        renderer = static_cast<BadgeRenderer*>(environment->find(kEnvBadgeRenderer));
        resource_service = static_cast<NamedResourceService*>(environment->find(kEnvTextureService));
    }
}

void UiEmblemItem::set_content(const TeamRecord& team, VectorScene* scene) {
    name_release(texts[0]);
    texts[0] = StringPool::instance().intern(team_display_name(team));
    set_picture(picture, renderer ? renderer->render_badge(team_badge(team), scene, kBadgeObjectName, kBadgeWidth,
                                                           kBadgeHeight)
                                  : nullptr);
}

bool UiEmblemItem::draw(const UiItemRow& row, bool) {
    if (!ready(picture)) return false;
    UiContext* ctx = row.context;
    const float k = row.h / static_cast<float>(picture->height());
    picture_quad(row, picture, row.x, row.y, static_cast<float>(picture->width()) * k, row.h, Colour32{255, 255, 255, 255});
    const float b = row.scale == 0.0f ? 0.0f : static_cast<float>(lines_of(texts[0]->c_str())) * ctx->set_font_size(16, row.scale);
    text_at(row, texts[0]->c_str(), 16, ui_colour_of(kListTextColourAlt), row.x + row.w * 0.25f, row.y + row.h * 0.5f - b * 0.5f);
    return true;
}

// --- script classes

namespace {

template <typename T, LuaBoundClass& C>
T* self(lua_State* L) {
    return lua_self<T>(L, C);
}
NamedResourceService* env_resources(lua_State* L, int arg) {
    auto* env = static_cast<UiEnvironment*>(LuaBinding::to_native(L, &g_ui_environment_class.descriptor, arg, nullptr));
    return env ? static_cast<NamedResourceService*>(env->find(kEnvTextureService)) : nullptr;
}
// An optional string argument as a new name (null when absent or nil).
NameHandle* optional_name(lua_State* L, int arg) {
    if (lua_isnoneornil(L, arg)) return nullptr;
    NameHandle* n = nullptr;
    LuaBinding::read_name_arg(L, arg, &n);
    return n;
}

int keyed_set_image(lua_State* L) {
    auto* item = self<UiKeyedTextItem, g_ui_keyed_text_item_class>(L);
    NamedResourceService* service = env_resources(L, 2);
    item->set_image(service, luaL_checkstring(L, 3));
    return 0;
}
int keyed_set_content(lua_State* L) {
    auto* item = self<UiKeyedTextItem, g_ui_keyed_text_item_class>(L);
    auto* record = static_cast<DefinitionRecord*>(LuaBinding::to_native(L, &g_definition_record_class.descriptor, 2, nullptr));
    if (!record) luaL_argerror(L, 2, "DefinitionRecord expected");
    item->set_content(*record);
    return 0;
}
int keyed_title(lua_State* L) {
    auto* item = self<UiKeyedTextItem, g_ui_keyed_text_item_class>(L);
    lua_pushstring(L, item->texts[0]->c_str());
    lua_pushstring(L, item->texts[1]->c_str());
    return 2;
}
int keyed_has_content(lua_State* L) {
    lua_pushboolean(L, self<UiKeyedTextItem, g_ui_keyed_text_item_class>(L)->has_content);
    return 1;
}
void keyed_members(LuaClassBuilder& b) {
    b.add_bool_field("locked", offsetof(UiKeyedTextItem, locked)).field("action_icon", &UiKeyedTextItem::action_icon);
}
constexpr LuaMethod kKeyedMethods[] = {{"set_image", keyed_set_image}, {"set_content", keyed_set_content}, {"texts", keyed_title}};
constexpr LuaProperty kKeyedProperties[] = {{"has_content", keyed_has_content, nullptr}};

int card_set_content(lua_State* L) {
    auto* item = self<UiPictureCardItem, g_ui_picture_card_item_class>(L);
    NamedResourceService* service = env_resources(L, 2);
    luaL_checkstring(L, 3);  // every argument checked before any name is made
    luaL_checkstring(L, 4);
    if (!lua_isnoneornil(L, 5)) luaL_checkstring(L, 5);
    const char* picture = lua_isnoneornil(L, 6) ? nullptr : luaL_checkstring(L, 6);
    NameHandle* title = nullptr;
    NameHandle* subtitle = nullptr;
    LuaBinding::read_name_arg(L, 3, &title);
    LuaBinding::read_name_arg(L, 4, &subtitle);
    NameHandle* caption = optional_name(L, 5);
    item->set_content(service, title, subtitle, caption, picture);
    name_release(title);
    name_release(subtitle);
    name_release(caption);
    return 0;
}
int card_texts(lua_State* L) {
    auto* item = self<UiPictureCardItem, g_ui_picture_card_item_class>(L);
    for (NameHandle* t : item->texts) lua_pushstring(L, t->c_str());
    return 3;
}
void card_members(LuaClassBuilder& b) { b.add_bool_field("locked", offsetof(UiPictureCardItem, locked)); }
constexpr LuaMethod kCardMethods[] = {{"set_content", card_set_content}, {"texts", card_texts}};

// set_content(environment, object, object, picture name): the two objects are checked as script
// objects of bound classes (a value of no bound class is a type error) and not read.
int note_set_content(lua_State* L) {
    auto* item = self<UiPictureNoteItem, g_ui_picture_note_item_class>(L);
    NamedResourceService* service = env_resources(L, 2);
    for (int arg : {3, 4})
        if (lua_type(L, arg) != LUA_TUSERDATA) luaL_typerror(L, arg, "bound object");
    item->set_content(service, luaL_checkstring(L, 5));
    return 0;
}
constexpr LuaMethod kNoteMethods[] = {{"set_content", note_set_content}};

// set_content(team record, vector scene)
int emblem_set_content(lua_State* L) {
    auto* item = self<UiEmblemItem, g_ui_emblem_item_class>(L);
    auto* team = static_cast<const TeamRecord*>(LuaBinding::to_native(L, &g_team_record_class.descriptor, 2, nullptr));
    if (!team) luaL_argerror(L, 2, "TeamRecord expected");
    auto* scene = lua_optional_native<VectorScene>(L, g_vector_scene_class, 3);
    item->set_content(*team, scene);
    return 0;
}
int emblem_name(lua_State* L) {
    lua_pushstring(L, self<UiEmblemItem, g_ui_emblem_item_class>(L)->texts[0]->c_str());
    return 1;
}
constexpr LuaMethod kEmblemMethods[] = {{"set_content", emblem_set_content}};
constexpr LuaProperty kEmblemProperties[] = {{"team_name", emblem_name, nullptr}};

LuaBoundClass* const kItemPrerequisites[] = {&g_definition_record_class, &g_team_record_class, &g_vector_scene_class};
// The item kinds' one registration form; the kind table gives the script name.
template <typename T, LuaBoundClass& C>
LuaClassSpec item_spec(UiPictureKind kind, void (*members)(LuaClassBuilder&), std::span<const LuaMethod> methods,
                       std::span<const LuaProperty> properties = {}) {
    return ui_item_kind_spec<T, C>(kPictureKinds[static_cast<int>(kind)].name, members, methods, properties,
                                   kItemPrerequisites);
}
void no_members(LuaClassBuilder&) {}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
const LuaClassSpec kKeyedSpec =
    item_spec<UiKeyedTextItem, g_ui_keyed_text_item_class>(UiPictureKind::kKeyedText, keyed_members, kKeyedMethods, kKeyedProperties);
const LuaClassSpec kCardSpec = item_spec<UiPictureCardItem, g_ui_picture_card_item_class>(UiPictureKind::kCard, card_members, kCardMethods);
const LuaClassSpec kNoteSpec = item_spec<UiPictureNoteItem, g_ui_picture_note_item_class>(UiPictureKind::kNote, no_members, kNoteMethods);
// The emblem row takes the environment its renderer and resources come from.
const LuaClassSpec kEmblemSpec = [] {
    LuaClassSpec d = item_spec<UiEmblemItem, g_ui_emblem_item_class>(UiPictureKind::kEmblem, no_members, kEmblemMethods,
                                                                     kEmblemProperties);
    d.construct = ui_construct_from_environment<UiEmblemItem>;
    d.ctor_arg_count = 1;
    return d;
}();
#pragma GCC diagnostic pop
LUA_REGISTER_CLASS(kEmblemSpec);
LUA_REGISTER_CLASS(kKeyedSpec);
LUA_REGISTER_CLASS(kCardSpec);
LUA_REGISTER_CLASS(kNoteSpec);

}  // namespace
