// Texture, buffer, constant-buffer and resource-set creation and release of the render device.
#include <algorithm>
#include <cstring>

#include "render/dds_loader.h"
#include "render/render_context.h"
#include "render/render_device.h"
#include "script/binding/heap.h"

namespace {

using host::HResult;

// Releases the object and nulls the caller's own pointer, so a second call on the same slot does
// nothing and no stale pointer is left behind.
template <typename T>
void release_slot(T*& slot) {
    if (slot) {
        slot->release();
        slot = nullptr;
    }
}

// Counts levels until all three extents reach 1, halving with rounding down and holding a finished
// extent at 1. 1024x512x1 takes ten halvings and gives 11; 5x3x1 goes 5, 2, 1 and gives 3.
uint32_t full_mip_count(uint32_t w, uint32_t h, uint32_t d) {
    uint32_t n = 1;
    while (w > 1 || h > 1 || d > 1) {
        w = std::max(1u, w >> 1);
        h = std::max(1u, h >> 1);
        d = std::max(1u, d >> 1);
        ++n;
    }
    return n;
}

// The job record destroy_texture queues. The base has to stay the first member, because the queue
// passes a DeferredJob pointer that the callback casts back to this type.
struct ReleaseTexture {
    DeferredJob base;
    TextureHandle handle;
};

// Second half of destroy_texture, run from the deferred queue. Until it runs, the entry, its
// objects and its share of the GPU memory total all stay in place. The job came from the engine
// heap, and this callback is what frees it.
void run_release_texture(DeferredJob* job, RenderDevice* device) {
    auto* j = reinterpret_cast<ReleaseTexture*>(job);
    // Texture handles are entry indexes plus one, so that zero can mean no texture; handle 1 is
    // entry 0.
    TextureEntry& e = device->textures.at(static_cast<int32_t>(j->handle.value) - 1);
    // The total has to drop before the estimate is cleared, as the estimate is the only record of
    // what this texture added.
    device->add_gpu_memory(-static_cast<int64_t>(e.memory_estimate));
    e.memory_estimate = 0;
    device->textures.release_entry(&e);
    engine_heap().free(j);
}

// Views of a texture entry, on the resource's dimension and shape.
struct ViewShape {
    bool cube, array, volume, multisample;
    uint32_t first_mip, mips, first_slice, slices;  // slices: array items (cubes: cubes)
};

// Writes a target view's subresources as the device reads them: (first slice, count) for
// multisample views, (mip, first slice, count) for the others (a volume's: mip, first depth
// slice, depth).
void set_target_range(uint32_t* range, bool multisample, uint32_t mip, uint32_t first, uint32_t count) {
    if (multisample) {
        range[0] = first;
        range[1] = count;
    } else {
        range[0] = mip;
        range[1] = first;
        range[2] = count;
    }
}

// Creates the views that the flags ask for, directly into the entry. The entry's resource must
// already be set, and the entry's view slots must be empty, because they are overwritten without
// being released. volume_depth is used only for the target and unordered views of volumes.
void create_views(RenderDevice* rd, TextureEntry& e, uint32_t flags, PixelFormat format, const ViewShape& s,
                  uint32_t volume_depth) {
    gpu::GpuDevice* d = rd->device;
    gpu::GpuResource* r = e.resource;
    // Entries without a resource reach this point: borrowed textures, refused initial data and
    // failed creations. They simply get no views.
    if (!r) return;
    // Shader, target and unordered views share this conversion of the format, while the depth view
    // below asks for the depth variant. That lets one depth texture be both sampled and bound for
    // depth testing.
    const uint32_t view_format = render_format_to_dxgi(format, true, false);
    const bool read_only = (flags & kTextureReadOnlyDepth) && rd->caps.feature_level >= 80;
    if (flags & (kTextureShaderResource | kTextureShaderResourceAlt)) {
        gpu::ShaderResourceViewDesc v{};
        v.format = view_format;
        v.range[0] = s.first_mip;
        v.range[1] = s.mips;
        if (s.volume) {
            v.view_dimension = gpu::kSrvTexture3d;
        } else if (s.cube && s.array) {
            // A cube array view starts at a face but counts in cubes, so only the start is
            // multiplied by 6. Starting at cube 2 with 3 cubes gives a first face of 12 and a
            // count of 3.
            v.view_dimension = gpu::kSrvTextureCubeArray;
            v.range[2] = s.first_slice * 6;
            v.range[3] = s.slices;
        } else if (s.cube) {
            v.view_dimension = gpu::kSrvTextureCube;
        } else if (s.array) {
            v.view_dimension = s.multisample ? gpu::kSrvTexture2dMsArray : gpu::kSrvTexture2dArray;
            // Multisample views have no mip fields, so the slice range moves to the front of the
            // union and overwrites the mip values stored above.
            if (s.multisample) {
                v.range[0] = s.first_slice;
                v.range[1] = s.slices;
            } else {
                v.range[2] = s.first_slice;
                v.range[3] = s.slices;
            }
        } else {
            v.view_dimension = s.multisample ? gpu::kSrvTexture2dMs : gpu::kSrvTexture2d;
            // A plain 2D view cannot name a slice. A view of one later slice is therefore made as
            // an array view with a count of 1.
            if (!s.multisample && s.first_slice) {
                v.view_dimension = gpu::kSrvTexture2dArray;
                v.range[2] = s.first_slice;
                v.range[3] = 1;
            }
        }
        d->create_shader_resource_view(r, &v, &e.shader_view);
    }
    // Target views: one mip; cubes cover their 6 faces, arrays their slices, volumes their depth.
    const uint32_t first = s.cube ? s.first_slice * 6 : s.first_slice;
    // Unlike the cube shader view, target views count single faces: two cubes from cube 1 give
    // first 6 and count 12.
    const uint32_t count = s.cube ? 6 * s.slices : s.slices;
    // A nonzero first slice forces an array view even for a single slice, since only array views
    // carry a slice range.
    const bool as_array = s.cube || s.array || s.first_slice != 0;
    if (flags & kTextureDepthStencil) {
        gpu::DepthStencilViewDesc v{};
        v.format = render_format_to_dxgi(format, false, true);
        if (read_only) {
            v.flags = gpu::kDsvReadOnlyDepth;
            // The read-only stencil flag is added just for the two formats that have a stencil
            // part; the device rejects it on a depth-only format.
            if (v.format == gpu::kFormatD24UnormS8Uint || v.format == gpu::kFormatD32FloatS8X24Uint) v.flags |= gpu::kDsvReadOnlyStencil;
        }
        if (s.multisample)
            v.view_dimension = as_array ? gpu::kDsvTexture2dMsArray : gpu::kDsvTexture2dMs;
        else
            v.view_dimension = as_array ? gpu::kDsvTexture2dArray : gpu::kDsvTexture2d;
        set_target_range(v.range, s.multisample, s.first_mip, first, count);
        d->create_depth_stencil_view(r, &v, &e.depth_view);
    }
    if (flags & kTextureRenderTarget) {
        gpu::RenderTargetViewDesc v{};
        v.format = view_format;
        if (s.volume) {
            v.view_dimension = gpu::kRtvTexture3d;
            // A volume's target view covers all depth slices of the mip, so volume_depth has to be
            // the depth at first_mip, not at the top level. The slice fields of the shape are
            // ignored here.
            set_target_range(v.range, false, s.first_mip, 0, volume_depth);
        } else {
            if (s.multisample)
                v.view_dimension = as_array ? gpu::kRtvTexture2dMsArray : gpu::kRtvTexture2dMs;
            else
                v.view_dimension = as_array ? gpu::kRtvTexture2dArray : gpu::kRtvTexture2d;
            set_target_range(v.range, s.multisample, s.first_mip, first, count);
        }
        d->create_render_target_view(r, &v, &e.target_view);
    }
    // The device has no multisample form of unordered view, so the range is written in the mip,
    // first, count layout whatever the shape says.
    if (flags & kTextureUnorderedAccess) {
        gpu::UnorderedAccessViewDesc v{};
        v.format = view_format;
        if (s.volume) {
            v.view_dimension = gpu::kUavTexture3d;
            set_target_range(v.range, false, s.first_mip, 0, volume_depth);
        } else {
            v.view_dimension = as_array ? gpu::kUavTexture2dArray : gpu::kUavTexture2d;
            set_target_range(v.range, false, s.first_mip, first, count);
        }
        d->create_unordered_access_view(r, &v, &e.unordered_view);
    }
}

// The entry keeps one depth field for two meanings: depth slices for a volume, array items for an
// array. It is split here by the flags, and the side that does not apply reads 1.
TextureInfo info_of(const TextureEntry& e) {
    TextureInfo i{};
    i.width = e.width;
    i.height = e.height;
    i.depth = (e.flags & kTextureVolume) ? e.depth : 1;
    i.mips = e.mips;
    i.array_size = (e.flags & kTextureArray) ? e.depth : 1;
    i.format = e.format;
    i.flags = e.flags;
    i.multisample = e.multisample;
    i.resource = e.resource;
    return i;
}

}  // namespace

