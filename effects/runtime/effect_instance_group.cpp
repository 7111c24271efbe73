// Instance lists and groups: the intrusive live and removing lists, and the groups that hold the
// instances one parent generated for one child node.
#include "effects/runtime/effect_instance.h"

#include <new>

#include "effects/data/effect_node.h"
#include "effects/runtime/effect_manager.h"

// ---- Lists ----

void EffectInstanceList::append(EffectInstance* instance) {
    instance->previous = tail;
    instance->next = nullptr;
    if (tail)
        tail->next = instance;
    else
        head = instance;
    tail = instance;
    ++count;
}

// The instance must be in this list, since the head, tail and count are adjusted without a check.
// Clearing both links lets it be appended elsewhere.
void EffectInstanceList::unlink(EffectInstance* instance) {
    if (instance->previous)
        instance->previous->next = instance->next;
    else
        head = instance->next;
    if (instance->next)
        instance->next->previous = instance->previous;
    else
        tail = instance->previous;
    instance->previous = instance->next = nullptr;
    --count;
}

// ---- Groups ----

EffectInstanceGroup* EffectInstanceGroup::create(EffectInstanceContainer* container) {
    if (!container) return nullptr;
    auto* g = new EffectInstanceGroup;
    g->manager = container->manager;
    g->node = container->node;
    g->container = container;
    g->global = container->global;
    if (container->groups_tail)
        container->groups_tail->next = g;
    else
        container->groups_head = g;
    container->groups_tail = g;
    g->node->init_group(g, g->manager);
    return g;
}

// A root instance comes from the general heap and takes no pool slot; the others need a slot and
// yield null when the pool refuses one. The instance count rises here and falls only in
// release_removed, so retired instances still count.
EffectInstance* EffectInstanceGroup::create_instance() {
    void* memory;
    if (node->get_type() == kEffectNodeRoot) {
        memory = ::operator new(sizeof(EffectInstance));
    } else {
        memory = manager->take_pool_slot();
        if (!memory) return nullptr;
    }
    auto* instance = new (memory) EffectInstance(manager, node, container);
    live.append(instance);
    ++global->instance_count;
    return instance;
}

void EffectInstanceGroup::retire(EffectInstance* instance) {
    live.unlink(instance);
    removing.append(instance);
}

// Release takes two passes: a dead instance is marked releasing in one and destroyed in the next.
// An instance retired during update n is therefore marked in update n + 1 and freed in n + 2.
void EffectInstanceGroup::release_removed() {
    EffectInstance* i = removing.head;
    while (i) {
        EffectInstance* following = i->next;
        if (i->state == EffectInstanceState::kDead) {
            i->state = EffectInstanceState::kReleasing;
        } else if (i->state == EffectInstanceState::kReleasing) {
            removing.unlink(i);
            // The node type is read before the destructor ends the instance, and it selects the
            // release that matches create_instance.
            const bool pooled = i->node->get_type() != kEffectNodeRoot;
            i->~EffectInstance();
            if (pooled)
                manager->give_pool_slot(i);
            else
                ::operator delete(i);
            --global->instance_count;
        }
        i = following;
    }
}

// Empties the live list into the removing list. Active instances become dead and stop their child
// groups generating; instances already in them live on.
void EffectInstanceGroup::kill_all() {
    while (EffectInstance* i = live.head) {
        live.unlink(i);
        if (i->state == EffectInstanceState::kActive) {
            for (EffectInstanceGroup* g = i->child_groups; g; g = g->next_sibling) g->generation_on = false;
            i->state = EffectInstanceState::kDead;
        }
        removing.append(i);
    }
}
