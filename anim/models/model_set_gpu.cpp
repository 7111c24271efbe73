// The device side of the instanced model set: the instance buffer, the colour block, the texture
// arrays of the batches, the baked clip buffer and the per-frame instanced draws.
#include <algorithm>
#include <cstring>
#include <vector>

#include "anim/models/model_set.h"
#include "render/command_list.h"
#include "render/shader_library.h"
#include "script/binding/heap.h"

namespace {

// Distance in bytes between two instance records. The part kernels advance their write offsets by
// the same sizeof(ModelInstanceGpu), so the stream stride handed over in draw() has to stay tied
// to this type. It is narrowed to a uint8_t there, so the record must stay below 256 bytes.
constexpr uint32_t kInstanceStride = sizeof(ModelInstanceGpu);

FixedName128 debug_name(const char* text) {
    FixedName128 n;
    FixedName128::assign(&n, text);
    return n;
}

// A block that binds one constant buffer at its register, or null.
RenderStateBlock* constant_block_state(const ConstantBlock& block) {
    if (!block.handle) return nullptr;
    RenderStateDesc d{};
    d.presence = kPresenceBindings;
    block.bind_to(d.bindings);
    if (d.bindings.constant_buffer_mask == 0) return nullptr;  // no layout, or a register past the last
    return RenderStateBlock::create_from_desc(nullptr, d);
}

// A block that binds a resource set in the group of its layout, or null.
RenderStateBlock* resource_set_state(const ResourceSetBinding& binding) {
    if (!binding.group || !binding.set) return nullptr;
    RenderStateDesc d{};
    d.presence = kPresenceBindings;
    binding.bind_to(d.bindings);
    return RenderStateBlock::create_from_desc(nullptr, d);
}

// Takes the pointer by reference and nulls it, so freeing the same member a second time does
// nothing.
void free_block(RenderStateBlock*& block) {
    if (block) engine_heap().free(block);
    block = nullptr;
}


}  // namespace

// Has to run before build_texture_arrays_gpu() and create_clip_buffer(), which both look up their
// resource groups through the library_index values found here. Without a device nothing is set up.
void InstancedModelSet::init_gpu() {
    if (!device) return;
    const auto* lib = static_cast<const ShaderLibrary*>(g_render_system.shader_library);
    for (int32_t i = 0; i < 2; ++i) {
        // -1 marks a missing entry, also when there is no library at all. Every later use tests
        // the index for >= 0 first, which is also why lib can be dereferenced on the next line.
        library_index[i] = lib ? lib->find_technique(kLibraryEntryNames[i]) : -1;
        const ShaderTechnique* t = library_index[i] >= 0 ? lib->technique(static_cast<uint32_t>(library_index[i])) : nullptr;
        // Borrowed from the technique: release_gpu_objects() frees only the blocks built in this
        // file, not these.
        library_state[i] = t ? t->block() : nullptr;
        if (library_index[i] < 0) report(std::string("library entry ") + kLibraryEntryNames[i] + " is missing: its parts are not drawn");
        program_ids[i] = static_cast<int32_t>(device->find_program(library_name_hash(kProgramNames[i])));
    }
    gpu_instances.create(device, kInstanceBufferElementSize, kInstanceBufferElements, kBufferVertex, kInstanceBufferName,
                         BufferFormatDesc{0, static_cast<PixelFormat>(0), 0});
    if (!gpu_instances.buffer) report("instance buffer could not be made");
    instance_buffer.bind_handle = gpu_instances.buffer.value;
    instance_buffer.stride = static_cast<int32_t>(gpu_instances.segment_size);
    colour_block.clear();
    // The colour block is looked up in entry 0, the clip group in entry 1. If entry 0 is missing,
    // no colour block is created here.
    if (library_index[0] >= 0) {
        colour_block.create(device, ShaderLibrary::find_constant_buffer(device, kColourBlockName, library_index[0], 0), 0, nullptr);
        colour_state = constant_block_state(colour_block);
    }
}

// Opens a frame's instance memory, and must come before the part kernels run, since they reserve
// and write their records in it.
void InstancedModelSet::map_instance_buffer() {
    // The kernels reserve space by adding to this counter, so it has to restart at zero or the new
    // frame would begin behind the previous one's records.
    instance_buffer.used.store(0);
    instance_buffer.mapped = true;
    if (device) {
        // The kernels write relative to the mapped window but add write_base to the offsets they
        // store for the GPU: a record at 96 in a segment starting at 4096 is bound at 4192.
        instance_buffer.write_base = gpu_instances.segment_offset;
        instance_buffer.base = gpu_instances.buffer ? static_cast<unsigned char*>(gpu_instances.map(*device->immediate)) : nullptr;
    } else {
        // Without a device the records go to plain memory, at the same write_base, so the kernels
        // need no separate path.
        instance_buffer.base = instance_buffer.storage ? instance_buffer.storage.get() + instance_buffer.write_base : nullptr;
    }
}