// Creates a texture, or recreates one in the slot of an existing handle, so that handle stays
// valid for its holders. When the device fails to create the resource, the handle is still
// returned, with an entry that has no resource; a nonzero handle alone does not prove that there
// is one.
TextureHandle RenderDevice::create_texture(const FixedName128&, uint32_t flags, uint32_t width, uint32_t height,
                                           uint32_t depth, uint32_t mips, PixelFormat format, const void* data,
                                           TextureHandle existing, const TextureCreated* on_created) {
    TextureEntry* entry = existing ? texture(existing) : nullptr;
    // The old objects must go before the entry is reset further down, because the reset would drop
    // their pointers without releasing them.
    if (entry && entry->resource) {
        add_gpu_memory(-static_cast<int64_t>(entry->memory_estimate));
        entry->memory_estimate = 0;
        entry->release();
    }
    // A request that exactly matches the back buffer, with these two flags and no others, gets the
    // back buffer itself instead of a new texture. It is handed out once, until destroy_texture
    // takes it back. The name, initial texels and creation callback play no part on this path.
    if (!back_buffer_handed_out && back_buffer && format == back_buffer->format &&
        flags == (kTextureRenderTarget | kTexturePresentable) && width == back_buffer->width &&
        height == back_buffer->height && depth == 1) {
        // The caller gets the back buffer's handle in place of the one passed in, so the passed
        // slot is given up.
        if (entry) textures.release_entry(entry);
        back_buffer_handed_out = 1;
        return textures.handle_of(back_buffer);
    }
    // A depth format implies the depth-stencil flag, even when the caller did not set it. The
    // opposite mismatch, the flag with a colour format, is refused, and an existing slot is
    // released with it.
    if (pixel_format_is_depth(format)) flags |= kTextureDepthStencil;
    if ((flags & kTextureDepthStencil) && !pixel_format_is_depth(format)) {
        if (entry) textures.release_entry(entry);
        return kNoTexture;
    }
    TextureHandle handle = existing;
    if (!entry) {
        // Reached for a zero handle and also for one that no longer resolves; in the second case
        // the caller receives a new handle, not the one it passed.
        entry = textures.allocate_entry(&handle);
        if (!entry) return kNoTexture;
    }
    const bool array = flags & kTextureArray;
    const bool volume = flags & kTextureVolume;
    const bool cube = flags & kTextureCube;
    // depth counts array items or volume slices. For other textures it is forced to 1, so that the
    // size, view and memory calculations below can use it directly.
    if (!array && !volume) depth = 1;
    if (!(flags & kTextureMipChain)) {
        mips = 1;
    } else {
        // Array items do not shrink from mip to mip, so depth counts towards the chain only for
        // volumes. A 256x256 request with 0 mips gets the full 9, one with 4 keeps 4, and one with
        // 20 is cut to 9.
        uint32_t full = full_mip_count(width, height, volume ? depth : 1);
        mips = mips == 0 ? full : mips == 1 ? 1 : std::min(mips, full);
    }
    // This has to come before gpu_written is worked out. With the flag left on, a depth texture
    // would count as not written by the GPU and could be created immutable.
    if (caps.feature_level < 80) flags &= ~kTextureReadOnlyDepth;
    const bool shader = flags & (kTextureShaderResource | kTextureShaderResourceAlt);
    const bool gpu_written = !(flags & kTextureReadOnlyDepth) &&
                             (flags & (kTextureUnorderedAccess | kTextureRenderTarget | kTextureDepthStencil));
    uint32_t usage;
    // The order of the tests matters. CPU read wins over the rest, and a texture that is neither
    // sampled nor written by the GPU can only be a staging copy. Immutable needs initial data, as
    // the device has no later way to fill such a texture.
    if ((flags & kTextureCpuRead) || (!shader && !gpu_written))
        usage = gpu::kUsageStaging;
    else if (flags & kTextureCpuWrite)
        usage = gpu::kUsageDynamic;
    else if (!gpu_written && data)
        usage = gpu::kUsageImmutable;
    else
        usage = gpu::kUsageDefault;
    uint32_t cpu = ((flags & kTextureCpuRead) ? uint32_t{gpu::kCpuAccessRead} : 0u) |
                   ((flags & kTextureCpuWrite) ? uint32_t{gpu::kCpuAccessWrite} : 0u);
    uint32_t bind = ((flags & kTextureRenderTarget) ? uint32_t{gpu::kBindRenderTarget} : 0u) |
                    (shader ? uint32_t{gpu::kBindShaderResource} : 0u) |
                    ((flags & kTextureDepthStencil) ? uint32_t{gpu::kBindDepthStencil} : 0u) |
                    ((flags & kTextureUnorderedAccess) ? uint32_t{gpu::kBindUnorderedAccess} : 0u);
    // The device generates mips only for textures bound both as shader resource and as render
    // target, so the flag is dropped unless both hold and there is a second mip to fill.
    uint32_t misc = ((flags & kTextureGenerateMips) && shader && (flags & kTextureRenderTarget) && mips >= 2)
                        ? uint32_t{gpu::kMiscGenerateMips}
                        : 0u;

    // Initial texels of the first subresource. Block-compressed rows are rows of 4x4 blocks.
    const uint32_t bits = pixel_format_bits(format);
    // A 10 texel wide texture at 8 bits per texel in blocks takes (10 + 3) / 4 = 3 blocks of 16
    // bytes, a row pitch of 48. Uncompressed at 32 bits, the same width gives 40.
    gpu::SubresourceData init{};
    if (data) {
        init.sys_mem = data;
        if (pixel_format_is_compressed(format) || bits < 8) {
            uint32_t block_bytes = 2 * bits;  // 16 texels x bits / 8
            init.sys_mem_pitch = std::max(1u, (width + 3) / 4) * block_bytes;
            init.sys_mem_slice_pitch = init.sys_mem_pitch * std::max(1u, (height + 3) / 4);
        } else {
            init.sys_mem_pitch = bits / 8 * width;
            init.sys_mem_slice_pitch = init.sys_mem_pitch * height;
        }
    }
    const uint32_t resource_format = render_format_to_dxgi(format, false, false);
    // The generation belongs to the slot, not to the texture in it, so it is carried over the
    // reset that clears the other fields.
    const uint16_t generation = entry->generation;
    *entry = TextureEntry{};
    entry->generation = generation;
    // Initial texels describe the first subresource only; the device reads one record per
    // subresource, so a texture of several mips or slices given texels is refused (no objects)
    // rather than letting the device read records that do not exist.
    const uint32_t subresources = mips * (volume ? 1 : (array ? depth : 1) * (cube ? 6 : 1));
    // A 4-mip array of 2 cubes has 4 x 2 x 6 = 48 subresources and cannot take initial texels
    // here; a single-mip volume counts as 1 and can.
    const bool refused = data && subresources > 1;
    if (refused) {
        // The entry keeps no objects, as after a failed creation.
    } else if (volume) {
        gpu::Texture3dDesc d{width, height, depth, mips, resource_format, usage, bind, cpu, misc};
        gpu::GpuTexture3d* t = nullptr;
        device->create_texture_3d(&d, data ? &init : nullptr, &t);
        entry->resource = t;
    } else if (!(flags & kTextureBorrowed)) {
        // The device counts a cube as 6 array slices, so an array of 3 cubes is created with 18.
        // The entry's depth field still stores 3.
        gpu::Texture2dDesc d{width, height, mips, (array ? depth : 1) * (cube ? 6 : 1), resource_format, {1, 0}, usage, bind, cpu,
                             misc | (cube ? uint32_t{gpu::kMiscTextureCube} : 0u)};
        gpu::GpuTexture2d* t = nullptr;
        device->create_texture_2d(&d, data ? &init : nullptr, &t);
        entry->resource = t;
    }
    create_views(this, *entry, flags, format, ViewShape{cube, array, volume, false, 0, mips, 0, array ? depth : 1}, depth);
    entry->initial_state = 1;
    // Textures given texels, or asked to keep their initial state, stay at state 1. For the rest,
    // render target is tested before depth-stencil.
    if (!data && !(flags & kTextureKeepInitialState)) {
        if (flags & kTextureRenderTarget)
            entry->initial_state = 3;
        else if (flags & kTextureDepthStencil)
            entry->initial_state = 4;
    }
    entry->memory_estimate = texture_memory_size(width, height, depth, mips, bits,
                                                 flags & (kTextureUnorderedAccess | kTextureRenderTarget | kTextureDepthStencil));
    add_gpu_memory(entry->memory_estimate);
    entry->format = format;
    entry->flags = flags;
    entry->width = static_cast<uint16_t>(width);
    entry->height = static_cast<uint16_t>(height);
    entry->depth = static_cast<uint16_t>(depth);
    entry->mips = static_cast<uint16_t>(mips);
    entry->parent = kNoTexture;
    // Called last, once the entry is filled in, so the callback sees the final values. It also
    // runs when no resource was created, so it must accept a null resource in the info.
    if (on_created && on_created->callback) on_created->callback(on_created->context, info_of(*entry), handle);
    return handle;
}

