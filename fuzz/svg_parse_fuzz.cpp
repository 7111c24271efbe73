// Fuzz entry: SVG text to shapes, and the shapes into a vector document as its SVG import makes
// them (paints, points and revisions of the document's shapes from the file's numbers).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/services/service_registry.h"
#include "vector/editor/vector_document.h"
#include "vector/renderer/vector_renderer.h"
#include "vector/svg/svg_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<char> text(data, data + size);
    text.push_back(0);
    // The parser writes into its text: the import reads a copy of its own.
    std::vector<char> imported = text;
    SvgImage::destroy(SvgParser::create(text.data()));
    static ServiceRegistry* registry = new ServiceRegistry();
    static VectorRenderer* renderer = new VectorRenderer(nullptr);
    auto doc = std::make_unique<VectorDocument>();
    doc->load(registry);
    fuzz::consume(static_cast<uint64_t>(doc->import_svg_text(registry, renderer, imported.data())));
    fuzz::expect(!doc->working || doc->working->used <= VectorDocument::kDocumentBytes, "working stream too long");
    return 0;
}

// The seeds are the committed SVG texts; the engine has no writer of its own for them.
std::vector<FuzzSeed> fuzz_seeds() { return {}; }
