#pragma once
// Binding helpers over the loaded shader library: ConstantBlock, a private constant buffer for one
// constant-buffer layout of a technique, and ResourceSetBinding, a device resource set for one
// resource group of a technique.
#include <cstdint>

#include "render/shader_library.h"

struct DrawBindings;

struct ConstantBlock {
    const ConstantBufferLayout* layout;
    uint8_t* data;  // the CPU copy inside the device's constant-buffer record
    const char* name;
    ConstantBufferHandle handle;
    uint32_t size;

    void clear();
    // size 0: the size and current contents of the library's default buffer of the layout.
    void create(RenderDevice* device, const ConstantBufferLayout* layout, uint32_t size, const void* data);
    void release(RenderDevice* device);
    // Adds the buffer to the bindings at its layout's register; nothing without a layout or at
    // registers 14 and 15, which draws do not bind.
    void bind_to(DrawBindings& bindings) const;
};
static_assert(sizeof(ConstantBlock) == 32);

struct ResourceSetBinding {
    const ResourceGroup* group;
    uint16_t* handles;  // one per slot, engine heap
    ResourceSetHandle set;
    uint32_t count;

    void init(RenderDevice* device, const ResourceGroup* group);
    void release(RenderDevice* device);
    // Shader slot of the group's slot named `name` (names compared case-insensitively), or -1.
    int32_t slot_by_name(const char* name) const;
    // Adds the set to the bindings at its group's index; nothing without a group.
    void bind_to(DrawBindings& bindings) const;
};
static_assert(sizeof(ResourceSetBinding) == 24);
