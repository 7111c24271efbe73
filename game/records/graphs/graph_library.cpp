// The graph library: slot operations, the library file and its save through the user file store.
#include "game/records/graphs/graph_library.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "game/records/graphs/be_codec.h"
#include "script/binding/engine_services.h"

namespace {

// The link's 24 bytes as they lie in memory on a little-endian machine (padding written as 0).
uint32_t put_link(uint8_t* b, uint32_t at, const GraphicHeader& h) {
    // Shifting fixes the byte order whatever the host's is: 0x0102 is stored as 02 01.
    auto le16 = [&](uint32_t o, uint16_t v) {
        b[at + o] = static_cast<uint8_t>(v);
        b[at + o + 1] = static_cast<uint8_t>(v >> 8);
    };
    auto le32 = [&](uint32_t o, int32_t v) {
        const auto u = static_cast<uint32_t>(v);
        for (uint32_t k = 0; k < 4; ++k) b[at + o + k] = static_cast<uint8_t>(u >> (8 * k));
    };
    // Clearing first gives the padding at offsets 2, 3 and 23 defined bytes, as no later line
    // writes them.
    std::memset(b + at, 0, 24);
    le16(0, h.linked);
    le32(4, h.ref_a);
    le32(8, h.ref_b);
    le32(12, h.document_id);
    b[at + 16] = h.b0;
    b[at + 17] = h.b1;
    b[at + 18] = h.b2;
    b[at + 19] = h.b3;
    std::memcpy(b + at + 20, h.tail, 3);
    return at + 24;
}

// The inverse of put_link; b must hold 24 readable bytes. An all-zero block gives a link with
// linked 0, which is not in force.
void get_link(const uint8_t* b, GraphicHeader& h) {
    auto le32 = [&](uint32_t o) {
        return static_cast<int32_t>(uint32_t{b[o]} | uint32_t{b[o + 1]} << 8 | uint32_t{b[o + 2]} << 16 |
                                    uint32_t{b[o + 3]} << 24);
    };
    h.linked = static_cast<uint16_t>(b[0] | b[1] << 8);
    h.pad0[0] = h.pad0[1] = 0;
    h.ref_a = le32(4);
    h.ref_b = le32(8);
    h.document_id = le32(12);
    h.b0 = b[16];
    h.b1 = b[17];
    h.b2 = b[18];
    h.b3 = b[19];
    std::memcpy(h.tail, b + 20, 3);
    h.pad1 = 0;
}

// The accepted load modes besides the current one.
constexpr int32_t kAcceptedModes[] = {0};

bool mode_accepted(int32_t mode) {
    if (mode == GraphLibrary::kCurrentLoadMode) return true;
    for (int32_t m : kAcceptedModes)
        if (m == mode) return true;
    return false;
}

// Returns n when no terminator lies within the n bytes, so a field filled to its last byte is
// never read past its end.
size_t bounded_length(const char* s, size_t n) {
    size_t k = 0;
    while (k < n && s[k]) ++k;
    return k;
}

}  // namespace

GraphLibrary::GraphLibrary() {
    count_ = 0;
    capacity_ = kCapacity;
    // Slots start as zero bytes, without a graph; construct_next builds each one when it comes
    // into use.
    std::memset(static_cast<void*>(slots_), 0, sizeof slots_);
    file_buffer_.init();
    pending_save_ = nullptr;
    spare_buffer_.init();
}

GraphLibrary::~GraphLibrary() {
    // Closing comes first, so a pending save is cancelled and deleted before the buffers go. It
    // also empties the slots, which leaves the last call here nothing to free.
    close();
    spare_buffer_.release();
    file_buffer_.release();
    release_slots();
}

// Frees the graphs of the used slots only. The other slot bytes stay behind, out of reach once the
// count is 0.
void GraphLibrary::release_slots() {
    for (int32_t i = count_ - 1; i >= 0; --i) slots_[i].release_graph();
    count_ = 0;
}

// Gives null when the library is full. Existing slots do not move, so pointers to them survive an
// append.
GraphSlot* GraphLibrary::construct_next() {
    if (count_ >= capacity_) return nullptr;
    GraphSlot* s = &slots_[count_++];
    s->construct();
    return s;
}

