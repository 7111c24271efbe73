/*
 * Edits a vector graphic as one framed byte stream, in which the stored shapes lie back to back
 * and two parallel tables give their offsets and lengths. An edit encodes the current shape,
 * rebuilds or shifts the working stream, mends the tables and copies the result to the published
 * stream. Rendering then splices the unsaved current shape into that published copy and draws it
 * into the view target. Undo and redo choose between the document's snapshots and the shape's own
 * history by comparing tags. The streams come from allocate_streams, so load has to run before the
 * editing methods can do anything.
 */
#include "vector/editor/vector_document.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "platform/services/service_registry.h"
#include "render/render_device.h"
#include "render/texture_resource.h"
#include "vector/graphics/graphic_store.h"
#include "vector/renderer/vector_renderer.h"

namespace {

TextureResourceTable* targets_of(ServiceRegistry* registry) {
    return registry ? registry->get<TextureResourceTable>(kVectorTextureTableName) : nullptr;
}

// Gives the reference back through the texture's owner and nulls the caller's pointer, so a second
// call does nothing. A texture without an owner is merely forgotten.
void release_target(TextureResource*& t) {
    if (t && t->owner) t->owner->release(t);
    t = nullptr;
}

// A named target: the existing one (a reference taken) or a new one.
TextureResource* named_target(TextureResourceTable* table, const char* name, int32_t size) {
    if (!table) return nullptr;
    if (TextureResource* t = table->find(name)) return t;
    return table->create(name, size, size, kTextureFormatColour);
}

// Draws a stream into a target and reports failure when the device, renderer, data or target is
// absent. The renderer's vector view is created on the first draw that needs it.
bool draw_stream(ServiceRegistry* registry, VectorRenderer* renderer, const GraphicData* data, TextureResource* target) {
    RenderDevice* device = registry ? registry->get<RenderDevice>(kVectorRenderDeviceName) : nullptr;
    if (!device || !renderer || !target || !data) return false;
    if (!renderer->vg_view && !renderer->create_vg(device)) return false;
    return renderer->draw_shape(device, data, texture_resource_handle(target), kNoTexture, g_hide_user_graphics != 0);
}

GraphicData* duplicate_block(const GraphicData& src, uint32_t capacity) {
    GraphicData* d = GraphicData::allocate(capacity);
    if (!d) return nullptr;
    // The copied length is held to both blocks' capacities, so neither a used count above the
    // source's capacity nor a smaller destination can push the copy out of bounds.
    const uint32_t n = std::min(uint32_t{src.used}, std::min(uint32_t{src.capacity}, capacity));
    std::memcpy(d->bytes(), src.bytes(), n);
    d->used = n;
    return d;
}

bool copy_table(DynArray4& out, const DynArray4& in) {
    out.init(-1);
    if (in.count == 0) return true;
    // Reserves the larger of capacity and count, so the copy keeps the source's spare room and the
    // four-byte entries fit even if its capacity reads lower than its count.
    if (!out.reserve(in.capacity > in.count ? in.capacity : in.count)) return false;
    std::memcpy(out.data, in.data, static_cast<size_t>(in.count) * 4);
    out.count = in.count;
    return true;
}

// A position outside the table is pulled to the nearest end, so passing the count appends. When
// the table cannot grow the value is dropped without notice.
void insert_int(DynArray4& a, int32_t at, int32_t v) {
    if (at < 0) at = 0;
    if (at > a.count) at = a.count;
    if (void* p = a.insert_at(at)) std::memcpy(p, &v, 4);
}
// Closes the gap by shifting the later entries down one place, which keeps their order. An index
// outside the table changes nothing.
void remove_int(DynArray4& a, int32_t at) {
    if (at < 0 || at >= a.count) return;
    std::memmove(a.at(at), a.at(at + 1), static_cast<size_t>(a.count - at - 1) * 4);
    a.count -= 1;
}

// Encodes the shape into a buffer.
std::vector<uint8_t> encoded(const VectorShape& s) {
    std::vector<uint8_t> out(static_cast<size_t>(s.encoded_size()));
    // An empty shape yields an empty vector, and encode is not called with a buffer of no size.
    if (!out.empty()) s.encode(out.data());
    return out;
}

}  // namespace

// Copies the colours, gradient, budget and paths but leaves the target's history alone; callers
// that want the history copy it separately. Copying a shape onto itself has to return early,
// because freeing the target's paths would destroy the source before it was read.
void copy_shape_state(VectorShape& target, const VectorShape& source) {
    if (&target == &source) return;
    target.revision = source.revision;
    target.source_index = source.source_index;
    target.byte_budget = source.byte_budget;
    std::memcpy(target.colour, source.colour, sizeof target.colour);
    target.paint_kind = source.paint_kind;
    std::memcpy(target.colour2, source.colour2, sizeof target.colour2);
    target.gradient_start = source.gradient_start;
    target.gradient_end = source.gradient_end;
    free_path_list(target.paths);
    target.paths.init(-1);
    copy_paths(target.paths, source.paths);
}

// ---- History ----

