// The player rating panel and its script class.
#include "ui/elements/player_rating_panel.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "game/ai/player_ratings.h"
#include "game/ai/team_player_database_script.h"
#include "platform/text/text_table.h"
#include "script/binding/kept_values.h"

// Follows one player of a team database and turns the player's data into the texts of the banner
// it inherits. A script hands over the database, whose value is then kept alive for the panel, and
// each update reads the profile and the player it names from there. The update compares what it
// reads with what was last shown, and rewrites texts and invalidates the node where they differ.
// Without a database only the base update runs.
LuaBoundClass g_ui_player_rating_panel_class;

const char* const kRatingLabelKey = "PLAYER_RATING_LABEL";
const char* const kTagPrefixKey = "TAG_PREFIX_A";
const char* const kTagKeyFormat = "PROFILE_TAG_%s";

namespace {
// The handle from intern carries a reference of its own, so it is released once the slot has been
// assigned.
void set_name(NameHandle*& slot, const char* text) {
    NameHandle* n = StringPool::instance().intern(text);
    name_assign(slot, n);
    name_release(n);
}
// Gives an empty string both when the key has no text and when its slot holds no handle, so
// callers need no null check.
std::string keyed(const char* key) {
    NameHandle** text = text_lookup(NameArg(key));
    return text && *text ? (*text)->c_str() : "";
}
}  // namespace

// Emptying the name matters as much as dropping the database: update copies a player's name only
// while main_text is empty.
void UiPlayerRatingPanel::reset() {
    database = nullptr;
    std::memset(tag_text, 0, sizeof tag_text);
    name_assign(main_text, g_empty_name);
    invalidate();
}

void UiPlayerRatingPanel::update(float dt) {
    if (database) {
        const DatabaseProfile& profile = database->profile;
        // When the profile's player is not found, the name and rating keep their last texts, while
        // the tag below is still followed because it comes from the profile.
        if (const PlayerEntry* player = database->find_player(profile.user_player_id)) {
            if (main_text == g_empty_name || main_text->length() == 0) {
                // The extra zero byte ends the string even when the name fills all kNameSize bytes
                // of its field.
                char name[PlayerEntry::kNameSize + 1] = {};
                std::memcpy(name, player->name, PlayerEntry::kNameSize);
                set_name(main_text, name);
                invalidate();
            }
            const float rating = rating_model::overall_rating_value(player->category_values, player->role);
            const int32_t whole = static_cast<int32_t>(rating);
            // The cast drops the decimals, so 71.5 gives 71 and 0.5. A move to 71.25 still counts
            // as a change, although the number shown stays 71.
            const float fraction = rating - static_cast<float>(whole);
            if (whole != shown_rating || fraction != shown_fraction) {
                char number[16];
                std::snprintf(number, sizeof number, "%d", whole);
                set_name(value_text, number);
                set_name(detail_text, keyed(kRatingLabelKey).c_str());
                shown_rating = whole;
                shown_fraction = fraction;
                invalidate();
            }
        }
        char tag[DatabaseProfile::kTagSize + 1] = {};
        std::memcpy(tag, profile.tag_text, DatabaseProfile::kTagSize);
        if (std::strcmp(tag, tag_text) != 0 || profile.tag_flag != shown_flag) {
            // The tag's keyed text when the table knows its key, else the tag itself.
            char key[DatabaseProfile::kTagSize + 32];
            // A tag ABC gives the key PROFILE_TAG_ABC. The format adds 12 characters and a
            // terminator, which the 32 spare bytes of the buffer hold.
            std::snprintf(key, sizeof key, kTagKeyFormat, tag);
            std::string shown = text_find(NameArg(key)) ? keyed(key) : std::string(tag);
            if (profile.tag_flag) shown = keyed(kTagPrefixKey) + " " + shown;
            const char* line = shown.c_str();
            shown_flag = profile.tag_flag;
            copy_utf8_field(tag_text, kTriTextTagSize, line);
            invalidate();
        }
    }
    // Runs last, and on every path, so the base class sees the texts already set for this update.
    UiNode::update(dt);
}

namespace {

UiPlayerRatingPanel* panel(lua_State* L) { return lua_self<UiPlayerRatingPanel>(L, g_ui_player_rating_panel_class); }
int panel_set_database(lua_State* L) {
    UiPlayerRatingPanel* p = panel(L);
    p->set_database(
        static_cast<const TeamPlayerDatabase*>(LuaBinding::to_native(L, &g_team_player_database_class.descriptor, 2, nullptr)));
    // The panel reads the database at every update: it keeps its value.
    LuaBinding::keep_argument(L, 2, &p->database);
    return 0;
}
int panel_reset(lua_State* L) {
    panel(L)->reset();
    return 0;
}
constexpr LuaMethod kPanelMethods[] = {{"set_database", panel_set_database}, {"reset", panel_reset}};

// set_database converts its argument through this class's descriptor.
LuaBoundClass* const kPanelPrerequisites[] = {&g_team_player_database_class};
const LuaClassSpec kPanelSpec{.name = "UiPlayerRatingPanel",
                              .bound = &g_ui_player_rating_panel_class,
                              .base = &g_ui_tri_text_panel_class,
                              .storage = kLuaStorageFrameworkRef,
                              .alignment = 8,
                              .size_of = lua_size_of<UiPlayerRatingPanel>,
                              .bound_part_offset = lua_bound_part_offset<UiPlayerRatingPanel>(),
                              .push = ui_node_push_callback,
                              .construct = ui_construct_from_environment<UiPlayerRatingPanel>,
                              .ctor_arg_count = 1,
                              .identity = LuaTypeIdentity::kFromInstance,
                              .read_identity = ui_class_identity<UiPlayerRatingPanel>,
                              .methods = kPanelMethods,
                              .prerequisites = kPanelPrerequisites};
LUA_REGISTER_CLASS(kPanelSpec);

}  // namespace