// Scans for the largest id, starting just below kFirstUserId: an empty library gives kFirstUserId,
// and slots with lower ids have no effect. Gaps are not filled: with kFirstUserId and kFirstUserId
// + 4 in use, the result is kFirstUserId + 5.
int32_t GraphLibrary::next_free_id() const {
    int32_t largest = kFirstUserId - 1;
    for (int32_t i = 0; i < count_; ++i)
        if (slots_[i].id > largest) largest = slots_[i].id;
    return largest + 1;
}

GraphSlot* GraphLibrary::find_slot(int32_t id) {
    for (int32_t i = 0; i < count_; ++i)
        if (slots_[i].id == id) return &slots_[i];
    return nullptr;
}

// Compares addresses, not ids, so a copy of a held slot does not count as contained.
bool GraphLibrary::contains(const GraphSlot* slot) const {
    for (int32_t i = 0; i < count_; ++i)
        if (&slots_[i] == slot) return true;
    return false;
}

void GraphLibrary::remove(int32_t id) {
    for (int32_t i = count_ - 1; i >= 0; --i) {
        if (slots_[i].id != id) continue;
        // The graph must go before the move below overwrites the only pointer to it.
        slots_[i].release_graph();
        // Closes the gap and keeps the order: removing index 2 of 5 moves two slots down to 2 and
        // 3. Pointers to later slots then refer to a different slot.
        std::memmove(static_cast<void*>(&slots_[i]), &slots_[i + 1], sizeof(GraphSlot) * static_cast<size_t>(count_ - i - 1));
        count_ -= 1;
        // After the move the old last place still holds a second copy of a graph pointer; zeroing
        // it leaves one owner for each graph.
        std::memset(static_cast<void*>(&slots_[count_]), 0, sizeof(GraphSlot));
        return;
    }
}

// Keeps the source's id without looking for a duplicate, and drops the slot silently when the
// library is full.
void GraphLibrary::append_copy(const GraphSlot& slot) {
    GraphSlot* s = construct_next();
    if (!s) return;
    s->id = slot.id;
    std::memcpy(s->name, slot.name, sizeof s->name);
    std::memcpy(s->text, slot.text, sizeof s->text);
    s->graphic_id = slot.graphic_id;
    copy_graphic_header(s->link, slot.link);
    s->flag = slot.flag;
    // The new slot fills its own graph instead of taking the pointer, which both slots would
    // otherwise release.
    if (slot.graph) s->graph->assign(*slot.graph);
}

// Shared by duplicate and add_copy: makes a slot with a new id, a formatted name and a link not in
// force. The source may be one of this library's own slots, since appending moves none. It does
// not carry graphic_id over.
GraphSlot* GraphLibrary::add_slot_copy(const GraphSlot& slot, bool duplicate) {
    if (count_ >= capacity_) return nullptr;
    char source_name[GraphSlot::kNameBytes];
    std::memcpy(source_name, slot.name, sizeof source_name);
    // The format reads the name as a zero-terminated string, so the copy is terminated even if the
    // source fills its field.
    source_name[GraphSlot::kNameBytes - 1] = 0;
    char formatted[96];
    std::snprintf(formatted, sizeof formatted, duplicate ? kDuplicateNameFormat : kAddedNameFormat, source_name);
    // Taken before construct_next, so the scan covers the existing slots only and not the one
    // being made.
    const int32_t id = next_free_id();
    GraphSlot* s = construct_next();
    copy_graphic_header(s->link, slot.link);
    // A fresh link: not in force, no document; ref_a and b3 stay the source's.
    s->link.linked = 0;
    s->link.ref_b = -1;
    s->link.document_id = -1;
    s->link.b0 = 0;
    s->link.b1 = 1;
    s->link.b2 = 5;
    s->link.tail[0] = s->link.tail[1] = s->link.tail[2] = 255;
    s->id = id;
    GraphSlot::set_text(s->name, GraphSlot::kNameBytes, formatted, std::strlen(formatted));
    GraphSlot::set_text(s->text, GraphSlot::kTextBytes, slot.text, bounded_length(slot.text, sizeof slot.text));
    s->flag = slot.flag;
    if (slot.graph) s->graph->assign(*slot.graph);
    return s;
}

int32_t GraphLibrary::duplicate(int32_t id) {
    if (is_busy()) return -1;
    GraphSlot* source = find_slot(id);
    if (!source) return -1;
    GraphSlot* s = add_slot_copy(*source, true);
    return s ? s->id : -1;
}

