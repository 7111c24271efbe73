#pragma once
// A character appearance: turns two descriptor texts into the look of one character. It keeps,
// per material name, the parameter set chosen by the definitions (texture bindings, vector and
// scalar constants), the textures made for it, the composite texture of the layer compositor, the
// morph weights read from the text and the cloth pieces handed to the rig.
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "anim/appearance/appearance_compositor.h"
#include "anim/appearance/appearance_containers.h"
#include "anim/appearance/appearance_services.h"
#include "anim/appearance/appearance_text.h"
#include "script/binding/name_hash_map.h"

struct lua_State;
struct AppearanceDefinitions;
struct ServiceRegistry;
struct Pose;
class MaterialInstance;
class RenderContext;
struct MaterialDefinition;
struct ParameterGroup;
struct ParameterItem;

constexpr int32_t kCompositeSize = 1024;
constexpr int32_t kCompositeFormat = 0;
constexpr float kMorphThreshold = 0.001f;
// The tag of texts whose build is thrown away by `reset_if_tagged`.
constexpr const char* kAppearanceResetTag = "reset";

// Pixel format of a requested texture by format selector: 0 gives 42, 1 to 3 give 51; any other
// selector ends the program (the definitions reader takes selectors below
// kAppearanceTextureFormats only).
constexpr int32_t kAppearanceTextureFormats = 4;
int32_t appearance_texture_format(uint8_t selector);

// The per-material results of a rebuild. The group maps hold their fixed lists inline.
struct MaterialParamSet {
    NameHandle* variant_name;
    NameHashMap texture_groups;    // group name -> TextureBindingArray
    NameHashMap vector_params;     // group name -> NameVectorArray
    NameHashMap scalar_params;     // group name -> NamePairArray
    NameHashMap texture_requests;  // cache key -> AppearanceTextureJob*

    void init();
    // Requests destroyed, every list cleared and map freed, the variant name released. Texture
    // references are not dropped here (the owner of the bindings does that first).
    void release();
    // The group's list, created empty on first use.
    TextureBindingArray* textures(const NameArg& group);
    NameVectorArray* vectors(const NameArg& group);
    NamePairArray* scalars(const NameArg& group);
};
static_assert(8 + sizeof(MaterialParamSet) == 176);

// One morph of the definitions: its name and the text key (or script source) of its weight.
struct MorphSource {
    NameHandle* morph_name;
    NameHandle* source_name;
};

// The parameter registry: per text tag, the morph sources whose weight is not read from text A.
// A source of type 3 is a script function (a registry reference of the process's script state)
// called with (text A, text B) for the weight. Entries belong to whoever added them (the
// definitions that name them) and go when it removes them.
constexpr int32_t kMorphSourceScript = 3;
struct AppearanceMorphSourceEntry {
    NameHandle* tag;
    NameHandle* source;
    int32_t type;
    int32_t function;
    const void* owner;
};
class AppearanceParameterRegistry {
public:
    // Takes a reference of both names; a later entry of the same tag and source wins.
    void add(const void* owner, NameHandle* tag, NameHandle* source, int32_t type, int32_t function);
    // Every entry of the owner removed (the function references stay the owner's).
    void remove_owner(const void* owner);
    // The source's entry for the tag (an 8-byte zero-terminated tag), null when there is none.
    const AppearanceMorphSourceEntry* find(const char* tag, const NameHandle* source) const;
    int32_t count() const { return static_cast<int32_t>(entries_.size()); }

private:
    std::vector<AppearanceMorphSourceEntry> entries_;
};
AppearanceParameterRegistry& appearance_parameter_registry();

// A layer as the layer scripts produced it.
struct AppearanceLayerInput {
    int32_t kind;  // 0 painted, 1 named, other kinds add nothing
    bool enabled;
    CompositorLayer layer;
    NameHandle* name;
};

struct AppearanceSetup {
    AppearanceOwner* owner = nullptr;
    AppearanceEnvironment* environment = nullptr;
    AppearanceCompositorQueue* compositor_queue = nullptr;
    AppearanceRig* rig = nullptr;
    void* option_a = nullptr;
    void* option_b = nullptr;
    void* option_c = nullptr;
    int32_t variant = 0;
    bool apply_flag = false;
    int32_t context_slot = 0;
    const AppearanceDefinitions* definitions = nullptr;
    Pose* skeleton = nullptr;        // the character's pose (the joint matrix joint is found in it)
    const ServiceRegistry* value_tables = nullptr;  // the named value tables of the rig evaluation
    void* render_service = nullptr;  // the service table's render service
};