void DocumentHistory::free_snapshot(DocumentSnapshot& s) {
    GraphicData::release(s.data);
    s.data = nullptr;
    s.offsets.release();
    s.lengths.release();
    delete s.shape;
    s.shape = nullptr;
}

// Removes the entries an undo has stepped back over, newest first, so that the entry at the cursor
// becomes the last one.
void DocumentHistory::drop_after_cursor() {
    // A dropped snapshot takes its bytes off the estimate, so that the limit keeps measuring what
    // the history holds.
    while (snapshots.count > cursor + 1 && snapshots.count > 0) {
        DocumentSnapshot& s = at(snapshots.count - 1);
        // The subtraction is capped at the running total, so the estimate stops at zero instead of
        // wrapping round.
        byte_total -= std::min(byte_total, s.bytes);
        free_snapshot(s);
        snapshots.count -= 1;
    }
}

void DocumentHistory::clear() {
    for (int32_t i = snapshots.count - 1; i >= 0; --i) free_snapshot(at(i));
    snapshots.count = 0;
    // A cursor of 0 with no entries is the state push expects for a first snapshot, which then
    // leaves the cursor where it is.
    cursor = 0;
    byte_total = 0;
}

// Adds a snapshot of the streams and tables after the cursor and moves the cursor onto it. The new
// entry's shape receives its colour, budget and history here but not its paths; store_shape writes
// those into the entry at the cursor.
bool DocumentHistory::push(VectorShape& shape, const GraphicData& working, const DynArray4& offsets,
                           const DynArray4& lengths, int64_t tag) {
    // The limit is tested before the new entry is counted, so one push may take the total past it
    // and the next is refused. A refusal here leaves the entries ahead of the cursor in place.
    if (byte_total > kByteLimit) return false;
    drop_after_cursor();
    if (shape.history) shape.history->drop_after_cursor();
    auto* s = static_cast<DocumentSnapshot*>(snapshots.insert_at(snapshots.count));
    if (!s) return false;
    // The slot is raw array storage, so it is zeroed before its pointers and tables are used.
    std::memset(static_cast<void*>(s), 0, sizeof *s);
    s->tag = tag;
    s->data = duplicate_block(working, working.capacity);
    copy_table(s->offsets, offsets);
    copy_table(s->lengths, lengths);
    s->shape = new (std::nothrow) VectorShape();
    if (s->shape) {
        s->shape->revision = shape.revision;
        s->shape->source_index = shape.source_index;
        s->shape->byte_budget = shape.byte_budget;
        std::memcpy(s->shape->colour, shape.colour, sizeof shape.colour);
        if (shape.history) {
            s->shape->reset_with_history();
            if (s->shape->history) s->shape->history->copy_from(*shape.history);
        }
    }
    // The first snapshot keeps the cursor at 0. Later ones advance it: with three entries and the
    // cursor at 1, the third is dropped, the new one takes its place and the cursor becomes 2,
    // again the last entry.
    if (snapshots.count > 1) cursor += 1;
    // The size is an estimate: the stream's full capacity, four bytes for each reserved table
    // entry and a fixed charge for the snapshot itself. The shape's paths and history are not
    // measured.
    s->bytes = working.capacity + 4u * static_cast<uint32_t>(offsets.capacity + lengths.capacity) + kSnapshotBytes;
    byte_total += s->bytes;
    return true;
}

// Overwrites the shape kept in the entry at the cursor, so that returning to this document
// snapshot also brings back the shape as last committed. It does nothing while the history is
// empty or the entry has no shape.
void DocumentHistory::store_shape(const VectorShape& shape) {
    if (cursor < 0 || cursor >= snapshots.count) return;
    VectorShape* kept = at(cursor).shape;
    if (!kept) return;
    copy_shape_state(*kept, shape);
    kept->copy_history_from(shape);
}

void vector_shape_commit(VectorShape& shape, VectorDocument& document) {
    if (document.history) document.history->store_shape(shape);
}

void vector_shape_commit_with_history(VectorShape& shape, VectorDocument& document, int64_t tag) {
    // The document's copy is written before the shape's history grows, so the snapshot holds that
    // history without the entry pushed next.
    vector_shape_commit(shape, document);
    if (shape.history) shape.history->push(shape, tag);
}

// ---- Document ----

VectorDocument::VectorDocument() {
    item.set_name(kDefaultItemName);
    shape_offsets.init(-1);
    shape_lengths.init(-1);
    thumbnails.init(-1);
}

void VectorDocument::release_thumbnails() {
    for (int32_t i = 0; i < thumbnails.count; ++i) release_target(thumbnails.as<TextureResource*>(i));
    // Resetting the count keeps the array's storage for the next thumbnails; destroy gives the
    // storage itself back.
    thumbnails.count = 0;
}

void VectorDocument::empty_tables() {
    shape_offsets.count = 0;
    shape_lengths.count = 0;
    release_thumbnails();
}

