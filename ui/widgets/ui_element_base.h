#pragma once
// The element base: a node with a spare object pointer and three flag bytes that element widgets
// (the single-child containers among them) share as their script parent.
#include <cstdint>

#include "ui/core/ui_node.h"

class UiElementBase : public UiNode {
public:
    UiElementBase() = default;
    UiElementBase(UiEnvironment* environment, int32_t capacity, int32_t layer) : UiNode(environment, capacity, layer) {}

    // Each setter stores the byte and invalidates the node.
    virtual void set_flag_a(uint8_t value);
    virtual uint8_t flag_c() const { return element_flag_c; }
    virtual void set_flag_c(uint8_t value);
    virtual float layout_height() { return height(); }
    virtual float layout_width() { return width(); }

    void* element_ref = nullptr;
    uint8_t element_flag_a = 0;
    uint8_t element_flag_b = 0;
    uint8_t element_flag_c = 0;
};

extern LuaBoundClass g_ui_element_base_class;
