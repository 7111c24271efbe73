#pragma once
// Model instances of the scene as entity code links them: an instance is attached to an owner
// with a context, a 64-bit attach key and a mode (1 primary, 2 secondary), made active or
// inactive, and carries a linked render object placed under a scene node whose visible byte says
// whether it is drawn. Entities hold their instances in model holders, themselves render objects
// with a key set.
#include <cstdint>

#include "render/render_object.h"

struct ModelHolder;

// The scene node a linked render object hangs from.
struct RenderNode {
    uint8_t visible = 1;
};

struct LinkedInstance {
    RenderObject object;
    RenderNode node;
};

// Observes the link operations of every instance (the scene installs one; tests record calls).
class RenderInstanceListener {
public:
    virtual void on_attach(const ModelHolder* holder, void* context, int64_t key, uint8_t mode) = 0;
    virtual void on_detach(const ModelHolder* holder) = 0;
    virtual void on_set_active(const ModelHolder* holder, bool active) = 0;

protected:
    ~RenderInstanceListener() = default;
};

struct RenderInstance {
    uint8_t active = 0;
    LinkedInstance* linked = nullptr;  // null: none
    // Set by attach, cleared by detach.
    void* context = nullptr;
    int64_t attach_key = 0;
    uint8_t attach_mode = 0;  // 0 detached, 1 primary, 2 secondary

    // Each acts on the holder's instance; a holder without one is left alone (the listener is
    // told of the call either way, in call order).
    static void attach(ModelHolder* holder, void* context, int64_t key, uint8_t mode);
    static void detach(ModelHolder* holder);
    static void set_active(ModelHolder* holder, bool active);
    // Clears the holder's low flag byte and, when its instance is active, the instance's active
    // byte and the visible byte of its linked instance's node.
    static void deactivate(ModelHolder* holder);

    // Null removes the listener.
    static void set_listener(RenderInstanceListener* listener);
};

struct ModelHolder {
    RenderObject* object = nullptr;   // the holder's render object (its key set)
    RenderInstance* model = nullptr;  // null: no model
    uint16_t holder_flags = 0;        // low byte cleared on deactivation; bit 0 marks a part whose keys are set

    static void set_mark(ModelHolder* holder, bool on) {
        holder->holder_flags = static_cast<uint16_t>(on ? (holder->holder_flags | 1u) : (holder->holder_flags & ~1u));
    }
};
