#pragma once
// The script draw node: the smallest interface node whose frame update and own drawing are
// written in script. Its update runs its tweens (invalidating the node while it has any), updates
// its children and calls the script's "OnUpdate" handler; its content drawing calls "OnDraw".
// Handlers are looked up through the node's script value (its class table and bases), and a
// missing handler is simply not called. Handlers run unprotected: their errors pass to the
// caller's protected call (see ui_node_update_protected for engine-driven frames).
#include <cstdint>

#include "ui/core/ui_node.h"

class ScriptDrawNode final : public UiNode {
public:
    static constexpr int32_t kDrawListCapacity = 1024;
    static constexpr int32_t kDrawListSecondSize = 512;
    static constexpr const char* kUpdateEvent = "OnUpdate";
    static constexpr const char* kDrawEvent = "OnDraw";

    explicit ScriptDrawNode(UiEnvironment* environment);

    void update(float dt) override;
    void draw_content(UiContext* context, ScissorStack* scissor, DrawBuffer* buffer) override;
    // Constructs the node in the block the binding runtime made for the script value.
    static ScriptDrawNode* create(void* memory, UiEnvironment* environment);
};

// Draw phases of nodes: 0 before the parent's content, 1 and 2 after it, 3 after its overlay.
enum class UiDrawPhase : uint8_t { kBeforeContent = 0, kAfterContent = 1, kLate = 2, kAfterOverlay = 3 };

extern LuaBoundClass g_script_draw_node_class;
extern LuaBoundClass g_ui_draw_phase_class;
