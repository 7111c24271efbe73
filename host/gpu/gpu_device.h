#pragma once
// The headless graphics device: reference-counted objects in memory, validated on creation and use
// the way a debug layer checks them, with real storage behind every resource. Textures keep one
// byte array per subresource; maps return that memory, and copies and clears write it. Every call
// on a device context is logged, and every draw or dispatch records a snapshot of the bound
// pipeline (read through the control face in host/testing/gpu_control.h).
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "host/core/ref_counted.h"
#include "host/gpu/gpu_result.h"
#include "host/gpu/gpu_types.h"

namespace host::gpu {

class GpuControl;
class GpuDevice;
class GpuDeviceContext;

// X(name): device operations, counted and open to fault injection.
#define HOST_GPU_DEVICE_OPS(X)                                                                           \
    X(CreateDeviceAndSwapChain) X(CreateBuffer) X(CreateTexture1d) X(CreateTexture2d) X(CreateTexture3d) \
    X(CreateShaderResourceView) X(CreateRenderTargetView) X(CreateDepthStencilView)                      \
    X(CreateUnorderedAccessView) X(CreateInputLayout) X(CreatePixelShader) X(CreateVertexShader)         \
    X(CreateHullShader) X(CreateDomainShader) X(CreateGeometryShader) X(CreateComputeShader)             \
    X(CreateBlendState) X(CreateDepthStencilState) X(CreateRasterizerState) X(CreateSamplerState)        \
    X(CreateQuery) X(CreateDeferredContext) X(CheckFeatureSupport) X(GetDeviceRemovedReason)             \
    X(GetFeatureLevel) X(Present) X(SetFullscreenState) X(GetBuffer) X(EnumOutputs) X(GetAdapter)       \
    X(GetDesc) X(ResizeBuffers)

enum class GpuDeviceOp : uint32_t {
#define HOST_GPU_DEVICE_OP_ENUM(name) k##name,
    HOST_GPU_DEVICE_OPS(HOST_GPU_DEVICE_OP_ENUM)
#undef HOST_GPU_DEVICE_OP_ENUM
        kCount
};
const char* gpu_device_op_name(GpuDeviceOp op);

enum ShaderStage : uint32_t {
    kStagePixel = 0,
    kStageVertex = 1,
    kStageHull = 2,
    kStageDomain = 3,
    kStageGeometry = 4,
    kStageCompute = 5,
    kStageCount = 6,
};

enum class GpuObjectKind : uint32_t {
    kDevice, kContext, kBuffer, kTexture1d, kTexture2d, kTexture3d, kShaderResourceView,
    kRenderTargetView, kDepthStencilView, kUnorderedAccessView, kBlendState, kDepthStencilState,
    kRasterizerState, kSamplerState, kShader, kInputLayout, kQuery, kCommandList, kAdapter, kOutput,
    kSwapChain, kDxgiDevice, kCount
};

// Base of every object of the stand-in; counts live objects per kind.
class GpuObject : public RefCounted {
public:
    GpuObjectKind kind() const { return kind_; }
    static int64_t live(GpuObjectKind kind);
    static int64_t live_total();

protected:
    explicit GpuObject(GpuObjectKind kind);
    ~GpuObject() override;

private:
    GpuObjectKind kind_;
};

// Objects created by a device hold a reference to it.
class GpuDeviceChild : public GpuObject {
public:
    GpuDevice* device() const { return device_; }
    void get_device(GpuDevice** out) const;

protected:
    // hold_device false: the device owns this object (its immediate context) and is not held.
    GpuDeviceChild(GpuObjectKind kind, GpuDevice* device, bool hold_device = true);
    ~GpuDeviceChild() override;

private:
    GpuDevice* device_;
    bool holds_device_;
};

// Owning smart pointer used inside the stand-in.
template <typename T>
class GpuRef {
public:
    GpuRef() = default;
    explicit GpuRef(T* p) : p_(p) { if (p_) p_->add_ref(); }
    GpuRef(const GpuRef& o) : GpuRef(o.p_) {}
    GpuRef& operator=(const GpuRef& o) { GpuRef t(o); std::swap(p_, t.p_); return *this; }
    ~GpuRef() { if (p_) p_->release(); }
    T* get() const { return p_; }
    T* operator->() const { return p_; }

private:
    T* p_ = nullptr;
};

// ---- Resources ----

// The storage of one subresource: bytes that come zeroed from the C library (large blocks straight
// from the system), so a resource made without initial data costs no writes and its pages count
// against the process only where something writes them (a 16 MiB stream buffer or the back buffer
// is not cleared byte by byte at creation).
//
// Until a pointer to the bytes is handed out, the block's whole content is known: zero, or one
// texel repeated over every byte. A clear of such a block records the texel (fill_lazily) instead
// of writing it, and the first access writes it into every byte, so a target cleared at creation
// and never drawn to costs no pages. Every accessor that hands out a pointer or a reference,
// the const ones included, gives the bytes as they would be had every clear been written.
class ResourceBytes {
public:
    static constexpr uint32_t kMaxTexel = 16;