void VectorDocument::destroy() {
    release_thumbnails();
    thumbnails.release();
    release_target(view_target);
    free_streams();
    delete history;
    history = nullptr;
    shape_offsets.release();
    shape_lengths.release();
    shape.destroy();
    clipboard.destroy();
}

void VectorDocument::free_streams() {
    // The item borrows one of these streams, so its pointer is cleared before they are released
    // and cannot dangle. Data from elsewhere is left in place.
    if (item.data == working || item.data == published) item.data = nullptr;
    GraphicData::release(working);
    GraphicData::release(published);
    working = published = nullptr;
}

void VectorDocument::allocate_streams() {
    free_streams();
    working = GraphicData::allocate(kDocumentBytes);
    published = GraphicData::allocate(kPublishedBytes);
    if (working) {
        // The working stream starts as a frame around no shapes, so the editing code can rely on
        // the frame bytes being there even in an empty document.
        working->used = frame_path_stream(working->bytes(), 0);
    }
    if (published) published->used = 0;
    // The item shows the published stream, so what it displays changes on publish or render and
    // not while the working bytes are being rearranged.
    item.data = published;
}

void VectorDocument::acquire_view_target(ServiceRegistry* registry) {
    release_target(view_target);
    view_target = named_target(targets_of(registry), kViewTargetName, kViewSize);
}

void VectorDocument::empty_current_shape() { shape.reset(); }

// Starts a fresh document: shape, clipboard, streams, tables and history are all replaced. If the
// history cannot be allocated the document still works, since its users here test for null.
void VectorDocument::load(ServiceRegistry* registry) {
    acquire_view_target(registry);
    shape.reset_with_history();
    clipboard.reset();
    clipboard.byte_budget = static_cast<int32_t>(kDocumentBytes);
    allocate_streams();
    update_budget();
    empty_tables();
    dirty = 1;
    delete history;
    history = new (std::nothrow) DocumentHistory();
    revision = 0;
}

// Empties the stored document but, unlike load, leaves the current shape and the clipboard as they
// are and reuses the history object.
void VectorDocument::clear(ServiceRegistry* registry) {
    acquire_view_target(registry);
    allocate_streams();
    update_budget();
    dirty = 1;
    empty_tables();
    if (history) history->clear();
    revision = 0;
}

// Replaces the published bytes with the working ones, which also removes a current shape that
// render had spliced in.
void VectorDocument::publish() {
    if (!working || !published) return;
    const uint32_t n = std::min(uint32_t{working->used}, kPublishedBytes);
    std::memcpy(published->bytes(), working->bytes(), n);
    published->used = n;
    // The capacity field is lowered to the content, though the block was allocated with
    // kPublishedBytes. Code that writes more into it must therefore check against that constant
    // and not against this field.
    published->capacity = n;
}

// Input longer than the document is cut off, so the editing methods check the size first and
// refuse instead. The move tolerates a source that overlaps the working stream.
void VectorDocument::set_working(const uint8_t* bytes, uint32_t n) {
    if (!working) return;
    n = std::min(n, kDocumentBytes);
    std::memmove(working->bytes(), bytes, n);
    working->used = n;
}

void VectorDocument::draw_thumbnail(ServiceRegistry* registry, VectorRenderer* renderer, int32_t slot,
                                    const uint8_t* bytes, uint32_t n) {
    if (slot < 0) return;
    // A slot that already has a target is redrawn in place; a target is looked up or created just
    // for a slot that is empty or new.
    TextureResource* target = slot < thumbnails.count ? thumbnails.as<TextureResource*>(slot) : nullptr;
    if (!target) {
        char name[64];
        std::snprintf(name, sizeof name, kThumbnailPattern, slot);
        target = named_target(targets_of(registry), name, kThumbnailSize);
        if (!target) return;
        // Slots follow the list: a slot past its end is appended.
        if (slot < thumbnails.count) {
            thumbnails.as<TextureResource*>(slot) = target;
        } else {
            void* p = thumbnails.insert_at(thumbnails.count);
            if (!p) {
                // No slot took the reference, so it has to be given back here or it would be lost.
                release_target(target);
                return;
            }
            std::memcpy(p, &target, sizeof target);
        }
    }
    // The renderer is given a complete stream, so the bare shape bytes are copied behind room for
    // a frame in a temporary block and framed there.
    GraphicData* g = GraphicData::allocate(n + kPathGraphicOverhead);
    if (!g) return;
    std::memcpy(g->bytes() + kPathFrameBytes, bytes, n);
    g->used = frame_path_stream(g->bytes(), n);
    draw_stream(registry, renderer, g, target);
    GraphicData::release(g);
}

TextureResource* VectorDocument::thumbnail(int32_t index) const {
    if (index < 0 || index >= thumbnails.count) return nullptr;
    return thumbnails.as<TextureResource*>(index);
}

// True means that the index and the device were valid and a redraw was attempted; the result of
// the drawing itself is not passed on.
bool VectorDocument::redraw_thumbnail(ServiceRegistry* registry, VectorRenderer* renderer, int32_t index) {
    if (!registry || !registry->get<RenderDevice>(kVectorRenderDeviceName) || !is_stored(index) || !working) return false;
    draw_thumbnail(registry, renderer, index, working->bytes() + shape_offset(index),
                   static_cast<uint32_t>(shape_length(index)));
    return true;
}

