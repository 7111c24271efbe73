#pragma once
// The versus panel: a full-screen node showing two sides facing each other (a band with a marker,
// a name plate, a detail box, line texts and badges for each side) and a centre strip with a title
// and a row of options. Up to four input bindings steer the options: actions 6 and 7 move the
// choice, 4 and 5 switch between no choice and the current one, 56 confirms through a script
// function. Accent colours follow the current player's colour variant.
#include <cstdint>
#include <vector>

#include "platform/text/ui_values.h"
#include "script/binding/name_handle.h"
#include "ui/controls/ui_input_binding.h"
#include "ui/core/ui_node.h"

class PlayerService;
class InputActionContext;

constexpr int32_t kVersusMaxBindings = 4;
constexpr uint8_t kVersusActionBack = 6, kVersusActionForward = 7, kVersusActionToggleA = 4,
                  kVersusActionToggleB = 5, kVersusActionConfirm = 56;
constexpr float kDimAlpha = 0.2f;  // also the input repeat parameter
constexpr uint32_t kInkColour = 0xFFFFFFFFu;
constexpr uint32_t kVersusIdleTitleColour = 0xFFC8C8C8u;
constexpr uint32_t kVersusOptionColour = 0xFFF0F0F0u;
constexpr float kCellPadding = 20.0f;
constexpr float kBandInset = 120.0f;
constexpr float kMarkerFraction = 0.2f;
constexpr float kGlowAlpha = 0.4f;
constexpr float kEdgeAlpha = 0.6f;
constexpr float kCentreStripFraction = 1.0f / 3.0f;
constexpr float kStripExtraHeight = 4.0f;
constexpr float kOptionsRowRatio = 0.2f;
constexpr float kBadgeTextDrop = 0.4f;
constexpr int32_t kVersusAccentStyle = 469, kVersusLockedStyle = 475, kVersusTextStyle = 486;
constexpr int32_t kVersusBadgeStyle = 392, kVersusBadgeOtherStyle = 396;
constexpr const char* kVersusTitle = "VERSUS   ";  // nine characters
constexpr const char* kVersusTitleKey = "versus_title";
constexpr const char* kVersusBadgeFormat = "%d";
constexpr const char* kVersusBadgeOtherText = "--";
// Keys of the owner table and of add_binding's table.
constexpr const char* kVersusInputStateKey = "input_state";
constexpr const char* kVersusPlayerIndexKey = "player_index";
constexpr const char* kVersusInputSourceKey = "input_source";
constexpr const char* kVersusMaskKey = "options";

struct UiVersusOption {
    NameHandle* key;  // one reference
    int32_t value;
};

class UiVersusPanel : public UiNode {
public:
    UiVersusPanel() = default;
    explicit UiVersusPanel(UiEnvironment* environment);
    ~UiVersusPanel() override;

    void move_selection(lua_State* L, int32_t delta);
    void toggle_selection(lua_State* L);
    // Drops bindings whose player is gone, then reads each remaining binding's actions.
    void update_input(lua_State* L, float dt);
    // False (nothing added) for a source already bound or when four bindings exist.
    bool add_binding(const InputDeviceId& source, int32_t option_mask);
    void set_name(int32_t side, const char* text);
    void set_text(NameHandle*& slot, const char* text);
    void clear_options();

    // The accent colours of a colour variant (0-2; any other reads the no-colour value).
    void apply_variant(int32_t variant);
    // Badge text and style of a number.
    static void badge_text(int32_t n, char* out, size_t size);
    static int32_t badge_style(int32_t n);
    // Whether the row-1 badge of a side shows: always when its number is set, else only when the
    // other side's row 1 and this side's row 0 are set.
    bool row1_badge_shown(bool left) const;

    void update(float dt) override;
    void draw_content(UiContext* context, ScissorStack* scissor, DrawBuffer* buffer) override;
    void dispose() override;

    // Each 1 while the panel's script value keeps that callback in its own table, else -1.
    int on_confirm = -1;
    int on_change = -1;
    std::vector<UiVersusOption> options;
    NameHandle* left_name = nullptr;
    NameHandle* right_name = nullptr;
    NameHandle* left_detail = nullptr;
    NameHandle* right_detail = nullptr;
    NameHandle* left_line = nullptr;
    NameHandle* centre_line = nullptr;
    NameHandle* right_line = nullptr;
    int32_t badges[4] = {-1, -1, -1, -1};  // left row 0, left row 1, right row 0, right row 1
    float plate_top = 0, left_plate_x = 0, right_plate_end = 0, left_detail_x = 0, right_detail_end = 0;
    float centre_strip_width = 0;
    float band_top_ratio = 260.0f / 1080.0f;
    float plate_top_ratio = 780.0f / 1080.0f;
    float plate_height = 55.0f;
    float margin = 10.0f;
    float text_offset = 380.0f;
    float reference_width = 1920.0f;
    int32_t binding_count = 0;
    UiInputBinding bindings[kVersusMaxBindings];
    PlayerService* player_service = nullptr;
    // 1 while the panel's script value keeps its owner table (given at construction) in its own
    // table, else -1.
    int owner_ref = -1;
    InputActionContext* input_service = nullptr;
    int32_t selected_index = 0;
    uint8_t no_selection = 1;
    uint8_t title_highlight = 0;
    uint8_t selection_enabled = 0;
    uint8_t choice_locked = 0;
    uint8_t show_header = 1;
    uint8_t show_details = 0;
    uint8_t hide_badges = 0;
    uint8_t show_detail_texts = 1;
    uint8_t show_marker = 1;
    uint8_t show_band = 1;
    float marker_width = 0;
    float marker_x = 0;
    int32_t cached_variant = -1;
    uint32_t accent_colour = 0xFFFFFFFFu;
    uint32_t accent_colour_locked = 0xFFFFFFFFu;
    uint32_t idle_title_colour = 0xFFFFFFFFu;
    uint32_t option_colour = 0xFFFFFFFFu;
    int64_t elapsed_us = 0;
    NameHandle* title = nullptr;

private:
    // Calls the callback the field says is kept (its arguments on the stack, which it takes).
    void call(lua_State* L, const int& field, int nargs);
    void release_refs();
    void init_texts();
};

extern LuaBoundClass g_ui_versus_panel_class;
extern LuaBoundClass g_ui_input_binding_class;
