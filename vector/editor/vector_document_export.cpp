// Two developer aids of the vector document: a text listing of the working stream, one command a
// line, and a generator of random test drawings.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/services/service_registry.h"
#include "script/binding/file_system.h"
#include "vector/editor/vector_document.h"
#include "vector/shapes/path_stream.h"

namespace {

// Lists a document's command stream as text and fills a document with random shapes. stream_text
// walks the working bytes command by command, formatting operands through the two append helpers,
// and export_text writes the result to a file. fill_random works through the document's current
// shape: each pass draws two paths into it and calls insert_shape. A point takes four operand
// bytes, two for each coordinate.
void append_point(std::string& out, const uint8_t* p) {
    char text[48];
    std::snprintf(text, sizeof text, " %.3f %.3f", static_cast<double>(decode_coordinate(p)),
                  static_cast<double>(decode_coordinate(p + 2)));
    out += text;
}
void append_bytes(std::string& out, const uint8_t* p, int n) {
    char text[8];
    for (int i = 0; i < n; ++i) {
        // The longest value, 255, gives a space, three digits and the terminator, so five of the
        // eight characters are used.
        std::snprintf(text, sizeof text, " %u", unsigned{p[i]});
        out += text;
    }
}

// Random values of the generator below: a coordinate in 0 to 4,999 and a colour component.
float random_coordinate() { return clamp_coordinate(static_cast<float>(std::rand() % 5000)); }
float random_component() { return static_cast<float>(std::rand() % 1000) * VectorDocument::kRandomColourStep; }
void random_colour(float* c) {
    for (int i = 0; i < 4; ++i) c[i] = random_component();
}

}  // namespace

std::string VectorDocument::stream_text() const {
    std::string out;
    if (!working) return out;
    const uint8_t* b = working->bytes();
    const uint32_t n = working->used;
    uint32_t pos = 0;
    char text[16];
    while (pos < n) {
        const uint8_t op = b[pos];
        const uint32_t len = path_operand_length(op);
        // pos is below n here, so n - pos - 1 cannot wrap. With n = 10 and pos = 6, three bytes
        // follow the opcode, and a command with four operand bytes ends the listing.
        if (len > n - pos - 1) break;  // a command passing the end is not listed
        const uint8_t* o = b + pos + 1;
        std::snprintf(text, sizeof text, "%u", unsigned{op});
        out += text;
        switch (op) {
        case kOpFrame:
            std::snprintf(text, sizeof text, " %u %u", unsigned{read_be16(o)}, unsigned{read_be16(o + 2)});
            out += text;
            append_bytes(out, o + 4, 1);
            break;
        case kOpQuadTo: append_point(out, o); append_point(out, o + 4); break;
        case kOpLineTo:
        case kOpMoveTo: append_point(out, o); break;
        case kOpSolidColour: append_bytes(out, o, 4); break;
        case kOpLinearDefault:
        case kOpRadialDefault: append_bytes(out, o, 8); append_point(out, o + 8); break;
        case kOpBezierTo: append_point(out, o); append_point(out, o + 4); append_point(out, o + 8); break;
        case kOpLinearGradient:
        case kOpRadialGradient: append_bytes(out, o, 8); append_point(out, o + 8); append_point(out, o + 12); break;
        // An opcode without a case still gets its line, holding the number alone, and its operands
        // are skipped below.
        default: break;
        }
        out += '\n';
        pos += 1 + len;
    }
    return out;
}

void VectorDocument::export_text(ServiceRegistry* registry, const char* file_name) {
    FileSystem* fs = registry ? registry->get<FileSystem>(GraphicTable::kFileSystemName) : nullptr;
    if (!fs || !file_name) return;
    FileHandle* h = fs->open(file_name, 1, 0, -1);
    if (!h) return;
    const std::string text = stream_text();
    // The handle's position is moved on by what write returns. An empty listing skips the write,
    // but the file has been opened by then and is still closed.
    if (!text.empty()) h->position += fs->write(h, text.data(), static_cast<int64_t>(text.size()));
    fs->close(h);
}

bool VectorDocument::fill_random(ServiceRegistry* registry, VectorRenderer* renderer) {
    bool result = false;
    for (int32_t pass = 0; pass < 10; ++pass) {
        while (shape.path_count() < 2) {
            auto* p = static_cast<VectorPath*>(shape.paths.insert_at(shape.paths.count));
            if (!p) return result;
            VectorPath::init(p);
        }
        for (int32_t path = 0; path < 2; ++path) {
            // x is drawn into a local first because the order in which call arguments are
            // evaluated is unspecified; this way x takes the earlier random number and y the later
            // one.
            const float x = random_coordinate();
            shape.move_to(x, random_coordinate(), path);
            // Both colours belong to the whole shape, so the values drawn for the second path
            // replace those of the first.
            random_colour(shape.colour);
            random_colour(shape.colour2);
            shape.set_paint_kind(std::rand() % 3);
            for (int i = 0; i < 16; ++i) {
                const float lx = random_coordinate();
                shape.line_to(lx, random_coordinate(), path);
            }
            for (int i = 0; i < 16; ++i) {
                // These lie between 0 and 2,499.5, half the range of the other coordinates.
                const float qx = static_cast<float>(std::rand() % 5000) * kRandomQuadFactor;
                const float qy = static_cast<float>(std::rand() % 5000) * kRandomQuadFactor;
                const float cx = static_cast<float>(std::rand() % 5000) * kRandomQuadFactor;
                shape.quad_to(qx, qy, cx, static_cast<float>(std::rand() % 5000) * kRandomQuadFactor, path);
            }
            for (int i = 0; i < 16; ++i) {
                ShapePoint2 end, c1, c2;
                end.x = random_coordinate(), end.y = random_coordinate();
                c1.x = random_coordinate(), c1.y = random_coordinate();
                c2.x = random_coordinate(), c2.y = random_coordinate();
                shape.bezier_to(end, c1, c2, path);
            }
        }
        // After shape `pass`, or after the last stored shape while the document holds fewer.
        const int32_t after = shape_count() == 0 ? 0 : (pass < shape_count() ? pass : shape_count() - 1);
        // Starting from an empty document, with each insert storing a shape, passes 0, 1 and 2 use
        // index 0, 0 and 1, so the drawing grows at its end.
        result = insert_shape(registry, renderer, after);
    }
    return result;
}