// Names the appearance finds in its service table, and the joint whose world matrix the matrix
// bindings receive.
constexpr const char* kAppearanceCompositorService = "appearance_compositors";
constexpr const char* kAppearanceRenderService = "render";
constexpr const char* kAppearanceMatrixJoint = "head";
// The joints whose local matrices a rig evaluation saves before the rig's steps and walks after
// them, and the joint whose local matrix it takes back from the pose copy.
constexpr const char* kAppearanceSavedJoints[2] = {"hip_mid", "neck_top"};
extern int32_t g_appearance_restored_joint;
// The rig node whose output the model's render object reads (AppearanceRenderObject::rig_value).
constexpr const char* kAppearanceRigValueName = "render_blend";
// The value table the rig is bound to: "rig_table", with "_alt" after it when text A holds the
// alternate-table key; none when it holds the no-table key.
constexpr const char* kAppearanceTableName = "rig_table";
constexpr const char* kAppearanceTableSuffix = "_alt";
constexpr const char* kAppearanceAltTableKey = "alt_table";
constexpr const char* kAppearanceNoTableKey = "no_table";

// The name of the value table for a text A ("" when none).
void appearance_table_name(const AppearanceText& text_a, char out[261]);

// A constant of a material: its block index and layout record (null: the material has none).
struct MaterialParamLocation {
    uint8_t block;
    const void* param;
    bool empty() const { return param == nullptr; }
};
struct ColourBinding {
    MaterialInstance* material;
    MaterialParamLocation location;
    int32_t slots[4];
};
static_assert(sizeof(ColourBinding) == 40);
struct FlagBinding {
    MaterialInstance* material;
    MaterialParamLocation location;
    const uint32_t* words[3];
};
static_assert(sizeof(FlagBinding) == 48);
struct MatrixBinding {
    MaterialInstance* material;
    MaterialParamLocation location;
};
static_assert(sizeof(MatrixBinding) == 24);

template <typename T, int32_t N>
struct FixedBindings {
    int32_t count = 0;
    T items[N];
    T* append() { return count < N ? &items[count++] : nullptr; }
    // Removes every binding of the material, from the end, each replaced by the last.
    void remove_material(const MaterialInstance* m) {
        for (int32_t i = count - 1; i >= 0; --i)
            if (items[i].material == m) items[i] = items[--count];
    }
};

// Fixed names the material binding looks for.
constexpr const char* kColourSlotName = "colour_mask";
constexpr const char* kColourConstantName = "tint_colour";
constexpr const char* kColourAttachNames[3] = {"body", "kit", "skin"};
constexpr int32_t kColourSlotIndices[4] = {0, 1, 2, 5};
constexpr const char* kFlagFeatureName = "appearance_flags";
constexpr const char* kFlagConstantName = "flag_words";
constexpr const char* kKeyJointBlockName = "KeyJoints";
constexpr const char* kMatrixBlockName = "JointMatrix";
constexpr const char* kMatrixConstantName = "joint_matrix";
constexpr const char* kKeyJointConstantNames[9] = {"key0_x", "key0_y", "key0_z", "key1_x", "key1_y",
                                                   "key1_z", "key2_x", "key2_y", "key2_z"};
constexpr int32_t kKeyJointHashes[4] = {0x4148d87d, 0x3e48d3c4, 0x3f48d557, 0x3c48d09e};
constexpr float kJointMatrixScale[3] = {1.0f, 1.0f, 1.0f};
constexpr float kKeyJointScale = 1.0f;

class CharacterAppearance {
public:
    explicit CharacterAppearance(const AppearanceSetup& setup);
    virtual ~CharacterAppearance();
    CharacterAppearance(const CharacterAppearance&) = delete;
    CharacterAppearance& operator=(const CharacterAppearance&) = delete;

    bool set_texts(const AppearanceText& a, const AppearanceText& b);
    void reset_if_tagged();
    bool is_busy() const;
    bool material_ready(const MaterialParamSet* set) const;
    bool material_ready_by_name(const NameArg& name) const;
    // The last binding of that name in the group of the material's set, with one more reference.
    TextureResource* find_texture(const NameArg& material, const NameArg& group, const NameArg& texture) const;
    void release_pending_textures();
    // Gives back one reference of a texture this appearance handed out (find_texture).
    void drop_texture(TextureResource* t) { release_texture(t); }
    // Converts both applied texts from one definition set to the other, forgets the applied cloth
    // hash and throws the build away when the texts carry the reset tag.
    void switch_definitions(const AppearanceDefinitions& from, const AppearanceDefinitions& to);
    // Stores the flag and forwards it to the model and its render object when they exist.
    void set_model_flag(bool on);
    // A model exists, the owner marked it ready and nothing is pending.
    bool is_ready() const { return model && model->ready && !is_busy(); }
    void release_built_state();
    void release();