int32_t GraphLibrary::add_copy(const GraphSlot& slot) {
    if (is_busy()) return -1;
    GraphSlot* s = add_slot_copy(slot, false);
    if (!s) return -1;
    // Undoes what add_slot_copy changed: the source's own name and whole link come back, along
    // with its graphic_id. Only the id is new, so two slots may end up linked to the same
    // document.
    GraphSlot::set_text(s->name, GraphSlot::kNameBytes, slot.name, bounded_length(slot.name, sizeof slot.name));
    GraphSlot::set_text(s->text, GraphSlot::kTextBytes, slot.text, bounded_length(slot.text, sizeof slot.text));
    s->graphic_id = slot.graphic_id;
    copy_graphic_header(s->link, slot.link);
    return s->id;
}

bool GraphLibrary::replace_graph(GraphSlot* slot, const SetupGraph& graph) {
    // The slot has to be the first one holding its id; a copy from elsewhere, or a later slot
    // sharing the id, is refused.
    if (is_busy() || !slot || find_slot(slot->id) != slot) return false;
    // Passing the slot's own graph succeeds without assigning the graph to itself.
    if (slot->graph != &graph) slot->graph->assign(graph);
    return true;
}

GraphSlot* GraphLibrary::find_slot_by_document(int32_t document_id) {
    // An id of -1 stands for no document, so it matches nothing. Where several slots link one
    // document, the lowest index wins.
    if (document_id == -1) return nullptr;
    for (int32_t i = 0; i < count_; ++i) {
        const GraphicHeader& h = slots_[i].link;
        if (h.in_force() && h.document_id != -1 && h.document_id == document_id) return &slots_[i];
    }
    return nullptr;
}

int32_t GraphLibrary::find_id_by_document(int32_t document_id) {
    GraphSlot* s = find_slot_by_document(document_id);
    return s ? s->id : -1;
}

// Encodes the slot count and then each slot into the file buffer. The size is worked out
// beforehand because the put functions do no bounds check, so kSlotRecordSize and encoded_size
// must cover what is written below. The sum is 64-bit so that it cannot wrap before the limit
// test.
void GraphLibrary::write_file() {
    uint64_t total = 4;
    for (int32_t i = 0; i < count_; ++i) total += kSlotRecordSize + slots_[i].graph->encoded_size();
    // A buffer past what its 32-bit size holds cannot be had either: the save fails, nothing written.
    if (total > UINT32_MAX || !file_buffer_.reserve(static_cast<uint32_t>(total))) throw std::bad_alloc();
    uint8_t* b = file_buffer_.data;
    uint32_t at = be::put32(b, 0, static_cast<uint32_t>(count_));
    for (int32_t i = 0; i < count_; ++i) {
        const GraphSlot& s = slots_[i];
        // Zeroed fields keep leftovers after a name's end out of the file. A text filling its
        // whole field is stored without a terminator, which the bounded read in read_slot allows
        // for.
        char name[kStoredName] = {}, text[kStoredText] = {};
        std::memcpy(name, s.name, bounded_length(s.name, kStoredName));
        std::memcpy(text, s.text, bounded_length(s.text, kStoredText));
        at = be::put8(b, at, kSlotVersion);
        at = be::put_i32(b, at, s.id);
        at = be::put_bytes(b, at, name, kStoredName);
        at = be::put_bytes(b, at, text, kStoredText);
        at = be::put_i32(b, at, s.graphic_id);
        // The link keeps its little-endian order inside an otherwise big-endian slot header.
        at = put_link(b, at, s.link);
        at = be::put8(b, at, s.flag);
        at = s.graph->encode_be(b, at);
    }
}

// Reads one slot and returns the position after it. The slot must already be constructed, as its
// graph is filled in place. Short data is not reported here: the reads mark the blob, and load
// checks that mark before using any result.
uint32_t GraphLibrary::read_slot(const RecordBlob& blob, uint32_t at, GraphSlot& slot) {
    const uint8_t version = be::get8(blob, at);
    const int32_t id = be::get_i32(blob, at);
    char name[kStoredName], text[kStoredText];
    be::get_bytes(blob, at, name, kStoredName);
    // Versions 0 and 1 stored wider name and text fields; the surplus bytes are skipped, so only
    // the leading part is kept.
    if (version <= 1) at += kOldNameField - kStoredName;
    be::get_bytes(blob, at, text, kStoredText);
    if (version <= 1) at += kOldTextField - kStoredText;
    const int32_t graphic_id = be::get_i32(blob, at);
    uint8_t link[24];
    be::get_bytes(blob, at, link, 24);
    const uint8_t flag = be::get8(blob, at);

    slot.id = id;
    GraphSlot::set_text(slot.name, GraphSlot::kNameBytes, name, bounded_length(name, kStoredName));
    GraphSlot::set_text(slot.text, GraphSlot::kTextBytes, text, bounded_length(text, kStoredText));
    slot.graphic_id = graphic_id;
    get_link(link, slot.link);
    slot.flag = flag;

    SetupGraph decoded;
    at = decoded.decode_be(blob, at);
    slot.graph->copy_nodes_from(decoded);
    return at;
}

