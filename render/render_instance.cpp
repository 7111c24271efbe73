// Attaching, detaching and activating the model instances of entities.
#include "render/render_instance.h"

namespace {
// One listener serves the whole process and is not owned: remove it with set_listener(nullptr)
// before it is destroyed.
RenderInstanceListener* g_listener = nullptr;
}

void RenderInstance::set_listener(RenderInstanceListener* listener) { g_listener = listener; }

void RenderInstance::attach(ModelHolder* holder, void* context, int64_t key, uint8_t mode) {
    // Told before the holder is looked at, so it can receive a null holder and still sees the
    // instance's previous values.
    if (g_listener) g_listener->on_attach(holder, context, key, mode);
    RenderInstance* instance = holder ? holder->model : nullptr;
    if (!instance) return;
    instance->context = context;
    instance->attach_key = key;
    instance->attach_mode = mode;
}

void RenderInstance::detach(ModelHolder* holder) {
    if (g_listener) g_listener->on_detach(holder);
    RenderInstance* instance = holder ? holder->model : nullptr;
    if (!instance) return;
    instance->context = nullptr;
    instance->attach_key = 0;
    instance->attach_mode = 0;
}

void RenderInstance::set_active(ModelHolder* holder, bool active) {
    if (g_listener) g_listener->on_set_active(holder, active);
    if (holder && holder->model) holder->model->active = active ? 1 : 0;
}

void RenderInstance::deactivate(ModelHolder* holder) {
    // The holder must not be null here. The high byte stays: 0x0301 becomes 0x0300, which also
    // drops set_mark's bit 0.
    holder->holder_flags &= 0xFF00u;
    RenderInstance* instance = holder->model;
    // An instance already inactive leaves its linked node's visible byte as it is.
    if (!instance || !instance->active) return;
    instance->active = 0;
    if (instance->linked) instance->linked->node.visible = 0;
}