    ResourceBytes() = default;
    // `size` bytes, every one 0; throws std::bad_alloc when none can be had.
    explicit ResourceBytes(size_t size);
    ResourceBytes(const ResourceBytes& other);
    ResourceBytes& operator=(const ResourceBytes& other);
    ResourceBytes(ResourceBytes&& other) noexcept { swap(other); }
    ResourceBytes& operator=(ResourceBytes&& other) noexcept {
        swap(other);
        return *this;
    }
    ~ResourceBytes();

    void swap(ResourceBytes& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(content_, other.content_);
        std::swap(texel_size_, other.texel_size_);
        std::swap(texel_, other.texel_);
    }
    uint8_t* data() { return handed_out(); }
    const uint8_t* data() const { return handed_out(); }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    uint8_t& operator[](size_t i) { return handed_out()[i]; }
    const uint8_t& operator[](size_t i) const { return handed_out()[i]; }
    uint8_t* begin() { return handed_out(); }
    uint8_t* end() { return handed_out() + size_; }
    const uint8_t* begin() const { return handed_out(); }
    const uint8_t* end() const { return handed_out() + size_; }

    // The texel of `size` bytes (at most kMaxTexel) that every texel of the block holds, when that
    // is known without looking at the bytes: no pointer was handed out since the block came from
    // the system or was last filled lazily. False otherwise (then only the bytes tell).
    bool known_texel(uint8_t* out, uint32_t size) const;
    // Every texel of the block becomes `texel` (`size` bytes, at most kMaxTexel, dividing the
    // block's size); the bytes are written when they are first handed out. Only for a block whose
    // content is known (see known_texel): false, and nothing changed, for any other.
    bool fill_lazily(const uint8_t* texel, uint32_t size);

private:
    enum class Content : uint8_t {
        kZero,      // no pointer handed out; every byte 0
        kTexel,     // no pointer handed out; every texel is texel_, not yet written
        kHandedOut  // the bytes alone tell
    };
    uint8_t* handed_out() const {
        if (content_ != Content::kHandedOut) write_content();
        return data_;
    }
    void write_content() const;

