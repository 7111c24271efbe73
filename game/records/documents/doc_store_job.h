#pragma once
// The listing job every document store runs: it resolves requested ids against the documents
// already cached, sends one listing request for the rest, walks the listed entries and fetches
// each payload it has not seen in this job into one buffer, turns finished entries into result
// documents, and sends the ids the converted documents ask for in batches through 96 fetch slots.
// What differs between the eight stores (query texts, attribute writers, walkers, the resolver's
// flags, the converter) is one table row per store (DocStoreKind).
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "anim/common/name_hash_set.h"
#include "game/records/documents/doc_builders.h"
#include "game/records/documents/document_cache.h"
#include "online/service_request.h"

struct cJSON;
struct SaveContext;

constexpr uint32_t opt(int n) { return 1u << n; }

// The options a start copies: two names of the request, the name of the id attribute, flags 0-23.
struct DocQueryOptions {
    std::string handler_name;
    std::string second_name;
    std::string id_attribute = "ids";
    uint32_t flags = 0;
    bool flag(int n) const { return (flags >> n) & 1u; }
};

// What a listing asks for: an id list or the query's attributes.
struct DocQuery {
    static constexpr int32_t kNoKind = 5;
    // The listing job's id texts are bounded texts of this capacity, the terminator included, and
    // hold each id followed by a comma: a list whose ids and commas come to more than
    // kIdTextCapacity - 1 characters would lose its last ids, so scripts cannot set one.
    static constexpr uint32_t kIdTextCapacity = 1537;
    // Why an id list cannot be sent whole: a zero byte, an empty id (a comma first or two in a
    // row) or more characters, with a comma after each id, than the job holds. `detail` receives
    // the characters so counted, or the 1-based position of the zero byte or of the empty id's
    // comma.
    enum class IdListProblem { none, zero_byte, empty_id, too_long };
    static IdListProblem id_list_problem(const char* text, size_t length, size_t* detail);
    std::string id_text;
    int32_t kind = kNoKind;
    int32_t int_filter = -1;
    std::string text_filter;
    std::string name_filter;
    std::string second_text;  // struct item listings: the second struct text
    uint8_t u8_filter = 0;
    uint8_t variant = 2;  // 2 none, 0 plain, else the other variant
    std::string formatted;
    uint8_t link_bytes[3] = {255, 255, 255};
    uint8_t switch_a = 255, switch_b = 255;
    int8_t small = -1;
    uint16_t word = 0;
};

// The parameter text of one request (name=value pairs joined by '&'), at most 1 MiB.
class RequestParamWriter {
public:
    static constexpr uint32_t kCapacity = 1u << 20;
    explicit RequestParamWriter(std::string start = std::string()) : text_(std::move(start)) {}
    void add_text(const char* name, const std::string& value);
    void add_int(const char* name, int64_t value);
    void add_bool(const char* name, bool value);
    // One include parameter through the three-part form (separator, name, true or false text).
    void add_include(const char* name, bool on);
    const std::string& finish() const { return text_; }

private:
    void add(const char* name, const std::string& value);
    std::string text_;
};
constexpr const char* kTrueText = "true";
constexpr const char* kFalseText = "false";

// One payload fetch of a listed item.
struct AsyncNodeOp {
    WebNodeOperation* operation = nullptr;
    cJSON* object = nullptr;  // the item's object in the listing
    std::string key;          // the item's key as listed
    char* place = nullptr;    // its reservation in the job's buffer
    uint32_t size = 0;
    int32_t number = 0;
    int32_t retries = 0;        // restarts still allowed after a failure
    WebConnection connection;   // what a restart is started with
    bool done = false;
    bool failed = false;  // failed for good: no retry left
};

// The state of an entry's chain of fetches; the numbers are the record's stored ones.
enum class ChainState : int32_t { kUnused = 0, kRunning = 1, kSucceeded = 2, kFailed = 3 };

struct DocListingEntry {
    static constexpr int32_t kOperations = 330;
    int32_t reserved_bytes = 0;
    cJSON* element = nullptr;
    std::vector<AsyncNodeOp> ops;
    ChainState chain_state = ChainState::kUnused;
    int32_t index = -1;
    void destroy();
    ~DocListingEntry() { destroy(); }
    // Polls the fetches in order: a finished one replaces its item by the fetched text; the first
    // still running ends the call with kRunning. A failed one is restarted while its retries last;
    // after the last retry (or a restart that cannot start) the chain fails for good with kFailed,
    // which is reported by every later poll but not stored (the job that acts on it sets the
    // state). kSucceeded when all are done (an empty chain too), stored; a chain not running
    // returns its state.
    ChainState poll_chain();
};

