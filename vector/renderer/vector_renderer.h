#pragma once
// The vector renderer: draws graphics, compact path streams held in GraphicData blocks, into
// textures. It owns one vector-graphics context with its backend, executes a stream command by
// command through it, and keeps a table of up to 128 graphic targets, each binding a graphic to
// the texture it is drawn into. Every run is self-contained: its arena and temporary
// depth-stencil texture live only for that run.
#include <cstdint>

#include "platform/render/named_texture_desc.h"
#include "render/command_list.h"
#include "vector/vg/vg_backend.h"

struct GraphicData;
struct GraphicItem;
struct ServiceRegistry;
class TextureResource;
class TextureResourceTable;

struct VectorTargetEntry {
    GraphicItem* item;
    GraphicData* stream;
    GraphicData* extra;  // owned by the entry
    TextureResource* texture;
    float opacity;
    float angle;
};

// The context's device side and the view that maps stream coordinates onto the canvas.
struct VgView {
    VgTarget target;
    VgContext* context;
    float offset[2];  // (0.5, 0.5)
    float scale;      // 1
    float angle;      // 0, radians
    int32_t canvas_side;
    float canvas_centre[2];
};

struct VgPoint2 {
    float x, y;
};

// The well-known names of what the renderer finds in an environment.
constexpr const char* kVectorRenderDeviceName = "gfx";
constexpr const char* kVectorTextureTableName = "textures";
// The engine's own renderer, as the code that draws graphics with it finds it.
constexpr const char* kVectorRendererServiceName = "vg_renderer";
// The name of the temporary depth-stencil texture of a run, and the prefix of target names made
// without an item.
constexpr const char* kVectorDepthName = "vgdepth";
constexpr const char* kVectorTargetPrefix = "vgraphics_";
// Angles and scale vectors shorter than this count as none; radii of opcode 16 and the second
// angle factor of opcode 11; the vertical scale of bands.
constexpr float kVectorEpsilon = 1e-5f;
constexpr float kRadiusScale = 0.078125f;
constexpr float kRadiusRatioScale = 1.0f / 65535.0f;
constexpr float kRadialAngleFactor = 1.0f;
constexpr float kBandScale = 1.0f;

class VectorRenderer {
public:
    static constexpr int32_t kTargetCapacity = 128;
    static constexpr int32_t kPresetCount = 14;
    static constexpr int32_t kTemplateSize = 1024;
    static constexpr uint32_t kArenaBytes = 64 * 1024;

    explicit VectorRenderer(TextureResourceTable* owner);
    ~VectorRenderer();
    VectorRenderer(const VectorRenderer&) = delete;
    VectorRenderer& operator=(const VectorRenderer&) = delete;

    bool create_vg(RenderDevice* device);
    void destroy_vg();
    void clear_targets();
    void remove_target(TextureResource* texture);
    // The target texture of a graphic (a reference for the caller), or null when the table is
    // full or the texture cannot be made. The renderer takes the extra stream: it is kept by the
    // new entry or freed.
    TextureResource* named_target(GraphicItem* item, GraphicData* stream, GraphicData* extra, float angle,
                                  NamedTextureDesc& desc, bool use_description_name);
    TextureResource* target_for_item(GraphicItem* item);
    NamedTextureDesc preset_for_kind(const char* kind) const;
    void render_all(RenderDevice* device);
    void render_target(RenderDevice* device, VectorTargetEntry& entry);
    bool draw_shape(RenderDevice* device, const GraphicData* stream, TextureHandle texture, TextureHandle depth, bool skip);
    void render_item(ServiceRegistry* environment, GraphicItem* item, TextureResource* texture, bool clear,
                     VgPoint2 pivot, float angle, VgPoint2 scale, float opacity);
    void fill_target(ServiceRegistry* environment, TextureResource* texture, const float colour[4]);
    bool render_scene(RenderDevice* device, const GraphicData* const* streams, const VgPoint2* pivots, const float* angles,
                      const VgPoint2* scales, int32_t count, float band_count, const float clear_colour[4],
                      TextureHandle target);
    bool run(RenderDevice* device, const GraphicData* stream, TextureHandle colour, TextureHandle depth_stencil, bool clear,
             VgPoint2 pivot, float angle, VgPoint2 scale, float opacity, bool skip, const PassViewport* viewport,
             const float clear_colour[4]);

    int32_t target_count = 0;
    int32_t target_capacity = kTargetCapacity;
    VectorTargetEntry targets[kTargetCapacity] = {};
    VgView* vg_view = nullptr;
    NamedTextureDesc target_template;
    NamedTextureDesc size_presets[kPresetCount];
    TextureResourceTable* owner;

private:
    void release_entry(VectorTargetEntry& entry);
};

// Draws a shape into its own 128 x 128 target (made on first use through the environment's
// texture table) with the environment's renderer.
class VectorShape;
void vector_shape_render_to_target(VectorShape& shape, ServiceRegistry* environment, VectorRenderer* renderer);
