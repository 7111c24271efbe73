#pragma once
// Verlet cloth on a skeleton: particles bound to joints by weighted influences, distance links
// between them, sphere and capsule colliders per cloth piece carried by bones, root-motion
// compensation, a pre-roll that lets a fresh cloth come to rest, and the write of every
// particle's frame into its joint's world matrix. All storage is fixed inside the system.
#include <cstdint>

#include "anim/cloth/cloth_definition.h"
#include "anim/joint_chains.h"
#include "anim/rig/rig_component.h"
#include "script/binding/name_handle.h"
#include "script/binding/name_hash_map.h"

struct Pose;
struct LuaStackRef;
struct lua_State;
struct ArenaScope;

constexpr int32_t kClothPieceCount = 8;
constexpr int32_t kClothParticleCapacity = 108;
constexpr int32_t kClothLinkCapacity = 4000;
constexpr int32_t kClothColliderCapacity = 32;
constexpr int32_t kClothInfluenceCapacity = 13;
constexpr int32_t kClothPairCapacity = 6;
constexpr int32_t kClothContactCapacity = 16;
constexpr int32_t kClothIterations = 10;
constexpr float kClothSettleTime = 0.55f;
constexpr float kClothDefaultRootMotionFactor = 0.85f;
constexpr float kClothDefaultBoost = 0.09f;
constexpr float kClothDefaultGravity = 10.0f;
constexpr float kClothDefaultStep = 1.0f / 120.0f;
// The averaged step h is kept within these bounds (seconds).
constexpr float kClothMinStep = 1.0f / 240.0f;
constexpr float kClothMaxStep = 1.0f / 30.0f;
// Frames longer than this carry the targets' motion into the Verlet base.
constexpr float kClothCarryThreshold = 1.0f / 20.0f;
// Gravity direction (scaled by each particle's gravity factor), the share of a link's correction
// applied per iteration, and the follow rate toward the skinned target (per second).
constexpr float kClothGravity[4] = {0.0f, -1.0f, 0.0f, 0.0f};
constexpr float kClothLinkCorrection = 1.0f;
constexpr float kClothFollowRate = 60.0f;
// A squared root displacement above this in one frame is a jump: everything is carried along.
constexpr float kClothJumpThreshold = 1.0f;
// The root joint's name and the joint whose translation measures the character's displacement.
constexpr const char* kRootJointName = "root";
constexpr int16_t kClothReferenceJoint = 0;
static_assert(kClothPieceCount == kClothPieces);

// Description defaults: a piece's gravity and collision scales, a capsule's length; script
// angles are degrees. The collider kinds other than the sphere, by their `kind` names.
constexpr float kClothGravityScaleDefault = 10.0f;
constexpr float kClothCollisionScaleDefault = 1.0f;
constexpr float kClothCapsuleLengthDefault = 1.0f;
constexpr float kClothAngleScale = 3.14159265358979f / 180.0f;
constexpr const char* kCapsuleKindName = "capsule";
constexpr const char* kFixedKindName = "fixed";
constexpr const char* kMeshKindName = "mesh";

// What a load left out because it did not fit or had nothing to attach to.
struct ClothLoadReport {
    int32_t dropped_particles = 0;       // past the 108 of the cloth
    int32_t dropped_links = 0;           // past the 4000 of the cloth
    int32_t dropped_influences = 0;      // past the 13 of a particle
    int32_t dropped_pairs = 0;           // past the 6 of a framed particle
    int32_t dropped_presets = 0;         // past the 15 of a piece
    int32_t dropped_colliders = 0;       // past the 32 of a piece
    int32_t colliders_without_joint = 0; // a sphere, capsule or mesh on a joint the pose lacks
    int32_t skipped_frames = 0;          // naming no particle not yet framed
    int32_t total() const {
        return dropped_particles + dropped_links + dropped_influences + dropped_pairs + dropped_presets + dropped_colliders +
               colliders_without_joint + skipped_frames;
    }
};