// Makes an entry with its own views on another texture's resource, narrowed to some mips and one
// slice or one cube. No texels are copied. width and height are those of the top mip; the shifts
// below reduce them to the first viewed mip.
TextureHandle RenderDevice::create_texture_alias(const FixedName128&, TextureHandle parent_handle, uint32_t array_slice,
                                                 uint32_t first_mip, uint32_t flags, uint32_t width, uint32_t height,
                                                 uint32_t mips, PixelFormat format, TextureHandle existing) {
    TextureEntry* parent = texture(parent_handle);
    if (!parent || !parent->resource) return kNoTexture;
    TextureHandle handle = existing;
    TextureEntry* entry = existing ? texture(existing) : nullptr;
    if (entry) {
        add_gpu_memory(-static_cast<int64_t>(entry->memory_estimate));
        entry->release();
    } else {
        entry = textures.allocate_entry(&handle);
        if (!entry) return kNoTexture;
    }
    // Two entries now point at one resource, so the alias takes a reference of its own.
    parent->resource->add_ref();
    uint32_t count = std::max(mips, 1u);
    // Keeps the mip range inside the parent. With 5 parent mips, first 3 and count 4 become 3 and
    // 2, while first 7 becomes the last mip, 4, with count 1. A count of 0 is read as 1.
    if (first_mip >= parent->mips) {
        first_mip = parent->mips - 1;
        count = 1;
    } else {
        count = std::min(count, parent->mips - first_mip);
    }
    const bool parent_cube = parent->flags & kTextureCube;
    const bool cube_request = flags & kTextureCube;
    // A cube viewed without the cube flag is treated as an array of its faces, and array_slice
    // then picks a face. With the flag, array_slice picks a whole cube.
    const bool array = (parent->flags & kTextureArray) || (parent_cube && !cube_request);
    const bool volume = parent->flags & kTextureVolume;
    const uint16_t generation = entry->generation;
    *entry = TextureEntry{};
    entry->generation = generation;
    entry->resource = parent->resource;
    if (caps.feature_level < 80) flags &= ~kTextureReadOnlyDepth;
    // A cube alias of a cube parent views whole cubes; anything else views one slice.
    const bool cube_view = cube_request && parent_cube;
    ViewShape shape{cube_view, cube_view ? (parent->flags & kTextureArray) != 0 : array, volume, parent->multisample != 0,
                    first_mip, count, array_slice, 1};
    // A volume's depth shrinks with the mip: depth 32 seen from mip 2 gives 8. For arrays this
    // number means nothing, but create_views then does not use it.
    create_views(this, *entry, flags, format, shape, std::max(1u, static_cast<uint32_t>(parent->depth) >> first_mip));
    entry->format = format;
    entry->flags = flags | kTextureAlias;
    entry->width = static_cast<uint16_t>(std::max(1u, width >> first_mip));
    entry->height = static_cast<uint16_t>(std::max(1u, height >> first_mip));
    entry->depth = 1;
    entry->mips = static_cast<uint16_t>(count);
    entry->first_mip = static_cast<uint16_t>(first_mip);
    entry->first_slice = static_cast<uint16_t>(array_slice);
    entry->multisample = parent->multisample;
    entry->parent = parent_handle;
    entry->initial_state = parent->initial_state;
    // The parent's entry already accounts for this memory, so an alias adds nothing to the total.
    entry->memory_estimate = 0;
    return handle;
}

