#pragma once
// The joint-quad system. Surfaces of skinned models whose material name holds the marker text get
// a group: a texture of their own (512 x 512 unless the name says otherwise), the material
// instances that show it, and a quad spanned by four joints of the model's skeleton with twelve
// sample points (a 4 x 3 grid). Images queued from any thread are copied into the group textures
// once per frame (drain_queue); about every 0.05 s a compute pass samples a given texture at the
// points of all quads and its result is read back four drains later (timed_gpu_pass).
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "render/command_list.h"
#include "render/constant_blocks.h"
#include "render/render_device.h"
#include "render/render_model.h"

class MaterialInstance;
class MaterialTexture;
class ResourceRegistry;
struct NamedResource;
struct Pose;

inline constexpr int32_t kJointQuadMaxQuads = 30;
inline constexpr int32_t kJointQuadPointsPerQuad = 12;
inline constexpr int32_t kJointQuadMaxPoints = kJointQuadMaxQuads * kJointQuadPointsPerQuad;
inline constexpr int32_t kJointQuadMaxUploads = 30;
inline constexpr int32_t kJointQuadMaxParts = 32;
inline constexpr int32_t kJointQuadMaxListTextures = 10;
inline constexpr int32_t kJointQuadMaxPointBases = 30;
inline constexpr uint32_t kJointQuadDefaultSize = 512;
inline constexpr PixelFormat kJointQuadTextureFormat = 38;
inline constexpr PixelFormat kJointQuadOutputFormat = 44;
inline constexpr uint32_t kJointQuadOutputFlags = 0x10000;
inline constexpr uint32_t kJointQuadReadbackFlags = 0x10000800;
inline constexpr uint32_t kJointQuadTemporaryFlags = 16;

// The constant block the compute program reads: sample points, the corner blocks of the quads
// and the size of the sampled texture.
struct JointQuadPointBuffer {
    float points[kJointQuadMaxPoints][4];          // quad q owns points 12q to 12q + 11
    float corners[kJointQuadMaxQuads][4][4];       // the positions of each quad's four joints
    float size[2];                                 // width and height of the sampled texture
    float pad[2];
};
static_assert(offsetof(JointQuadPointBuffer, corners) == 5760);
static_assert(offsetof(JointQuadPointBuffer, size) == 7680);
static_assert(sizeof(JointQuadPointBuffer) == 7696);

// One queued image for a group's texture: pixels in format 38, owned by the record.
struct TextureUpload {
    int32_t group_id;
    void* pixels;  // engine heap; freed once the record is processed
    int32_t unused;
    int32_t name_number;
    int32_t width;
    int32_t height;
    uint8_t present;
};

struct JointQuadTexture {
    RenderDevice* device = nullptr;
    ResourceRegistry* resources = nullptr;  // where the texture is entered under its name (null: nowhere)
    NamedResource* named = nullptr;         // its entry there, one reference held
    TextureHandle resource = kNoTexture;
    std::string name;
    uint32_t width = 0, height = 0;
    PixelFormat format = kJointQuadTextureFormat;
    std::vector<MaterialInstance*> parts;  // at most 32
    int32_t cells[12] = {};
    uint8_t texture_valid = 0;

    // Names the texture, rounds the size up to multiples of 4, creates it, enters it under its
    // name in `resources` and fills the cells.
    void setup(const std::string& texture_name, RenderDevice* device, uint32_t w, uint32_t h);
    void release();
    // Binds `texture` (null clears) to the texture parameter of part `row`.
    void bind_texture(int32_t row, MaterialTexture* texture) const;
    // Binds the group's own texture to every part.
    void bind_own_texture() const;
};

struct JointQuadGroup {
    std::recursive_mutex lock;
    int32_t id = -1;
    int32_t keep_texture = 0;
    uint8_t upload_pending = 0;
    uint64_t upload_count = 0;
    JointQuadTexture texture;
    std::string list_name;
    uint8_t relist = 0;
    int32_t first_point = -1;
    std::vector<int32_t> point_bases;  // at most 30
};

// One marked-candidate surface of a model: its material name and instance.
struct JointQuadSurface {
    const char* name;
    MaterialInstance* material;
};

// What the attach and detach operations read of a model: its pose and its surfaces in order.
struct JointQuadModel {
    const Pose* pose;
    const JointQuadSurface* surfaces;
    int32_t surface_count;
};

// What a script attached from an object it can release (a render object of the scene): the object
// and copies of its surfaces' names and addresses, so that its parts can be detached once the
// object has gone without reading the materials it freed.
struct JointQuadAttachedSource {
    const void* object;
    std::vector<std::string> names;
    std::vector<MaterialInstance*> materials;
};

// A listener of render models: every object added to a model it listens to has its marked group
// materials attached (over the object's pose); removed objects are detached.
class JointQuadSystem : public RenderModelListener {
public:
    static constexpr const char* kMarker = "aquad";
    static constexpr const char* kTextureParam = "QuadTexture";
    static constexpr const char* kProgramName = "joint_quad_sample";
    static constexpr const char* kConstantsName = "QuadPoints";
    static constexpr const char* kInputName = "QuadInput";
    static constexpr const char* kOutputName = "QuadOutput";
    static constexpr float kDefaultPanelValue = 1.0f;

