#pragma once
// The setup scene's interactive part, as the scene uses it: the asset context built from the
// scene's five script tables (item catalogue, style table, name lists, level tables and group
// templates), from which the scene names the resources of a group's slots (the part keys of the
// slot objects) and into whose twenty slot buffers and geometry buffer it bakes the group's
// instance geometry. The interactive objects implement it and install the maker that the scene's
// script class calls; parts come from the engine heap (graph_new) and the scene frees them.
#include <cstdint>

#include "script/binding/name_handle.h"
#include "script/binding/transforms.h"

struct InteractiveObjectDesc;
struct lua_State;
class SceneContext;

// The resource texts of a description's sub-parts that the scene creates objects for.
enum class SetupPartText : uint8_t {
    kPanel,       // list A: panel `part` (needs the neighbours and the asset context)
    kPanelB,      // list B: the second panel of `part`
    kSideLink,    // objects G and H: side link `part` of a fitting style
    kLinked,      // object C: the part linking the slot to another
    kExtra,       // object D
    kAttachment,  // object E
    kFitting,     // object F: the attachment's fitting
    kLabel,       // object I
};

class SetupSceneParts {
public:
    SetupSceneParts(void* context, void* second_context) : context_(context), second_(second_context) {}
    virtual ~SetupSceneParts() = default;
    SetupSceneParts(const SetupSceneParts&) = delete;
    SetupSceneParts& operator=(const SetupSceneParts&) = delete;

    void* context() const { return context_; }
    void* second_context() const { return second_; }

    // True once the instance file has arrived (or none was asked for) while the geometry buffer
    // is still held: after the bake frees it the part no longer reports loaded.
    virtual bool is_loaded() = 0;
    // The matching name of resource slot `slot` for the graph's choice `wanted` (lower case).
    virtual void matching_name(int32_t slot, int32_t wanted, PathString& out) const = 0;
    // The item catalogue's name of an item id, or null.
    virtual const char* item_name(int32_t id) const = 0;
    // The resource text `which` of description `d` (p and n its ring neighbours) and sub-part `part`.
    virtual void part_text(SetupPartText which, const InteractiveObjectDesc& d, const InteractiveObjectDesc& p,
                           const InteractiveObjectDesc& n, int32_t part, PathString& out) const = 0;

    // Rebuilds slot buffer `part` from the description's part runs placed by `placement`.
    virtual void build_part_geometry(const QuatTransform& placement, const InteractiveObjectDesc& d, int32_t part) = 0;
    // Gathers the twenty slot buffers into the geometry buffer.
    virtual void clear_geometry() = 0;
    // The geometry blob: a record count, then the gathered records (null once freed).
    virtual const uint8_t* geometry() const = 0;
    virtual uint32_t geometry_size() const = 0;
    virtual bool part_buffer_held(int32_t part) const = 0;

    // Frees the geometry buffer and the twenty slot buffers.
    virtual void free_buffers() = 0;
    // Gives back the instance file, textures, names and buffers the asset context holds.
    virtual void release_resources() = 0;

private:
    void* context_;
    void* second_;
};

// Makes the interactive part from the five part values at stack index `first` onward (all five
// nil: an empty asset context); malformed tables raise script errors before anything is made.
// `loading` brings the part's instance file and style textures.
using SetupScenePartsMaker = SetupSceneParts* (*)(lua_State* L, int first, SceneContext* context, void* second_context,
                                                   SceneContext* loading);
extern SetupScenePartsMaker g_setup_scene_parts_maker;