    uint8_t* data_ = nullptr;
    size_t size_ = 0;
    mutable Content content_ = Content::kZero;
    uint8_t texel_size_ = 0;
    std::array<uint8_t, kMaxTexel> texel_{};
};

struct Subresource {
    ResourceBytes bytes;
    uint32_t width, height, depth;
    uint32_t row_pitch, depth_pitch;
    uint32_t rows;       // rows of one slice (block rows for block formats)
    uint32_t version;    // increases when a discard map gives the subresource fresh memory
    uint32_t map_type;   // 0 when not mapped
};

class GpuResource : public GpuDeviceChild {
public:
    void get_type(uint32_t* out) const { *out = dimension_; }
    uint32_t dimension() const { return dimension_; }
    uint32_t format() const { return format_; }
    uint32_t usage() const { return usage_; }
    uint32_t bind_flags() const { return bind_; }
    uint32_t cpu_access_flags() const { return cpu_; }
    uint32_t misc_flags() const { return misc_; }
    uint32_t mip_levels() const { return mips_; }
    uint32_t array_size() const { return array_; }
    uint32_t subresource_count() const { return static_cast<uint32_t>(subresources_.size()); }
    Subresource& subresource(uint32_t i) { return subresources_[i]; }
    const Subresource& subresource(uint32_t i) const { return subresources_[i]; }

protected:
    GpuResource(GpuObjectKind kind, GpuDevice* device, uint32_t dimension) : GpuDeviceChild(kind, device), dimension_(dimension) {}
    friend class GpuDevice;
    uint32_t dimension_;
    uint32_t format_ = 0, usage_ = 0, bind_ = 0, cpu_ = 0, misc_ = 0, mips_ = 1, array_ = 1;
    std::vector<Subresource> subresources_;
};

class GpuBuffer : public GpuResource {
public:
    void get_desc(BufferDesc* out) const { *out = desc_; }
    const BufferDesc& desc() const { return desc_; }
    uint8_t* data() { return subresources_[0].bytes.data(); }

private:
    friend class GpuDevice;
    explicit GpuBuffer(GpuDevice* device) : GpuResource(GpuObjectKind::kBuffer, device, kResourceBuffer) {}
    BufferDesc desc_{};
};

class GpuTexture1d : public GpuResource {
public:
    void get_desc(Texture1dDesc* out) const { *out = desc_; }
    const Texture1dDesc& desc() const { return desc_; }

private:
    friend class GpuDevice;
    explicit GpuTexture1d(GpuDevice* device) : GpuResource(GpuObjectKind::kTexture1d, device, kResourceTexture1d) {}
    Texture1dDesc desc_{};
};

class GpuTexture2d : public GpuResource {
public:
    void get_desc(Texture2dDesc* out) const { *out = desc_; }
    const Texture2dDesc& desc() const { return desc_; }

private:
    friend class GpuDevice;
    friend class SwapChain;
    explicit GpuTexture2d(GpuDevice* device) : GpuResource(GpuObjectKind::kTexture2d, device, kResourceTexture2d) {}
    Texture2dDesc desc_{};
};

class GpuTexture3d : public GpuResource {
public:
    void get_desc(Texture3dDesc* out) const { *out = desc_; }
    const Texture3dDesc& desc() const { return desc_; }

private:
    friend class GpuDevice;
    explicit GpuTexture3d(GpuDevice* device) : GpuResource(GpuObjectKind::kTexture3d, device, kResourceTexture3d) {}
    Texture3dDesc desc_{};
};

// ---- Views ----

// A view keeps its resource alive and knows the subresources it covers.
class GpuView : public GpuDeviceChild {
public:
    GpuResource* resource() const { return resource_; }
    void get_resource(GpuResource** out) const;
    uint32_t first_mip() const { return first_mip_; }
    uint32_t mip_count() const { return mip_count_; }
    uint32_t first_slice() const { return first_slice_; }
    uint32_t slice_count() const { return slice_count_; }
    uint32_t view_format() const { return format_; }

protected:
    GpuView(GpuObjectKind kind, GpuDevice* device, GpuResource* resource);
    ~GpuView() override;
    friend class GpuDevice;
    GpuResource* resource_;
    uint32_t format_ = 0, first_mip_ = 0, mip_count_ = 1, first_slice_ = 0, slice_count_ = 1;
};

class GpuShaderResourceView : public GpuView {
public:
    void get_desc(ShaderResourceViewDesc* out) const { *out = desc_; }

private:
    friend class GpuDevice;
    GpuShaderResourceView(GpuDevice* d, GpuResource* r) : GpuView(GpuObjectKind::kShaderResourceView, d, r) {}
    ShaderResourceViewDesc desc_{};
};

class GpuRenderTargetView : public GpuView {
public:
    void get_desc(RenderTargetViewDesc* out) const { *out = desc_; }

private:
    friend class GpuDevice;
    GpuRenderTargetView(GpuDevice* d, GpuResource* r) : GpuView(GpuObjectKind::kRenderTargetView, d, r) {}
    RenderTargetViewDesc desc_{};
};

class GpuDepthStencilView : public GpuView {
public:
    void get_desc(DepthStencilViewDesc* out) const { *out = desc_; }

private:
    friend class GpuDevice;
    GpuDepthStencilView(GpuDevice* d, GpuResource* r) : GpuView(GpuObjectKind::kDepthStencilView, d, r) {}
    DepthStencilViewDesc desc_{};
};

class GpuUnorderedAccessView : public GpuView {
public:
    void get_desc(UnorderedAccessViewDesc* out) const { *out = desc_; }

private:
    friend class GpuDevice;
    GpuUnorderedAccessView(GpuDevice* d, GpuResource* r) : GpuView(GpuObjectKind::kUnorderedAccessView, d, r) {}
    UnorderedAccessViewDesc desc_{};
};

// ---- State objects, shaders, layouts, queries ----

template <typename Desc, GpuObjectKind Kind>
class GpuStateObject : public GpuDeviceChild {
public:
    void get_desc(Desc* out) const { *out = desc_; }
    const Desc& desc() const { return desc_; }

private:
    friend class GpuDevice;
    GpuStateObject(GpuDevice* d, const Desc& desc) : GpuDeviceChild(Kind, d), desc_(desc) {}
    Desc desc_;
};

using GpuBlendState = GpuStateObject<BlendDesc, GpuObjectKind::kBlendState>;
using GpuDepthStencilState = GpuStateObject<DepthStencilDesc, GpuObjectKind::kDepthStencilState>;
using GpuRasterizerState = GpuStateObject<RasterizerDesc, GpuObjectKind::kRasterizerState>;
using GpuSamplerState = GpuStateObject<SamplerDesc, GpuObjectKind::kSamplerState>;

// A shader is kept as its bytecode and the bytecode's 64-bit FNV-1a hash.
class GpuShader : public GpuDeviceChild {
public:
    ShaderStage stage() const { return stage_; }
    const std::vector<uint8_t>& bytecode() const { return bytecode_; }
    uint64_t bytecode_hash() const { return hash_; }

private:
    friend class GpuDevice;
    GpuShader(GpuDevice* d, ShaderStage stage, const void* code, size_t size);
    ShaderStage stage_;
    std::vector<uint8_t> bytecode_;
    uint64_t hash_;
};

class GpuInputLayout : public GpuDeviceChild {
public:
    struct Element {
        std::string semantic_name;
        InputElementDesc desc;  // semantic_name points into the string above
    };
    const std::vector<Element>& elements() const { return elements_; }
    uint64_t signature_hash() const { return signature_hash_; }

private:
    friend class GpuDevice;
    explicit GpuInputLayout(GpuDevice* d) : GpuDeviceChild(GpuObjectKind::kInputLayout, d) {}
    std::vector<Element> elements_;
    uint64_t signature_hash_ = 0;
};

class GpuQuery : public GpuDeviceChild {
public:
    void get_desc(QueryDesc* out) const { *out = desc_; }
    uint32_t data_size() const;

private:
    friend class GpuDevice;
    friend class GpuDeviceContext;
    GpuQuery(GpuDevice* d, const QueryDesc& desc) : GpuDeviceChild(GpuObjectKind::kQuery, d), desc_(desc) {}
    QueryDesc desc_;
    bool begun_ = false;
    bool ended_ = false;
    uint32_t polls_until_ready_ = 0;
    uint64_t begin_ticks_ = 0;
    uint64_t end_ticks_ = 0;
};

// ---- Call log ----

// X(name): every operation of a device context. The per-stage groups are in stage order (pixel,
// vertex, hull, domain, geometry, compute) so that op + stage names the stage's variant.
#define HOST_GPU_CONTEXT_OPS(X)                                                                              \
    X(ClearState) X(Flush) X(Map) X(Unmap) X(UpdateSubresource) X(CopyResource) X(CopySubresourceRegion)     \
    X(ClearRenderTargetView) X(ClearDepthStencilView) X(ClearUnorderedAccessViewUint)                        \
    X(ClearUnorderedAccessViewFloat) X(GenerateMips) X(OmSetRenderTargets)                                   \
    X(OmSetRenderTargetsAndUnorderedAccessViews) X(OmSetBlendState) X(OmSetDepthStencilState) X(RsSetState) \
    X(RsSetViewports) X(RsSetScissorRects) X(IaSetInputLayout) X(IaSetPrimitiveTopology)                     \
    X(IaSetVertexBuffers) X(IaSetIndexBuffer)                                                                \
    X(PsSetShader) X(VsSetShader) X(HsSetShader) X(DsSetShader) X(GsSetShader) X(CsSetShader)                \
    X(PsSetConstantBuffers) X(VsSetConstantBuffers) X(HsSetConstantBuffers) X(DsSetConstantBuffers)          \
    X(GsSetConstantBuffers) X(CsSetConstantBuffers)                                                          \
    X(PsSetSamplers) X(VsSetSamplers) X(HsSetSamplers) X(DsSetSamplers) X(GsSetSamplers) X(CsSetSamplers)    \
    X(PsSetShaderResources) X(VsSetShaderResources) X(HsSetShaderResources) X(DsSetShaderResources)          \
    X(GsSetShaderResources) X(CsSetShaderResources) X(CsSetUnorderedAccessViews)                             \
    X(Draw) X(DrawIndexed) X(DrawInstanced) X(DrawIndexedInstanced) X(DrawInstancedIndirect)                 \
    X(DrawIndexedInstancedIndirect) X(Dispatch) X(DispatchIndirect) X(Begin) X(End) X(GetData)               \
    X(FinishCommandList) X(ExecuteCommandList)

enum class GpuCallOp : uint32_t {
#define HOST_GPU_CONTEXT_OP_ENUM(name) k##name,
    HOST_GPU_CONTEXT_OPS(HOST_GPU_CONTEXT_OP_ENUM)
#undef HOST_GPU_CONTEXT_OP_ENUM
        kCount
};
const char* gpu_call_name(GpuCallOp op);
inline GpuCallOp stage_op(GpuCallOp pixel_variant, ShaderStage stage) {
    return static_cast<GpuCallOp>(static_cast<uint32_t>(pixel_variant) + stage);
}

// One logged call: the operation, its range or count arguments, up to four scalar arguments, up to
// four float values and the objects passed (in argument order; null entries kept).
struct GpuCall {
    GpuCallOp op;
    uint32_t start = 0;
    uint32_t count = 0;
    uint64_t args[4] = {};
    float values[4] = {};
    std::vector<const void*> objects;
    bool replayed = false;  // appended by executing a command list
    // Draws while a frame capture is on: what the draw found bound (see capture_calls).
    std::string detail;
};

struct StageBindings {
    GpuShader* shader;
    GpuBuffer* constant_buffers[kConstantBufferSlots];
    GpuSamplerState* samplers[kSamplerSlots];
    GpuShaderResourceView* shader_resources[kShaderResourceSlots];
};

// What is bound to a context. The context holds one reference to each bound object.
struct PipelineState {
    StageBindings stages[kStageCount];
    GpuUnorderedAccessView* compute_uavs[kUnorderedAccessSlots];
    GpuInputLayout* input_layout;
    uint32_t topology;
    GpuBuffer* vertex_buffers[kVertexBufferSlots];
    uint32_t vertex_strides[kVertexBufferSlots];
    uint32_t vertex_offsets[kVertexBufferSlots];
    GpuBuffer* index_buffer;
    uint32_t index_format;
    uint32_t index_offset;
    GpuBlendState* blend;
    float blend_factor[4];
    uint32_t sample_mask;
    GpuDepthStencilState* depth_stencil;
    uint32_t stencil_ref;
    GpuRasterizerState* rasterizer;
    uint32_t viewport_count;
    Viewport viewports[kViewportSlots];
    uint32_t scissor_count;
    Rect scissors[kViewportSlots];
    GpuRenderTargetView* render_targets[kRenderTargetSlots];
    GpuDepthStencilView* depth_stencil_view;
    GpuUnorderedAccessView* output_uavs[kUnorderedAccessSlots];
};

// The pipeline as a draw or dispatch found it (plain pointers, no references held).
struct PipelineSnapshot {
    size_t call_index;  // position of the draw in the call log
    GpuCallOp op;
    PipelineState state;
};

class GpuCommandList : public GpuDeviceChild {
private:
    friend class GpuDeviceContext;
    explicit GpuCommandList(GpuDevice* d) : GpuDeviceChild(GpuObjectKind::kCommandList, d) {}
    std::vector<GpuCall> calls_;
    std::vector<std::function<void(GpuDeviceContext&)>> actions_;
};

// ---- Device context ----

class GpuDeviceContext : public GpuDeviceChild {
public:
    uint32_t get_type() const { return deferred_ ? kContextDeferred : kContextImmediate; }

