#pragma once
// The event journal: named events reported by the scripts, kept as a bounded, time-stamped list
// with one record per game run, saved as a user file across restarts, and handed as texts to an
// outside sender. One process-wide journal holds everything; it runs on the frame thread.
#include <cstddef>
#include <cstdint>

#include "platform/files/async_operation.h"
#include "script/binding/name_handle.h"
#include "script/binding/name_hash_map.h"
#include "script/binding/time_ids.h"

struct EventEntry {
    int64_t time;  // microseconds since 1970 (UTC), server-corrected when the correction is known
    float value;
    char key[52];  // zero-terminated, at most 51 characters
};
static_assert(sizeof(EventEntry) == 64 && offsetof(EventEntry, value) == 8 && offsetof(EventEntry, key) == 12);

struct RunRecord {
    char run_id[64];
    int32_t run_number;
    int32_t first_event;  // index of the run's first event; -1 once its events are gone
};
static_assert(sizeof(RunRecord) == 72 && offsetof(RunRecord, run_number) == 64 && offsetof(RunRecord, first_event) == 68);

constexpr uint32_t kJournalMagic = 0x80081350u;
constexpr uint32_t kJournalVersion = 4;
constexpr int32_t kJournalEventCapacity = 16384;
constexpr int32_t kJournalPendingCapacity = 32;
constexpr int32_t kJournalRunCapacity = 64;
constexpr int32_t kJournalDropStep = 32;
constexpr int32_t kJournalSendCapacity = 65536;
constexpr int32_t kJournalResponseCapacity = 12288;
constexpr int32_t kJournalUploadCapacity = 2097152;
constexpr int32_t kJournalFileCapacity = 2097152;
constexpr int32_t kJournalHeaderCapacity = 2048;
constexpr int32_t kJournalPairCapacity = 256;
constexpr int32_t kJournalBatchLimit = 1024;  // 1,365 slots
constexpr int32_t kJournalInstallIdCapacity = 64;

constexpr const char* kJournalFileName = "events";
constexpr uint32_t kJournalFormatTag = 1;
constexpr const char* kJournalDescriptorKeys[3] = {"journal_title", "journal_subtitle", "journal_details"};
constexpr const char* kJournalRunStartKey = "run";
constexpr const char* kJournalRunEndKey = "run_end";
constexpr const char* kJournalAckMember = "ok";
constexpr const char* kJournalServerTimeMember = "server_time";
constexpr int32_t kJournalBadRequestStatus = 400;
// The largest server-time correction, in microseconds either way, the event times can carry.
constexpr int64_t kJournalOffsetBound = int64_t{1} << 62;

// Receives the texts of reported events (the web-service client).
class JournalSender {
public:
    virtual ~JournalSender() = default;
    virtual void send(const NameArg& text) = 0;
};

// Whatever the journal's poll hands to its request: the host's flag is remembered per update.
struct JournalHost {
    uint8_t flag;
};

// An upload request made by the caller; it writes the web service's reply into the journal's
// response buffer.
class JournalRequest {
public:
    virtual ~JournalRequest() = default;
    virtual bool poll(JournalHost* host, void* owner, void* store) = 0;
    virtual bool succeeded() const = 0;
    // Deletes the request.
    virtual void release() = 0;
    virtual int32_t http_status() const = 0;
};

// What the journal's saved file is stored as.
struct JournalFileSpec {
    const char* data_file_name;
    const char* entry_folder_name;
    uint32_t format_tag;
    uint32_t spare[2];
    uint32_t max_data_size;
    uint8_t write_info;
    int64_t stamp;  // whole seconds since 1970
    Name texts[3];
    // Set by a reader whose buffer is known to hold only zeros (never written since it was
    // allocated zeroed): a store that clears the buffer before reading may pass over it, so its
    // untouched pages stay untouched.
    uint8_t buffer_zeroed = 0;
};

// The store that reads and writes the journal's file. A read fills `buffer` (capacity bytes) and
// stores the number of bytes read in *size before its operation succeeds.
class JournalFileStore {
public:
    virtual ~JournalFileStore() = default;
    virtual AsyncOperation* read_async(void* owner, const JournalFileSpec& target, uint8_t* buffer, uint32_t capacity,
                                       uint32_t* size) = 0;
    virtual AsyncOperation* write_async(void* owner, const JournalFileSpec& target, const uint8_t* data,
                                        uint32_t size) = 0;
};

// Stores the journal as a file in a folder of the real file system; operations finish at once.
class FolderJournalFileStore : public JournalFileStore {
public:
    explicit FolderJournalFileStore(const char* folder);
    AsyncOperation* read_async(void* owner, const JournalFileSpec& target, uint8_t* buffer, uint32_t capacity,
                               uint32_t* size) override;
    AsyncOperation* write_async(void* owner, const JournalFileSpec& target, const uint8_t* data, uint32_t size) override;

private:
    bool path_for(const JournalFileSpec& target, PathString* out) const;
    PathString folder_;
};

struct JournalPair {
    NameHandle* key;
    NameHandle* value;
};

// At most 256 {key, value} pairs, names owned.
struct JournalPairList {
    int32_t count;
    JournalPair pairs[kJournalPairCapacity];
    void init() { count = 0; }
    bool append(const NameArg& key, const NameArg& value);
    void clear();
};