// ---- Sizes ----

int32_t VectorDocument::bytes_used() const {
    // Counts the stored bytes without the shape being edited: a 100-byte stream whose current
    // shape takes up 20 gives 80. If the current shape is not stored, the published size is
    // returned, which includes that shape once render has spliced it in.
    if (working && is_stored(shape.source_index))
        return static_cast<int32_t>(working->used) - shape_length(shape.source_index);
    return published ? static_cast<int32_t>(published->used) : 0;
}

int32_t VectorDocument::total_size() const {
    // Puts the edited encoding in place of the stored one: 100 bytes, less 20 stored, plus 35
    // encoded, gives 115.
    if (working && is_stored(shape.source_index))
        return static_cast<int32_t>(working->used) - shape_length(shape.source_index) + shape.encoded_size();
    return published ? static_cast<int32_t>(published->used) : 0;
}

int32_t VectorDocument::spliced_size() const {
    return working && is_stored(shape.source_index) ? total_size() : 0;
}

bool VectorDocument::has_room() const {
    // Tests for adding the shape beside what is stored, with the same margin as insert_shape.
    // Nothing is subtracted for a stored version of the current shape.
    return working && shape.encoded_size() + static_cast<int32_t>(working->used + kDocumentMargin) <=
                          static_cast<int32_t>(kDocumentBytes);
}

// ---- Opening, storing, drawing ----

void VectorDocument::open_item(ServiceRegistry* registry, const GraphicItem* it, VectorRenderer* renderer) {
    // Splits a stream into shapes at its end-shape commands. The missing-input and size checks
    // come before the first change, so a refused item leaves the open document untouched.
    if (!registry || !it || !renderer || !it->data || !working || !published) return;
    // A stream larger than the document does not fit it.
    const GraphicData& src = *it->data;
    const uint32_t n = std::min(uint32_t{src.used}, uint32_t{src.capacity});
    if (n > kDocumentBytes) return;
    set_working(src.bytes(), n);
    publish();
    acquire_view_target(registry);
    shape.reset();
    clipboard.reset();
    empty_tables();
    const uint8_t* b = working->bytes();
    // The walk starts at byte 0 so that it stays in step with the commands, while the first shape
    // is recorded from behind the frame. If the frame took 10 bytes and end-shape commands
    // finished at 40 and 65, the tables would hold offsets 10 and 40 with lengths 30 and 25.
    uint32_t pos = 0, start = kPathFrameBytes;
    bool any = false;
    while (pos < n) {
        const uint8_t op = b[pos];
        const uint32_t step = 1 + path_operand_length(op);
        if (step > n - pos) break;  // a command passing the end ends the split
        pos += step;
        // The end-shape command belongs to its shape, and the next shape starts right after it.
        // One that finishes within the frame is ignored, as it would give a shape of no length.
        if (op == kOpEndShape && pos > start) {
            insert_int(shape_offsets, shape_offsets.count, static_cast<int32_t>(start));
            insert_int(shape_lengths, shape_lengths.count, static_cast<int32_t>(pos - start));
            draw_thumbnail(registry, renderer, shape_count() - 1, b + start, pos - start);
            start = pos;
            any = true;
        }
    }
    // A stream without end-shape commands is treated as a single shape that covers what lies
    // between the frame and the closing byte.
    if (!any && n > 12) {
        insert_int(shape_offsets, 0, static_cast<int32_t>(kPathFrameBytes));
        insert_int(shape_lengths, 0, static_cast<int32_t>(n - kPathGraphicOverhead));
    }
    dirty = 1;
    update_budget();
    count_revision(revision);
}

bool VectorDocument::store_into(GraphicItem& target, GraphicStore& store) {
    if (!working) return false;
    // The capacity is lowered to the used length for the call, so the store sees a block without
    // the document's spare room. It is put back afterwards whether or not the store succeeded.
    working->capacity = working->used;
    target.data = nullptr;
    const bool ok = store.set_data(target, *working);
    working->capacity = kDocumentBytes;
    return ok;
}