    // The frame capture of the stand-in: appends the calls logged since the last capture to the
    // file, one line each ("<operation> <start> <count>"), then empties the log. Presents call it
    // when the environment's HOST_GPU_CALL_LOG names a file, so that a program run headless
    // leaves a record of what reached the device (and the log does not grow with the run). A
    // draw's line goes on with what it found bound when it was made: "vs <bytecode> ps <bytecode>"
    // (printable bytecode as text, else its length) and "v0 <x> <y> <z>", the first three floats
    // of the draw's first vertex in vertex buffer 0 (left out when there is none).
    void capture_calls(const char* path, uint32_t frame);

    void clear_state();
    void flush();
    HResult map(GpuResource* resource, uint32_t subresource, uint32_t map_type, uint32_t map_flags, MappedSubresource* out);
    void unmap(GpuResource* resource, uint32_t subresource);
    void update_subresource(GpuResource* dst, uint32_t subresource, const Box* box, const void* data, uint32_t row_pitch,
                            uint32_t depth_pitch);
    void copy_resource(GpuResource* dst, GpuResource* src);
    void copy_subresource_region(GpuResource* dst, uint32_t dst_subresource, uint32_t x, uint32_t y, uint32_t z,
                                 GpuResource* src, uint32_t src_subresource, const Box* src_box);
    void clear_render_target_view(GpuRenderTargetView* view, const float color[4]);
    void clear_depth_stencil_view(GpuDepthStencilView* view, uint32_t flags, float depth, uint8_t stencil);
    void clear_unordered_access_view_uint(GpuUnorderedAccessView* view, const uint32_t values[4]);
    void clear_unordered_access_view_float(GpuUnorderedAccessView* view, const float values[4]);
    void generate_mips(GpuShaderResourceView* view);

