#pragma once
// The graph library: up to 128 named graph slots with their operations, the library file that
// holds them and its save through the user file store.
//
// Library file, big-endian: the slot count, then the slot records back to back. A slot record
// of version 5 (written) is 80 bytes followed by the slot's graph record:
//   0  version   1  id   5  name (29 bytes, zero-padded)   34  text (17 bytes)
//   51  graphic id   55  the link in its native little-endian 24-byte form   79  flag
// Records of versions 0 and 1 hold a 127-byte name field and a 63-byte text field, of which the
// first 29 and 17 bytes are used.
#include <cstdint>

#include "game/bindings/graph_slot.h"
#include "platform/files/user_file_store.h"
#include "records/record_database.h"

class GraphLibrary {
public:
    static constexpr int32_t kCapacity = 128;
    static constexpr int32_t kFirstUserId = 1024;
    static constexpr int32_t kCurrentLoadMode = 1;
    // The library file buffer size published to scripts (files are written to their exact size).
    static constexpr int32_t kFileBufferSize = 0x200000;
    static constexpr uint32_t kSlotRecordSize = 80;
    static constexpr uint8_t kSlotVersion = 5;
    static constexpr int32_t kStoredName = 29;
    static constexpr int32_t kStoredText = 17;
    static constexpr int32_t kOldNameField = 127;
    static constexpr int32_t kOldTextField = 63;
    static constexpr const char* kDuplicateNameFormat = "%s copy";
    static constexpr const char* kAddedNameFormat = "%s new";

    GraphLibrary();
    ~GraphLibrary();
    GraphLibrary(const GraphLibrary&) = delete;
    GraphLibrary& operator=(const GraphLibrary&) = delete;

    int32_t count() const { return count_; }
    int32_t capacity() const { return capacity_; }
    int32_t free_count() const { return capacity_ - count_; }
    GraphSlot* slot_at(int32_t i) { return &slots_[i]; }
    int32_t next_free_id() const;
    GraphSlot* find_slot(int32_t id);
    bool contains(const GraphSlot* slot) const;
    // The later of two slots with the id goes.
    void remove(int32_t id);
    void append_copy(const GraphSlot& slot);
    GraphSlot* add_slot_copy(const GraphSlot& slot, bool duplicate);
    int32_t duplicate(int32_t id);
    int32_t add_copy(const GraphSlot& slot);
    bool replace_graph(GraphSlot* slot, const SetupGraph& graph);
    int32_t find_id_by_document(int32_t document_id);
    GraphSlot* find_slot_by_document(int32_t document_id);

    // Fills the file buffer with the library file.
    void write_file();
    const ByteBuffer& file_buffer() const { return file_buffer_; }
    // Modes 1 and 0 are accepted (both read records back to back); other modes return false and
    // change nothing. At most 128 slots are read.
    bool load(const RecordBlob& blob, int32_t mode);
    void clear();
    // Writes the library file, then (unless a save is pending or no store is given) hands the
    // store a copy of it with the given extra bytes; true when the store returned a handle.
    bool save(UserFileUser* user, const UserFileDescriptor& file, UserFileBytes extra, UserFileStore* store);
    void poll(float dt);
    void close();
    bool is_busy() const { return pending_save_ != nullptr; }

private:
    void release_slots();
    GraphSlot* construct_next();
    uint32_t read_slot(const RecordBlob& blob, uint32_t at, GraphSlot& slot);
    void end_save();

    int32_t count_;
    int32_t capacity_;
    GraphSlot slots_[kCapacity];
    ByteBuffer file_buffer_;
    UserFileRequestHandle* pending_save_;
    ByteBuffer spare_buffer_;
};