// Loads a texture from DDS bytes, then fills the entry from what the device reports about the
// created objects rather than from the file header. Success shows in out_result, not in the
// handle: a handle also comes back for a file that could not be parsed.
TextureHandle RenderDevice::create_texture_from_dds(const FixedName128&, const void* bytes, size_t size,
                                                    TextureHandle existing, HResult* out_result) {
    TextureHandle handle = existing;
    TextureEntry* entry = existing ? texture(existing) : nullptr;
    if (entry) {
        add_gpu_memory(-static_cast<int64_t>(entry->memory_estimate));
        entry->memory_estimate = 0;
        entry->release();
    } else {
        entry = textures.allocate_entry(&handle);
        if (!entry) {
            if (out_result) *out_result = host::kErrorOutOfMemory;
            return kNoTexture;
        }
    }
    const uint16_t generation = entry->generation;
    *entry = TextureEntry{};
    entry->generation = generation;
    // Provisional values that stand if loading fails; after a successful load, the format is
    // replaced by the one read from the resource.
    entry->format = 3;
    entry->flags = kTextureFresh | kTextureShaderResource | kTextureShaderResourceAlt;
    entry->initial_state = 1;
    DdsFile file;
    HResult hr = dds_parse_file(bytes, size, &file);
    if (host::succeeded(hr)) hr = dds_create_texture(device, file, &entry->resource, &entry->shader_view);
    if (out_result) *out_result = hr;
    // Running out of memory is the one load failure that gives the slot back. After other
    // failures, the entry stays allocated without a full description, and the caller still owns
    // its handle.
    if (hr == host::kErrorOutOfMemory) {
        textures.release_entry(entry);
        return kNoTexture;
    }
    if (host::failed(hr) || !entry->resource) return handle;

    uint32_t w = 1, h = 1, d = 1, mips = 1, array = 1, format = 0;
    switch (entry->resource->dimension()) {
        case gpu::kResourceTexture1d: {
            gpu::Texture1dDesc t;
            static_cast<gpu::GpuTexture1d*>(entry->resource)->get_desc(&t);
            w = t.width;
            mips = t.mip_levels;
            array = t.array_size;
            format = t.format;
            break;
        }
        case gpu::kResourceTexture2d: {
            gpu::Texture2dDesc t;
            static_cast<gpu::GpuTexture2d*>(entry->resource)->get_desc(&t);
            w = t.width;
            h = t.height;
            mips = t.mip_levels;
            array = t.array_size;
            format = t.format;
            break;
        }
        default: {
            gpu::Texture3dDesc t;
            static_cast<gpu::GpuTexture3d*>(entry->resource)->get_desc(&t);
            w = t.width;
            h = t.height;
            d = t.depth;
            mips = t.mip_levels;
            format = t.format;
            entry->flags |= kTextureVolume;
            break;
        }
    }
    // Zeroed so that, without a shader view, the switch falls to its default and adds no flags.
    // The view is consulted because the resource's dimension alone does not tell a cube or an
    // array from a plain 2D texture.
    gpu::ShaderResourceViewDesc view{};
    if (entry->shader_view) entry->shader_view->get_desc(&view);
    switch (view.view_dimension) {
        // The resource reports faces, while the entry counts cubes: a cube array of 24 slices is
        // stored as 4.
        case gpu::kSrvTextureCube: entry->flags |= kTextureCube; array /= 6; break;
        case gpu::kSrvTextureCubeArray: entry->flags |= kTextureCube | kTextureArray; array /= 6; break;
        case gpu::kSrvTexture1dArray:
        case gpu::kSrvTexture2dArray:
        case gpu::kSrvTexture2dMsArray: entry->flags |= kTextureArray; break;
        default: break;
    }
    if (mips > 1) entry->flags |= kTextureMipChain;
    entry->format = dxgi_to_render_format(format);
    entry->width = static_cast<uint16_t>(w);
    entry->height = static_cast<uint16_t>(h);
    entry->depth = static_cast<uint16_t>((entry->flags & kTextureVolume) ? d : array);
    entry->mips = static_cast<uint16_t>(mips);
    entry->memory_estimate = texture_memory_size(w, h, entry->depth, mips, pixel_format_bits(entry->format), false);
    add_gpu_memory(entry->memory_estimate);
    return handle;
}