bool GraphLibrary::load(const RecordBlob& blob, int32_t mode) {
    // An unaccepted mode leaves the library as it was and makes no report.
    if (!mode_accepted(mode)) return false;
    // No bytes are no library.
    if (blob.size == 0) {
        release_slots();
        return true;
    }
    // Whole or refused: the slots are read aside first, and bytes that do not hold every slot
    // they name whole (cut inside a record, or naming more slots than a library holds) leave the
    // library as it was, with a report.
    const RecordBlob bytes{blob.data, blob.size};
    uint32_t at = 0;
    const auto count = static_cast<int32_t>(be::get32(bytes, at));
    if (bytes.ran_short) {
        engine_report_error("GraphLibrary:load: the library's %u bytes are cut short inside its slot count: the "
                            "library is unchanged", bytes.size);
        return false;
    }
    if (count > capacity_) {
        engine_report_error("GraphLibrary:load: the library names %d slots, more than the %d it holds: the library is "
                            "unchanged", count, capacity_);
        return false;
    }
    std::vector<GraphSlot> read;
    // Stops after the first slot that runs short. If 3 slots are named and the bytes end inside
    // the second, read holds two entries and the report says slot 2 of 3.
    for (int32_t i = 0; i < count && !bytes.ran_short; ++i) {
        read.emplace_back();
        read.back().construct();
        at = read_slot(bytes, at, read.back());
    }
    if (bytes.ran_short) {
        // The slots read aside own their graphs, including the incomplete last one, so they are
        // released by hand before the refusal.
        for (GraphSlot& s : read) s.release_graph();
        engine_report_error("GraphLibrary:load: the library's %u bytes are cut short inside slot %d of the %d it "
                            "names: the library is unchanged", bytes.size, static_cast<int>(read.size()), count);
        return false;
    }
    // The old slots go only now, when every check has passed.
    release_slots();
    // The byte copy hands the graph pointers over to slots_, so the entries of read must not be
    // released afterwards.
    if (!read.empty()) std::memcpy(static_cast<void*>(slots_), read.data(), sizeof(GraphSlot) * read.size());
    count_ = static_cast<int32_t>(read.size());
    return true;
}

// Drops the slots and the encoded bytes but leaves a pending save running.
void GraphLibrary::clear() {
    release_slots();
    file_buffer_.release();
    file_buffer_.owns = 1;
    release_slots();
}

bool GraphLibrary::save(UserFileUser* user, const UserFileDescriptor& file, UserFileBytes extra, UserFileStore* store) {
    // Encoding comes before the checks, so the file buffer is rewritten, and bad_alloc may be
    // thrown, even when the call then returns false. A save already under way carries on.
    write_file();
    if (pending_save_ || !store) return false;
    // The store copies the bytes: rewriting the file buffer later never touches the write.
    pending_save_ = store->write_async(user, file, UserFileBytes{file_buffer_.data, file_buffer_.size}, nullptr,
                                       extra, true);
    // True means only that the write has started; its end is noticed in poll.
    return pending_save_ != nullptr;
}

// The library owns the pending write and deletes it here, both after completion and after a
// cancel.
void GraphLibrary::end_save() {
    delete pending_save_;
    pending_save_ = nullptr;
    file_buffer_.release();
}

// Has to be called repeatedly while a save is pending: until update reports the end, further calls
// to save return false.
void GraphLibrary::poll(float dt) {
    if (pending_save_ && pending_save_->update(dt)) end_save();
}

void GraphLibrary::close() {
    if (pending_save_) {
        // Cancelled before end_save deletes it, so an unfinished write is not simply dropped.
        pending_save_->cancel();
        end_save();
    }
    release_slots();
}
