/*
 * Records the layers of a refresh while hashing their contents, and keeps the bounded list of
 * compositor jobs. The hash depends on the order of layers, and comparing it between refreshes
 * works only if each starts with begin_layers. The queue stores plain pointers and leaves the
 * jobs' reference counts alone.
 */
#include "anim/appearance/appearance_compositor.h"

namespace {
uint32_t fold_name(uint32_t h, const NameHandle* name) {
    if (name) h = fnv1a_fold(h, name->c_str(), name->length());
    return fnv1a_fold(h, "", 1);  // the terminator keeps ("ab", "c") apart from ("a", "bc")
}
}  // namespace

void AppearanceCompositor::add_layer(const CompositorLayer& layer) {
    uint32_t h = fold_name(layer_hash, layer.texture);
    h = fold_name(h, layer.mask);
    // A layer value left out of this array could change without changing the hash, and the old
    // composite would then pass for current.
    const float values[] = {layer.blend,     layer.offset,    layer.tint_a[0], layer.tint_a[1], layer.tint_a[2],
                            layer.tint_a[3], layer.tint_b[0], layer.tint_b[1], layer.tint_b[2], layer.tint_b[3],
                            layer.rect[0],   layer.rect[1],   layer.rect[2],   layer.rect[3],   layer.scale,
                            layer.value_e,   layer.value_d};
    layer_hash = fnv1a_fold(h, values, sizeof(values));
    layers.push_back(PaintLayer::of(layer));
    ++refresh_layers;
    ++layers_added;
}

void AppearanceCompositor::add_named_layer(NameHandle* name, const float rect[4]) {
    // The "n" tag sets a named layer apart from an ordinary one.
    const uint32_t h = fold_name(fnv1a_fold(layer_hash, "n", 1), name);
    layer_hash = fnv1a_fold(h, rect, 16);
    layers.push_back(PaintLayer::named_picture(name, rect));
    ++refresh_layers;
    ++layers_added;
}

bool AppearanceCompositorQueue::push(AppearanceCompositor* job) {
    if (count >= kCapacity) return false;
    jobs[count++] = job;
    return true;
}

bool AppearanceCompositorQueue::remove(AppearanceCompositor* job) {
    for (int32_t i = 0; i < count; ++i) {
        if (jobs[i] != job) continue;
        // Closes the gap: A, B, C without B becomes A, C, null.
        for (int32_t j = i + 1; j < count; ++j) jobs[j - 1] = jobs[j];
        jobs[--count] = nullptr;
        return true;
    }
    return false;
}