// A zero or unresolved handle yields a zeroed info, so callers can test its width or resource
// instead of checking the handle first.
TextureInfo RenderDevice::texture_info(TextureHandle handle) const {
    const TextureEntry* e = handle ? texture(handle) : nullptr;
    return e ? info_of(*e) : TextureInfo{};
}

void RenderDevice::destroy_texture(TextureHandle handle) {
    if (!handle) return;
    TextureEntry* e = texture(handle);
    if (!e) return;
    // The back buffer belongs to the device and is not released here. Clearing the flag lets the
    // next matching create_texture call hand it out again.
    if (e == back_buffer) {
        back_buffer_handed_out = 0;
        return;
    }
    // With no resource there is nothing to wait for, so the slot is freed at once instead of
    // through the queue.
    if (!e->resource) {
        textures.release_entry(e);
        return;
    }
    // The objects are released later, by run_release_texture, when the queue reaches the frame
    // stamped on the job. Until then, the handle still resolves to its entry.
    auto* job = static_cast<ReleaseTexture*>(engine_heap().allocate(sizeof(ReleaseTexture)));
    if (!job) return;
    job->base.callback = run_release_texture;
    job->base.frame = release_frame();
    job->handle = handle;
    enqueue_deferred(&job->base);
}

BufferHandle RenderDevice::create_buffer(const FixedName128&, const void* data, uint32_t size, uint32_t bind,
                                         uint32_t access, const BufferFormatDesc& format, BufferHandle existing) {
    // Fills in defaults when the caller gave no access bits, 0x20 not counting. With a bind flag,
    // data alone gives 4 and ends up immutable below; no data gives 4 | 8 = 12, and stream output
    // or unordered access gives 4 | 2 = 6, both of which become default usage.
    if ((access & ~0x20u) == 0) {
        access |= bind ? 4 : 1;
        if (bind & (kBufferStreamOutput | kBufferUnorderedAccess))
            access |= 2;
        else if (!data)
            access |= 8;
    }
    BufferHandle handle = existing;
    BufferEntry* e = existing ? buffer(existing) : nullptr;
    if (e) {
        // Empties the entry but keeps its slot, so the handle stays the same across the
        // recreation.
        BufferEntry::release(e, this);
    } else {
        // The lock covers taking the slot and looking up its entry, and ends with this block,
        // before any device call.
        std::lock_guard<std::recursive_mutex> lock(*buffers.pool.mutex);
        int32_t i = buffers.pool.allocate();
        if (i < 0) return kNoBuffer;
        handle = BufferHandle(static_cast<uint16_t>(i + 1));
        e = &buffers.at(i);
    }
    const uint16_t generation = e->generation;
    std::memset(static_cast<void*>(e), 0, sizeof(BufferEntry));
    e->generation = generation;
    // The memset left zeros here, so the value for no mapping has to be written explicitly.
    for (BufferMapping& m : e->mappings) m.map_kind = -1;
    e->size = size;
    e->access_flags = access;
    e->format = format;
    // A buffer with no bind flags lives in plain heap memory: it has no device buffer or views and
    // adds nothing to the GPU memory total. At least one byte is requested, so size 0 still gets a
    // block.
    if (bind == 0) {
        e->cpu_block = engine_heap().allocate(std::max(1u, size));
        if (e->cpu_block && data) std::memcpy(e->cpu_block, data, size);
        return handle;
    }
    access |= 4;
    e->access_flags = access;
    e->bind_flags = bind;
    // An estimate, not an exact size: rounded down to a multiple of 8192 with a floor of 65536.
    // 100000 bytes count as 98304, and 1000 bytes as 65536.
    e->memory_estimate = std::max(65536u, size & ~8191u);
    // The mask covers bits 0x01 to 0x08, 0x20 and 0x40, so 0x10 or a bit from 0x80 up makes the
    // buffer dynamic. Staging is still tested before it.
    const bool dynamic = (access & ~0x6Fu) != 0;
    gpu::BufferDesc d{};
    d.byte_width = size;
    d.usage = (access & 0x1) ? gpu::kUsageStaging
              : dynamic      ? gpu::kUsageDynamic
              : (access & 0xA) ? gpu::kUsageDefault
                               : gpu::kUsageImmutable;
    // The device takes CPU write access only on dynamic and staging buffers; on a default buffer
    // the CPU-write bit means the CPU updates it through the context, not by mapping.
    const bool staging = d.usage == gpu::kUsageStaging;
    d.cpu_access_flags = ((access & 0x1) ? uint32_t{gpu::kCpuAccessRead} : 0u) |
                         ((dynamic || (staging && (access & 0x8))) ? uint32_t{gpu::kCpuAccessWrite} : 0u);
    d.bind_flags = ((bind & kBufferVertex) ? uint32_t{gpu::kBindVertexBuffer} : 0u) |
                   ((bind & (kBufferIndex16 | kBufferIndex32)) ? uint32_t{gpu::kBindIndexBuffer} : 0u) |
                   ((bind & kBufferShaderResource) ? uint32_t{gpu::kBindShaderResource} : 0u) |
                   ((bind & kBufferStreamOutput) ? uint32_t{gpu::kBindStreamOutput} : 0u) |
                   ((bind & kBufferUnorderedAccess) ? uint32_t{gpu::kBindUnorderedAccess} : 0u);
    // Element size in bytes: taken from the pixel format for kind 1, given directly for kind 2,
    // and 0 for other kinds.
    uint32_t stride = format.kind == 1 ? pixel_format_bits(format.format) / 8 : format.kind == 2 ? format.stride : 0;
    uint32_t count = size;
    uint32_t view_format = 0;
    // count is the number of view elements, and its unit depends on the branch. 4800 bytes with a
    // stride of 48 give 100 structures, while a raw view counts 4-byte words and gives 1200.
    // Structured is tested first and leaves the view format at 0, as the device expects of
    // structured views.
    if (bind & kBufferStructured) {
        d.misc_flags |= gpu::kMiscBufferStructured;
        d.structure_byte_stride = stride;
        count = stride ? size / stride : 0;
    } else if (bind & kBufferRaw) {
        d.misc_flags |= gpu::kMiscBufferAllowRawViews;
        view_format = gpu::kFormatR32Typeless;
        count = size / 4;
    } else if (format.kind == 1) {
        view_format = render_format_to_dxgi(format.format, true, false);
        uint32_t element = gpu::format_info(view_format).bits / 8;
        // Guards the division, since a format without a known size would otherwise divide by zero.
        count = element ? size / element : 0;
    }
    if (bind & kBufferIndirectArgs) {
        d.misc_flags |= gpu::kMiscDrawIndirectArgs;
        d.structure_byte_stride = 4;
    }
    gpu::SubresourceData init{data, size, 1};
    device->create_buffer(&d, data ? &init : nullptr, &e->buffer);
    // A failed creation leaves the buffer null, and view creation is skipped; the handle is
    // returned all the same.
    if (e->buffer && (bind & kBufferShaderResource)) {
        gpu::ShaderResourceViewDesc v{};
        v.format = view_format;
        if (bind & kBufferRaw) {
            v.view_dimension = gpu::kSrvBufferEx;
            v.range[0] = 0;
            v.range[1] = count;
            v.range[2] = gpu::kBufferExSrvRaw;
        } else {
            v.view_dimension = gpu::kSrvBuffer;
            v.range[0] = 0;
            v.range[1] = count;
        }
        device->create_shader_resource_view(e->buffer, &v, &e->shader_view);
    }
    if (e->buffer && (bind & kBufferUnorderedAccess)) {
        gpu::UnorderedAccessViewDesc v{};
        v.format = view_format;
        v.view_dimension = gpu::kUavBuffer;
        v.range[0] = 0;
        v.range[1] = count;
        // The device allows a hidden counter only on structured buffers, so the counter flag is
        // ignored on other kinds.
        v.range[2] = ((bind & kBufferRaw) ? gpu::kBufferUavRaw : 0u) | ((bind & kBufferAppend) ? gpu::kBufferUavAppend : 0u) |
                     (((bind & kBufferCounter) && (bind & kBufferStructured)) ? gpu::kBufferUavCounter : 0u);
        device->create_unordered_access_view(e->buffer, &v, &e->unordered_view);
    }
    add_gpu_memory(e->memory_estimate);
    return handle;
}