    // The material's set, created empty on first use. Creating a set may move the others: a
    // pointer stays valid until the next new set.
    MaterialParamSet* param_set(const NameArg& material);
    const MaterialParamSet* find_param_set(const NameArg& material) const;
    // Binds a texture (one reference taken) into a group's list; false, reported, when full.
    bool bind_texture(MaterialParamSet* set, const NameArg& group, const NameArg& name, TextureResource* texture);
    // Moves the group's textures into pending_release and empties its three lists.
    void reset_group(MaterialParamSet* set, const NameArg& group);
    // Appends a cloth piece name (a reference taken); false, reported, when 7 are held.
    bool add_cloth_name(NameHandle* name);

    // The rebuild's start: false (nothing done) unless a change is pending and the owner holds
    // no draw record. Otherwise empties the cloth names, clears `dirty`, synchronises the
    // script-visible texts and makes the model on first use.
    bool begin_rebuild();
    // The rebuild: when begin_rebuild lets it run, refreshes the morph weights and, for every
    // material definition of the variant, runs its callbacks, refills its parameter set and
    // hands the material to the owner's model. False when nothing was done.
    bool rebuild(lua_State* L, const AppearanceDefinitions& definitions, bool morphs_off);

    // Morph weights of the applied text A for the list; the FNV-1a hash of the passing names and
    // weight bytes. With morphs off the map is emptied and the change flag false.
    // With a script state, a source that the parameter registry gives as a script function for
    // text A's tag takes its weight from that function instead.
    uint32_t compute_morph_weights(const MorphSource* list, int32_t count, lua_State* L = nullptr);
    // Stores the hash and answers whether the morphs changed.
    bool update_morphs(const MorphSource* list, int32_t count, bool morphs_off, lua_State* L = nullptr);
    float morph_weight(const NameArg& name) const;

    // Resolves one texture request of a binding (the request step of a rebuild). The cache
    // shares one texture per cache key within the rebuild.
    struct TextureRequest {
        NameHandle* texture_name;
        uint8_t format_selector;
        int32_t r1, r2, r3;
        bool custom;
        NameHandle* custom_name;  // the value function's name when custom
    };
    TextureResource* request_texture(MaterialParamSet* set, TextureBinding* binding, NameHashMap48& cache,
                                     const TextureRequest& request);

    // The compositor refresh: the enabled layers added, then, when the layers changed or there
    // is no composite, a new render target made and the compositor queued. A full queue keeps the
    // old composite (false).
    bool update_compositor(const AppearanceLayerInput* layers, int32_t count);
    // The same from the definitions' layer list (a script list at stack index `list`): each
    // layer a table {kind = integer, functions = {name = function}} whose functions are called
    // with the applied texts. A required key missing or of the wrong type is a script error: it
    // is counted in script_errors, nothing changes and false is returned.
    bool update_compositor_from_script(lua_State* L, int list);

    // Rig evaluation of the cloth pieces: names sorted, their hash the XOR of the name hashes;
    // 0 disables the cloth, the hash of the last attachment re-applies the same pieces.
    void apply_cloth_pieces();
    // Material binding: attach registers the material's per-frame constants and writes the
    // current parameter set into it; detach removes its first entry and all its bindings.
    void attach_material(RenderContext& context, const NameArg& name, MaterialInstance* material);
    void detach_material(MaterialInstance* material);
    void reapply_material(RenderContext& context, const NameArg& name);
    // The per-frame writes (colours when dirty, flags, key joints, the joint matrix); nothing
    // without a model or its render object.
    void update(RenderContext& context, const Pose* pose);

    // Before a rig evaluation: a private copy of the rig's pose (none when the rig has no pose).
    void on_rig_ready();
    // The rig evaluation: returns at once without a model or a pose copy. With the model's render
    // object and a rig pose: the pose takes the model's name, the rig's steps run, its parameter
    // table is set up, the saved joints are walked into the render object's inverse matrices, the
    // restored joint takes back its local matrix from the copy and the rig's stored scale comes
    // back; then the cloth pieces are applied, the copied world matrices of every joint but the
    // root restored and the rig's second-pass nodes and pose-space parameters applied. Always:
    // the pose copy freed, the environment notified, the requests' job state freed and, last, the
    // script callback called once (its error reported; false then). Nothing of the appearance is
    // read after the callback, which may release, rebuild or drop it.
    bool evaluate_rig(lua_State* L);
    // The rig's parameter set readied and read from the rig's parameter table, the look-at solver
    // reset and configured from it. A script error in the table is counted in script_errors and
    // ends the set-up there (false); nothing without a script state or a table.
    bool set_up_rig_params(lua_State* L, Pose* rig_pose);
    // The render object's rig value found, the second-pass nodes evaluated into the rig's data and
    // the driven joints written into the pose.
    void apply_rig_params(Pose* rig_pose);