struct DocRequestSettings {
    int32_t first = 1;
    int32_t second = 0;
};

// The pool of listing entries of a store and its request settings. One job at a time lists into
// the pool (`user`): another job of the store waits with its listing until the pool is free.
struct FetchEntryList {
    static constexpr int32_t kCapacity = 65;
    int32_t count = 0;
    std::array<DocListingEntry, kCapacity> entries;
    DocRequestSettings settings;
    const void* user = nullptr;
    void clear_entries() {
        for (int32_t i = count - 1; i >= 0; --i) entries[i].destroy();
        count = 0;
    }
};

// The store objects. Every store's jobs take their entries from its working pool; the team store
// keeps a second pool of the same form in front of it and the team companion store a 128-entry
// pool, both constructed and destroyed with the object and not used by the store's own code.
struct SinglePoolStore {
    FetchEntryList working;
};
struct TwoPoolStore {
    FetchEntryList leading;
    FetchEntryList working;
};
struct CompanionPoolStore {
    static constexpr int32_t kLeadingCapacity = 128;
    int32_t leading_count = 0;
    std::array<DocListingEntry, kLeadingCapacity> leading;
    FetchEntryList working;
};

// A queued request of a converted document for further ids (batched by name and kind).
class DocChildOp {
public:
    DocChildOp(int32_t id, uint8_t kind, std::string name) : id_(id), kind_(kind), name_(std::move(name)) {}
    virtual ~DocChildOp() = default;
    virtual void start() { state_ = 1; }
    // True once finished; state 3 success.
    virtual bool update(float) {
        if (state_ == 1) state_ = 3;
        return state_ >= 2;
    }
    // Whether a successful end queues the op's id for a batched fetch of its documents (an op
    // that only checks or updates what the job already holds asks for none).
    virtual bool asks_for_ids() const { return true; }
    bool started() const { return state_ != 0; }
    int32_t state() const { return state_; }
    int32_t id() const { return id_; }
    uint8_t kind() const { return kind_; }
    const std::string& name() const { return name_; }

protected:
    int32_t state_ = 0;

private:
    int32_t id_;
    uint8_t kind_;
    std::string name_;
};

// A walker step: the items it fetches from the entry or from the elements of its lists.
struct WalkTable;
struct WalkStep {
    uint32_t need[3];  // each non-zero mask needs one of its option flags
    uint32_t none;     // and none of these
    const char* list;    // null: the entry itself
    const char* nested;  // each element's nested list instead of the elements themselves
    const char* key;     // the item
    uint32_t size;       // bytes reserved; 0 deletes the item
    uint8_t keep_seen;   // an item seen before stays, unfetched
    const WalkTable* sub;  // walks each element of `list` with this table instead
};
struct WalkTable {
    const WalkStep* steps;
    int32_t count;
};

class DocStoreJob;
struct DocStoreKind {
    DocKind kind;
    const char* name;
    int8_t ready_flag;     // option whose set bit requires a cached document's ready byte (-1 none)
    int8_t graphics_flag;  // ... requires every graphic it uses cached and ready
    int8_t pictures_flag;  // ... requires every cached picture to pass the picture check
    int8_t struct_flag;    // ... requires its struct item cached and ready (player documents)
    uint8_t hex_ids;       // ids are 32-digit picture ids
    std::string (*build_query)(const DocQueryOptions&);
    void (*write_attributes)(const DocQuery&, RequestParamWriter&);
    WalkTable walker;
    DocConvertContext::Converter convert;
};
const DocStoreKind& doc_store_kind(DocKind kind);
// The name of a query kind index (engine kind name table).
std::string doc_kind_name(int32_t kind);

struct DocFetchSlot {
    std::unique_ptr<ServiceJsonRequest> request;
    int32_t fetch_id = -1;
    uint8_t busy = 0;
};

class DocStoreJob : public ServiceJsonRequest {
public:
    static constexpr int32_t kSlots = 96;
    static constexpr uint32_t kBufferBytes = 10485760;
    // Restarts a failed item fetch is given (none: the first failure fails the job).
    static constexpr int32_t kFetchRetries = 0;
    static constexpr int32_t kPending = 128;
    static constexpr int32_t kBatchIds = 32;
    static constexpr int32_t kChildStepsPerPoll = 5;