// The scale keys of one piece of a description.
struct ClothPieceScales {
    float damping;
    float gravity;
    float follow;
    float collision;
};

struct ClothInfluence {
    float weight;
    int16_t joint;
    alignas(16) float inverse_bind[16];
};

struct ClothParticle;
struct ClothParticlePair {
    ClothParticle* a;
    ClothParticle* b;
};

struct alignas(16) ClothParticle {
    int32_t influence_count = 0;
    ClothInfluence influences[kClothInfluenceCapacity];
    alignas(16) float bind_position[4] = {0, 0, 0, 0};
    alignas(16) float position[4] = {0, 0, 0, 0};
    alignas(16) float previous[4] = {0, 0, 0, 0};
    alignas(16) float frame_axis[4] = {0, 0, 1, 0};
    alignas(16) float target[4] = {0, 0, 0, 0};
    alignas(16) float previous_target[4] = {0, 0, 0, 0};
    ClothParticle* parent = nullptr;
    int32_t pair_count = 0;
    ClothParticlePair pairs[kClothPairCapacity];
    SphereCollider collider;
    float follow = 0.0f;
    float scale_word = 1.0f;
    float damping = 0.0f;
    float gravity = kClothDefaultGravity;
    int32_t id = 0;
    int32_t piece = 0;
    int16_t joint = -1;
    bool collided = false;
    bool pinned = false;
    bool pinned_requested = false;
    float last_step = kClothDefaultStep;

    bool add_influence(int16_t joint_index, float weight, const float inverse_bind[16]);
    bool add_pair(ClothParticle* a, ClothParticle* b);
    // The weighted mean of the bind position carried by each influence's joint; the old target
    // when the weights of the valid influences sum to 0.
    void skinned_position(const Pose* pose, float out[4]) const;
    void follow_and_write_joint(Pose* pose, float h);
    void write_joint_held(Pose* pose) const;

private:
    // The frame axes from the pairs and the parent; false when they do not apply.
    bool frame_axes(float x[4], float y[4], float z[4]) const;
};

struct ClothLink {
    float* anchor = nullptr;  // the end that stays
    float* target = nullptr;  // the end that moves
    float rest_length = 0.0f;
    float compress = 0.0f;
    float stretch = 0.0f;
    float extra1 = 0.0f, extra2 = 0.0f, extra3 = 0.0f;
    float stiffness = 0.0f;
    float boost = kClothDefaultBoost;
    float extra4 = 0.0f;
    bool boosted = false;
    int32_t preset_value = 0;
    int32_t anchor_id = 0;
    int32_t target_id = 0;
    int32_t piece = 0;
    int32_t preset_id = 0;
    NameHandle* preset_name = nullptr;
};

struct alignas(16) ClothColliderSlot {
    RigComponent* collider;  // owned
    int16_t joint;
    alignas(16) float end_a[4];
    alignas(16) float end_b[4];
    float radius;
    int32_t reserved;
};
static_assert(sizeof(ClothColliderSlot) == 64);

struct ClothColliderGroup {
    int32_t count = 0;
    int32_t capacity = kClothColliderCapacity;
    ClothColliderSlot slots[kClothColliderCapacity];
    uint8_t sphere_count = 0;

    void init() { count = 0, capacity = kClothColliderCapacity, sphere_count = 0; }
    // A copy of the slot at index, later slots moved up; null when the group is full or the index
    // is outside 0..count.
    ClothColliderSlot* insert_slot(const ClothColliderSlot& slot, int32_t index);
    // Push-out points of the sphere against the group's spheres; the count written (at most max).
    int32_t sphere_contacts(const SphereCollider& sphere, float (*out)[4], int32_t max) const;
};

// Cloth state records: uint16 particle count N, then per particle three packed uint16 words
// (x, y, z; 2 + 6N bytes, little-endian) in the range below.
constexpr float kClothStateRange = 128.0f;
constexpr int32_t kClothStateEntrySize = 6;

struct ByteBuffer;