    NameHandle* display_name = nullptr;
    AppearanceModel* model = nullptr;
    AppearanceOwner* owner;
    AppearanceEnvironment* environment;
    NameHandle* instance_name = nullptr;
    NameHandle* tag_name = nullptr;
    NameHandle* label_name = nullptr;
    AppearanceCompositor* compositor = nullptr;
    AppearanceCompositorQueue* compositor_queue;
    NameArray cloth_names;
    AppearanceText source_text_a, source_text_b;
    AppearanceText applied_text_a, applied_text_b;
    int32_t variant;
    AppearanceRig* rig;
    void* option_a;
    void* option_b;
    void* option_c;
    const AppearanceDefinitions* definitions;
    Pose* skeleton;
    const ServiceRegistry* value_tables;
    void* render_service;
    void* compositor_input = nullptr;  // a script-visible object handed to the compositor
    NameHashMap param_sets;   // material name -> MaterialParamSet
    std::vector<TextureResource*> pending_release;
    NameHashMap morph_weights;  // morph name -> float
    TextureResource* composite_texture = nullptr;
    int32_t rig_callback = -1;
    uint32_t morph_hash = 0;
    uint32_t cloth_hash = 0;
    int32_t build_count = 0;
    uint8_t dirty = 0;
    uint8_t model_flag = 0;
    uint8_t apply_flag;
    int32_t context_slot;
    int32_t environment_version = 0;
    Pose* pose_copy = nullptr;  // a private copy of the rig's pose, from on_rig_ready to evaluate_rig
    uint8_t rig_applied = 0;
    struct MaterialEntry {
        NameHandle* name;
        MaterialInstance* material;
    };
    std::vector<MaterialEntry> materials;
    float colour_slots[7] = {};
    uint8_t colour_dirty = 1;
    FixedBindings<ColourBinding, 16> colour_bindings;
    uint32_t flag_words[3] = {};
    FixedBindings<FlagBinding, 8> flag_bindings;
    float key_joint_positions[12] = {};
    MaterialInstance* key_joint_material = nullptr;
    const AppearanceRenderObject* key_joint_source = nullptr;
    int16_t key_joints[4] = {0, 0, 0, 0};
    float joint_matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    FixedBindings<MatrixBinding, 8> matrix_bindings;
    int16_t joint_index = -1;  // the joint whose world matrix the matrix bindings receive

    // Items refused by full lists (textures, vectors, scalars, cloth names) since construction.
    int32_t dropped_items = 0;
    // Callbacks that raised a script error during rebuilds (their results count as nil); each is
    // also reported as the engine's other callbacks' errors are.
    int32_t script_errors = 0;
    // Distinct textures the last rebuild asked for past its texture cache (kRebuildTextures):
    // their bindings were left without a texture.
    static constexpr int32_t kRebuildTextures = 128;
    int32_t textures_left_out = 0;

    // The appearance's calls into script code that run while it reads or fills its own parts (a
    // rebuild's definitions functions and layer functions, the rig's parameter table): while one
    // runs, what would free those parts (rebuild, release, switch_definitions, reset) is refused
    // with a script error (refuse_during_calls).
    int32_t script_calls = 0;
    struct CallbackScope {
        CharacterAppearance* appearance;
        explicit CallbackScope(CharacterAppearance* a) : appearance(a) { ++a->script_calls; }
        ~CallbackScope() { end(); }
        void end() {
            if (appearance) --appearance->script_calls;
            appearance = nullptr;
        }
    };

private:
    // The definitions of the rebuild under way (texture requests find their layer definitions
    // in them); null between rebuilds.
    const AppearanceDefinitions* rebuilding_ = nullptr;

    void release_texture(TextureResource* t);
    void apply_param_set(RenderContext& context, const MaterialEntry& entry);
    void update_key_joints(RenderContext& context, const AppearanceRenderObject* object);
    void collect_group(lua_State* L, const ParameterGroup& group, MaterialParamSet* set, NameHashMap48& cache, int base);
    void resolve_texture_binding(lua_State* L, const ParameterItem& item, TextureBindingArray* list,
                                 MaterialParamSet* set, NameHashMap48& cache, int base);
    bool call_ref(lua_State* L, int32_t ref, std::initializer_list<int> args, int results);
    // The number a morph source's script function gives for the applied texts (0 on a script
    // error, which is counted).
    float script_morph_weight(lua_State* L, int32_t function);
};