void RenderDevice::destroy_buffer(BufferHandle handle) {
    BufferEntry* e = handle ? buffer(handle) : nullptr;
    if (!e) return;
    // The contents go before the slot does: once the slot is back in the pool, another
    // create_buffer may take it and clear the entry.
    BufferEntry::release(e, this);
    std::lock_guard<std::recursive_mutex> lock(*buffers.pool.mutex);
    buffers.pool.release(static_cast<int32_t>(handle.value) - 1);
}

// Creates a constant buffer record with a CPU shadow of its contents and, when bit 4 is set, a
// device buffer beside it. Passing an existing handle keeps the handle number, even if the size
// changes and the record has to be allocated anew.
ConstantBufferHandle RenderDevice::create_constant_buffer(const FixedName128&, const void* data, uint32_t size,
                                                          uint32_t flags, ConstantBufferHandle existing) {
    // Without explicit flags, a buffer with data gets 4 and becomes immutable; one without data
    // gets 4 | 8 = 12 and becomes dynamic, to be written later.
    if ((flags & ~0x20u) == 0) flags = 4 | (data ? 0 : 8);
    // The device requires constant buffer sizes in multiples of 16, so 20 becomes 32. Rounding
    // before the comparison below lets a repeated request for 20 match the stored 32.
    size = (size + 15) & ~15u;
    ConstantBufferRecord* record = nullptr;
    uint16_t handle = existing.value;
    if (existing) {
        record = constant_buffer(existing);
        // Nothing would change, so the record is returned as it is, with the previous contents
        // still in its shadow.
        if (record && !data && record->flags == flags && record->size == size) return existing;
        if (record) {
            release_slot(record->buffer);
            // The shadow is part of the record's allocation, so another size needs another record.
            // With an equal size, the record is reused and only its device buffer is replaced.
            // Memory owned by the caller is left for the caller to free.
            if (record->size != size) {
                if (!(record->flags & kConstantBufferCallerOwned)) engine_heap().free(record);
                record = nullptr;
            }
        }
    }
    if (!record) {
        // Header and shadow share one 64-byte aligned block. Clearing both means that a buffer
        // created without data starts with a shadow of zeros.
        record = static_cast<ConstantBufferRecord*>(engine_heap().allocate(sizeof(ConstantBufferRecord) + size, 64));
        if (!record) return kNoConstantBuffer;
        std::memset(record, 0, sizeof(ConstantBufferRecord) + size);
        if (!handle || !constant_buffers.valid(handle)) {
            handle = constant_buffers.allocate();
            if (!handle) {
                engine_heap().free(record);
                return kNoConstantBuffer;
            }
        }
        constant_buffers.slot(handle) = record;
    }
    record->flags = flags;
    record->size = size;
    record->buffer = nullptr;
    if (data) std::memcpy(record->shadow(), data, size);
    // Without bit 4, the record is a CPU shadow only, and its device buffer stays null.
    if (flags & 4) {
        // Bits 0x01, 0x02, 0x04, 0x20 and 0x40 do not ask for CPU writes; 0x08, 0x10 and those
        // from 0x80 up do. The default 12 has 0x08 set, so it gives a dynamic, writable buffer.
        const bool write = (flags & ~0x67u) != 0;
        gpu::BufferDesc d{size, (write || (flags & 2)) ? uint32_t{gpu::kUsageDynamic} : uint32_t{gpu::kUsageImmutable},
                          gpu::kBindConstantBuffer, write ? uint32_t{gpu::kCpuAccessWrite} : 0u, 0, 0};
        gpu::SubresourceData init{data, size, 0};
        device->create_buffer(&d, data ? &init : nullptr, &record->buffer);
    }
    return ConstantBufferHandle(handle);
}

