#pragma once
// The pointer, hover and selection state of one object forest: the roots it walks, the object
// that is hovered, the selected objects, the placement and mode switches, and the two objects
// the input step refers to (the last built group root and the zone).
#include <cstdint>

#include "scene/records/name_array_utilities.h"
#include "script/binding/name_handle.h"

class InteractiveObject;

// Highlight colours: none, hovered, selected, hovered while blocked.
extern const float g_highlight_none[4];
extern const float g_highlight_hover[4];
extern const float g_highlight_selected[4];
extern const float g_highlight_blocked_hover[4];
class SetupWorkspace;
class UiScreenRoot;
class UiSprite;
class DrawBuffer;
class InputActions;
struct InputPlayer;
struct InteractiveAssets;

class InteractionContext {
public:
    static constexpr float kBrushRadius = 6.0f;
    static constexpr float kFarAway = 3.4028235e38f;
    static constexpr float kFootprintCorners[4][2] = {{-0.25f, 0.25f}, {0.25f, 0.25f}, {0.25f, -0.25f}, {-0.25f, -0.25f}};

    InteractionContext(PointerArray* roots, void* colour_target, SetupWorkspace* owner, void* ui_context);
    ~InteractionContext();

    static constexpr float kSpriteRect[4] = {896.0f, 468.0f, 128.0f, 144.0f};  // x, y, width, height
    static constexpr int32_t kIdleSprite = 341;
    static constexpr int32_t kPlacingSprite = 343;
    // The overlay sprite's atlas index and the screen root's opacity; each change invalidates
    // the node (an unchanged opacity leaves it alone).
    void set_overlay_sprite(int32_t index);
    void set_screen_opacity(float opacity);
    int32_t overlay_sprite() const;
    float screen_opacity() const;
    // Draws the overlay into `buffer`, clipped to the render system's target.
    void draw_overlay(DrawBuffer* buffer);
    InteractionContext(const InteractionContext&) = delete;
    InteractionContext& operator=(const InteractionContext&) = delete;

    // Every selected object loses its selection; the list empties.
    void clear_selection();
    // Adds the object to the selection with its drag offset from the pointer, when the selection
    // is empty or holds objects of the object's type; otherwise nothing happens.
    void select(InteractiveObject* object, const float pointer[4]);
    // The hover step of one input step: the pointer's footprint square rebuilt around
    // pointer_position, the hover reset, every hoverable root walked in order.
    void pick_hover();
    // The picking walk of one subtree: the nearest candidate whose footprint overlaps the
    // pointer's becomes hovered (ties keep the first met); placed items that overlap the
    // reference object's footprint lose placement_valid.
    void update_hover(InteractiveObject* object);
    // The input step of one frame: placement painting and erasing, hover and warning highlights,
    // selecting, turning and moving the first selected object, the zone test, snapping, the two
    // modes, cloning and erasing the hovered item, and the script handlers. A null `input` reads
    // every action as idle.
    void handle_input(const float pointer[4], const InputPlayer* player, InputActions* input, float dt, bool block_select,
                      bool block_second);
    // Snaps a placed item that rests to the first other placed item with a connection point
    // within kSnapDistance of one of its own.
    void snap(InteractiveObject* object);
    static constexpr float kSnapDistance = 0.25f;
    static constexpr float kWarningAmplitude[4] = {0.0f, 0.5f, 0.5f, 0.0f};

    // Every painted item root (kind 14) strictly nearer than brush_radius to the pointer, in root order.
    void collect_near_brush(PointerArray& out) const;
    // Distance of the pointer from the object's world position (0 below a tiny epsilon).
    float distance_to(const InteractiveObject& object) const;
    // The (x, z) points of the object's footprint markers' world positions.
    static void footprint_of(const InteractiveObject& object, DynArray8& out);
    // The highlight tint of the object's subtree (part_styles::apply_highlight) into colour_target.
    void apply_highlight(InteractiveObject* object, bool on, const float colour[4]);
    // Forgets an object that is about to be destroyed: it leaves the selection, the hover and
    // the two referenced objects.
    void forget(const InteractiveObject* object);
    bool is_selected(const InteractiveObject* object) const;
    int32_t selection_count() const { return selection.count; }
    InteractiveObject* selected_at(int32_t i) const { return static_cast<InteractiveObject*>(selection.pointer(i)); }

    PointerArray* roots;
    void* colour_target;  // four floats receiving every highlight colour, or null
    SetupWorkspace* owner;
    void* ui_context;
    InteractiveAssets* assets = nullptr;
    InteractiveObject* hovered = nullptr;
    InteractiveObject* previous_hovered = nullptr;
    float hovered_distance = kFarAway;
    float pointer_footprint[4][2] = {};
    InteractiveObject* reference_object = nullptr;
    InteractiveObject* zone_object = nullptr;
    PointerArray selection;
    float pointer_position[4] = {0, 0, 0, 0};
    float brush_radius = kBrushRadius;
    float elapsed = 0.0f;
    float flash_rate = 15.0f;
    float last_pointer_ground[4] = {0, 0, 0, 0};
    uint8_t pointer_moving = 0;
    uint8_t prev_action_56_down = 0;
    uint8_t prev_action_57_down = 0;
    NameHandle* placing_name = nullptr;
    // The overlay: a full-screen root holding one atlas sprite, made from the UI context.
    UiScreenRoot* screen_root = nullptr;
    UiSprite* sprite = nullptr;
    uint8_t placing = 0;
    uint8_t mode_first = 0;
    uint8_t mode_second = 0;
    uint8_t painting_enabled = 1;

    // The script handlers, script-value members (LuaBinding::keep_script_member; -1 none). The
    // fields lie in the first order; scripts see the members in the second.
#define INTERACTION_HANDLER_FIELDS(X)                                                                     \
    X(on_clone) X(on_mode_first_toggled) X(on_selection_cleared) X(on_selected) X(on_mode_second_toggled) \
    X(on_mode_second_closed) X(on_placing_closed) X(on_deselected) X(on_mode_first_closed) X(on_refresh_requested)
#define INTERACTION_HANDLERS(X)                                                                           \
    X(on_clone) X(on_selection_cleared) X(on_mode_first_toggled) X(on_selected) X(on_mode_second_toggled) \
    X(on_mode_second_closed) X(on_placing_closed) X(on_deselected) X(on_mode_first_closed) X(on_refresh_requested)
#define INTERACTION_HANDLER_FIELD(name) int32_t name = -1;
    INTERACTION_HANDLER_FIELDS(INTERACTION_HANDLER_FIELD)
#undef INTERACTION_HANDLER_FIELD
    // Calls the referenced script function without arguments or results; none set calls nothing.
    // A value that is not a function raises the script type error.
    static void call_handler(const int32_t& handler);
};