// A cursor over stored bytes that knows where they end: a read past the end fails, yields 0 and
// leaves the cursor failed at the end.
struct ClothStateReader {
    const uint8_t* data = nullptr;
    int32_t position = 0;
    int32_t size = 0;
    bool failed = false;

    bool read_u16(uint16_t* out);
    bool read_vector(float out[4]);
    // Skips n bytes (at most to the end; failed when n runs past it).
    void skip(int64_t n);
};

// Saved particle positions and joint matrices, taken before morph weights change (the cloth's
// export fills them; entries are the caller's, `capacity` of them).
struct ClothSavedPosition {
    int32_t id;
    int32_t piece;
    int32_t reserved[2];
    alignas(16) float position[4];
};
struct ClothSavedPositions {
    int32_t count;
    int32_t capacity;
    ClothSavedPosition* entries;
};
struct ClothSavedMatrices {
    int32_t count;
    int32_t capacity;
    SavedJointMatrix* entries;
};

struct PointerArray;
struct SkinBinding;
struct SkinBounds;
struct SkinnedModelFields;

// What the cloth's mesh colliders are skinned from: the character's skin binding, its bounds
// record and its skinning fields (the render model's). Without one, mesh colliders keep no
// collision meshes.
struct ClothSkinSource {
    const SkinBinding* binding = nullptr;
    SkinBounds* bounds = nullptr;
    SkinnedModelFields* fields = nullptr;
};

class ClothSystem {
public:
    ClothSystem();
    // Colliders, links (their preset names) and particles released.
    virtual ~ClothSystem();
    // The operations an owner drives the cloth through, in this order.
    // Replaces colliders, particles and links with those of the description's pieces (the names
    // in piece order) and keeps the definition and the model's pose. A script error for a
    // missing or mistyped required key; what was read before it stays.
    virtual void load_definition(void* unused, const LuaStackRef& description, const MorphWeights* weights,
                                 const ClothPieceNames* pieces, ClothDefinition* definition, Pose* model);
    virtual bool is_settle_pending() const { return settle_pending; }
    virtual void request_settle() { settle_pending = true; }
    virtual void update(void* context, Pose* pose, float dt);
    virtual void reset_to_pose(Pose* pose);
    virtual void set_enabled(bool on) { enabled = on; }
    // Appends one state record (skinned positions while a settle is pending, else the simulated
    // ones). The record's room is reserved in the buffer first; false when it cannot grow.
    virtual bool write_state(const Pose* pose, ByteBuffer& buffer);
    virtual void freeze() { frozen = true; }
    // Positions from record A, or from A and B interpolated by t (A and B the same reader: A
    // alone). Each reader ends past its whole record; previous positions, targets and frames are
    // not touched.
    virtual void read_state(const Pose* pose, ClothStateReader& a, ClothStateReader& b, float t);
    virtual void unfreeze() { frozen = false; }
    // Each link whose two particles exist (ids in the link's piece) gets their positions as its
    // ends, its set-up distance as rest length and its anchor particle in the definition's map.
    virtual void bind_links(Pose* pose, ClothDefinition* definition);

