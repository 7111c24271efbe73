#pragma once
// Material instances: one material of a blob (or a bare technique name) bound to a technique of
// the loaded shader library, with its private constant blocks, texture slots, resource sets and
// option bits. Texture changes put the instance on the global dirty list until its resource sets
// are re-uploaded; `gather_bindings` lists the render-state blocks that describe the material.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "render/constant_blocks.h"
#include "render/render_state.h"
#include "render/shader_library.h"
#include "script/binding/name_handle.h"

struct BlobResource;
struct MaterialBlob;
class RenderContext;

// A texture resource a material slot can hold, resolved from a texture path. The lookup returns a
// referenced resource (or null); the slot gives the reference back through release().
class MaterialTexture {
public:
    virtual bool ready() const = 0;
    // The current device handle: the texture's own, else its kind's fallback, else 0.
    virtual TextureHandle handle() const = 0;
    virtual void add_ref() = 0;
    virtual void release() = 0;

protected:
    ~MaterialTexture() = default;
};
using MaterialTextureLookup = MaterialTexture* (*)(NameHandle* path);
// Set by the texture system (tests script it); null resolves nothing.
extern MaterialTextureLookup g_material_texture_lookup;

// An inline fixed-capacity array: count, capacity, then the elements from byte 16.
template <typename T, int32_t N>
struct InlineArray {
    int32_t count = 0;
    int32_t capacity = N;
    uint8_t reserved[8] = {};
    T items[N];

    bool full() const { return count >= capacity; }
    // False when full: the element is refused.
    bool push(const T& v) {
        if (full()) return false;
        items[count++] = v;
        return true;
    }
};

struct ConstantBlockRef {
    ConstantBlock* block;
    uint8_t has_private_data;
    uint8_t owned;
    uint8_t dirty;
};
static_assert(sizeof(ConstantBlockRef) == 16);

struct MaterialResourceSlot {
    const ResourceGroup* group;
    uint32_t slot_index;
    MaterialTexture* texture;
    TextureHandle handle;
    uint8_t owned;
};
static_assert(sizeof(MaterialResourceSlot) == 32);

struct MaterialOption {
    NameHandle* name;
    uint32_t bit;
};
static_assert(sizeof(MaterialOption) == 16);

enum MaterialBindState : uint8_t {
    kMaterialUnbound = 0,
    kMaterialBound = 1,
    kMaterialBindFailed = 2,  // no library, no technique or a bad blob: stays unbound, binding is not retried
};

inline constexpr int32_t kMaterialMaxGroupSlots = 16;
inline constexpr int32_t kDirtyMaterialCapacity = 8192;

class MaterialInstance {
public:
    // From material `index` of a registry blob.
    MaterialInstance(BlobResource* source, int32_t index, const NameArg& name, bool variant);
    // From a technique name; `library_holder` null means the render system's library.
    MaterialInstance(void** library_holder, const NameArg& technique, const NameArg& name, bool variant);
    ~MaterialInstance();
    MaterialInstance(const MaterialInstance&) = delete;
    MaterialInstance& operator=(const MaterialInstance&) = delete;

    // Binds on first use. True once bound; false when binding failed (the instance stays unbound
    // and contributes no technique block).
    bool ensure_bound();
    void bind_technique();
    // Frees everything the instance holds (the object itself stays).
    void release();
    // A new instance of the same technique and parameters that borrows this one's textures.
    MaterialInstance* clone() const;

    struct ParamRef {
        uint8_t block;
        const LayoutParameter* param;
    };
    ParamRef find_param(const char* name) const;
    bool set_float(const char* name, float x);
    bool set_float2(const char* name, float x, float y);
    bool set_float4(const char* name, float x, float y, float z, float w);
    // The parameter's components into out[0..3] (those past its count 0); false when the bound
    // instance has no such parameter.
    bool get_float4(const char* name, float out[4]) const;
    // The record index of the slot named `name`, or -1.
    int32_t find_resource_slot(const char* name) const;
    MaterialTexture* texture_at(const char* name) const;
    // Takes a reference when `owned`; a slot name no record has releases an owned resource.
    void set_texture_resource(const char* slot, MaterialTexture* texture, bool owned);
    void set_texture(const char* slot, TextureHandle handle);
    uint32_t option_bit(const char* name) const;
    bool set_option(const char* name, bool on);

    void mark_dirty(uint32_t group);
    void upload_dirty(RenderContext& context);
    bool apply_dirty_groups(RenderContext& context);
    static void process_dirty_list(RenderContext& context);
    void apply_resource_sets(RenderStateDesc& desc) const;
    RenderStateBlock* state_block(ArenaScope* arena);
    // Fills `out` (room for 8 + presets) and returns the count.
    int32_t gather_bindings(RenderStateBlock** out, ArenaScope* arena, RenderStateBlock* extra, RenderStateBlock* first);