    void om_set_render_targets(uint32_t count, GpuRenderTargetView* const* views, GpuDepthStencilView* depth);
    void om_set_render_targets_and_unordered_access_views(uint32_t rtv_count, GpuRenderTargetView* const* views,
                                                          GpuDepthStencilView* depth, uint32_t uav_start,
                                                          uint32_t uav_count, GpuUnorderedAccessView* const* uavs,
                                                          const uint32_t* initial_counts);
    void om_set_blend_state(GpuBlendState* state, const float blend_factor[4], uint32_t sample_mask);
    void om_set_depth_stencil_state(GpuDepthStencilState* state, uint32_t stencil_ref);
    void rs_set_state(GpuRasterizerState* state);
    void rs_set_viewports(uint32_t count, const Viewport* viewports);
    void rs_set_scissor_rects(uint32_t count, const Rect* rects);
    void ia_set_input_layout(GpuInputLayout* layout);
    void ia_set_primitive_topology(uint32_t topology);
    void ia_set_vertex_buffers(uint32_t start, uint32_t count, GpuBuffer* const* buffers, const uint32_t* strides,
                               const uint32_t* offsets);
    void ia_set_index_buffer(GpuBuffer* buffer, uint32_t format, uint32_t offset);

    // The per-stage operations, by stage; the named forms below forward here.
    void set_shader(ShaderStage stage, GpuShader* shader);
    void set_constant_buffers(ShaderStage stage, uint32_t start, uint32_t count, GpuBuffer* const* buffers);
    void set_samplers(ShaderStage stage, uint32_t start, uint32_t count, GpuSamplerState* const* samplers);
    void set_shader_resources(ShaderStage stage, uint32_t start, uint32_t count, GpuShaderResourceView* const* views);