    // A caller buffer (not owned) replaces the job's own 10 MiB buffer.
    DocStoreJob(const DocStoreKind& kind, FetchEntryList& pool, const WebConnection& connection,
                uint8_t* buffer = nullptr, uint32_t buffer_size = 0);
    ~DocStoreJob() override;

    // A start while the job converts its entries (from a finaliser that runs in its poll) ends
    // that poll's work: the entries it walked are gone.
    void start(const DocQuery& query, const DocQueryOptions& options, const SaveContext* context, DocumentCache* cache);
    // Registry references the job holds for its script until it is destroyed: the store object
    // and buffer value, whose pool and bytes must live as long as the job uses them. -1 holds
    // nothing.
    void set_buffer_ref(int32_t ref);
    void set_store_ref(int32_t ref);
    // The script state the converters build their documents' script tables in (null: none).
    void set_script_state(lua_State* L) { script_state_ = L; }
    // Called once per frame until it returns true. A poll inside the job's own poll (from a
    // finaliser that runs while it converts) does nothing and returns false.
    bool poll(float dt);
    // 3 when ended, 1 while child operations remain, else the request state.
    int32_t job_state() const;
    int32_t result_count() const { return static_cast<int32_t>(results_.size()); }
    CachedDocumentRef result(int32_t index) const {
        return index >= 0 && index < result_count() ? results_[static_cast<size_t>(index)] : nullptr;
    }
    int32_t total() const { return total_; }
    int32_t free_slot_count() const { return static_cast<int32_t>(free_slots_.size()); }
    int32_t max_busy_slots() const { return max_busy_; }
    const DocFetchSlot& slot(int32_t i) const { return slots_[static_cast<size_t>(i)]; }
    void reset();

    // The ids still unresolved, in the resolvers' id-list form.
    std::string resolve_id_list(const std::string& ids);
    // Reserves and starts the entry's fetches; the bytes reserved (false: a limit was exceeded).
    bool walk_entry(DocListingEntry& entry, const WalkTable& table, cJSON* element, uint32_t& reserved);

private:
    int32_t process_results(float dt);
    void issue_fetches(float dt);
    bool step_walk(DocListingEntry& entry, const WalkStep& step, cJSON* object, uint32_t& reserved);
    bool fetch_item(DocListingEntry& entry, cJSON* object, const char* key, uint32_t size, bool keep_seen,
                    uint32_t& reserved);
    bool fail_job();
    // The store's pool: taken when the listing arrives (false while another job holds it), given
    // back with this job's entries destroyed.
    bool take_pool();
    void release_pool();

    const DocStoreKind& kind_;
    FetchEntryList& pool_;
    const SaveContext* context_ = nullptr;
    DocumentCache* cache_ = nullptr;
    lua_State* script_state_ = nullptr;
    int32_t buffer_ref_ = -1;
    int32_t store_ref_ = -1;
    std::vector<CachedDocumentRef> results_;
    DocChildOps child_ops_;
    uint8_t ended_ = 0;
    std::vector<int32_t> free_slots_;
    std::array<DocFetchSlot, kSlots> slots_;
    NameHashSet seen_;  // payload names requested in this job, by case-folded hash
    DocQueryOptions options_;
    std::vector<DocListingEntry*> pending_;
    std::vector<DocListingEntry*> finished_;
    // Waiting batches by name: each a list of at most 32 ids.
    std::map<std::string, std::vector<std::vector<int32_t>>> batches_;
    std::vector<uint8_t> own_buffer_;
    uint8_t* buffer_;
    uint32_t buffer_size_;
    uint32_t write_offset_ = 0;
    cJSON* listing_ = nullptr;
    int32_t total_ = 0;
    int32_t results_base_ = 0;
    int32_t max_busy_ = 0;
    uint8_t listing_received_ = 0;
    uint8_t failed_ = 0;
    uint8_t polling_ = 0;
    uint32_t generation_ = 0;  // counts starts and resets: a poll's entries belong to one
};

// Process-wide counters of payload operation numbers and batch fetch ids.
extern int32_t g_doc_operation_counter;
extern int32_t g_doc_fetch_counter;
