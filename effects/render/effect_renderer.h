#pragma once
// The effect renderer: one shared dynamic vertex buffer of two 1 MiB regions (one per frame in
// flight) that every builder writes quads into, one static index buffer turning 4,000 quads into
// triangles, the state tables a draw selects by index, pooled per-draw constant buffers, and the
// view's camera and projection. `begin` maps the vertex buffer and opens the pass, builders
// reserve vertex space and `submit` one draw per batch, `end` unmaps and runs the draws in
// submission order on the immediate context.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "effects/runtime/effect_manager.h"
#include "effects/runtime/effect_matrix.h"
#include "render/command_list.h"
#include "effects/data/effect_loaders.h"
#include "render/render_context.h"
#include "render/upload_ring.h"

class RenderDevice;
class EffectSpriteBuilder;
class EffectRingBuilder;
class EffectRibbonBuilder;
class EffectTrackBuilder;

struct EffectVertex {
    float x, y, z;
    uint8_t colour[4];
    float u, v;
};
static_assert(sizeof(EffectVertex) == 24 && offsetof(EffectVertex, colour) == 12 && offsetof(EffectVertex, u) == 16);

struct EffectDrawRecord {
    uint8_t depth_test;
    uint8_t depth_write;
    uint8_t distortion;
    uint8_t zero;
    float distortion_intensity;
    int32_t vertex_offset;
    int32_t reserved;
    int32_t vertex_count;
    const EffectTextureResource* texture;
    int32_t cull;
    int32_t blend;
    int32_t filter;
    int32_t wrap;
    const char* material_name;
};

struct EffectConstantPool {
    ConstantBufferHandle template_buffer = kNoConstantBuffer;
    uint32_t size = 0;
    struct InUse {
        ConstantBufferHandle handle;
        int32_t stamp;
    };
    std::vector<InUse> in_use;
    std::vector<ConstantBufferHandle> free;
};

class EffectRenderer {
public:
    static constexpr uint32_t kRegionSize = 0x100000;
    static constexpr uint32_t kRegionCount = 2;
    static constexpr int32_t kQuadCapacity = 4000;
    static constexpr uint32_t kIndexBytes = kQuadCapacity * 6 * 2;
    static constexpr int32_t kMaxDraws = 500;
    static constexpr int32_t kProgramCount = 3;
    static constexpr int32_t kReuseFrames = 3;
    // Names of the three effect programs (24-, 40- and 48-byte vertices) and of their common
    // constant buffer; the shader library must hold them.
    static constexpr const char* kProgramNames[kProgramCount] = {"effect_quad", "effect_quad_wide", "effect_quad_lit"};
    static constexpr const char* kConstantBufferName = "EffectConstants";
    static constexpr const char* kDefaultMaterialName = "effect";
    static constexpr uint32_t kConstantBytes = 144;

    explicit EffectRenderer(RenderDevice* device);
    ~EffectRenderer();
    EffectRenderer(const EffectRenderer&) = delete;
    EffectRenderer& operator=(const EffectRenderer&) = delete;

    int32_t add_ref() { return ++count_; }
    int32_t release();
    // Destroys every GPU object of the renderer, then releases it.
    void destroy();

    bool begin(CommandList* list, TextureHandle colour, TextureHandle depth, const RenderStateBlock* extra,
               const PassViewport* viewport);
    bool end();
    void submit(const EffectDrawRecord& record, const EffectMat44& camera, const EffectMat44& projection);
    ConstantBufferHandle acquire_constant_buffer(int32_t program);

    // Reserves n bytes in the current region: the write address (null when the region is full)
    // and the byte offset in the whole buffer (the last good offset when full).
    // Inline: every quad of every builder takes one.
    uint8_t* reserve(uint32_t n, int32_t* out_offset) {
        const uint32_t o = used_.fetch_add(n);
        if (region_ && static_cast<uint64_t>(o) + n <= region_size_) {
            last_vertex_offset_ = static_cast<int32_t>(vertex_buffer_.segment_offset + o);
            *out_offset = last_vertex_offset_;
            return region_ + o;
        }
        *out_offset = last_vertex_offset_;
        return nullptr;
    }

