#pragma once
// The node of the interactive 3-D object trees: a type code, three lists of nodes (children,
// footprint markers, attachments), a local and a world transform (Mat4, column vectors: the
// position is the last column), the render-model instance that shows it and its behaviour flags. Derived
// classes override the virtual operations; the base behaviour of each is documented below.
//
// Also holds the part-key composers of a slot (scene/records/part_keys.cpp) and the slot instance
// geometry builders (scene/records/slot_geometry.cpp), which take the asset context explicitly.
#include <cstdint>

#include "scene/records/interactive_desc.h"
#include "scene/records/name_array_utilities.h"
#include "script/binding/matrix4.h"
#include "script/binding/name_handle.h"
#include "script/binding/name_hash_map.h"
#include "script/binding/transforms.h"

struct InteractiveAssets;
struct PartRunEntry;
struct LuaTableRef;
class ModelInstance;
class JobQueue;
class SetupGraph;

// Type codes of the interactive objects.
#define INTERACTIVE_OBJECT_TYPES(X)                                                                             \
    X(FootprintMarker, 0) X(ConnectionPoint, 1) X(PlainPart, 2) X(PlacedItem, 3) X(SlotFrame, 4) X(SlotLabel, 5) \
    X(SlotPanel, 6) X(SlotComposite, 7) X(SlotHolder, 8) X(GroupRoot, 9) X(GraphFlagObject, 10) X(ZoneObject, 11) \
    X(GroupHandle, 12) X(SlotLink, 13) X(SlotLinkB, 14)
enum class InteractiveObjectType : int32_t {
#define INTERACTIVE_OBJECT_TYPE_ENUM(name, value) k##name = value,
    INTERACTIVE_OBJECT_TYPES(INTERACTIVE_OBJECT_TYPE_ENUM)
#undef INTERACTIVE_OBJECT_TYPE_ENUM
};


class InteractiveObject {
public:
    InteractiveObject(InteractiveAssets* assets, void* model_loader, JobQueue* job_queue, void* user_data, void* model_context,
                      SetupGraph* graph, InteractiveObjectType type);
    InteractiveObject(const InteractiveObject&) = delete;
    InteractiveObject& operator=(const InteractiveObject&) = delete;

    // ---- virtual operations, in table order ----
    virtual void remove_from_graph(SetupGraph* graph);
    // Every child ready, no model awaited, and the model loaded (or, without one, no pending job).
    virtual bool is_ready();
    virtual void write_to_table(LuaTableRef& out);
    virtual LuaTableRef& write_record_to_table(LuaTableRef& out);
    // Loads the parts when needs_loading answers true, then finish_loading(0).
    virtual void begin_load(void* model_loader, JobQueue* job_queue, void* user_data, void* model_context, SetupGraph* graph);
    virtual void on_parts_loaded(int32_t count);
    // Drops what the object shows: the base form releases the model.
    virtual void clear();
    virtual void finish_loading(int32_t value);
    virtual bool needs_loading();
    virtual void on_transform_changed(int32_t flag);
    virtual bool textures_dirty();
    virtual void read_from_table(const LuaTableRef& table);
    virtual void load_parts();
    virtual void apply_model_style(ModelInstance* model);
    virtual void refresh_parts();
    virtual void on_model_loaded(ModelInstance* model);
    virtual void child_model_changed(InteractiveObject* child);
    // World transform from the parent's, the model placed, then children, markers and attachments.
    virtual void update(SetupGraph* graph, float dt);
    // The destructor frees the three lists' storage (not the nodes they point to).
    virtual ~InteractiveObject();

    // ---- non-virtual operations ----
    // Appends a child not yet in `children`: parent set, on_transform_changed(1). A child already
    // there changes nothing.
    void attach_child(InteractiveObject* child);
    // The same for `footprint_markers`.
    void attach_marker(InteractiveObject* marker);
    // Normalised quaternion to the axis columns 0 to 2 (times scale), keeping row 3; then
    // on_transform_changed(1). A zero quaternion leaves the rotation as it was.
    void set_rotation(const float q[4]);
    // Scale, rotation and position (the last column, keeping its w) from a 48-byte transform record.
    void set_transform(const QuatTransform& record);
    // Takes the model in place of the current one (destroyed), shown where the object stands; then
    // tells the parent.
    void set_model(ModelInstance* model);
    // Drops the model, the request ticket and the requested name.
    void release_model();

    // Asks the model loader for the model `name` for `object`. The same name again while a model
    // is shown completes at once with that model. A loaded instance completes at once (at most
    // kMaxNestedRequests completions nest on one thread; deeper ones wait in the job queue), any
    // other waits in the job queue.
    static void request_model(void* model_loader, JobQueue* job_queue, void* model_context, const NameArg& name,
                              InteractiveObject* object);
    static constexpr int32_t kMaxNestedRequests = 8;
    static constexpr uint8_t kTicket[4] = {0x01, 0x00, 0x00, 0x01};
    void mark_erased();
    void clear_erased();

