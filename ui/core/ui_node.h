#pragma once
// Interface nodes: a tree of reference-counted, script-visible nodes, each with its 2-D draw list,
// its tweens and its children. A frame updates the tree, then draws it into a DrawBuffer: each
// node draws its phase-0 children, its own content, its phase-1 and phase-2 children, its overlay
// and its phase-3 children.
#include <cstddef>
#include <cstdint>

#include "platform/text/tween.h"
#include "script/binding/dyn_array.h"
#include "script/binding/name_handle.h"
#include "script/binding/script_bound_object.h"
#include "ui/core/ui_context.h"

class DrawBuffer;
class DrawList2D;
class TextRenderBatch;
struct ScissorStack;


// The named objects an interface is made in (its drawing context among them).
struct UiEnvironment {
    static constexpr int32_t kCapacity = 16;
    struct Entry {
        const char* name;
        void* object;
    };
    int32_t count = 0;
    Entry entries[kCapacity] = {};
    // The registry reference that keeps a script-made context alive while it is set (-2: none).
    int32_t script_ref = -2;

    // False when the environment is full; an existing name is replaced.
    bool set(const char* name, void* object);
    void* find(const char* name) const;
};

// The well-known name of the drawing context in an environment.
constexpr const char* kUiContextName = "UiContext";

// Cached-geometry flags of a node, cleared when it must be laid out and drawn anew.
constexpr uint8_t kUiNodeGeometryCached = 0x1;
constexpr uint8_t kUiNodeTextCached = 0x2;

class UiNode : public ScriptBoundObject {
public:
    // Builds the node's draw list (capacity and second size) and finds the environment's context.
    UiNode(UiEnvironment* environment, int32_t capacity, int32_t second_size);
    ~UiNode() override;
    UiNode(const UiNode&) = delete;
    UiNode& operator=(const UiNode&) = delete;
    // Nodes live on the engine heap, where the binding runtime also makes the blocks of
    // script-made nodes, so that the last release frees either kind the same way.
    static void* operator new(size_t size);
    static void* operator new(size_t, void* memory) { return memory; }
    static void operator delete(void* memory);

    void add_ref() { ++references_; }
    // The last reference deletes the node.
    void release();
    int32_t references() const { return references_; }

    virtual void update(float dt);
    virtual void draw_content(UiContext* context, ScissorStack* scissor, DrawBuffer* buffer);
    virtual void draw_overlay(UiContext* context, ScissorStack* scissor, DrawBuffer* buffer);

    void draw(ScissorStack* scissor, DrawBuffer* buffer);
    // Clears the cached-geometry flags and text batch of the node and all its descendants.
    void invalidate();
    // Calls each child's update, holding a reference to the child during the call.
    void update_children(float dt);
    // Takes a reference to the child; false when the list cannot grow.
    bool add_child(UiNode* child, uint8_t phase);

    int32_t child_count() const { return children.count; }
    UiNode* child(int32_t i) const { return children.as<UiNode*>(i); }

    NameHandle* name = nullptr;
    TweenList tweens;
    DynArray8 children;  // UiNode*, each holding a reference
    UiContext* context = nullptr;
    DrawList2D* draw_list = nullptr;
    TextRenderBatch* text_batch = nullptr;  // owned
    uint8_t phase = 0;                       // 0-3: when the parent draws this node
    uint8_t cache_flags = 0;

private:
    void draw_phase(uint8_t phase, ScissorStack* scissor, DrawBuffer* buffer);
    int32_t references_ = 1;
};

// Calls node->update(dt) through the protected-call helper, so that a script handler's error is
// reported instead of reaching the state's panic handler; false on an error.
bool ui_node_update_protected(lua_State* L, UiNode* node, float dt);

extern LuaBoundClass g_ui_node_class;
extern LuaBoundClass g_ui_context_class;
extern LuaBoundClass g_ui_environment_class;