// A bounded text with heap storage.
struct JournalText {
    char* data;
    int32_t length;
    int32_t capacity;
    bool allocate(int32_t n);  // false when the heap refuses (nothing is held then)
    void free_storage();
    void clear() {
        length = 0;
        data[0] = 0;
    }
    void append(const char* text, size_t n);
    void append(const char* text);
    void append_format(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
};

// Appends the text with JSON escapes, stopping at the buffer's capacity.
void json_escape_append(JournalText& buffer, const NameArg& text);
NameHandle* os_description();
// The text for a given Windows version.
NameHandle* os_description_for(uint32_t major, uint32_t minor);

class EventJournal {
public:
    using WallClock = int64_t (*)();       // whole seconds since 1970
    using IdSource = void (*)(char (&out)[64]);  // replaces the identifier generator (tests)

    // std::bad_alloc when its buffers cannot be had (nothing is left held).
    EventJournal();
    ~EventJournal();
    EventJournal(const EventJournal&) = delete;
    EventJournal& operator=(const EventJournal&) = delete;

    void attach_sender(JournalSender* sender, NameHandle* name);
    void set_enabled2(bool on) { enabled2_ = on ? 1 : 0; }
    void record_number(const NameArg& category, const NameArg& name, float value);
    void record_text(const NameArg& category, const NameArg& name, const NameArg& value);
    void send_pairs(const NameArg& category, const JournalPairList& pairs);
    void drop_oldest(int32_t n);
    bool load_saved();
    void rebuild_header();
    bool update(JournalHost* host, void* owner, JournalFileStore* store);
    void flush();
    bool has_batch(const NameArg& name) const;
    // Adds a pair to a named batch (sent by flush); false when the batch or the map is full.
    bool add_batch_pair(const NameArg& batch, const NameArg& key, const NameArg& value);
    JournalFileSpec make_file_descriptor() const;
    // Writes the journal's saved form through the store; the write becomes the file job that
    // update releases. False while another file job runs or when nothing could be written.
    bool start_save(JournalFileStore* store, void* owner);

    // The upload in flight: the caller hands it over with the number of head events it carries.
    void set_request(JournalRequest* request, int32_t in_flight_events);
    void set_old_request_pending(JournalRequest* request);
    // The reply buffer an upload request writes into.
    char* response_buffer() { return response_; }
    int32_t response_capacity() const { return kJournalResponseCapacity; }
    // The saved file: the format of load_saved. Returns the size, 0 when it does not fit.
    uint32_t write_saved(uint8_t* out, uint32_t capacity) const;

    // Test and tool access.
    int32_t event_count() const { return event_count_; }
    const EventEntry& event(int32_t i) const { return events_[i]; }
    int32_t pending_count() const { return pending_count_; }
    const EventEntry& pending(int32_t i) const { return pending_[i]; }
    int32_t run_count() const { return run_count_; }
    const RunRecord& run(int32_t i) const { return runs_[i]; }
    int32_t in_flight() const { return in_flight_; }
    int64_t time_offset() const { return time_offset_; }
    bool correction_failed() const { return correction_failed_ != 0; }
    bool correction_done() const { return correction_done_ != 0; }
    bool started() const { return started_ != 0; }
    int32_t budget() const { return budget_; }
    int32_t run_counter() const { return run_counter_; }
    const char* install_id() const { return install_id_; }
    const char* header_text() const { return header_.data; }
    uint8_t host_flag() const { return host_flag_; }
    // The pending user-file operation (the saved file's read or write), or null.
    const AsyncOperation* file_job() const { return file_job_; }
    // Bytes of a saved file for load_saved.
    bool set_load_bytes(const void* data, uint32_t size);
    // Builds an event key from a category and a name.
    static void make_key(const NameArg& category, const NameArg& name, char (&key)[52]);

    WallClock wall_clock;
    IdSource make_id;

private:
    void free_buffers();
    void append_event(const EventEntry& e);
    void remove_runs_before(int32_t a);
    void start_fresh();
    void open_run();
    void apply_correction();
    void new_id(char (&out)[64]);

    JournalText send_;
    NameHashMap batches_;
    JournalPairList scratch_;
    JournalSender* sender_ = nullptr;
    NameHandle* sender_name_ = nullptr;
    EventEntry* events_;
    int32_t event_count_ = 0;
    EventEntry pending_[kJournalPendingCapacity];
    int32_t pending_count_ = 0;
    RunRecord runs_[kJournalRunCapacity];
    int32_t run_count_ = 0;
    char response_[kJournalResponseCapacity];
    JournalRequest* request_ = nullptr;
    uint8_t enabled_ = 0, correction_done_ = 0, started_ = 0, correction_failed_ = 0, old_request_pending_ = 0;
    int32_t in_flight_ = -1;
    int32_t correction_start_ = -1;
    int64_t time_offset_ = 0;
    JournalText upload_;
    uint8_t* load_area_;
    bool load_area_zeroed_ = true;  // nothing written into the load area since it was allocated
    uint32_t load_size_ = 0;
    AsyncOperation* file_job_ = nullptr;
    JournalText header_;
    uint8_t* save_buffer_;
    uint32_t save_size_ = 0;
    char install_id_[kJournalInstallIdCapacity];
    int32_t run_counter_ = 0;
    int64_t run_start_time_ = 0;
    int32_t second_counter_ = 0;
    int32_t budget_ = 2;
    uint8_t enabled2_ = 0;
    uint8_t host_flag_ = 0;
    UuidGenerator uuid_;
};

extern EventJournal* g_event_journal;