// Builds the stream to show in the published block and draws it. The working stream is not
// changed, so an unsaved shape can be previewed repeatedly. A stream that is too long or a failed
// draw leaves dirty set, and the next call tries again.
bool VectorDocument::render(ServiceRegistry* registry, VectorRenderer* renderer) {
    if (!working || !published || !view_target || !dirty) return false;
    publish();
    const std::vector<uint8_t> enc = encoded(shape);
    const uint32_t e = static_cast<uint32_t>(enc.size());
    uint8_t* out = published->bytes();
    const uint8_t* w = working->bytes();
    uint32_t length = 0;
    // A stored shape is shown in its own place with its edited bytes. With 100 bytes in use and a
    // shape at 40 of length 20 that now encodes to 35, the parts are 40, 35 and 40 bytes, 115 in
    // total.
    if (is_stored(shape.source_index)) {
        const uint32_t off = static_cast<uint32_t>(shape_offset(shape.source_index));
        const uint32_t len = static_cast<uint32_t>(shape_length(shape.source_index));
        const uint32_t after = working->used - off - len;
        length = off + e + after;
        if (length > kPublishedBytes) return false;
        std::memcpy(out, w, off);
        std::memcpy(out + off, enc.data(), e);
        std::memcpy(out + off + e, w + off + len, after);
    } else if (shape_count() > 0) {
        // An unsaved shape goes on top of the stored ones by overwriting the closing byte and
        // writing a new one behind it: 100 bytes plus a shape of 35 puts the shape at 99 and the
        // end at 134, for a length of 135.
        length = working->used - 1 + e + 1;
        if (length > kPublishedBytes) return false;
        std::memcpy(out + working->used - 1, enc.data(), e);
        out[length - 1] = kOpEnd;
    } else {
        // With nothing stored, the shape goes straight behind the frame that publish has just
        // copied.
        length = e + kPathGraphicOverhead;
        if (length > kPublishedBytes) return false;
        std::memcpy(out + kPathFrameBytes, enc.data(), e);
        out[length - 1] = kOpEnd;
    }
    published->capacity = published->used = length;
    const bool drawn = draw_stream(registry, renderer, published, view_target);
    if (drawn) dirty = 0;
    return drawn;
}

// ---- Editing ----

bool VectorDocument::add_first_shape(ServiceRegistry* registry, VectorRenderer* renderer) {
    // Stores the current shape in front of the others, directly behind the frame.
    if (!working) return false;
    const std::vector<uint8_t> enc = encoded(shape);
    const uint32_t e = static_cast<uint32_t>(enc.size());
    if (working->used + e > kDocumentBytes) return false;
    // The new stream is assembled in a separate buffer, because its pieces are read from the
    // working stream it will overwrite.
    std::vector<uint8_t> next(working->bytes(), working->bytes() + kPathFrameBytes);
    next.insert(next.end(), enc.begin(), enc.end());
    next.insert(next.end(), working->bytes() + kPathFrameBytes, working->bytes() + working->used);
    set_working(next.data(), static_cast<uint32_t>(next.size()));
    publish();
    // The existing offsets are shifted before the new entry goes in, so the new one is not shifted
    // with them. With a frame of 10 bytes, a 20-byte shape turns offsets 10 and 40 into 10, 30 and
    // 60.
    for (int32_t i = 0; i < shape_count(); ++i) shape_offsets.as<int32_t>(i) += static_cast<int32_t>(e);
    insert_int(shape_offsets, 0, static_cast<int32_t>(kPathFrameBytes));
    insert_int(shape_lengths, 0, static_cast<int32_t>(e));
    draw_thumbnail(registry, renderer, 0, working->bytes() + kPathFrameBytes, e);
    // The current shape is emptied after its bytes have been stored, and its source index then
    // names the stored copy.
    empty_current_shape();
    shape.source_index = 0;
    dirty = 1;
    update_budget();
    count_revision(revision);
    return true;
}

bool VectorDocument::insert_shape(ServiceRegistry* registry, VectorRenderer* renderer, int32_t index) {
    if (!working) return false;
    const std::vector<uint8_t> enc = encoded(shape);
    const uint32_t e = static_cast<uint32_t>(enc.size());
    if (working->used + e + kDocumentMargin > kDocumentBytes) return false;
    // The index names the shape to insert behind and has to be valid once there are shapes; in an
    // empty document the position comes from the frame instead.
    if (shape_count() > 0 && !is_stored(index)) return false;
    const uint32_t point = shape_count() == 0
                               ? kPathFrameBytes
                               : static_cast<uint32_t>(shape_offset(index) + shape_length(index));
    std::vector<uint8_t> next(working->bytes(), working->bytes() + point);
    next.insert(next.end(), enc.begin(), enc.end());
    next.insert(next.end(), working->bytes() + point, working->bytes() + working->used);
    set_working(next.data(), static_cast<uint32_t>(next.size()));
    publish();
    // Inserting in the middle moves the later offsets up by the new length. For offsets 10 and 40
    // with lengths 30 and 25, a 20-byte shape behind index 0 goes in at 40 and the offsets become
    // 10, 40 and 60. Behind the last shape, or in an empty document, a plain append is enough.
    if (shape_count() > 0 && index != shape_count() - 1) {
        for (int32_t i = index + 1; i < shape_count(); ++i) shape_offsets.as<int32_t>(i) += static_cast<int32_t>(e);
        insert_int(shape_offsets, index + 1, static_cast<int32_t>(point));
        insert_int(shape_lengths, index + 1, static_cast<int32_t>(e));
    } else {
        insert_int(shape_offsets, shape_count(), static_cast<int32_t>(point));
        insert_int(shape_lengths, shape_lengths.count, static_cast<int32_t>(e));
    }
    draw_thumbnail(registry, renderer, index < 0 ? 0 : index, working->bytes() + point, e);
    empty_current_shape();
    shape.source_index = shape_count() == 1 ? index : index + 1;
    if (shape.source_index < 0) shape.source_index = 0;
    dirty = 1;
    update_budget();
    return true;
}

