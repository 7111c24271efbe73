#pragma once
// The career state's saved form: ten members in one schema blob, written by a worker thread of
// its own from snapshots of every member (so the game may change them while the write runs) and read back member by member with counts cut to each list's capacity. The career object
// hands its lists to the saved form as views.
#include <atomic>
#include <cstdint>
#include <vector>

#include "records/layouts/schema_blob.h"

class WorkerThread;

// One list of the career state: its elements, their byte size, the count (null: a fixed array of
// `capacity` elements) and the capacity.
struct CareerListView {
    void* data = nullptr;
    uint32_t element_size = 0;
    int32_t* count = nullptr;
    int32_t capacity = 0;
    // For elements that may hold bytes they do not use (lists of their own, padding): clears
    // those in the saved copy of an element, so that a save writes defined bytes only.
    void (*clear_unheld)(void* element) = nullptr;

    int32_t used() const {
        if (!count) return capacity;
        return *count < 0 ? 0 : *count > capacity ? capacity : *count;
    }
    uint8_t* at(int32_t i) const { return static_cast<uint8_t*>(data) + static_cast<size_t>(i) * element_size; }
};

struct CareerParts10 {
    CareerListView teams;          // 288 team records
    CareerListView member2;        // 128
    CareerListView companions_a;   // 512 team companion records
    CareerListView companions_b;   // 512
    CareerListView players;        // 4,350 player records
    CareerListView member6;        // 100 entries (two clamped bytes after the first 32)
    CareerListView member6_second; // carries its own count
    CareerListView member7;        // 32 records, no count
    int32_t* member7_value = nullptr;
    CareerListView member8;        // 100
    CareerListView member9;        // 25
    CareerListView member9_values; // 25 int32
    int32_t* member9_value = nullptr;
    CareerListView struct_items;   // 154 records, no count
};

namespace career_save {
constexpr const char* kRoot = "CareerDatabase";
constexpr const char* kThreadName = "career_writer";
constexpr uint32_t kStackBytes = 64 * 1024;
constexpr uint32_t kThreadFlags = 4;
// Member 7 and its raw trailing value.
constexpr const char* kMember7 = "m_calendar";
constexpr const char* kMember7Type = "CareerCalendar";
constexpr const char* kMember7Value = "day_value";
}  // namespace career_save

class CareerSaveForm {
public:
    explicit CareerSaveForm(const CareerParts10& parts) : parts_(parts) {}
    // Waits for an outstanding write before anything is released.
    ~CareerSaveForm();
    CareerSaveForm(const CareerSaveForm&) = delete;
    CareerSaveForm& operator=(const CareerSaveForm&) = delete;

    // Finds or creates the root layout; its nested types and members are declared when it is new.
    RecordLayout* declare_schema(RecordDatabase& db) const;
    // Starts a write of the state into the buffer (root record at `base`) and returns at once;
    // refused (false) while a write is outstanding or when no worker can be had.
    bool write_schema(RecordDatabase& db, ByteBuffer& buffer, uint32_t base);
    // True when no write is outstanding; a finished worker is joined and released here.
    bool poll_write();
    // Waits, without a time limit, for an outstanding write to end and releases its worker.
    void wait_write();
    // Keeps a copy of the blob and reads the state from it (a table that is not valid changes
    // nothing but the kept copy). False when the blob holds no readable table or no career; a
    // blob that ends before the career record its table states changes nothing, the copy too.
    bool load_blob(const RecordBlob& blob);
    // False (nothing read) when the table has no career layout, or one of no members.
    bool read_schema(RecordDatabase& db, const RecordBlob& blob, uint32_t base);
    const std::vector<uint8_t>& kept_blob() const { return kept_; }

    // Tests hold the worker at its start with this hook.
    static inline void (*worker_start_hook)() = nullptr;

private:
    struct Snapshot {
        std::vector<uint8_t> bytes;
        int32_t count = 0;
    };
    static void write_worker(void* self);
    void write_all();

    CareerParts10 parts_;
    RecordDatabase* db_ = nullptr;
    ByteBuffer* buffer_ = nullptr;
    uint32_t base_ = 0;
    WorkerThread* worker_ = nullptr;
    // Every member is written from a snapshot taken before the worker starts, so the game may
    // change any of them while the write runs.
    Snapshot teams_, member2_, companions_a_, companions_b_, players_, member6_, member6_second_, member7_, member8_,
        member9_, member9_values_, struct_items_;
    int32_t member7_value_ = 0, member9_value_ = 0;
    std::vector<uint8_t> kept_;
};