    void ps_set_shader(GpuShader* s) { set_shader(kStagePixel, s); }
    void vs_set_shader(GpuShader* s) { set_shader(kStageVertex, s); }
    void hs_set_shader(GpuShader* s) { set_shader(kStageHull, s); }
    void ds_set_shader(GpuShader* s) { set_shader(kStageDomain, s); }
    void gs_set_shader(GpuShader* s) { set_shader(kStageGeometry, s); }
    void cs_set_shader(GpuShader* s) { set_shader(kStageCompute, s); }
    void ps_set_constant_buffers(uint32_t a, uint32_t n, GpuBuffer* const* b) { set_constant_buffers(kStagePixel, a, n, b); }
    void vs_set_constant_buffers(uint32_t a, uint32_t n, GpuBuffer* const* b) { set_constant_buffers(kStageVertex, a, n, b); }
    void hs_set_constant_buffers(uint32_t a, uint32_t n, GpuBuffer* const* b) { set_constant_buffers(kStageHull, a, n, b); }
    void ds_set_constant_buffers(uint32_t a, uint32_t n, GpuBuffer* const* b) { set_constant_buffers(kStageDomain, a, n, b); }
    void gs_set_constant_buffers(uint32_t a, uint32_t n, GpuBuffer* const* b) { set_constant_buffers(kStageGeometry, a, n, b); }
    void cs_set_constant_buffers(uint32_t a, uint32_t n, GpuBuffer* const* b) { set_constant_buffers(kStageCompute, a, n, b); }
    void ps_set_samplers(uint32_t a, uint32_t n, GpuSamplerState* const* s) { set_samplers(kStagePixel, a, n, s); }
    void vs_set_samplers(uint32_t a, uint32_t n, GpuSamplerState* const* s) { set_samplers(kStageVertex, a, n, s); }
    void hs_set_samplers(uint32_t a, uint32_t n, GpuSamplerState* const* s) { set_samplers(kStageHull, a, n, s); }
    void ds_set_samplers(uint32_t a, uint32_t n, GpuSamplerState* const* s) { set_samplers(kStageDomain, a, n, s); }
    void gs_set_samplers(uint32_t a, uint32_t n, GpuSamplerState* const* s) { set_samplers(kStageGeometry, a, n, s); }
    void cs_set_samplers(uint32_t a, uint32_t n, GpuSamplerState* const* s) { set_samplers(kStageCompute, a, n, s); }
    void ps_set_shader_resources(uint32_t a, uint32_t n, GpuShaderResourceView* const* v) { set_shader_resources(kStagePixel, a, n, v); }
    void vs_set_shader_resources(uint32_t a, uint32_t n, GpuShaderResourceView* const* v) { set_shader_resources(kStageVertex, a, n, v); }
    void hs_set_shader_resources(uint32_t a, uint32_t n, GpuShaderResourceView* const* v) { set_shader_resources(kStageHull, a, n, v); }
    void ds_set_shader_resources(uint32_t a, uint32_t n, GpuShaderResourceView* const* v) { set_shader_resources(kStageDomain, a, n, v); }
    void gs_set_shader_resources(uint32_t a, uint32_t n, GpuShaderResourceView* const* v) { set_shader_resources(kStageGeometry, a, n, v); }
    void cs_set_shader_resources(uint32_t a, uint32_t n, GpuShaderResourceView* const* v) { set_shader_resources(kStageCompute, a, n, v); }
    void cs_set_unordered_access_views(uint32_t start, uint32_t count, GpuUnorderedAccessView* const* views,
                                       const uint32_t* initial_counts);

