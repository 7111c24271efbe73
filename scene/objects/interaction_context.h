#pragma once
// The pointer, hover and selection state of one object forest: the roots it walks, the object
// that is hovered, the selected objects, the placement and mode switches, and the two objects
// the input step refers to (the last built group root and the zone).
#include <cstdint>

#include "scene/records/name_array_utilities.h"
#include "script/binding/name_handle.h"

class InteractiveObject;
class SetupWorkspace;
struct InteractiveAssets;

class InteractionContext {
public:
    static constexpr float kBrushRadius = 6.0f;

    InteractionContext(PointerArray* roots, void* colour_target, SetupWorkspace* owner, void* ui_context);
    ~InteractionContext();
    InteractionContext(const InteractionContext&) = delete;
    InteractionContext& operator=(const InteractionContext&) = delete;

    // Every selected object loses its selection; the list empties.
    void clear_selection();
    // Adds the object to the selection (once) with its drag offset from the pointer.
    void select(InteractiveObject* object, const float pointer[4]);
    // Forgets an object that is about to be destroyed: it leaves the selection, the hover and
    // the two referenced objects.
    void forget(const InteractiveObject* object);
    bool is_selected(const InteractiveObject* object) const;
    int32_t selection_count() const { return selection.count; }
    InteractiveObject* selected_at(int32_t i) const { return static_cast<InteractiveObject*>(selection.pointer(i)); }

    PointerArray* roots;
    void* colour_target;
    SetupWorkspace* owner;
    void* ui_context;
    InteractiveAssets* assets = nullptr;
    InteractiveObject* hovered = nullptr;
    InteractiveObject* reference_object = nullptr;
    InteractiveObject* zone_object = nullptr;
    PointerArray selection;
    float pointer_position[4] = {0, 0, 0, 0};
    float brush_radius = kBrushRadius;
    NameHandle* placing_name = nullptr;
    int32_t overlay_sprite = 341;
    float screen_opacity = 1.0f;
    uint8_t placing = 0;
    uint8_t mode_first = 0;
    uint8_t mode_second = 0;
    uint8_t painting_enabled = 0;

    // Registry references of the script handlers (-1 none), released with the context.
#define INTERACTION_HANDLERS(X)                                                                           \
    X(on_clone) X(on_selection_cleared) X(on_mode_first_toggled) X(on_selected) X(on_mode_second_toggled) \
    X(on_mode_second_closed) X(on_placing_closed) X(on_deselected) X(on_mode_first_closed) X(on_refresh_requested)
#define INTERACTION_HANDLER_FIELD(name) int32_t name = -1;
    INTERACTION_HANDLERS(INTERACTION_HANDLER_FIELD)
#undef INTERACTION_HANDLER_FIELD
    // Calls the referenced script function without arguments or results; none set calls nothing.
    // A value that is not a function raises the script type error.
    static void call_handler(int32_t ref);
};