void InstancedModelSet::build_texture_arrays_gpu() {
    if (!device || !resources_) return;
    RenderContext& ctx = *device->immediate;
    for (ModelTextureBatch& b : batches) {
        for (int32_t slot = 0; slot < kModelTextureSlots; ++slot) {
            const TextureArrayPlan& plan = b.arrays[slot];
            // A plan without layers means the slot is unused, and a slot that already has its
            // array keeps it.
            if (plan.layers == 0 || b.array_texture[slot]) continue;
            const TextureHandle array =
                device->create_texture(debug_name("crowd texture array"), plan.flags, static_cast<uint32_t>(plan.width),
                                       static_cast<uint32_t>(plan.height), static_cast<uint32_t>(plan.layers),
                                       static_cast<uint32_t>(plan.mips), static_cast<PixelFormat>(plan.format), nullptr, kNoTexture, nullptr);
            if (!array) {
                report("texture array of batch " + std::to_string(b.key) + " could not be made");
                continue;
            }
            for (const TextureArrayPlan::Copy& c : plan.copies) {
                const uint16_t source = resources_->texture_handle(c.texture);
                // A texture without a handle is skipped, and its target subresource receives no
                // copy.
                if (source)
                    ctx.copy_texture_region(array, static_cast<uint32_t>(c.target_subresource), TextureHandle(source),
                                            static_cast<uint32_t>(c.source_subresource));
            }
            b.array_texture[slot] = array.value;
        }
        // The copies hold the pixels now: the slot lists give their references back.
        for (auto& list : b.textures) {
            for (int32_t tex : list)
                if (tex) resources_->release_texture(tex);
            // Emptied so that the references just given back cannot be released again.
            list.clear();
        }
        // A batch whose library index is neither 0 nor 1, or whose entry is missing, gets no group
        // and therefore no batch_state. draw() then passes a null block for it.
        const int32_t entry = b.library_index >= 0 && b.library_index < 2 ? library_index[b.library_index] : -1;
        const ResourceGroup* group = entry >= 0 ? ShaderLibrary::find_resource_slot(kTextureGroupName, entry, 0) : nullptr;
        if (!group) continue;
        b.resource_binding.init(device, group);
        for (int32_t slot = 0; slot < kModelTextureSlots; ++slot) {
            const int32_t s = b.resource_binding.slot_by_name(kTextureSlotNames[slot]);
            // The handles must be filled in before update_resource_set() below reads them. Names
            // the layout lacks, or slots past its count, are passed over.
            if (s >= 0 && static_cast<uint32_t>(s) < b.resource_binding.count) b.resource_binding.handles[s] = b.array_texture[slot];
        }
        if (b.resource_binding.set) ctx.update_resource_set(b.resource_binding.set, b.resource_binding.count, b.resource_binding.handles);
        b.batch_state = resource_set_state(b.resource_binding);
    }
}

// Runs once: an existing clip_buffer makes it return at once, until release_gpu_objects() sets it
// back to 0.
void InstancedModelSet::create_clip_buffer() {
    if (!device || clip_buffer || baked.elements.empty()) return;
    baked_element_count = static_cast<int32_t>(baked.elements.size());
    // Multiplied in 64 bits so the limit test sees the true size. In 32 bits a total of
    // 0x100000000 would wrap to 0 and pass.
    const uint64_t bytes = uint64_t{sizeof(BakedElement)} * baked.elements.size();
    if (bytes > 0xFFFFFFFFu) {
        report("baked clip buffer too large");
        return;
    }
    const BufferHandle h = device->create_buffer(debug_name("crowd clips"), baked.elements.data(), static_cast<uint32_t>(bytes),
                                                 kBufferShaderResource | kBufferStructured, 0x14,
                                                 BufferFormatDesc{2, static_cast<PixelFormat>(0), sizeof(BakedElement)}, kNoBuffer);
    if (!h) {
        report("baked clip buffer could not be made");
        return;
    }
    clip_buffer = resource_slot(h);
    // When entry 1 or its group is missing the buffer stays allocated but unbound, and
    // animation_state is not set.
    const ResourceGroup* group = library_index[1] >= 0 ? ShaderLibrary::find_resource_slot(kClipGroupName, library_index[1], 0) : nullptr;
    if (!group) return;
    clip_binding.init(device, group);
    const int32_t s = clip_binding.slot_by_name(kClipSlotName);
    if (s >= 0 && static_cast<uint32_t>(s) < clip_binding.count) clip_binding.handles[s] = clip_buffer;
    if (clip_binding.set) device->immediate->update_resource_set(clip_binding.set, clip_binding.count, clip_binding.handles);
    animation_state = resource_set_state(clip_binding);
}

