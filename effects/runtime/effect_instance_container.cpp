// Containers and the per-play record: one container per node per play, holding that node's
// groups, and the play's generator and containers by draw index.
#include "effects/runtime/effect_instance.h"

#include "effects/data/effect_node.h"
#include "effects/runtime/effect_manager.h"

// ---- The per-play record ----

float EffectInstanceGlobal::random() {
    // Unsigned arithmetic lets the product wrap, and the mask keeps the stored state from 0 to
    // 2^31 - 1, so the remainder below is never negative. From state 0 the next state is 12345 and
    // the result is 12345 * kRandomScale.
    const uint32_t s = static_cast<uint32_t>(random_state) * 1103515245u + 12345u;
    random_state = static_cast<int32_t>(s & 0x7FFFFFFFu);
    return static_cast<float>(random_state % 32767) * kRandomScale;
}

// An index outside the table is ignored, and a later container with the same index replaces the
// earlier one. EffectManager::draw_snapshot walks a non-empty table instead of the tree, so a
// container missing from it is not drawn there.
void EffectInstanceGlobal::register_container(int32_t draw_index, EffectInstanceContainer* container) {
    if (draw_index >= 0 && static_cast<size_t>(draw_index) < containers_by_index.size())
        containers_by_index[static_cast<size_t>(draw_index)] = container;
}

// ---- Containers ----

EffectInstanceContainer::EffectInstanceContainer(EffectManager* m, EffectNode* n, EffectInstanceGlobal* g)
    : manager(m), node(n), global(g), child_count(n->get_child_count()) {}

// Children were built in blocks taken from the manager, so each needs an explicit destructor call
// before its block goes back; that call repeats the work one level down. child_count is set before
// the array exists, hence the test for null children.
EffectInstanceContainer::~EffectInstanceContainer() {
    destroy_all(false);
    for (int32_t i = 0; i < child_count; ++i) {
        if (!children || !children[i]) continue;
        children[i]->~EffectInstanceContainer();
        manager->free_block(children[i]);
    }
    manager->free_block(children);
    children = nullptr;
}

// Computes sines and cosines for the live instances, four at a time, and stores them in z, x, y
// order with the angles they came from in rotation_key. Six instances make a batch of four and one
// of two, whose spare lanes hold zero.
void EffectInstanceContainer::prepare_rotations(const EffectInstanceGroup& group) {
    const int32_t kind = group.node->rotation.kind;
    if (group.node->get_type() == kEffectNodeRoot || (kind != 0 && kind != 1 && kind != 2)) return;
    EffectInstance* batch[4];
    int32_t n = 0;
    const auto work_out = [&] {
        EffectVec3 angles[4];
        EffectFloat4 z = {0, 0, 0, 0}, x = z, y = z;
        for (int32_t k = 0; k < n; ++k) {
            angles[k] = batch[k]->euler_angles();
            z[k] = angles[k].z, x[k] = angles[k].x, y[k] = angles[k].y;
        }
        EffectFloat4 sz, cz, sx, cx, sy, cy;
        effect_sincos4(z, &sz, &cz);
        effect_sincos4(x, &sx, &cx);
        effect_sincos4(y, &sy, &cy);
        for (int32_t k = 0; k < n; ++k) {
            EffectInstance& i = *batch[k];
            i.rotation_key = angles[k];
            i.rotation_sines[0] = sz[k], i.rotation_sines[1] = sx[k], i.rotation_sines[2] = sy[k];
            i.rotation_cosines[0] = cz[k], i.rotation_cosines[1] = cx[k], i.rotation_cosines[2] = cy[k];
        }
        n = 0;
    };
    for (EffectInstance* i = group.live.head; i; i = i->next) {
        batch[n++] = i;
        if (n == 4) work_out();
    }
    if (n > 0) work_out();
}

// Instances retired in earlier passes are released before the live ones move on, and a group's
// time grows only after its instances have been updated. The child containers follow once this
// container's groups are done.
void EffectInstanceContainer::update(float delta, bool shown, bool generate, EffectColourOption colour_option) {
    for (EffectInstanceGroup* g = groups_head; g; g = g->next) {
        g->release_removed();
        // The sines' long chains of dependent steps overlap across the batch instead of holding
        // up each instance's update in turn.
        if (shown || g->node->force.kind != 0) prepare_rotations(*g);
        EffectInstance* i = g->live.head;
        // The successor is read first because retire moves the instance to the removing list,
        // which clears its next link.
        while (i) {
            EffectInstance* following = i->next;
            i->update(delta, shown, generate, colour_option);
            if (i->state != EffectInstanceState::kActive) g->retire(i);
            i = following;
        }
        g->time += delta;
    }
    remove_empty_groups();
    for (int32_t c = 0; c < child_count; ++c)
        if (children[c]) children[c]->update(delta, shown, generate, colour_option);
}

