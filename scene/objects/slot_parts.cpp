// The parts under a slot: the frame's attachment and link, the label and the link's layered
// materials.
#include <cstring>

#include "anim/model_instance.h"
#include "game/records/graphs/setup_graph_script.h"
#include "render/material.h"
#include "render/render_context.h"
#include "render/render_device.h"
#include "scene/objects/object_types.h"
#include "scene/objects/part_styles.h"
#include "scene/records/name_constants.h"
#include "scene/records/part_keys.h"
#include "scene/script/layout_script.h"
#include "script/binding/stack_ref.h"

// Loads the attachment and, on top of it, the fitting held by link. Both are placed by
// transforms[0] of the current record, and the attachment's name also depends on the two
// neighbours.
void SlotFrame::load_parts() {
    const InteractiveObjectDesc* d = slot_ref.current();
    const InteractiveObjectDesc* p = slot_ref.previous();
    const InteractiveObjectDesc* n = slot_ref.next();
    if (!d || !p || !n || !plain_part || !link) return;
    // Without an attachment the fitting goes too, whatever fitting_kind says; its default is 2, so
    // a fresh record would otherwise ask for one.
    if (d->attachment_kind == 0) {
        plain_part->clear();
        link->clear();
        return;
    }
    PathString name;
    name.init();
    InteractiveObject::write_attachment_text(*d, *p, *n, name);
    request_model(model_loader, job_queue, model_context, NameArg(name.data), plain_part);
    place_from_record(*plain_part, d->transforms[0]);
    if (d->fitting_kind == 0) {
        link->clear();
        return;
    }
    name.init();
    InteractiveObject::write_fitting_text(*d, name);
    request_model(model_loader, job_queue, model_context, NameArg(name.data), link);
    link->set_transform(d->transforms[0]);
}

// The label is its own model target, so finish kind 0 clears this object itself rather than a
// child.
void SlotLabel::load_parts() {
    const InteractiveObjectDesc* d = slot_ref.current();
    if (!d) return;
    if (d->finish_kind == 0) {
        clear();
        return;
    }
    // Only a label under a composite that already has an anchor is moved; otherwise it keeps the
    // transform it has. This is why the composite starts the label after its counted parts.
    if (parent && parent->type == InteractiveObjectType::kSlotComposite) {
        if (const InteractiveObject* anchor = static_cast<SlotComposite*>(parent)->anchor) {
            QuatTransform t{};
            // The rotation is taken without scale, and the anchor's scale is then applied
            // separately as a uniform one.
            unit_rotation_of(anchor->local_transform, t.rotation);
            anchor->local_transform.position(t.translation);
            // Keeps the anchor's x and z but drops its height: an anchor at (2, 3, 5) puts the
            // label at (2, 0, 5).
            t.translation[1] = 0.0f;
            t.set_uniform_scale(anchor->scale);
            set_transform(t);
        }
    }
    PathString name;
    InteractiveObject::write_label_text(*d, name);
    request_model(model_loader, job_queue, model_context, NameArg(name.data), this);
}

void SlotLink::on_model_loaded(ModelInstance* m) {
    // The model is set before the checks, so a null result still replaces the previous one; only
    // the material work is skipped.
    set_model(m);
    const InteractiveObjectDesc* d = slot_ref.current();
    if (!m || !d) return;
    // One handler serves two link types: kSlotLink reads param_d, any other type reads param_e.
    const float value = static_cast<float>(type == InteractiveObjectType::kSlotLink ? d->param_d : d->param_e);
    const uint16_t texture = root ? root->layer_textures[0] : 0;
    RenderDevice* device = g_render_system.device;
    for (const ModelInstanceMaterial& e : m->materials) {
        MaterialInstance* mat = e.material;
        if (!mat) continue;
        mat->constants_changed = 1;
        // strstr must not be given a null pointer, so a material without a name is searched as
        // empty text.
        const char* text = mat->name ? mat->name->c_str() : "";
        // The order matters for a name containing both texts: it takes this branch and gets the
        // constants as well as the texture. A param_d of 3 on a kSlotLink is written as (3, 0, 0,
        // 1).
        if (std::strstr(text, kTextA)) {
            mat->set_texture(kSlotT, TextureHandle(texture));
            const float v[4] = {value, 0, 0, 1};
            const float bands[4] = {4.0f, 0, 0, 1};
            part_styles::write_colour(*mat, kParamP1, v);
            part_styles::write_colour(*mat, kParamP2, bands);
        } else if (std::strstr(text, kTextB)) {
            mat->set_texture(kSlotT, TextureHandle(texture));
        }
        // Runs for materials that matched neither text too, as constants_changed was set on each
        // of them. Without a device or immediate context the new values stay on the material and
        // are not uploaded here.
        if (device && device->immediate) mat->upload_dirty(*device->immediate);
    }
}