    void draw(uint32_t vertex_count, uint32_t start_vertex);
    void draw_indexed(uint32_t index_count, uint32_t start_index, int32_t base_vertex);
    void draw_instanced(uint32_t vertex_count, uint32_t instance_count, uint32_t start_vertex, uint32_t start_instance);
    void draw_indexed_instanced(uint32_t index_count, uint32_t instance_count, uint32_t start_index, int32_t base_vertex,
                                uint32_t start_instance);
    void draw_instanced_indirect(GpuBuffer* args, uint32_t offset);
    void draw_indexed_instanced_indirect(GpuBuffer* args, uint32_t offset);
    void dispatch(uint32_t x, uint32_t y, uint32_t z);
    void dispatch_indirect(GpuBuffer* args, uint32_t offset);

    void begin(GpuQuery* query);
    void end(GpuQuery* query);
    // kOk with the data written, kFalse while the result is not ready.
    HResult get_data(GpuQuery* query, void* data, uint32_t size, uint32_t flags);

    HResult finish_command_list(Bool32 restore_state, GpuCommandList** out);
    void execute_command_list(GpuCommandList* list, Bool32 restore_state);

    const PipelineState& bound() const { return state_; }

private:
    friend class GpuDevice;
    friend class GpuControl;
    friend class GpuCapture;
    GpuDeviceContext(GpuDevice* device, bool deferred);
    ~GpuDeviceContext() override;

    GpuCall& log(GpuCallOp op);
    void snapshot(GpuCallOp op);
    void record(std::function<void(GpuDeviceContext&)> action);
    void unbind_all();

