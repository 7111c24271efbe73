// Layout documents of the interface: the text is parsed into an element tree; an accepted tree
// is walked (every element counted, names and sizes read) and released, a refused one must come
// with its error text.
#include <string>

#include "fuzz/fuzz_support.h"
#include "objects/ui/fw_view.h"

namespace {

uint64_t walk(FwElement* e, int32_t depth) {
    fuzz::expect(depth < kFwLayoutMaxDepth, "an accepted tree deeper than the limit");
    uint64_t n = 1 + static_cast<uint64_t>(e->width + e->height);
    for (uint32_t i = 0; i < e->child_count(); ++i) {
        fuzz::expect(e->child_at(i)->parent == e, "a child without its parent");
        n += walk(e->child_at(i), depth + 1);
    }
    return n;
}

}  // namespace

std::vector<FuzzSeed> fuzz_seeds() {
    auto seed = [](const char* name, const std::string& text) {
        return FuzzSeed{name, std::vector<uint8_t>(text.begin(), text.end())};
    };
    return {
        seed("menu.layout",
             "# the menu screen\nvisual name=root w=1280 h=720\n  visual name=panel x=10 y=20 w=300 h=200 fill=202020ff clip=1\n"
             "    visual name=button x=10 y=10 w=100 h=40 fill=ff0000ff image=icons/accept\n"
             "    visual name=label x=10 y=60 w=100 h=20 hidden=1 opacity=0.5\n"),
        seed("jump.layout", "visual name=root\n      visual name=deep\n"),
        seed("two_roots.layout", "visual name=a\nvisual name=b\n"),
        seed("bad_values.layout", "visual w=-1 fill=12345 clip=2 opacity=3\n"),
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::begin_input(data, size);
    std::string error;
    FwElement* root = fw_parse_layout(reinterpret_cast<const char*>(data), size, &error);
    if (root) {
        fuzz::expect(error.empty(), "an accepted document with an error text");
        fuzz::consume(walk(root, 0));
        root->release();
    } else {
        fuzz::expect(!error.empty(), "a refused document without an error text");
    }
    return 0;
}