    int32_t quad_capacity() const { return kQuadCapacity; }
    const EffectMat44& projection() const { return projection_; }
    void set_projection(const EffectMat44& m) { projection_ = m; }
    const EffectMat44& camera() const { return camera_; }
    void set_camera(const EffectMat44& m);
    EffectMat44& camera_projection() { return camera_projection_; }
    EffectVec3 camera_front() const { return camera_front_; }
    EffectVec3 camera_position() const { return camera_position_; }
    void set_camera_vectors(const EffectVec3& front, const EffectVec3& position) {
        camera_front_ = front;
        camera_position_ = position;
    }
    EffectSpriteBuilder* create_sprite_builder();
    EffectRingBuilder* create_ring_builder();
    EffectRibbonBuilder* create_ribbon_builder();
    EffectTrackBuilder* create_track_builder();
    void* create_model_builder() { return nullptr; }
    // Values kept for other parts of the engine; no effect kind reads them.
    int32_t aux_value() const;
    void set_aux_value(int32_t v) { aux_value_ = v; }
    void set_aux_flag(bool on) { aux_flag_ = on; }
    bool aux_flag() const { return aux_flag_; }
    EffectVec3& aux_vector() { return aux_vector_; }
    void set_aux_vector(const EffectVec3& v) { aux_vector_ = v; }
    uint32_t& aux_word_a() { return aux_word_a_; }
    void set_aux_word_a(uint32_t v) { aux_word_a_ = v; }
    uint32_t& aux_word_b() { return aux_word_b_; }
    void set_aux_word_b(uint32_t v) { aux_word_b_ = v; }
    void* aux_pointer() const { return aux_pointer_; }
    void set_aux_pointer(void* p) { aux_pointer_ = p; }
    int32_t aux_counter_a() const { return aux_counter_a_; }
    int32_t aux_counter_b() const { return aux_counter_b_; }
    void reset_aux_counter_a() { aux_counter_a_ = 0; }
    void reset_aux_counter_b() { aux_counter_b_ = 0; }

    int32_t draw_count() const { return static_cast<int32_t>(draws_.size()); }
    int32_t frame_index_count() const { return frame_index_count_; }
    int32_t frame_counter() const { return frame_counter_; }
    int32_t constant_buffers_created() const { return constant_buffers_created_; }
    BufferHandle vertex_buffer() const { return vertex_buffer_.buffer; }
    BufferHandle index_buffer() const { return index_buffer_; }
    uint32_t region_base() const { return vertex_buffer_.segment_offset; }
    bool mapped() const { return region_ != nullptr; }
    // The mapped region of the current frame (null while unmapped).
    const uint8_t* region() const { return region_; }
    uint32_t program(int32_t i) const { return programs_[i]; }
    const EffectConstantPool& pool(int32_t i) const { return pools_[i]; }
    ConstantBufferHandle last_constant_buffer() const { return last_constant_buffer_; }

private:
    std::atomic<int32_t> count_{1};
    RenderDevice* device_;
    RenderContext* context_;
    NamedBuffer vertex_buffer_;
    BufferHandle index_buffer_ = kNoBuffer;
    std::atomic<uint32_t> used_{0};
    uint8_t* region_ = nullptr;
    uint32_t region_size_ = 0;
    int32_t last_vertex_offset_ = 0;
    int32_t frame_index_count_ = 0;
    EffectConstantPool pools_[kProgramCount];
    ConstantBufferHandle last_constant_buffer_ = kNoConstantBuffer;
    uint32_t programs_[kProgramCount] = {};
    uint32_t raster_ids_[3] = {};
    uint32_t blend_ids_[5] = {};
    uint16_t sampler_ids_[2][2] = {};
    uint32_t depth_ids_[2][2] = {};
    RenderPass* pass_ = nullptr;
    CommandList* command_list_ = nullptr;
    const RenderStateBlock* extra_block_ = nullptr;
    std::vector<const uint8_t*> draws_;
    EffectMat44 projection_{};
    EffectMat44 camera_{};
    EffectMat44 camera_projection_{};
    EffectVec3 camera_front_ = {0, 0, 0};
    EffectVec3 camera_position_ = {0, 0, 0};
    int32_t aux_value_ = 0;
    bool aux_flag_ = false;
    EffectVec3 aux_vector_ = {0, 0, 0};
    uint32_t aux_word_a_ = 0;
    uint32_t aux_word_b_ = 0;
    void* aux_pointer_ = nullptr;
    int32_t aux_counter_a_ = 0;
    int32_t aux_counter_b_ = 0;
    bool aux_value_available_ = true;
    int32_t flip_mode_ = 0;
    int32_t frame_counter_ = 0;
    int32_t constant_buffers_created_ = 0;
};

// The shared reservation rule, also used by the builders' benchmarks.
uint32_t effect_quad_index(int32_t quad, int32_t corner);