// Swaps a stored shape's bytes for the current encoding. The current shape keeps its contents, so
// editing can go on after the store.
bool VectorDocument::replace_shape(ServiceRegistry* registry, VectorRenderer* renderer, int32_t index) {
    if (!working || !is_stored(index)) return false;
    const std::vector<uint8_t> enc = encoded(shape);
    const int32_t e = static_cast<int32_t>(enc.size());
    const int32_t off = shape_offset(index), len = shape_length(index);
    const int32_t length = static_cast<int32_t>(working->used) - len + e;
    if (length + static_cast<int32_t>(kDocumentMargin) > static_cast<int32_t>(kDocumentBytes)) return false;
    std::vector<uint8_t> next(working->bytes(), working->bytes() + off);
    next.insert(next.end(), enc.begin(), enc.end());
    next.insert(next.end(), working->bytes() + off + len, working->bytes() + working->used);
    set_working(next.data(), static_cast<uint32_t>(next.size()));
    shape_lengths.as<int32_t>(index) = e;
    // Offsets up to the index stay valid because nothing before the shape moves. Later ones shift
    // by the difference, which is negative when the shape shrank: 20 bytes becoming 35 adds 15,
    // becoming 12 subtracts 8.
    for (int32_t i = index + 1; i < shape_count(); ++i) shape_offsets.as<int32_t>(i) += e - len;
    publish();
    draw_thumbnail(registry, renderer, index, working->bytes() + off, static_cast<uint32_t>(e));
    dirty = 1;
    update_budget();
    count_revision(revision);
    return true;
}

bool VectorDocument::remove_shape(int32_t index) {
    if (!working || !is_stored(index)) return false;
    const int32_t off = shape_offset(index), len = shape_length(index);
    uint8_t* b = working->bytes();
    // The tail that is moved down includes the closing byte, so the stream stays terminated.
    std::memmove(b + off, b + off + len, working->used - static_cast<uint32_t>(off + len));
    working->used -= static_cast<uint32_t>(len);
    remove_int(shape_offsets, index);
    remove_int(shape_lengths, index);
    // The entry is already gone from the tables, so the following shape now sits at this index and
    // the shift starts there.
    for (int32_t i = index; i < shape_count(); ++i) shape_offsets.as<int32_t>(i) -= len;
    publish();
    dirty = 1;
    update_budget();
    count_revision(revision);
    return true;
}

bool VectorDocument::move_shape(ServiceRegistry* registry, VectorRenderer* renderer, int32_t index,
                                int32_t direction) {
    // A direction of zero counts as a move towards the end.
    const int32_t other = index + (direction < 0 ? -1 : 1);
    count_revision(revision);
    if (!working || !is_stored(index) || !is_stored(other)) {
        update_budget();
        return false;
    }
    const int32_t first = std::min(index, other), second = std::max(index, other);
    // The exchange relies on the two neighbours touching, so that the second starts where the
    // first ends. Offset 10 with lengths 30 and 25 becomes 25 bytes at 10 and 30 bytes at 35.
    // Their sum does not change, so later offsets need no repair.
    const int32_t off = shape_offset(first), la = shape_length(first), lb = shape_length(second);
    uint8_t* b = working->bytes();
    std::vector<uint8_t> a(b + off, b + off + la);
    std::memmove(b + off, b + off + la, static_cast<size_t>(lb));
    std::memcpy(b + off + lb, a.data(), a.size());
    shape_lengths.as<int32_t>(first) = lb;
    shape_lengths.as<int32_t>(second) = la;
    shape_offsets.as<int32_t>(second) = off + lb;
    publish();
    draw_thumbnail(registry, renderer, first, b + off, static_cast<uint32_t>(lb));
    draw_thumbnail(registry, renderer, second, b + off + lb, static_cast<uint32_t>(la));
    dirty = 1;
    update_budget();
    return true;
}

// Loads a stored shape for editing and records its index as the source. The stored bytes stay as
// they are until replace_shape writes the edit back. True means the index was valid, whatever the
// decoder reports.
bool VectorDocument::decode_shape(int32_t index) {
    if (!working || !is_stored(index)) return false;
    shape.reset();
    shape.decode_compact(working->bytes() + shape_offset(index), static_cast<uint32_t>(shape_length(index)), index);
    dirty = 1;
    return true;
}

// ---- History ----

void VectorDocument::push_history(ServiceRegistry*, int64_t tag) {
    if (history && working) history->push(shape, *working, shape_offsets, shape_lengths, tag);
}

int64_t VectorDocument::document_tag() const {
    if (!history || history->count() == 0) return 0;
    // A cursor outside the entries falls back to the first one, so there is a tag to compare as
    // long as the history is not empty. An empty history gives 0.
    const int32_t c = history->cursor >= 0 && history->cursor < history->count() ? history->cursor : 0;
    return history->at(c).tag;
}