    // Links from a particle's script list (index `list` on L's stack) with presets of its piece;
    // entries that are not tables, lack their keys or name no preset of stiffness above 0 make
    // none. The particle's id is the moved end.
    void add_particle_links(lua_State* L, int list, ClothParticle* particle, int32_t id, const ClothPresetList& presets,
                            int32_t piece);
    // Every framed particle (one with a parent) moves to its joint's world translation.
    void snap_framed_particles(const Pose* pose);
    // A collider on the named joint into group `group`: spheres at slot 0 (counted in
    // sphere_count), the rest appended; the fixed kind is made whatever its joint, the others
    // need a joint of the pose. Null (nothing made) when a joint is missing or the group full.
    RigComponent* add_collider(const Pose* pose, int32_t type, const char* joint_name, float radius, float length,
                               const float rotation[4], const float offset[4], int32_t group);
    // Re-reads the description for new morph weights: colliders with morph entries are placed
    // again from the saved joint matrices, particles get new bind positions and their saved
    // positions, links new rest lengths. Particles and colliders without saved data stay.
    void apply_morphs(const LuaStackRef& description, const MorphWeights* weights, const ClothPieceNames* pieces,
                      const ClothSavedPositions* saved, const ClothSavedMatrices* matrices, Pose* model);
    // Appends every particle's id, piece and position, then for every collider group in order and
    // every slot of it the slot's joint, the collider's piece and the joint's world matrix in the
    // pose (the identity for a joint the pose lacks). Records past an array's capacity are dropped.
    void export_transforms(const Pose* pose, ClothSavedPositions* particle_out, ClothSavedMatrices* collider_out) const;
    // Appends per particle, in order, the name of its joint in the pose interned anew (a reference
    // the array holds); the empty name for a joint the pose lacks, so entries stay in step with the
    // particles. False when the array cannot grow (the names appended so far stay).
    bool collect_joint_names(const Pose* pose, PointerArray& names) const;
    void detach_model() {
        model_pose = nullptr;
        root_joint = -1;
    }
    // The particle of the piece with the id, or null.
    ClothParticle* find_particle(int32_t piece, int32_t id);

    void clear_settle_request() { settle_pending = false; }
    void set_simulating(bool on, int64_t countdown_us) {
        simulating = on;
        countdown = countdown_us;
    }
    // Resets to the pose, then updates by dt until the settle time runs out; a step dt <= 0 runs
    // no update. Always clears the request.
    void settle(void* context, Pose* pose, float dt);
    void integrate(float h, bool carry);
    void solve_links();
    void resolve_collisions();
    // Carries the root's displacement into the particles; returns `simulating`.
    bool apply_root_motion(Pose* pose);
    // Spheres and capsules placed on their joints (capsules get their ends and radius); mesh
    // colliders skinned anew into their vertex windows when the frame context (an ArenaScope)
    // and the skin source are there, else left without collision meshes.
    void update_colliders(void* context, Pose* pose);
    // Deletes every collider once; groups emptied.
    void destroy_colliders();
    void clear_links();
    // Particles destroyed from the last to the first; count 0.
    void clear_particles();

    // A new particle (constructed in place) or null when the array is full.
    ClothParticle* add_particle();
    // A new link or null when the array is full.
    ClothLink* add_link();

