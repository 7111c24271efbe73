/*
 * Registers the canvas types and lets a host hold a canvas by reference, pass size and layout on
 * to it and draw its text through the attached bridge.
 */
#include "objects/ui/fw_canvas.h"

FwType* FwCanvas::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwCanvas", fw_type_factory_class,
                          [](FwTypeInitContext* c) { c->set_base(FwPanelBase::type()); });
}

FwType* FwCanvasHost::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwCanvasHost", fw_type_factory_class, fw_type_init_empty);
}

FwCanvasHost::FwCanvasHost(FwCanvas* r) : root(r) {
    if (root) root->add_ref();
}

FwCanvasHost::~FwCanvasHost() { detach_root(); }

// Clearing root makes a second call do nothing, so the destructor may follow an explicit detach.
void FwCanvasHost::detach_root() {
    if (root) root->release();
    root = nullptr;
}

void FwCanvasHost::set_size(int32_t w, int32_t h) {
    width = w;
    height = h;
    if (root) root->set_size(static_cast<float>(w), static_cast<float>(h));
}

void FwCanvasHost::layout_update() {
    ++layouts;
    if (root) fw_layout_update(root);
}

void FwCanvasHost::draw(int32_t) {
    ++draws;
    // Reset before the early return, so a draw without a bridge or root does not leave the
    // previous draw's figures standing.
    last_draw = FwTextDrawStats{};
    if (!bridge || !root) return;
    last_draw = fw_draw_text_elements(bridge, root, width, height, fw_cast<FwRectGeometry>(root->clip.get()));
}

namespace {
const FwTypeRegistration s_canvas_types[] = {FwTypeRegistration([] { FwCanvas::type(); }),
                                             FwTypeRegistration([] { FwCanvasHost::type(); })};
}  // namespace