    // Takes the instance off the dirty list and parks it for destroy_pending.
    void queue_destroy();
    static void destroy_pending();

    uint32_t layer_mask = 0;
    InlineArray<ConstantBlockRef, 14> constant_blocks;
    InlineArray<MaterialResourceSlot, 32> resource_slots;
    InlineArray<MaterialOption, 16> options;
    ResourceSetHandle resource_sets[8] = {};
    uint8_t constants_changed = 0;
    uint8_t bind_state = kMaterialUnbound;  // kept in the padding before `source`
    BlobResource* source = nullptr;
    int32_t material_index = -1;
    uint32_t option_flags = 0;
    uint32_t library_id = 0;
    RenderStateBlock* technique_block = nullptr;
    InlineArray<RenderStateBlock*, 5> presets;
    NameHandle* technique_name = nullptr;
    NameHandle* name = nullptr;
    const ShaderTechnique* technique = nullptr;
    void** library_holder = nullptr;
    RenderStateBlock* cached_block = nullptr;
    uint32_t dirty_bits = 0;
    uint8_t flags = 1;
    uint8_t variant = 0;
    uint32_t user_index = 0;
    // The 1-based index of the instance-colour record last written for the material (0: none).
    int32_t instance_index = 0;

private:
    ShaderLibrary* library() const;
    // The option pass of binding: feature bits, presets, layers and flags bit 0 from the
    // material's options.
    void apply_options(const MaterialBlob& blob, const char* library_technique_name);
    void leave_dirty_list();
};

// One heap block per instance, every per-material array inline.
static_assert(sizeof(MaterialInstance) == 1728);
static_assert(offsetof(MaterialInstance, constant_blocks) == 8 && offsetof(MaterialInstance, resource_slots) == 248 &&
              offsetof(MaterialInstance, options) == 1288 && offsetof(MaterialInstance, resource_sets) == 1560 &&
              offsetof(MaterialInstance, constants_changed) == 1576 && offsetof(MaterialInstance, source) == 1584 &&
              offsetof(MaterialInstance, material_index) == 1592 && offsetof(MaterialInstance, library_id) == 1600 &&
              offsetof(MaterialInstance, technique_block) == 1608 && offsetof(MaterialInstance, presets) == 1616 &&
              offsetof(MaterialInstance, technique_name) == 1672 && offsetof(MaterialInstance, library_holder) == 1696 &&
              offsetof(MaterialInstance, cached_block) == 1704 && offsetof(MaterialInstance, dirty_bits) == 1712 &&
              offsetof(MaterialInstance, flags) == 1716 && offsetof(MaterialInstance, variant) == 1717 &&
              offsetof(MaterialInstance, user_index) == 1720 && offsetof(MaterialInstance, instance_index) == 1724);

// The instances whose dirty bits are set, in the order they became dirty.
struct DirtyMaterialList {
    int32_t count = 0;
    MaterialInstance* items[kDirtyMaterialCapacity];
};
extern DirtyMaterialList g_dirty_materials;

// Named constant blocks that other systems fill and every material consults: a technique's
// constant-buffer layout whose name equals a listed block's name uses that block.
struct SharedConstantBlockEntry {
    ConstantBlock* block;
    uint8_t reserved[32];
};
static_assert(sizeof(SharedConstantBlockEntry) == 40);
struct SharedConstantBlocks {
    static constexpr int32_t kCapacity = 24;
    int32_t count = 0;
    SharedConstantBlockEntry entries[kCapacity] = {};

    // The block of that name, or null.
    ConstantBlock* find(const char* name) const {
        if (!name) return nullptr;
        for (int32_t i = 0; i < count && i < kCapacity; ++i)
            if (entries[i].block && entries[i].block->name && std::strcmp(entries[i].block->name, name) == 0) return entries[i].block;
        return nullptr;
    }
    // False when the table is full.
    bool add(ConstantBlock* block) {
        if (count >= kCapacity || !block) return false;
        entries[count++] = {block, {}};
        return true;
    }
};
extern SharedConstantBlocks g_shared_constant_blocks;
extern int32_t g_clone_counter;
// Separator of a technique name's library part: the library name starts after it.
inline constexpr char kTechniqueSeparator = '/';

// Handle of the shared resource set of 13 empty slots that groups bound by other code use.
extern ResourceSetHandle g_empty_resource_set;
class RenderDevice;
void material_system_init(RenderDevice* device);
void material_system_shutdown(RenderDevice* device);
