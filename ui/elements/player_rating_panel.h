#pragma once
// The player rating panel: a tri-text banner that follows the user's own player in a team
// database: the player's name (set once while empty), the overall rating as a whole number with a
// label, and the profile's tag line.
#include <cstdint>

#include "game/ai/team_player_database.h"
#include "ui/controls/tri_text_panel.h"

// The keyed texts of the rating label and the tag prefix, and the key a tag text is looked up
// under (its own text when the table has no such key).
extern const char* const kRatingLabelKey;
extern const char* const kTagPrefixKey;
extern const char* const kTagKeyFormat;

class UiPlayerRatingPanel : public UiTriTextPanel {
public:
    UiPlayerRatingPanel() = default;
    explicit UiPlayerRatingPanel(UiEnvironment* environment) : UiTriTextPanel(environment) {}

    void update(float dt) override;
    void set_database(const TeamPlayerDatabase* db) {
        database = db;
        invalidate();
    }
    void reset();

    const TeamPlayerDatabase* database = nullptr;
    int32_t shown_rating = -1;
    float shown_fraction = 0.0f;
    uint8_t shown_flag = 0;
};

extern LuaBoundClass g_ui_player_rating_panel_class;