    // The particle and link slots are left unconstructed until add_particle / add_link constructs
    // them: only the first particle_count (link_count) hold objects. A new system so writes none of
    // its ~400 KiB of slots, and a heap block that large keeps its untouched pages unmapped.
    int32_t particle_count = 0;
    int32_t particle_capacity = kClothParticleCapacity;
    union {
        ClothParticle particles[kClothParticleCapacity];
    };
    int32_t link_count = 0;
    int32_t link_capacity = kClothLinkCapacity;
    union {
        ClothLink links[kClothLinkCapacity];
    };
    // Per piece, order name -> the ids of an order list ({NameHandle, DynArray4} entries).
    NameHashMap piece_names[kClothPieceCount];
    float piece_values_a[kClothPieceCount] = {};
    ClothColliderGroup colliders[kClothPieceCount];
    RigComponent* extra_collider = nullptr;
    ClothDefinition* definition = nullptr;
    alignas(16) float reference_position[4] = {0, 0, 0, 0};
    alignas(16) float root_matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Pose* model_pose = nullptr;  // when set, replaces the pose given to update
    const ClothSkinSource* skin_source = nullptr;  // set by the owner
    bool enabled = false;
    bool simulating = true;
    bool frozen = false;
    bool settle_pending = false;
    float root_motion_factor = kClothDefaultRootMotionFactor;
    float time_sum = 0.0f;
    int32_t frame_count = 0;
    int64_t countdown = -1;
    float settle_time = kClothSettleTime;
    alignas(16) float contacts[kClothContactCapacity][4] = {};
    int16_t root_joint = -1;
    float piece_values_b[kClothPieceCount] = {};
    ClothLoadReport report;

private:
    // The link rounds of a frame run over a compact copy: per link its two particle indices and
    // its band (by field, so four links are tested at once), per particle its position, copied
    // in and out around each round. The copy is made once a frame; it does not apply (false)
    // when some link end is not a particle's position, and the links are then solved in place.
    struct LinkLanes {
        alignas(16) int32_t a[kClothLinkCapacity + 4];
        alignas(16) int32_t b[kClothLinkCapacity + 4];
        alignas(16) float lower_sq[kClothLinkCapacity + 4];  // -1: never too short (lower <= 0)
        alignas(16) float upper_sq[kClothLinkCapacity + 4];  // -1: always too long (upper < 0)
        alignas(16) float lower[kClothLinkCapacity + 4];
        alignas(16) float upper[kClothLinkCapacity + 4];
        alignas(16) float share[kClothLinkCapacity + 4];
    };
    // A group's spheres four at a time: centres and reach radii by lane, padded with spheres of
    // reach 0 that nothing touches.
    struct alignas(16) SphereLanes {
        alignas(16) float x[kClothColliderCapacity];
        alignas(16) float y[kClothColliderCapacity];
        alignas(16) float z[kClothColliderCapacity];
        alignas(16) float r[kClothColliderCapacity];
        int32_t count;
    };
    // What the push-outs read that stays fixed while the colliders keep their placement: per
    // group its spheres, per particle its collision radius and group (-1 for a pinned particle,
    // which collisions pass over).
    struct CollisionFrame {
        SphereLanes spheres[kClothPieceCount];
        bool capsules[kClothPieceCount];  // the group has a capsule after its spheres
        float radius[kClothParticleCapacity];
        int8_t group[kClothParticleCapacity];
    };
    void skin_mesh_collider(ArenaScope* scope, const Pose* pose, ClothMeshCollider& mesh) const;
    // Only the mesh colliders skinned anew (spheres and capsules keep their placement); false
    // when the cloth has none.
    bool update_mesh_colliders(void* context, Pose* pose);
    // The link and collision rounds of a started frame.
    void run_rounds(void* context, Pose* pose);
    void prepare_collisions();
    // One collision round; positions from pos (compact, one per particle) or, when null, the
    // particles' own. With pos the particles' collider positions are written only on contact.
    void collide_round(float (*pos)[4]);
    bool prepare_link_lanes();
    void solve_link_lanes();
    void solve_link_round(float (*pos)[4]);
    void solve_links_in_place();
    int32_t lane_count = 0;
    bool lanes_blocked = false;  // the next round tests four links at once
    LinkLanes lanes{};
    alignas(16) float lane_positions[kClothParticleCapacity][4];
    CollisionFrame collision_frame;

    // The frame up to the link rounds (root motion, colliders, targets, the step and the Verlet
    // integration); false when the frame ends there. pose becomes the model's when it is set.
    bool begin_frame(void* context, Pose*& pose, float dt, float* h, bool* started);
    // The follow and joint writes, then the countdown.
    void end_frame(Pose* pose, float h, float dt);
    void read_colliders(lua_State* L, int table, const MorphWeights* weights, const Pose* pose, int32_t group);
    void read_particles(lua_State* L, int table, const MorphWeights* weights, const Pose* pose,
                        const ClothPresetList& presets, const ClothPieceScales& s, float axis_scale, int32_t piece);
    // The piece's links from `first` on sorted by preset value, then each value's run by the
    // order list its preset names.
    void order_links(int32_t first);
    void read_frames(lua_State* L, int table, const Pose* pose, int32_t piece);
    void update_colliders_from(lua_State* L, int table, const MorphWeights* weights, const ClothSavedMatrices* matrices,
                               const Pose* pose, int32_t group);
    void place_morphed_collider(ClothColliderGroup& g, bool capsule, int16_t joint, const Pose* pose,
                                const ClothSavedMatrices* matrices, float radius, float length, const float rotation[4],
                                const float offset[4]);
};