void RenderDevice::destroy_constant_buffer(ConstantBufferHandle handle) {
    ConstantBufferRecord* record = constant_buffer(handle);
    if (!record) return;
    constant_buffers.release(handle.value);
    release_slot(record->buffer);
    // A record the caller allocated outlives its handle; here it loses only the device buffer.
    if (!(record->flags & kConstantBufferCallerOwned)) engine_heap().free(record);
}

// Builds a list of 16-bit handles stored right behind its header. Sources beyond count are ignored
// and entries without a source become 0: count 4 with 2 sources gives two handles, then two zeros.
ResourceSetHandle RenderDevice::create_resource_set(uint32_t count, uint32_t source_count, const uint16_t* sources,
                                                    ResourceSetHandle existing) {
    source_count = std::min(source_count, count);
    uint16_t handle = existing.value;
    if (existing && resource_sets.valid(handle)) {
        // The old record is dropped even if the count is unchanged. Nulling the slot keeps it from
        // pointing at freed memory should the allocation below fail.
        engine_heap().free(resource_sets.slot(handle));
        resource_sets.slot(handle) = nullptr;
    } else {
        handle = resource_sets.allocate();
        if (!handle) return kNoResourceSet;
    }
    auto* record = static_cast<ResourceSetRecord*>(engine_heap().allocate(sizeof(ResourceSetRecord) + 2 * count + 2));
    if (!record) {
        // On failure the handle is given back, including one the caller passed in, so that handle
        // must not be used afterwards.
        resource_sets.release(handle);
        return kNoResourceSet;
    }
    record->count = count;
    for (uint32_t i = 0; i < count; ++i) record->handles()[i] = i < source_count ? sources[i] : 0;
    resource_sets.slot(handle) = record;
    return ResourceSetHandle(handle);
}

void RenderDevice::destroy_resource_set(ResourceSetHandle set) {
    const uint16_t handle = set.value;
    if (!resource_sets.valid(handle)) return;
    resource_sets.release(handle);
    engine_heap().free(resource_sets.slot(handle));
    resource_sets.slot(handle) = nullptr;
}

// ---- State objects ----

uint32_t RenderDevice::get_blend_state(const BlendDesc& b) {
    BlendKey key;
    // The key is looked up as raw memory, so padding and fields not set below need one known
    // value, or equal descriptions could fail to match.
    std::memset(&key, 0, sizeof(key));
    gpu::RenderTargetBlendDesc& t = key.desc.render_target[0];
    const uint8_t mask = static_cast<uint8_t>((b.write_red ? 1 : 0) | (b.write_green ? 2 : 0) | (b.write_blue ? 4 : 0) |
                                              (b.write_alpha ? 8 : 0));
    key.desc.alpha_to_coverage_enable = b.alpha_to_coverage ? 1 : 0;
    t.render_target_write_mask = mask;
    // Factors 11 and 12 are the ones that read the constant blend colour.
    auto constant = [](int32_t f) { return f == 11 || f == 12; };
    if (b.blend_enable) {
        t.blend_enable = 1;
        t.src_blend = blend_factor_to_d3d(static_cast<uint32_t>(b.src_color));
        t.dest_blend = blend_factor_to_d3d(static_cast<uint32_t>(b.dst_color));
        // The engine counts blend operations from 0 and the device from 1.
        t.blend_op = static_cast<uint32_t>(b.color_op) + 1;
        bool uses_factor = constant(b.src_color) || constant(b.dst_color);
        if (b.separate_alpha) {
            t.src_blend_alpha = blend_factor_to_d3d(static_cast<uint32_t>(b.src_alpha));
            t.dest_blend_alpha = blend_factor_to_d3d(static_cast<uint32_t>(b.dst_alpha));
            t.blend_op_alpha = static_cast<uint32_t>(b.alpha_op) + 1;
            uses_factor = uses_factor || constant(b.src_alpha) || constant(b.dst_alpha);
        } else {
            // The device does not accept colour factors in the alpha slots, so the colour factors
            // pass through a separate conversion here.
            t.src_blend_alpha = alpha_blend_factor_to_d3d(static_cast<uint32_t>(b.src_color));
            t.dest_blend_alpha = alpha_blend_factor_to_d3d(static_cast<uint32_t>(b.dst_color));
            t.blend_op_alpha = static_cast<uint32_t>(b.color_op) + 1;
        }
        // The constant colour enters the key only if some factor reads it; otherwise descriptions
        // differing just in an unused colour share one entry.
        if (uses_factor) std::memcpy(key.blend_factor, b.blend_factor, sizeof(key.blend_factor));
    } else if (mask != 15 || b.alpha_to_coverage) {
        t.src_blend = gpu::kBlendOne;
        t.dest_blend = gpu::kBlendZero;
        t.blend_op = gpu::kBlendOpAdd;
        t.src_blend_alpha = alpha_blend_factor_to_d3d(static_cast<uint32_t>(b.src_color));
        t.dest_blend_alpha = alpha_blend_factor_to_d3d(static_cast<uint32_t>(b.dst_color));
        t.blend_op_alpha = gpu::kBlendOpAdd;
    }
    // A sample mask of 0 is taken as not given and turns into all samples.
    key.sample_mask = b.sample_mask ? b.sample_mask : 0xFFFFFFFFu;

    // Two caches are stacked. The outer one is keyed by the whole key, the inner one by the device
    // description alone, so entries that differ only in blend colour or sample mask share one
    // device object.
    const int32_t index = blend_keys.find_or_create<BlendKeyValue>(&key, [&](BlendKeyValue& v) {
        const int32_t object = blend_objects.find_or_create<BlendObjectValue>(
            &key.desc, [&](BlendObjectValue& o) { device->create_blend_state(&key.desc, &o.state); });
        v.state = object >= 0 ? blend_objects.value<BlendObjectValue>(object).state : nullptr;
        v.sample_mask = key.sample_mask;
        std::memcpy(v.blend_factor, key.blend_factor, sizeof(v.blend_factor));
    });
    // Numbers start at 1, which leaves 0 free for no state.
    return static_cast<uint32_t>(index + 1);
}

