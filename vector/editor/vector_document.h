#pragma once
// An editable drawing of vector shapes held as one compact stream of at most 8,192 bytes (so it
// fits a graphic item): the frame command, the stored shapes one after the other (each what
// VectorShape::encode writes, ending with the end-of-shape command) and the end byte. One shape
// at a time is edited as the current shape; committing writes it into the stream at its place.
// The document draws itself into a 2,048 x 2,048 view target and each stored shape into a
// 128 x 128 thumbnail, keeps whole-document snapshots for undo beside the current shape's own
// history, and stores itself into a graphic store.
#include <cstdint>
#include <string>

#include "script/binding/dyn_array.h"
#include "vector/graphics/graphic_item.h"
#include "vector/shapes/shape_history.h"
#include "vector/shapes/vector_shape.h"

class GraphicStore;
class VectorRenderer;
class TextureResource;
struct ServiceRegistry;

struct DocumentSnapshot {
    GraphicData* data;  // owned duplicate of the working stream
    DynArray4 offsets;
    DynArray4 lengths;
    VectorShape* shape;  // owned: the current shape's state and a copy of its history
    int64_t tag;
    uint32_t bytes;  // what the snapshot added to the history's byte estimate
};

class DocumentHistory {
public:
    static constexpr uint32_t kByteLimit = 0x1FFFFF;
    static constexpr uint32_t kSnapshotBytes = 208;

    DocumentHistory() { snapshots.init(-1); }
    ~DocumentHistory() {
        clear();
        snapshots.release();
    }
    DocumentHistory(const DocumentHistory&) = delete;
    DocumentHistory& operator=(const DocumentHistory&) = delete;

    bool push(VectorShape& shape, const GraphicData& working, const DynArray4& offsets, const DynArray4& lengths,
              int64_t tag);
    void drop_after_cursor();
    void clear();
    // The snapshot at the cursor takes the shape's state, keeping its own render target and
    // history objects, whose contents become a copy of the shape's history.
    void store_shape(const VectorShape& shape);

    int32_t count() const { return snapshots.count; }
    DocumentSnapshot& at(int32_t i) const { return snapshots.as<DocumentSnapshot>(i); }

    DynArray<sizeof(DocumentSnapshot)> snapshots;
    int32_t cursor = 0;
    uint32_t byte_total = 0;

private:
    void free_snapshot(DocumentSnapshot& s);
};

class VectorDocument {
public:
    static constexpr uint32_t kDocumentBytes = 8192;
    static constexpr uint32_t kDocumentMargin = 768;
    static constexpr uint32_t kPublishedBytes = kDocumentBytes + kDocumentMargin;
    static constexpr int32_t kViewSize = 2048;
    static constexpr int32_t kThumbnailSize = 128;
    static constexpr const char* kViewTargetName = "vector document view";
    static constexpr const char* kThumbnailPattern = "vector document shape %d";
    static constexpr const char* kDefaultItemName = "drawing";
    static constexpr float kRandomColourStep = 0.001f;
    static constexpr float kRandomQuadFactor = 0.5f;

    VectorDocument();
    ~VectorDocument() { destroy(); }
    VectorDocument(const VectorDocument&) = delete;
    VectorDocument& operator=(const VectorDocument&) = delete;

    void destroy();
    void load(ServiceRegistry* registry);
    void clear(ServiceRegistry* registry);
    void open_item(ServiceRegistry* registry, const GraphicItem* item, VectorRenderer* renderer);
    bool store_into(GraphicItem& item, GraphicStore& store);
    bool render(ServiceRegistry* registry, VectorRenderer* renderer);

