#pragma once
// The event journal's file kept in the user file store.
#include "platform/text/event_journal.h"

class UserFileStore;
struct UserFileDescriptor;

// Reads and writes the journal's file as an entry of the user file store. The journal's owner
// is the store's user (a UserFileUser). The store reports no byte count for a read, so the load
// area is zeroed first (unless the reader says it holds only zeros) and the whole area is handed to the journal's parser: every read stays in
// the area, and the bytes after the payload read as zero.
class UserFileJournalStore : public JournalFileStore {
public:
    explicit UserFileJournalStore(UserFileStore* store) : store_(store) {}
    AsyncOperation* read_async(void* owner, const JournalFileSpec& target, uint8_t* buffer, uint32_t capacity,
                               uint32_t* size) override;
    AsyncOperation* write_async(void* owner, const JournalFileSpec& target, const uint8_t* data, uint32_t size) override;

    static void fill_descriptor(const JournalFileSpec& target, UserFileDescriptor* out);

private:
    UserFileStore* store_;
};