void EffectInstanceContainer::draw(bool recursive, EffectColourOption colour_option) {
    const int32_t type = node->get_type();
    if (type != kEffectNodeRoot && type != kEffectNodeNoDraw) {
        int64_t count = 0;
        for (EffectInstanceGroup* g = groups_head; g; g = g->next) count += g->live.count;
        if (count > 0) {
            node->begin_render(static_cast<int32_t>(count), manager);
            for (EffectInstanceGroup* g = groups_head; g; g = g->next) {
                node->begin_group(g, manager);
                // New instances are appended at the tail, so order 0 draws the oldest first and
                // any other order the newest first.
                const bool forward = node->draw_order == 0;
                for (EffectInstance* i = forward ? g->live.head : g->live.tail; i;
                     i = forward ? i->next : i->previous) {
                    if (i->state != EffectInstanceState::kActive || !node->visible) continue;
                    // An instance whose stamp is not from the current update has its matrix
                    // recalculated with a zero step before it is drawn.
                    if (i->update_stamp != manager->update_counter()) i->calc_matrix(0.0f, colour_option);
                    node->render_instance(i, i->next, manager);
                }
                node->end_group(g, manager);
            }
            node->end_render(manager);
        }
    }
    if (recursive)
        for (int32_t c = 0; c < child_count; ++c)
            if (children[c]) children[c]->draw(true, colour_option);
}

void EffectInstanceContainer::kill_all(bool recursive) {
    for (EffectInstanceGroup* g = groups_head; g; g = g->next) g->kill_all();
    if (recursive)
        for (int32_t c = 0; c < child_count; ++c)
            if (children[c]) children[c]->kill_all(true);
}

// Frees at once what normally takes several updates: the first release pass turns dead instances
// into releasing ones, the second destroys them. Parents go before children, because killing a
// parent instance switches off generation in its child groups, and a group still generating is not
// deleted.
void EffectInstanceContainer::destroy_all(bool recursive) {
    kill_all(false);
    for (EffectInstanceGroup* g = groups_head; g; g = g->next) {
        g->kill_all();
        g->release_removed();
        g->release_removed();
    }
    remove_empty_groups();
    if (recursive)
        for (int32_t c = 0; c < child_count; ++c)
            if (children[c]) children[c]->destroy_all(true);
}

void EffectInstanceContainer::remove_empty_groups() {
    EffectInstanceGroup* previous = nullptr;
    EffectInstanceGroup* g = groups_head;
    while (g) {
        EffectInstanceGroup* following = g->next;
        // A group with no live instance stays while it may still generate, or while a retired
        // instance waits in its removing list.
        if (!g->generation_on && g->live.count == 0 && g->removing.count == 0) {
            if (previous)
                previous->next = following;
            else
                groups_head = following;
            if (groups_tail == g) groups_tail = previous;
            delete g;
        } else {
            previous = g;
        }
        g = following;
    }
}

void EffectInstanceContainer::set_age_all(float new_age) {
    for (EffectInstanceGroup* g = groups_head; g; g = g->next)
        for (EffectInstance* i = g->live.head; i; i = i->next)
            if (i->state == EffectInstanceState::kActive) i->age = new_age;
    for (int32_t c = 0; c < child_count; ++c)
        if (children[c]) children[c]->set_age_all(new_age);
}

// Multiplies in place, so a second call on unchanged matrices would apply the base twice. The root
// is left out because callers read and write its matrix as the play's own transform, and culling
// adds the base itself.
void EffectInstanceContainer::apply_base_matrix(const EffectMat43& base) {
    if (node->get_type() != kEffectNodeRoot)
        for (EffectInstanceGroup* g = groups_head; g; g = g->next)
            for (EffectInstance* i = g->live.head; i; i = i->next)
                if (i->state == EffectInstanceState::kActive) effect_mat43_mul(&i->global_matrix, i->global_matrix, base);
    for (int32_t c = 0; c < child_count; ++c)
        if (children[c]) children[c]->apply_base_matrix(base);
}
