#include "ui/core/ui_node.h"

#include <cstring>
#include <new>

#include "script/binding/fatal_error.h"
#include "script/binding/heap.h"
#include "script/binding/script_state.h"
#include "ui/controls/text_render_batch.h"
#include "vector/draw_list_2d.h"

bool UiEnvironment::set(const char* entry_name, void* object) {
    for (int32_t i = 0; i < count; ++i) {
        if (std::strcmp(entries[i].name, entry_name) == 0) {
            entries[i].object = object;
            return true;
        }
    }
    if (count >= kCapacity) return false;
    entries[count++] = {entry_name, object};
    return true;
}

void* UiEnvironment::find(const char* entry_name) const {
    for (int32_t i = 0; i < count; ++i)
        if (std::strcmp(entries[i].name, entry_name) == 0) return entries[i].object;
    return nullptr;
}

void* UiNode::operator new(size_t size) {
    void* memory = engine_heap().allocate(size, 16);
    if (!memory) fatal_error();
    return memory;
}

void UiNode::operator delete(void* memory) { engine_heap().free(memory); }

UiNode::UiNode(UiEnvironment* environment, int32_t capacity, int32_t second_size) : ScriptBoundObject(this) {
    tweens.init();
    children.init(-1);
    draw_list = new DrawList2D(capacity, second_size);
    text_batch = new TextRenderBatch();
    if (environment) context = static_cast<UiContext*>(environment->find(kUiContextName));
}

UiNode::~UiNode() {
    name_release_and_clear(name);
    tweens.clear();
    tweens.tweens.release();
    for (int32_t i = 0; i < children.count; ++i) child(i)->release();
    children.release();
    delete draw_list;
    delete text_batch;
}

void UiNode::release() {
    if (--references_ == 0) delete this;
}

void UiNode::update(float dt) { update_children(dt); }

void UiNode::draw_content(UiContext*, ScissorStack*, DrawBuffer*) {}
void UiNode::draw_overlay(UiContext*, ScissorStack*, DrawBuffer*) {}

void UiNode::draw_phase(uint8_t wanted, ScissorStack* scissor, DrawBuffer* buffer) {
    for (int32_t i = 0; i < children.count; ++i)
        if (child(i)->phase == wanted) child(i)->draw(scissor, buffer);
}

void UiNode::draw(ScissorStack* scissor, DrawBuffer* buffer) {
    if (!context || (!context->ready && !context->is_ready())) return;
    draw_phase(0, scissor, buffer);
    draw_content(context, scissor, buffer);
    draw_phase(1, scissor, buffer);
    draw_phase(2, scissor, buffer);
    draw_overlay(context, scissor, buffer);
    draw_phase(3, scissor, buffer);
}

void UiNode::invalidate() {
    cache_flags = 0;
    if (text_batch) text_batch->clear();
    for (int32_t i = 0; i < children.count; ++i) child(i)->invalidate();
}

void UiNode::update_children(float dt) {
    for (int32_t i = 0; i < children.count; ++i) {
        UiNode* c = child(i);
        c->add_ref();
        c->update(dt);
        c->release();
    }
}

bool UiNode::add_child(UiNode* c, uint8_t child_phase) {
    if (!children.push(c)) return false;
    c->add_ref();
    c->phase = child_phase & 3;
    return true;
}

namespace {

int update_thunk(lua_State* L) {
    auto* node = static_cast<UiNode*>(lua_touserdata(L, 1));
    node->update(static_cast<float>(lua_tonumber(L, 2)));
    return 0;
}

}  // namespace

bool ui_node_update_protected(lua_State* L, UiNode* node, float dt) {
    lua_pushcfunction(L, update_thunk);
    lua_pushlightuserdata(L, node);
    lua_pushnumber(L, dt);
    return script_pcall(L, 2, 0);
}