    JointQuadSystem();
    virtual ~JointQuadSystem();
    JointQuadSystem(const JointQuadSystem&) = delete;
    JointQuadSystem& operator=(const JointQuadSystem&) = delete;

    // `registry`: where group textures are entered by name (null: nowhere).
    void init(RenderDevice* device, ResourceRegistry* registry = nullptr);

    // Becomes a listener of the model and attaches the objects it already holds.
    void listen_to(RenderModel* model);
    void stop_listening(RenderModel* model);
    void on_object_added(RenderObject* object) override;
    void on_object_removed(RenderObject* object) override;
    void on_model_gone(RenderModel* model) override;
    void shutdown();
    void drain_queue(float dt);
    void timed_gpu_pass(TextureHandle texture);

    // Named lists of candidate textures: keeps the first 10; re-textures the groups when
    // auto_retexture is set. Takes a reference on each texture kept.
    void load_texture_list(const std::string& list, MaterialTexture* const* textures, int32_t count);
    void retexture_groups();

    // A model's marked surfaces each get a new group (collection attachment).
    void attach_model_parts(const JointQuadModel& model);
    void detach_model_parts(const JointQuadModel& model);
    // A material set's marked surfaces join the latest group (script attachment).
    void attach_model_materials(const JointQuadModel& set, const std::string& texture_name, float value);
    void attach_model_materials_sized(const JointQuadModel& set, const std::string& texture_name, int32_t width,
                                      int32_t height);
    void detach_model_materials(const JointQuadModel& set) { detach_model_parts(set); }
    // Notes the surfaces attached from `object` (replacing what was noted for it), and detaches what
    // was noted for an object that has gone, by the copies: the groups keep no part of a freed model.
    void note_attached_source(const void* object, const JointQuadModel& set);
    void detach_attached_source(const void* object);
    // Forgets what was noted for `object` (detached by the caller through the object itself).
    void forget_attached_source(const void* object);
    const std::vector<JointQuadAttachedSource>& attached_sources() const { return attached_sources_; }

    // The quad's first point index, or -1 when it was refused (no room, a missing corner joint).
    int32_t emit_quad_points(const char* name, const Pose* pose, int32_t k);
    JointQuadGroup* get_or_create_group(int32_t id, const std::string& texture_name, uint32_t width, uint32_t height,
                                        int32_t first, float x);
    JointQuadGroup* find_group(int32_t id);
    void remove_points(int32_t first, int32_t last);

    // Appends a record under the upload lock; false (the record is not taken) when 30 wait.
    bool queue_upload(const TextureUpload& upload);

    static float parse_panel_value(const char* name);
    static void split_indexed_name(const char* name, int32_t* width, int32_t* height);
    static std::string suffix_of(const char* name);
    static bool is_marked(const char* name);

    // Diagnostics of refused attachments (a full point buffer or group, a missing joint).
    int32_t refused_count() const { return refused_; }
    int32_t group_count();
    const JointQuadPointBuffer& points() const { return points_; }
    int32_t group_id_of(const std::string& name) const;

    uint8_t auto_retexture = 0;
    RenderDevice* device = nullptr;
    ResourceRegistry* resources = nullptr;
    float pass_period = 0.05f;
    float pass_timer = 0.05f;
    int32_t frame_counter = 0;
    int32_t point_count = 0;
    double last_clock = 0.0;
    TextureHandle pass_output = kNoTexture;
    TextureHandle pass_readback = kNoTexture;
    ConstantBlock pass_constants{};
    ResourceSetBinding input_set{};
    ResourceSetBinding output_set{};
    DispatchState pass_state{};  // the compute program's key and bindings
    uint8_t has_program = 0;
    int32_t readback_mapped = 0;
    int32_t pending_frame = -1;
    uint8_t active = 0;
    uint8_t initialised = 0;
    uint8_t script_flag = 0;

private:
    void setup_gpu();
    void release_gpu();
    void destroy_groups();
    void bind_random(JointQuadGroup& group);
    void attach_materials(const JointQuadModel& set, const std::string& texture_name, float value, bool sized,
                          int32_t width, int32_t height);

    std::vector<RenderModel*> models_;  // the models this system listens to
    std::vector<JointQuadAttachedSource> attached_sources_;
    std::map<std::string, int32_t> group_ids_;
    std::map<std::string, int32_t> suffix_counts_;
    std::map<const MaterialInstance*, std::string> part_panels_;
    std::map<int32_t, std::unique_ptr<JointQuadGroup>> groups_;
    std::recursive_mutex groups_lock_;
    std::vector<TextureUpload> uploads_;  // at most 30
    std::recursive_mutex uploads_lock_;
    std::map<std::string, std::vector<MaterialTexture*>> texture_lists_;
    JointQuadPointBuffer points_{};
    int32_t refused_ = 0;
};

// The process-wide group counter: the next id a collection attachment takes.
extern int32_t g_joint_quad_group_counter;