    bool add_first_shape(ServiceRegistry* registry, VectorRenderer* renderer);
    bool has_room() const;
    bool insert_shape(ServiceRegistry* registry, VectorRenderer* renderer, int32_t index);
    bool replace_shape(ServiceRegistry* registry, VectorRenderer* renderer, int32_t index);
    bool remove_shape(int32_t index);
    bool move_shape(ServiceRegistry* registry, VectorRenderer* renderer, int32_t index, int32_t direction);
    bool decode_shape(int32_t index);
    bool redraw_thumbnail(ServiceRegistry* registry, VectorRenderer* renderer, int32_t index);
    TextureResource* thumbnail(int32_t index) const;

    int32_t bytes_used() const;
    int32_t total_size() const;
    int32_t spliced_size() const;
    void update_budget() { shape.byte_budget = static_cast<int32_t>(kDocumentBytes) - bytes_used(); }

    void push_history(ServiceRegistry* registry, int64_t tag);
    bool undo(ServiceRegistry* registry, VectorRenderer* renderer);
    bool redo(ServiceRegistry* registry, VectorRenderer* renderer);

    bool decode_record_stream(ServiceRegistry* registry, VectorRenderer* renderer, const GraphicItem* item);
    bool can_import(const GraphicItem* item) const;
    // Imports an SVG file read with the standard runtime; the number of shapes stored.
    int32_t parse_svg_file(ServiceRegistry* registry, VectorRenderer* renderer, const char* file_name);
    // The same from SVG text (changed by the parser).
    int32_t import_svg_text(ServiceRegistry* registry, VectorRenderer* renderer, char* text);

    void copy_to_clipboard();
    void paste_clipboard();
    void transform(ShapePoint2 offset, ShapePoint2 scale, const float* colour);
    // One line per command of the working stream: the opcode and its operands (coordinates
    // decoded, colours as bytes). export_text writes it to the named file of the registry's file
    // system; nothing happens without one or when the file cannot be opened.
    std::string stream_text() const;
    void export_text(ServiceRegistry* registry, const char* file_name);
    // Ten random two-path shapes, each inserted after the shape of its pass number (or after the
    // last shape while the document holds fewer); the last insert's result.
    bool fill_random(ServiceRegistry* registry, VectorRenderer* renderer);

    int32_t shape_count() const { return shape_offsets.count; }
    int32_t shape_offset(int32_t i) const { return shape_offsets.as<int32_t>(i); }
    int32_t shape_length(int32_t i) const { return shape_lengths.as<int32_t>(i); }
    bool is_stored(int32_t i) const { return i >= 0 && i < shape_count(); }

    DocumentHistory* history = nullptr;
    int32_t revision = 0;
    VectorShape shape;
    VectorShape clipboard;
    GraphicItem item;
    GraphicData* working = nullptr;    // capacity 8,192
    GraphicData* published = nullptr;  // room for 8,960
    TextureResource* view_target = nullptr;
    DynArray4 shape_offsets;
    DynArray4 shape_lengths;
    DynArray8 thumbnails;  // TextureResource*
    uint8_t dirty = 0;

private:
    void acquire_view_target(ServiceRegistry* registry);
    void release_thumbnails();
    void empty_tables();
    void allocate_streams();
    void free_streams();
    void publish();
    // The working stream becomes these bytes (at most 8,192).
    void set_working(const uint8_t* bytes, uint32_t n);
    void draw_thumbnail(ServiceRegistry* registry, VectorRenderer* renderer, int32_t slot, const uint8_t* bytes,
                        uint32_t n);
    void empty_current_shape();
    void restore(ServiceRegistry* registry, VectorRenderer* renderer, const DocumentSnapshot& s);
    int64_t document_tag() const;
    int64_t shape_tag() const;
};

// The shape goes into the document's current history entry; with a history, a snapshot is
// pushed under the tag as well.
void vector_shape_commit(VectorShape& shape, VectorDocument& document);
void vector_shape_commit_with_history(VectorShape& shape, VectorDocument& document, int64_t tag);
// Copies the shape's editable state (revision, index, budget, paints, deep paths); the target's
// own render target and history are kept.
void copy_shape_state(VectorShape& target, const VectorShape& source);