// Tears down in dependency order: the instance buffer is unmapped before it is destroyed. Handles
// and block pointers are cleared as they go. No job may still be writing records, since the mapped
// memory goes away here.
void InstancedModelSet::release_gpu_objects() {
    if (!device) return;
    if (gpu_instances.mapped) {
        device->immediate->unmap_buffer(&gpu_instances.range, gpu_instances.buffer);
        gpu_instances.mapped = nullptr;
        gpu_instances.mapped_flag = 0;
    }
    gpu_instances.destroy(device);
    // Cleared because it pointed into the mapping that has just been removed.
    instance_buffer.base = nullptr;
    instance_buffer.mapped = false;
    for (ModelTextureBatch& b : batches) {
        for (uint16_t& t : b.array_texture) {
            if (t) device->destroy_texture(TextureHandle(t));
            t = 0;
        }
        b.resource_binding.release(device);
        free_block(b.batch_state);
    }
    // clip_buffer holds the resource slot made by resource_slot(), so it is turned back into a
    // buffer handle before being destroyed.
    if (clip_buffer) device->destroy_buffer(resource_slot_buffer(clip_buffer));
    clip_buffer = 0;
    clip_binding.release(device);
    free_block(animation_state);
    colour_block.release(device);
    free_block(colour_state);
}