    // ---- part keys of a slot (A the slot's record, P and N its neighbours) ----
    static void write_part_text(const InteractiveAssets& assets, const InteractiveObjectDesc& a, const InteractiveObjectDesc& p,
                                const InteractiveObjectDesc& n, int32_t part, PathString& out);
    static void write_part_text_b(const InteractiveAssets& assets, const InteractiveObjectDesc& a,
                                  const InteractiveObjectDesc& p, const InteractiveObjectDesc& n, int32_t part, PathString& out);
    static void write_extra_part_text(const InteractiveObjectDesc& a, PathString& out);
    static void write_fitting_part_text(const InteractiveObjectDesc& a, int32_t part, PathString& out);
    static void write_mode_part_text(const InteractiveAssets& assets, const InteractiveObjectDesc& a,
                                     const InteractiveObjectDesc& p, const InteractiveObjectDesc& n, PathString& out);
    static void write_mode_part_text_b(const InteractiveAssets& assets, const InteractiveObjectDesc& a,
                                       const InteractiveObjectDesc& p, const InteractiveObjectDesc& n, PathString& out);
    static void write_attachment_text(const InteractiveObjectDesc& a, const InteractiveObjectDesc& p,
                                      const InteractiveObjectDesc& n, PathString& out);
    static void write_fitting_text(const InteractiveObjectDesc& a, PathString& out);
    // The part that links a slot to slot `link_index` (link rule join) and the slot's label (its
    // finish and param_a + 1).
    static void write_linked_part_text(const InteractiveObjectDesc& a, const InteractiveObjectDesc& p,
                                       const InteractiveObjectDesc& n, PathString& out);
    static void write_label_text(const InteractiveObjectDesc& a, PathString& out);
    // part_variant[part] + 1, plus 100 for part 0 of kinds 4 and 5 in slots 0 and 10.
    static int32_t part_key_variant(const InteractiveObjectDesc& a, int32_t part);

    // ---- slot instance geometry ----
    // The run of part `part` of a slot in the instance file, or null.
    static PartRunEntry* find_part_run(InteractiveAssets& assets, const InteractiveObjectDesc& desc, int32_t part);
    // Rebuilds slot buffer `slot` from the slot's parts, placed by `transform` (scale unused).
    static void build_part_geometry(InteractiveAssets& assets, const QuatTransform& transform,
                                    const InteractiveObjectDesc& desc, int32_t slot);
    // The geometry buffer from the 20 slot buffers.
    static void clear_geometry(InteractiveAssets& assets);
    // ((r * 65536 + g * 256 + b) * 128 + s) * 2 with (r, g, b) colour 0 of set 3.
    static uint32_t slot_stamp(const InteractiveObjectDesc& desc, int32_t slot);

    // ---- fields ----
    InteractiveObjectType type;
    float drag_offset[4] = {0, 0, 0, 0};
    uint8_t movable = 1;
    uint8_t extra_flag_a = 1;
    uint8_t hoverable = 1;
    uint8_t highlightable = 1;
    uint8_t extra_flag_b = 0;
    uint8_t part_flag_1 = 0;
    uint8_t pickable = 0;
    uint8_t part_flag_2 = 0;
    uint8_t part_flag_3 = 0;
    uint8_t part_flag_4 = 0;
    uint8_t counts_model_size = 0;
    uint8_t placement_valid = 1;
    uint8_t transform_changed = 1;
    uint8_t model_pending = 0;
    float scale = 1.0f;
    float target_scale = 1.0f;
    PointerArray children;
    PointerArray footprint_markers;
    PointerArray attachments;
    void* model_loader;
    JobQueue* job_queue;
    void* user_data;
    void* model_context;
    SetupGraph* graph;
    InteractiveAssets* assets;
    InteractiveObject* parent = nullptr;
    Mat4 local_transform = Mat4::identity();
    Mat4 world_transform = Mat4::identity();
    ModelInstance* model = nullptr;
    uint8_t highlight_applied = 0;
    uint8_t erase_mark = 0;
    uint8_t needs_reload = 1;
    uint8_t* ticket = nullptr;             // the 4-byte record of the last request, owned
    NameHandle* requested_name = nullptr;  // the name of the last request, owned

    InteractiveObject* child_at(int32_t i) const { return static_cast<InteractiveObject*>(children.pointer(i)); }

private:
    void attach_to(PointerArray& list, InteractiveObject* node);
};

// Sets bit (n mod 32) of a 16-bit word: bits 16 to 31 lie outside it and change nothing.
inline void set_flag_bit16(uint16_t& word, int32_t n) {
    const uint32_t bit = static_cast<uint32_t>(n) & 31u;
    if (bit < 16) word = static_cast<uint16_t>(word | (1u << bit));
}

// The completion a model request hands to the job queue: the object's on_model_loaded(instance).
void model_load_completion(ModelInstance* instance, InteractiveObject* object);
