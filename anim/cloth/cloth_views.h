#pragma once
// Views through which scripts inspect and tune a character's cloth: one ClothView per host lists,
// per piece, a ClothPresetView for every link preset of the host's definition and a
// ClothParticleView per particle. Editing a preset view copies its values at once into every
// link listed under the particle views of that piece made from that preset. Live views are kept
// in the global view list. Views are reference counted; the last release deletes them. A view's
// script value holds one reference from the push that made it until it is collected.
#include <cstdint>
#include <vector>

#include "anim/cloth/cloth_definition.h"
#include "anim/cloth/cloth_system.h"
#include "script/binding/name_handle.h"
#include "script/binding/script_bound_object.h"

class ClothHost;
struct Pose;

// The values a preset view passes when it changes: stretch to preset_id.
struct ClothPresetValues {
    float stretch, compress, extra4, extra1, extra2, extra5, extra3, stiffness;
    int32_t preset_value, preset_id;
};

class ClothView;

// A counted view that scripts can hold: the collection of its script value gives back the
// reference the push took.
struct CountedView : ScriptBoundObject {
    int32_t references = 0;
    void add_ref() { ++references; }
    // Drops one reference; the last deletes the object.
    void release() {
        if (--references <= 0) delete this;
    }
    void on_script_released() override { release(); }
};

class ClothLinkView : public CountedView {
public:
    explicit ClothLinkView(ClothLink* l) : link(l) {}
    ClothLink* link;
};

class ClothParticleView : public CountedView {
public:
    explicit ClothParticleView(ClothParticle* p) : particle(p) {}
    ~ClothParticleView();
    // Lists a link view (one reference taken).
    void add_link_view(ClothLinkView* view);

    ClothParticle* particle;
    std::vector<ClothLinkView*> link_views;
};

class ClothPresetView : public CountedView {
public:
    ClothPresetView(const ClothLinkPreset& preset, ClothView* owner, int32_t piece);
    ~ClothPresetView();
    // Stores the value into the field and tells the owner view.
    void set_value(float ClothPresetValues::*field, float value);

    ClothPresetValues values;
    NameHandle* preset_name;
    ClothView* owner;
    NameHandle* name;
    int32_t piece;
    bool enabled = false;
};

class ClothView : public CountedView {
public:
    // Preset views of the host's first component's definition and a particle view per particle.
    ClothView(ClothHost* host, const Pose* pose);
    ~ClothView();
    // Every listed link of a particle of that piece whose preset id is the block's takes the
    // block's stretch, compress, extra1, extra2, extra3 and stiffness.
    void on_preset_changed(int32_t piece, const ClothPresetValues& block);

    NameHandle* name;
    ClothHost* host;
    const Pose* pose;
    std::vector<ClothPresetView*> preset_views[kClothPieceCount];
    std::vector<ClothParticleView*> particle_views;
    bool option1 = false, option2 = false, option3 = false;
};

struct ClothViewList {
    static constexpr int32_t kCapacity = 128;
    int32_t count = 0;
    ClothView* views[kCapacity] = {};

    ~ClothViewList() { clear(); }
    // Lists the view with one reference; false (nothing taken) when full.
    bool add(ClothView* view);
    // Drops the first view of the host; the last entry moves into its place.
    bool remove_host(const ClothHost* host);
    // Bit j of each piece's preset mask follows `enabled` of the piece's preset view j.
    void sync_preset_masks();
    void clear();
};

// The global list; when null no views are made.
extern ClothViewList* g_cloth_view_list;

extern LuaBoundClass g_cloth_view_list_class;
extern LuaBoundClass g_cloth_view_class;
extern LuaBoundClass g_cloth_preset_view_class;
extern LuaBoundClass g_cloth_particle_view_class;
extern LuaBoundClass g_cloth_link_view_class;
// Pushes a view through its class; a new script value takes one reference of the view.
int cloth_view_push(lua_State* L, LuaBoundClass& bound, CountedView* view);

// Lists, under each particle view of the view, a link view of every link of the host's first
// component that the particle's description made (its piece, the particle as the moving end).
void cloth_list_particle_links(ClothView* view);
// The view steps of a host: its old view unlisted, a new one made with the links of its particles
// listed, and listed itself (destroyed at once when the list is full); and unlisting alone.
void cloth_host_refresh_view(ClothHost* host, const Pose* pose);
void cloth_host_drop_view(ClothHost* host);