    bool deferred_;
    PipelineState state_{};
    std::vector<GpuCall> calls_;
    std::vector<PipelineSnapshot> snapshots_;
    std::vector<std::function<void(GpuDeviceContext&)>> pending_actions_;
    size_t recorded_from_ = 0;  // deferred: first call of the current recording
};

// ---- Device ----

class GpuDevice : public GpuObject {
public:
    HResult create_buffer(const BufferDesc* desc, const SubresourceData* initial, GpuBuffer** out);
    HResult create_texture_1d(const Texture1dDesc* desc, const SubresourceData* initial, GpuTexture1d** out);
    HResult create_texture_2d(const Texture2dDesc* desc, const SubresourceData* initial, GpuTexture2d** out);
    HResult create_texture_3d(const Texture3dDesc* desc, const SubresourceData* initial, GpuTexture3d** out);
    HResult create_shader_resource_view(GpuResource* resource, const ShaderResourceViewDesc* desc, GpuShaderResourceView** out);
    HResult create_render_target_view(GpuResource* resource, const RenderTargetViewDesc* desc, GpuRenderTargetView** out);
    HResult create_depth_stencil_view(GpuResource* resource, const DepthStencilViewDesc* desc, GpuDepthStencilView** out);
    HResult create_unordered_access_view(GpuResource* resource, const UnorderedAccessViewDesc* desc, GpuUnorderedAccessView** out);
    HResult create_input_layout(const InputElementDesc* elements, uint32_t count, const void* signature, size_t size,
                                GpuInputLayout** out);
    // The class-linkage argument of the platform is always null for the engine and is left out.
    HResult create_shader(ShaderStage stage, const void* bytecode, size_t size, GpuShader** out);
    HResult create_pixel_shader(const void* b, size_t n, GpuShader** out) { return create_shader(kStagePixel, b, n, out); }
    HResult create_vertex_shader(const void* b, size_t n, GpuShader** out) { return create_shader(kStageVertex, b, n, out); }
    HResult create_hull_shader(const void* b, size_t n, GpuShader** out) { return create_shader(kStageHull, b, n, out); }
    HResult create_domain_shader(const void* b, size_t n, GpuShader** out) { return create_shader(kStageDomain, b, n, out); }
    HResult create_geometry_shader(const void* b, size_t n, GpuShader** out) { return create_shader(kStageGeometry, b, n, out); }
    HResult create_compute_shader(const void* b, size_t n, GpuShader** out) { return create_shader(kStageCompute, b, n, out); }
    HResult create_blend_state(const BlendDesc* desc, GpuBlendState** out);
    HResult create_depth_stencil_state(const DepthStencilDesc* desc, GpuDepthStencilState** out);
    HResult create_rasterizer_state(const RasterizerDesc* desc, GpuRasterizerState** out);
    HResult create_sampler_state(const SamplerDesc* desc, GpuSamplerState** out);
    HResult create_query(const QueryDesc* desc, GpuQuery** out);
    HResult create_deferred_context(uint32_t flags, GpuDeviceContext** out);
    HResult check_feature_support(uint32_t feature, void* data, uint32_t size);
    HResult get_device_removed_reason();
    uint32_t get_feature_level();
    void get_immediate_context(GpuDeviceContext** out);
    uint32_t creation_flags() const { return flags_; }

    // Messages of the validation layer, oldest first (read when no other thread creates objects).
    const std::vector<std::string>& debug_messages() const { return messages_; }
    void debug_message(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

private:
    friend class GpuControl;
    friend HResult create_device_and_swap_chain(class GpuAdapter*, uint32_t, void*, uint32_t, const uint32_t*, uint32_t,
                                                uint32_t, const SwapChainDesc*, class SwapChain**, GpuDevice**,
                                                uint32_t*, GpuDeviceContext**);
    friend class SwapChain;
    friend class DxgiDevice;
    GpuDevice(uint32_t feature_level, uint32_t flags, class GpuAdapter* adapter);
    ~GpuDevice() override;

    template <typename T>
    HResult fill_texture(T* texture, uint32_t width, uint32_t height, uint32_t depth, const SubresourceData* initial);
    // A texture object of a checked description (mip count resolved) with its subresources laid out.
    template <typename T, typename Desc>
    HResult make_texture(const Desc& desc, uint32_t array_size, uint32_t width, uint32_t height, uint32_t depth,
                         const SubresourceData* initial, T** out);
    // A render-target, depth-stencil or unordered-access view of a checked description, covering
    // one mip and `count` slices from `first`.
    template <typename View, typename Desc>
    HResult make_target_view(GpuResource* resource, const Desc& desc, uint32_t mip, uint32_t first, uint32_t count, View** out);

    uint32_t feature_level_;
    uint32_t flags_;
    GpuAdapter* adapter_;
    GpuDeviceContext* immediate_;
    std::mutex messages_mutex_;  // objects may be created from any thread
    std::vector<std::string> messages_;
};

// Counts the operation and returns the failure injected for it through the control face, or kOk.
HResult gpu_injected_failure(GpuDeviceOp op);

}  // namespace host::gpu