// ---- description tables ----

void SlotComposite::write_to_table(LuaTableRef& out) {
    if (const InteractiveObjectDesc* d = slot_ref.current())
        InteractiveObjectDesc::to_script_table(*d, out);
    else
        InteractiveObject::write_to_table(out);
}

LuaTableRef& SlotComposite::write_record_to_table(LuaTableRef& out) {
    if (const InteractiveObjectDesc* d = slot_ref.current())
        InteractiveObjectDesc::to_script_table_with_fitting_name(*d, out);
    else
        InteractiveObject::write_to_table(out);
    return out;
}

// Applies the table to the current record, then passes its change flags on to the neighbours,
// whose own part names are composed from this record. All three records must exist before anything
// is read.
void SlotComposite::read_from_table(const LuaTableRef& table) {
    InteractiveObjectDesc* d = slot_ref.current();
    InteractiveObjectDesc* p = slot_ref.previous();
    InteractiveObjectDesc* n = slot_ref.next();
    if (!d || !p || !n) return;
    InteractiveObjectDesc::from_script_table(*d, table);
    for (int k : {0, 1})
        if (d->dirty[k]) p->dirty[k] = n->dirty[k] = 1;
}

void SlotHolder::write_to_table(LuaTableRef& out) {
    if (const InteractiveObjectDesc* d = slot_ref.current())
        InteractiveObjectDesc::to_script_table(*d, out);
    else
        InteractiveObject::write_to_table(out);
}

void SlotHolder::read_from_table(const LuaTableRef& table) {
    InteractiveObjectDesc* d = slot_ref.current();
    InteractiveObjectDesc* p = slot_ref.previous();
    InteractiveObjectDesc* n = slot_ref.next();
    if (!d || !p || !n) return;
    InteractiveObjectDesc::from_script_table(*d, table);
    // Here flag 3 alone spreads, and it raises the neighbours' dirty[0] as well, the flag
    // SlotComposite::needs_loading tests.
    if (d->dirty[3]) {
        for (InteractiveObjectDesc* x : {p, n}) x->dirty[0] = x->dirty[3] = 1;
    }
}

// The group's fields under the keys its table reader takes, so a table written here reads back.
void GroupRoot::write_to_table(LuaTableRef& out) {
    // The base fields are written first, so a root without a group still yields those.
    InteractiveObject::write_to_table(out);
    if (!group) return;
    lua_State* L = out.state;
    // Must be an absolute stack index: a relative one such as -1 would name the value just pushed
    // instead of the table. Each lua_setfield pops that value, which keeps the stack level.
    const int t = out.index;
    lua_pushstring(L, group->name);
    lua_setfield(L, t, "name");
    lua_pushinteger(L, group->index);
    lua_setfield(L, t, "index");
    const struct {
        const char* key;
        LuaBoundClass* e;
        int32_t value;
    } enums[] = {{"choice_a", &g_setup_group_choice_a_enum, group->choice_a},
                 {"choice_b", &g_setup_group_choice_b_enum, group->choice_b},
                 {"level_a", &g_setup_group_level_enum, group->level_a},
                 {"level_b", &g_setup_group_level_enum, group->level_b}};
    for (const auto& k : enums) {
        LuaBinding::push_enum_value(L, &k.e->descriptor, k.value);
        lua_setfield(L, t, k.key);
    }
    // A group without a layout gets no "layout" key at all.
    if (group->layout) {
        LuaBinding::push_object(L, &g_interactive_layout_class.descriptor, group->layout);
        lua_setfield(L, t, "layout");
    }
}

void GroupRoot::read_from_table(const LuaTableRef& table) {
    // Without a group there is no record to fill, and the table is ignored.
    if (group) setup_group_from_table(table.state, table.index, *group);
}