int64_t VectorDocument::shape_tag() const {
    const ShapeHistory* h = shape.history;
    if (!h || h->count() == 0) return 0;
    const int32_t c = h->cursor >= 0 && h->cursor < h->count() ? h->cursor : 0;
    return h->at(c).tag;
}

// Copies out of the snapshot, which stays owned by the history and can be returned to again. The
// working stream must exist, which undo and redo check before calling, and they also set dirty
// afterwards.
void VectorDocument::restore(ServiceRegistry* registry, VectorRenderer* renderer, const DocumentSnapshot& s) {
    // The stream is restored before the tables, because the offsets are checked against its used
    // length. A snapshot without data leaves the present bytes in place.
    if (s.data) set_working(s.data->bytes(), std::min(uint32_t{s.data->used}, uint32_t{s.data->capacity}));
    working->capacity = kDocumentBytes;
    shape_offsets.count = 0;
    shape_lengths.count = 0;
    for (int32_t i = 0; i < s.offsets.count && i < s.lengths.count; ++i) {
        const int32_t off = s.offsets.as<int32_t>(i), len = s.lengths.as<int32_t>(i);
        // The first entry that does not fit the restored stream ends the tables, so both keep the
        // same count and refer to bytes in use.
        if (off < 0 || len < 0 || static_cast<uint32_t>(off + len) > working->used) break;
        insert_int(shape_offsets, i, off);
        insert_int(shape_lengths, i, len);
    }
    if (s.shape) {
        ShapeHistory* own = shape.history;
        copy_shape_state(shape, *s.shape);
        shape.history = own;
        if (shape.history && s.shape->history) shape.history->copy_from(*s.shape->history);
    }
    publish();
    for (int32_t i = 0; i < shape_count(); ++i)
        draw_thumbnail(registry, renderer, i, working->bytes() + shape_offset(i), static_cast<uint32_t>(shape_length(i)));
    update_budget();
}

bool VectorDocument::undo(ServiceRegistry* registry, VectorRenderer* renderer) {
    const int64_t b = document_tag(), c = shape_tag();
    bool stepped = false;
    // The history with the larger tag is undone, and a tie goes to the shape. With the document at
    // 5 and the shape at 7 the shape steps back; once the shape is at 3 the document does. If the
    // document is due but already at its first entry, the shape's history is not tried instead.
    if (c < b) {
        if (history && history->cursor > 0 && working) {
            history->cursor -= 1;
            restore(registry, renderer, history->at(history->cursor));
            stepped = true;
        }
    } else if (shape.history && shape.history->cursor > 0) {
        ShapeHistory& h = *shape.history;
        h.cursor -= 1;
        if (h.cursor < h.count()) shape.restore_snapshot(h.at(h.cursor));
        stepped = true;
    }
    if (stepped) {
        dirty = 1;
        return true;
    }
    update_budget();
    return false;
}

bool VectorDocument::redo(ServiceRegistry* registry, VectorRenderer* renderer) {
    const int64_t b = document_tag(), c = shape_tag();
    // Unlike undo, a document with no later entry does not end the attempt: control falls through
    // to the shape's history.
    if (c < b && history && working && history->cursor < history->count() - 1) {
        history->cursor += 1;
        history->drop_after_cursor();
        for (int32_t i = 0; i < history->count(); ++i) {
            VectorShape* s = history->at(i).shape;
            if (s && s->history) s->history->trim_to_latest();
        }
        restore(registry, renderer, history->at(history->cursor));
        dirty = 1;
        return true;
    }
    if (shape.history && shape.history->cursor < shape.history->count() - 1) {
        ShapeHistory& h = *shape.history;
        h.cursor += 1;
        shape.restore_snapshot(h.at(h.cursor));
        dirty = 1;
        return true;
    }
    return false;
}

// ---- Importing ----

bool VectorDocument::can_import(const GraphicItem* it) const {
    if (!it || !it->data) return false;
    const int32_t length = static_cast<int32_t>(std::min(uint32_t{it->data->used}, uint32_t{it->data->capacity}));
    // The lower bound lets decode_record_stream subtract the overhead without wrapping below zero.
    // The upper bound leaves room beside the present total size.
    return length >= static_cast<int32_t>(kPathGraphicOverhead) &&
           length < static_cast<int32_t>(kDocumentBytes) - total_size();
}

bool VectorDocument::decode_record_stream(ServiceRegistry*, VectorRenderer*, const GraphicItem* it) {
    if (!can_import(it)) return false;
    const uint32_t length = std::min(uint32_t{it->data->used}, uint32_t{it->data->capacity});
    // Hands over the bytes between the frame and the closing byte. The shape is not reset first,
    // as decode_shape does, and it keeps its source index.
    const bool result = shape.decode_compact(it->data->bytes() + kPathFrameBytes, length - kPathGraphicOverhead,
                                             shape.source_index);
    count_revision(revision);
    update_budget();
    return result;
}

// ---- Clipboard ----

