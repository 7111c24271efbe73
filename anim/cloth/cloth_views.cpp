#include "anim/cloth/cloth_views.h"

#include "anim/cloth/cloth_host.h"
#include "render/pose.h"

ClothViewList* g_cloth_view_list = nullptr;

namespace {
ClothDefinition* definition_of(const ClothHost* host) {
    if (!host || host->count() == 0) return nullptr;
    return static_cast<ClothDefinition*>(host->components[0]->definition);
}
}  // namespace

ClothParticleView::~ClothParticleView() {
    for (size_t i = link_views.size(); i-- > 0;) link_views[i]->release();
}

void ClothParticleView::add_link_view(ClothLinkView* view) {
    view->add_ref();
    link_views.push_back(view);
}

ClothPresetView::ClothPresetView(const ClothLinkPreset& p, ClothView* o, int32_t k)
    : values{p.stretch, p.compress, p.extra4, p.extra1, p.extra2, p.extra5, p.extra3, p.stiffness, p.preset_value, p.preset_id},
      preset_name(name_add_ref(p.second_name)),
      owner(o),
      name(name_add_ref(p.name)),
      piece(k) {}

ClothPresetView::~ClothPresetView() {
    name_release(name);
    name_release(preset_name);
}

void ClothPresetView::set_value(float ClothPresetValues::*field, float value) {
    values.*field = value;
    if (owner) owner->on_preset_changed(piece, values);
}

ClothView::ClothView(ClothHost* h, const Pose* p)
    : name(name_add_ref(p && p->name ? p->name : StringPool::instance().empty())), host(h), pose(p) {
    if (const ClothDefinition* d = definition_of(h))
        for (int32_t k = 0; k < kClothPieceCount; ++k)
            for (int32_t i = 0; i < d->presets[k].count && i < kClothPresetCapacity; ++i) {
                auto* v = new ClothPresetView(d->presets[k].presets[i], this, k);
                v->add_ref();
                preset_views[k].push_back(v);
            }
    if (h && h->count() > 0) {
        ClothSystem* c = h->components[0];
        for (int32_t i = 0; i < c->particle_count; ++i) {
            auto* v = new ClothParticleView(&c->particles[i]);
            v->add_ref();
            particle_views.push_back(v);
        }
    }
}

ClothView::~ClothView() {
    for (ClothParticleView* v : particle_views) v->release();
    // A preset view a script still holds outlives this view: its edits then reach no links.
    for (int32_t k = kClothPieceCount - 1; k >= 0; --k)
        for (size_t i = preset_views[k].size(); i-- > 0;) {
            preset_views[k][i]->owner = nullptr;
            preset_views[k][i]->release();
        }
    name_release(name);
}

void ClothView::on_preset_changed(int32_t piece, const ClothPresetValues& b) {
    for (ClothParticleView* pv : particle_views) {
        if (!pv->particle || pv->particle->piece != piece) continue;
        for (ClothLinkView* lv : pv->link_views) {
            ClothLink* l = lv->link;
            if (!l || l->preset_id != b.preset_id) continue;
            l->stretch = b.stretch;
            l->compress = b.compress;
            l->extra1 = b.extra1;
            l->extra2 = b.extra2;
            l->extra3 = b.extra3;
            l->stiffness = b.stiffness;
        }
    }
}

bool ClothViewList::add(ClothView* view) {
    if (!view || count >= kCapacity) return false;
    view->add_ref();
    views[count++] = view;
    return true;
}

bool ClothViewList::remove_host(const ClothHost* host) {
    for (int32_t i = 0; i < count; ++i) {
        if (views[i]->host != host) continue;
        ClothView* v = views[i];
        views[i] = views[--count];
        views[count] = nullptr;
        v->release();
        return true;
    }
    return false;
}

void ClothViewList::sync_preset_masks() {
    for (int32_t i = 0; i < count; ++i) {
        ClothDefinition* d = definition_of(views[i]->host);
        if (!d) continue;
        for (int32_t k = 0; k < kClothPieceCount; ++k)
            for (size_t j = 0; j < views[i]->preset_views[k].size() && j < 32; ++j) {
                const ClothPresetView* pv = views[i]->preset_views[k][j];
                if (pv->piece < 0 || pv->piece >= kClothPieceCount) continue;
                uint32_t& mask = d->pieces[pv->piece].preset_mask;
                if (pv->enabled) mask |= 1u << j;
                else mask &= ~(1u << j);
            }
    }
}

void ClothViewList::clear() {
    while (count > 0) {
        ClothView* v = views[--count];
        views[count] = nullptr;
        v->release();
    }
}

void cloth_list_particle_links(ClothView* view) {
    if (!view || !view->host || view->host->count() == 0) return;
    ClothSystem* c = view->host->components[0];
    for (ClothParticleView* pv : view->particle_views) {
        const ClothParticle* p = pv->particle;
        for (int32_t i = 0; p && i < c->link_count; ++i) {
            ClothLink& l = c->links[i];
            if (l.piece == p->piece && l.target_id == p->id) pv->add_link_view(new ClothLinkView(&l));
        }
    }
}

void cloth_host_refresh_view(ClothHost* host, const Pose* pose) {
    if (!g_cloth_view_list) return;
    g_cloth_view_list->remove_host(host);
    auto* view = new ClothView(host, pose);
    cloth_list_particle_links(view);
    if (!g_cloth_view_list->add(view)) delete view;
}

void cloth_host_drop_view(ClothHost* host) {
    if (g_cloth_view_list) g_cloth_view_list->remove_host(host);
}