// Uses the same two-level lookup as the blend states: stencil reference and depth bounds stay in
// the outer entry, and the device object is shared by equal descriptions. The key is used as the
// caller built it, so its padding must be cleared there. out_index is written on each call and
// must not be null.
DepthStencilKeyValue* RenderDevice::get_depth_stencil_state(const DepthStencilKey& key, int32_t* out_index) {
    const int32_t index = depth_stencil_keys.find_or_create<DepthStencilKeyValue>(&key, [&](DepthStencilKeyValue& v) {
        const int32_t object = depth_stencil_objects.find_or_create<DepthStencilObjectValue>(
            &key.desc, [&](DepthStencilObjectValue& o) { device->create_depth_stencil_state(&key.desc, &o.state); });
        v.stencil_ref = key.stencil_ref;
        v.bounds_min = key.bounds_min;
        v.bounds_max = key.bounds_max;
        v.state = object >= 0 ? depth_stencil_objects.value<DepthStencilObjectValue>(object).state : nullptr;
    });
    *out_index = index;
    // A negative index means the lookup gave no entry; the caller gets null and must check for it.
    return index >= 0 ? &depth_stencil_keys.value<DepthStencilKeyValue>(index) : nullptr;
}

uint32_t RenderDevice::get_sampler_state(const SamplerDesc& s) {
    gpu::SamplerDesc d;
    // The description itself is the cache key, so padding and unset fields have to be zero for
    // equal samplers to match.
    std::memset(&d, 0, sizeof(d));
    const bool min_pl = s.min_filter == 1 || s.min_filter == 2;
    const bool mag_pl = s.mag_filter == 1 || s.mag_filter == 2;
    // Anisotropic filtering covers minification, magnification and mips at once, so one request
    // for it decides the whole filter. Minification must still have a value from 1 to 3: with 0,
    // the last branch picks point filtering.
    if (s.min_filter == 3 || (min_pl && s.mag_filter == 3)) {
        d.filter = gpu::kFilterAnisotropic;
    } else if (min_pl && mag_pl) {
        // Value 2 selects linear and 1 point, each with its own bit in the device's filter. 2, 2
        // and 2 give 0x10 | 0x4 | 0x1 = 0x15, linear throughout; 2, 1 and 1 give 0x10.
        d.filter = (s.min_filter == 2 ? 0x10u : 0u) | (s.mag_filter == 2 ? 0x4u : 0u) | (s.mip_filter >= 2 ? 0x1u : 0u);
    } else {
        d.filter = gpu::kFilterMinMagMipPoint;
    }
    if (s.comparison) d.filter |= gpu::kFilterComparisonBit;
    d.address_u = static_cast<uint32_t>(s.address_u) + 1;
    d.address_v = static_cast<uint32_t>(s.address_v) + 1;
    d.address_w = static_cast<uint32_t>(s.address_w) + 1;
    d.max_anisotropy = s.max_anisotropy;
    // A global limit of 0 means no limit. It is applied before the lookup, so requests cut to the
    // same value share one sampler.
    if (g_max_anisotropy && d.max_anisotropy > g_max_anisotropy) d.max_anisotropy = g_max_anisotropy;
    d.comparison_func = static_cast<uint32_t>(s.comparison) + 1;
    // The border colour is copied only if an axis uses it, which keeps an unused colour from
    // splitting the cache.
    if (d.address_u == gpu::kAddressBorder || d.address_v == gpu::kAddressBorder || d.address_w == gpu::kAddressBorder)
        std::memcpy(d.border_color, s.border_color, sizeof(d.border_color));
    // With mip filter 0, both LOD limits stay at zero and sampling is held to the view's first
    // mip. A max_lod of 255 stands for no upper limit.
    if (s.mip_filter >= 1) {
        d.min_lod = static_cast<float>(s.min_lod);
        d.max_lod = s.max_lod == 255 ? kUnlimitedMaxLod : static_cast<float>(s.max_lod);
        d.mip_lod_bias = s.mip_lod_bias;
    }
    const int32_t index =
        samplers.find_or_create<SamplerValue>(&d, [&](SamplerValue& v) { device->create_sampler_state(&d, &v.state); });
    return static_cast<uint32_t>(index + 1);
}