// Uploads changed colours, waits for the frame's jobs, unmaps their buffer, builds one command per
// draw item and then applies them all. The order matters because instance counts and offsets are
// final only once the jobs are done. Returns the number of commands applied, and 0 when hidden or
// without a device.
int32_t InstancedModelSet::draw(RenderContext& ctx, const RenderPass* pass, const RenderStateBlock* scene_block,
                                const RenderStateBlock* depth_block) {
    if (!visible || !device) return 0;
    // The dirty flag is cleared only after an upload, so a change made while the block has no data
    // stays pending.
    if (colour_table_dirty && colour_block.data) {
        std::memcpy(colour_block.data, colour_table, std::min<size_t>(sizeof colour_table, colour_block.size));
        ctx.upload_constant_buffer(colour_block.handle);
        colour_table_dirty = false;
    }
    // Taken before the wait, so it describes the frame as the jobs left it. It decides both the
    // unmapping and the closing finish_instance_frame().
    const bool had_jobs = frame_jobs != nullptr || instance_buffer.mapped;
    wait_frame_jobs();
    // Only after the wait, as the kernels write through this mapping, and before the draws that
    // read the buffer.
    if (had_jobs && gpu_instances.mapped) {
        ctx.unmap_buffer(&gpu_instances.range, gpu_instances.buffer);
        gpu_instances.mapped = nullptr;
        gpu_instances.mapped_flag = 0;
    }
    CommandList list(device, nullptr);
    std::vector<uint8_t*> commands;
    for (int32_t g = 0; g < kModelGroups; ++g)
        for (int32_t k = 0; k < kModelKinds; ++k) {
            // Kinds other than 0 draw nothing at level 0, which matches the part kernel, where
            // such parts end with zero instances.
            if (k != 0 && level == 0) continue;
            for (const ModelPart* p : part_lists[g][k].parts) {
                if (!p) continue;
                // Any index other than 0 or 1 falls back to entry 0.
                const int32_t entry = p->library_index == 0 || p->library_index == 1 ? p->library_index : 0;
                if (!library_state[entry]) continue;  // its library entry is missing
                const RenderStateBlock* batch_state =
                    p->batch >= 0 && p->batch < static_cast<int32_t>(batches.size()) ? batches[static_cast<size_t>(p->batch)].batch_state
                                                                                      : nullptr;
                for (int32_t l = 0; l < kModelLods; ++l) {
                    const ModelLodRecord& lod = p->lods[l];
                    // The part kernel also leaves zero here when the frame's buffer element was
                    // full, so such a part is simply not drawn.
                    if (lod.instance_count == 0) continue;
                    for (const ModelDrawItem& item : lod.items) {
                        if (static_cast<int32_t>(commands.size()) >= kDrawCommandCapacity) {
                            report("draw command dropped: list full");
                            continue;
                        }
                        // The item's block: its vertex streams and index buffer, and the LOD's
                        // instance records as the instance stream.
                        const int32_t n = std::clamp(item.buffer_count, 0, 16);
                        const bool indexed = item.draw_kind == 1;
                        // A stream_count of 0 means it is derived: every buffer is a stream,
                        // except the last when indexed. With 4 buffers and draw_kind 1 that gives
                        // 3 streams, and buffers[3] is the index buffer.
                        int32_t streams = item.stream_count ? item.stream_count : n - (indexed ? 1 : 0);
                        streams = std::clamp(streams, 0, n);
                        InputBytes vertex, instance;
                        auto* vi = reinterpret_cast<VertexInputDesc*>(vertex.bytes);
                        *vi = {0, static_cast<uint16_t>(indexed && n > streams ? item.buffers[streams] : 0), static_cast<uint8_t>(streams),
                               item.index_32bit};
                        vertex.streams(sizeof(VertexInputDesc), static_cast<uint32_t>(streams), item.buffer_offsets, item.buffers,
                                       item.buffer_strides);
                        auto* ii = reinterpret_cast<InstanceInputDesc*>(instance.bytes);
                        *ii = {1, static_cast<uint32_t>(lod.instance_count), 0};
                        // Set by the part kernel to the first record of this LOD, already
                        // including write_base. Starting the stream there lets all LODs and parts
                        // share one buffer.
                        const uint32_t offset = static_cast<uint32_t>(lod.binding_offsets[0]);
                        const uint16_t handle = lod.bindings[0];
                        const uint8_t stride = kInstanceStride;
                        instance.streams(sizeof(InstanceInputDesc), 1, &offset, &handle, &stride);
                        RenderStateDesc d{};
                        d.presence = kPresenceBindings;
                        d.bindings.vertex_input = vi;
                        d.bindings.instance_input = ii;
                        RenderStateBlock* item_block = RenderStateBlock::create_from_desc(nullptr, d);
                        // The count of 7 passed to combine_b must match this array. Null entries
                        // are expected: kind 0 has no animation block, and a part without a valid
                        // batch has no batch block.
                        const RenderStateBlock* blocks[] = {scene_block, depth_block, colour_state, item_block,
                                                            k == 0 ? nullptr : animation_state, batch_state, library_state[entry]};
                        DrawState state{};
                        draw_bindings_reset(state.bindings);
                        RenderStateBlock::combine_b(&state.key, device, 0, 7, blocks, nullptr, nullptr, &state.scissor, state.bindings,
                                                    &state.signature);
                        DrawDesc dd{};
                        dd.mode = indexed ? kDrawIndexed : kDrawNonIndexed;
                        dd.primitive = kPrimitiveTriangleList;
                        // Counts triangles, not vertices or indices: a draw_args[0] of 36 gives
                        // 12, and a negative value gives 0.
                        dd.count = static_cast<uint32_t>(std::max(item.draw_args[0], 0)) / 3;
                        // draw_args[2] changes its role: it is the first index of an indexed draw,
                        // whose start comes from draw_args[3], but the start itself of a
                        // non-indexed one.
                        dd.start = static_cast<uint32_t>(indexed ? item.draw_args[3] : item.draw_args[2]);
                        dd.start_index = indexed ? static_cast<uint32_t>(item.draw_args[2]) : 0;
                        uint8_t* command = list.add_draw(dd, state);
                        // Freed only now because the combined state was built from it. The
                        // descriptor bytes it was made from live just for this loop pass too.
                        free_block(item_block);
                        if (command) commands.push_back(command);
                    }
                }
            }
        }
    if (!commands.empty()) {
        // The pass is begun only when there is something to draw, so an empty set leaves the
        // context's pass untouched.
        if (pass) ctx.begin_pass(*pass, nullptr);
        for (const uint8_t* c : commands) ctx.apply_state_key(c);
    }
    // The commands belong to this function and must outlive the apply loop above. The vector keeps
    // its size, so the count returned below is still right.
    for (uint8_t* c : commands) engine_heap().free(c);
    CommandList::free_finished(list.finish());
    if (had_jobs) finish_instance_frame();
    return static_cast<int32_t>(commands.size());
}