namespace {

// One command byte plus four bytes for each coordinate pair: two pairs make 9 for a quad, three
// make 13 for a cubic and one makes 5 for a line.
int32_t point_stream_bytes(int32_t kind) { return kind == kSegmentQuad ? 9 : kind == kSegmentCubic ? 13 : 5; }

// Merges path by path: points of source path i are appended to destination path i, and paths are
// added where the destination has too few. Running out of memory stops the copy and keeps what was
// already added.
void copy_points(VectorShape& to, const VectorShape& from, bool empty_first) {
    if (empty_first) to.reset();
    for (int32_t i = 0; i < from.path_count(); ++i) {
        if (i >= to.path_count()) {
            // A new empty path: a move to an unstarted path is not possible, so grow the list.
            auto* p = static_cast<VectorPath*>(to.paths.insert_at(to.paths.count));
            if (!p) return;
            VectorPath::init(p);
        }
        const VectorPath& src = from.path_ref(i);
        VectorPath& dst = to.path_ref(i);
        if (src.started) {
            dst.start = {clamp_coordinate(src.start.x), clamp_coordinate(src.start.y)};
            dst.started = 1;
            // The flag can be cleared by the source but is not set from it, so a destination path
            // that has already lost it stays that way.
            if (!src.solid) dst.solid = 0;
        }
        for (int32_t k = 0; k < src.point_count(); ++k) {
            const VectorPoint& pt = src.point(k);
            const int32_t kind = pt.kind & 0xFF;
            // A point that would bring the encoding up to the budget is skipped, and later,
            // smaller ones may still fit. At 95 bytes with a budget of 108, a cubic would reach
            // 108 and is left out, while a quad reaches 104 and is kept.
            if (to.encoded_size() + point_stream_bytes(kind) >= to.byte_budget) continue;
            void* slot = dst.points.insert_at(dst.points.count);
            if (!slot) return;
            std::memcpy(slot, &pt, sizeof pt);
            // The counters per kind have to follow the points appended, so they are raised only
            // after the slot was obtained.
            if (kind == kSegmentQuad) dst.quad_count += 1;
            else if (kind == kSegmentCubic) dst.cubic_count += 1;
            else dst.line_count += 1;
            count_revision(to.revision);
        }
    }
}

}  // namespace

// Copying resets the clipboard first, while pasting adds to what the current shape already holds.
// Each direction is limited by the budget of its destination.
void VectorDocument::copy_to_clipboard() { copy_points(clipboard, shape, true); }
void VectorDocument::paste_clipboard() { copy_points(shape, clipboard, false); }

// ---- Transform ----

void VectorDocument::transform(ShapePoint2 offset, ShapePoint2 scale, const float* colour) {
    // Rewrites operands in place without changing a command's length, so the offset and length
    // tables remain valid.
    if (!working) return;
    uint8_t* b = working->bytes();
    const uint32_t n = working->used;
    auto move = [&](uint8_t* p) {
        // The offset is applied before the scale, so 10 with offset 5 and scale 2 gives 30 and not
        // 25. The result is clamped before it goes back into its two bytes.
        const float x = clamp_coordinate((decode_coordinate(p) + offset.x) * scale.x);
        const float y = clamp_coordinate((decode_coordinate(p + 2) + offset.y) * scale.y);
        write_be16(p, encode_coordinate(x));
        write_be16(p + 2, encode_coordinate(y));
    };
    // Writes the same four components into each colour of the command, so both ends of a gradient
    // receive one colour. Callers test the pointer first, as a null colour means the paint is to
    // be kept.
    auto paint = [&](uint8_t* p, int colours) {
        for (int c = 0; c < colours; ++c)
            for (int i = 0; i < 4; ++i) p[c * 4 + i] = encode_colour(colour[i]);
    };
    uint32_t pos = 0;
    while (pos < n) {
        const uint8_t op = b[pos];
        const uint32_t len = path_operand_length(op);
        // A command whose operands would pass the end stops the walk, so nothing beyond the used
        // bytes is written. There is at least one byte left here, so the subtraction cannot wrap.
        if (len > n - pos - 1) break;
        uint8_t* o = b + pos + 1;
        switch (op) {
        case kOpQuadTo: move(o); move(o + 4); break;
        case kOpLineTo:
        case kOpMoveTo: move(o); break;
        case kOpBezierTo: move(o); move(o + 4); move(o + 8); break;
        case kOpSolidColour: if (colour) paint(o, 1); break;
        case kOpLinearDefault:
        case kOpRadialDefault:
            if (colour) { paint(o, 2); move(o + 8); }
            break;
        case kOpLinearGradient:
            if (colour) { paint(o, 2); move(o + 8); move(o + 12); }
            break;
        case kOpRadialGradient:
            if (colour) {
                paint(o, 2);
                move(o + 8);
                // The radius pair: its first value moves like an x coordinate, its second takes
                // the centre's new y.
                const float r = clamp_coordinate((decode_coordinate(o + 12) + offset.x) * scale.x);
                write_be16(o + 12, encode_coordinate(r));
                o[14] = o[10];
                o[15] = o[11];
            }
            break;
        default: break;
        }
        pos += 1 + len;
    }
}
