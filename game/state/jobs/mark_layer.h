#pragma once
// The mark layer: small textured quads stamped into a render-target texture, with the last 50 marks
// of each owner remembered so that they can be drawn again (after the target was cleared). Missing
// variants, sizes, angles and mirroring are chosen at random.
#include <cstdint>
#include <vector>

#include "game/state/constants.h"
#include "render/render_device.h"
#include "script/hosting/component_table.h"

class RenderContext;
class ResourceRegistry;
struct NamedResource;

struct Mark {
    int32_t variant;  // 0 to 4; -1 = empty entry
    float x, y;
    float opacity;
    float angle;
    float size;
    uint8_t mirrored;
};

struct MarkRing {
    static constexpr int32_t kMarks = 50;
    Mark marks[kMarks];
    int32_t next;
    int32_t owner;  // 0 = free
};

constexpr int32_t kMarkVariants = 5;
// At most this many owners keep rings at once; further owners find none.
constexpr int32_t kMarkRingLimit = 32;
constexpr const char* kMarkVariantNameFormat = "textures/marks/mark_%d";
constexpr const char* kMarkProgramName = "ground_mark";
constexpr float kMarkSizeFactor = 0.5f;
constexpr float kMarkAngleFactor = state_constants::kHeadingFactor;
constexpr float kMarkCornerOffsets[4] = {0.0f, 1.5707963f, 3.1415927f, 4.712389f};
constexpr float kMarkAlphaScale = 255.0f;
constexpr float kMarkRandomSizeScale = 0.4f / 2147483647.0f;
constexpr float kMarkRandomSizeOffset = 0.1f;
constexpr float kMarkRandomAngleScale = 6.2831853f / 2147483647.0f;
constexpr float kMarkMirrorScale = 1.0f / 2147483647.0f;
constexpr float kMarkMirrorThreshold = 0.5f;

// One vertex of a mark: position, texture coordinates and the colour bytes red, green, blue, alpha.
struct MarkVertex {
    float x, y, u, v;
    uint8_t colour[4];
};
static_assert(sizeof(MarkVertex) == 20);

class MarkLayer {
public:
    MarkLayer(ResourceRegistry* registry);
    ~MarkLayer();
    MarkLayer(const MarkLayer&) = delete;
    MarkLayer& operator=(const MarkLayer&) = delete;

    // The owner's ring, else a free ring claimed for it (a new one while under the limit), else null.
    MarkRing* ring_for(int32_t owner);
    // `variant` outside 0..4 is chosen at random (and written back); a size not above 0 likewise.
    void add_mark(RenderContext& context, int32_t* variant, const float colour[4], float opacity, float size,
                  TextureHandle target, const float position[2], int32_t owner);
    void redraw(RenderContext& context, const float colour[4], TextureHandle target, int32_t owner);
    void clear();

    int32_t variant_count() const { return static_cast<int32_t>(variants_.size()); }
    int32_t ring_count() const { return static_cast<int32_t>(rings_.size()); }
    TextureHandle variant_texture(int32_t variant) const;

private:
    ResourceRegistry* registry_;
    std::vector<MarkRing*> rings_;
    std::vector<NamedResource*> variants_;
};

// The six vertices (two triangles) of one mark.
void mark_vertices(float x, float y, float angle, float size, bool mirrored, const float colour[4], float opacity,
                   MarkVertex out[6]);
void draw_mark(RenderContext& context, TextureHandle texture, float x, float y, float angle, float size, bool mirrored,
               const float colour[4], float opacity, TextureHandle target);

// The mark payload kernel: input 0 must be absent or 194,464 bytes (anything else ends the process);
// the call then goes on unchanged, with all its arguments, to the match world's kernel in
// g_mark_payload_target (nothing happens while none is set).
constexpr int32_t kMarkPayloadSize = 194464;
void mark_payload_kernel(float dt, EntityContext* context, const ComponentRef* inputs, void* unused,
                         ComponentRef* outputs);
extern SystemFn g_mark_payload_target;
extern const JobTypeDescriptor g_mark_payload_job_type;

struct LuaBoundClass;
extern LuaBoundClass g_mark_layer_class;
