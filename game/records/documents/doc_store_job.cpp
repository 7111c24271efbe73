// The listing job shared by every document store.
#include "game/records/documents/doc_store_job.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "game/records/documents/doc_codec.h"
#include "game/records/setup/team_services.h"
#include "script/binding/lua_class.h"

// Runs a document listing from query to converted results. Starting a job takes what it can from
// the cache and submits a query for the rest; repeated polls then parse the reply, wait for the
// texts its entries refer to, convert the entries and send the ids asked for by child operations
// in batches. Entries live in a pool that the store's jobs share and one job holds at a time, from
// parsing until its last entry is converted. Entries point into the parsed listing and their
// fetches write into the job's buffer, so they have to go before either of those does. A
// generation number tells a running poll that the job was started again or reset beneath it.
int32_t g_doc_operation_counter = 0;
// Shared by all jobs and raised before use, so the first number given out is 1.
int32_t g_doc_fetch_counter = 0;

namespace {
constexpr const char* kTotalKey = "total";
constexpr const char* kListKey = "items";
constexpr uint32_t kIdTextCapacity = DocQuery::kIdTextCapacity;
constexpr uint32_t kBatchTextCapacity = 1537;

// The decimal id of a piece, as the decimal parser gives it (0 for none).
int32_t piece_id(const std::string& piece) { return static_cast<int32_t>(std::strtol(piece.c_str(), nullptr, 10)); }

// Each non-zero mask needs at least one of its bits, and no bit of none may be set. With need 0x3
// and 0x4 and none 0x8, flags 0x5 pass, 0x3 fail for lack of 0x4, and 0xD fail because of 0x8.
bool needs_met(const WalkStep& s, uint32_t flags) {
    for (uint32_t mask : s.need)
        if (mask && !(flags & mask)) return false;
    return !(flags & s.none);
}

// Detached first, because cJSON_Delete on a linked item would also free the siblings after it and
// leave the parent pointing at freed memory.
void delete_item(cJSON* object, cJSON* item) { cJSON_Delete(cJSON_DetachItemViaPointer(object, item)); }
}  // namespace

void RequestParamWriter::add(const char* name, const std::string& value) {
    // Counts the separator, the name, the equals sign and the value: a 4-letter name with a
    // 4-letter value needs 10 characters after an earlier parameter and 9 as the first. A
    // parameter that does not fit is left out whole.
    const size_t extra = (text_.empty() ? 0 : 1) + std::strlen(name) + 1 + value.size();
    if (text_.size() + extra > kCapacity) return;
    if (!text_.empty()) text_ += '&';
    text_ += name;
    text_ += '=';
    text_ += value;
}
void RequestParamWriter::add_text(const char* name, const std::string& value) { add(name, value); }
void RequestParamWriter::add_int(const char* name, int64_t value) { add(name, std::to_string(value)); }
void RequestParamWriter::add_bool(const char* name, bool value) { add(name, value ? kTrueText : kFalseText); }
void RequestParamWriter::add_include(const char* name, bool on) { add(name, on ? kTrueText : kFalseText); }

// The element is only forgotten, not freed, since it belongs to the job's listing.
void DocListingEntry::destroy() {
    for (auto it = ops.rbegin(); it != ops.rend(); ++it) delete it->operation;
    ops.clear();
    element = nullptr;
    reserved_bytes = 0;
    chain_state = ChainState::kUnused;
    index = -1;
}

// Checks the operations in order and stops at the first one still running, so later ones are
// looked at only when those before them are done. Success is stored here; a failure is only
// returned, and the caller records it.
ChainState DocListingEntry::poll_chain() {
    if (chain_state != ChainState::kRunning) return chain_state;
    // More records than a chain holds are refused rather than polled past its end.
    if (ops.size() > static_cast<size_t>(kOperations)) return ChainState::kFailed;
    for (AsyncNodeOp& op : ops) {
        // A fetch that failed for good fails every later poll too: it is never taken as done.
        if (op.failed) return ChainState::kFailed;
        if (op.done || !op.operation) continue;
        if (!op.operation->poll()) return ChainState::kRunning;
        const bool ok = op.operation->succeeded();
        delete op.operation;
        op.operation = nullptr;
        if (!ok) {
            if (op.retries <= 0) {
                op.failed = true;
                return ChainState::kFailed;
            }
            // The restart uses the same place and size, so the new text overwrites whatever the
            // failed attempt left.
            op.operation = g_web_request_layer ? g_web_request_layer->start_node_operation(
                                                     op.connection, op.object, op.key.c_str(), op.place, op.size)
                                               : nullptr;
            op.retries -= 1;
            // A restart that cannot start fails for good; it is never later taken as done.
            if (!op.operation || op.retries == 0) {
                delete op.operation;
                op.operation = nullptr;
                op.failed = true;
                return ChainState::kFailed;
            }
            return ChainState::kRunning;
        }
        op.done = true;
        // The fetched text replaces the item in place, under the same key.
        op.place[op.size - 1] = 0;
        // cJSON copies the string, so the tree does not depend on the buffer afterwards.
        cJSON* text = cJSON_CreateString(op.place);
        // On success the object owns the new item; on failure nobody does, so it is freed here.
        if (!cJSON_ReplaceItemInObjectCaseSensitive(op.object, op.key.c_str(), text)) cJSON_Delete(text);
    }
    return chain_state = ChainState::kSucceeded;
}

// Only the service comes from the given connection; the other two values come from the pool's
// settings. A buffer passed in stays the caller's and must outlive the job, while a null one makes
// the job allocate its own.
DocStoreJob::DocStoreJob(const DocStoreKind& kind, FetchEntryList& pool, const WebConnection& connection,
                         uint8_t* buffer, uint32_t buffer_size)
    : ServiceJsonRequest(WebConnection{connection.service, pool.settings.first, pool.settings.second}),
      kind_(kind),
      pool_(pool) {
    if (buffer) {
        buffer_ = buffer;
        buffer_size_ = buffer_size;
    } else {
        own_buffer_.assign(kBufferBytes, 0);
        buffer_ = own_buffer_.data();
        buffer_size_ = kBufferBytes;
    }
    seen_.init();
    // Slot 0 is taken first: the last element is taken.
    for (int32_t i = kSlots - 1; i >= 0; --i) free_slots_.push_back(i);
}

DocStoreJob::~DocStoreJob() {
    // Comes first so that the pool's entries, whose fetches write into the buffer, are gone before
    // the members are destroyed.
    reset();
    seen_.release();
    set_buffer_ref(-1);
    set_store_ref(-1);
}

namespace {
// The job takes over the reference it is given and lets go of the one it held.
void replace_ref(int32_t& slot, int32_t ref) {
    LuaBinding::release_ref(script_calling_state(), &slot);
    slot = ref;
}
}  // namespace

void DocStoreJob::set_buffer_ref(int32_t ref) { replace_ref(buffer_ref_, ref); }
void DocStoreJob::set_store_ref(int32_t ref) { replace_ref(store_ref_, ref); }

// Returns true so that poll can pass it straight on: a failed job counts as finished, and the
// state tells the difference.
bool DocStoreJob::fail_job() {
    failed_ = 1;
    state_ = kWebStateFailed;
    // The fetches still running write into this job's buffer: they end with its entries.
    pending_.clear();
    finished_.clear();
    release_pool();
    return true;
}

// Succeeds again for the job that already holds the pool.
bool DocStoreJob::take_pool() {
    if (pool_.user && pool_.user != this) return false;
    pool_.user = this;
    return true;
}

// Does nothing when this job is not the holder, so start, reset and fail_job can call it without
// asking first. The entries go before the pool is given up, so the next job does not meet them.
void DocStoreJob::release_pool() {
    if (pool_.user != this) return;
    pool_.clear_entries();
    pool_.user = nullptr;
}

// For a zero byte or an empty id, detail is the position counted from 1; otherwise it is the
// length including a closing comma. In "4,,7" the second comma gives 3; "12,5" gives 5 with no
// problem. One trailing comma is allowed, and an empty text gives 0 and no problem.
DocQuery::IdListProblem DocQuery::id_list_problem(const char* text, size_t length, size_t* detail) {
    if (const void* zero = std::memchr(text, 0, length)) {
        *detail = static_cast<size_t>(static_cast<const char*>(zero) - text) + 1;
        return IdListProblem::zero_byte;
    }
    for (size_t i = 0; i < length; ++i)
        if (text[i] == ',' && (i == 0 || text[i - 1] == ',')) {
            *detail = i + 1;
            return IdListProblem::empty_id;
        }
    // The ids each followed by a comma: the text as it stands when it ends with one.
    const size_t sent = length == 0 ? 0 : length + (text[length - 1] == ',' ? 0 : 1);
    *detail = sent;
    return sent > kIdTextCapacity - 1 ? IdListProblem::too_long : IdListProblem::none;
}

// Puts each document the cache can serve into results_ and returns the other ids as the list still
// to be requested; an empty return means nothing is left to ask for. The selected options can turn
// a cached document back into a missing one when something it needs is not ready.
std::string DocStoreJob::resolve_id_list(const std::string& ids) {
    IdListText missing(kIdTextCapacity);
    const uint32_t flags = options_.flags;
    // A document without graphics passes, since there is nothing to wait for.
    auto ready_graphics = [&](const CachedDocument& d) {
        for (int32_t g : d.graphic_ids) {
            const CachedDocumentRef gd = cache_->find(DocKind::kVectorGraphic, g);
            if (!gd || !gd->ready) return false;
        }
        return true;
    };
    size_t start = 0;
    while (start < ids.size()) {
        size_t end = ids.find(',', start);
        if (end == std::string::npos) end = ids.size();
        const std::string piece = ids.substr(start, end - start);
        start = end + 1;
        // An empty piece ends the walk: of "4,,7" only 4 is looked at.
        if (piece.empty()) break;
        CachedDocumentRef doc;
        if (kind_.hex_ids) {
            // The first 16 hex digits are the high half of the key and the last 16 the low half.
            const uint64_t high = piece.size() == 32 ? read_hex64(piece.substr(0, 16).c_str()) : 0;
            const uint64_t low = piece.size() == 32 ? read_hex64(piece.substr(16).c_str()) : 0;
            auto it = cache_ ? cache_->pictures.find({high, low}) : decltype(cache_->pictures.end()){};
            if (cache_ && it != cache_->pictures.end()) doc = it->second;
            if (doc && kind_.ready_flag >= 0 && (flags & opt(kind_.ready_flag)) && !doc->has_picture) doc = nullptr;
        } else if (cache_) {
            doc = cache_->find(kind_.kind, piece_id(piece));
            if (doc && kind_.ready_flag >= 0 && (flags & opt(kind_.ready_flag)) && !doc->ready) doc = nullptr;
            if (doc && kind_.graphics_flag >= 0 && (flags & opt(kind_.graphics_flag)) && !ready_graphics(*doc)) doc = nullptr;
            if (doc && kind_.pictures_flag >= 0 && (flags & opt(kind_.pictures_flag))) {
                for (const auto& [key, picture] : cache_->pictures)
                    if (!doc_record_services().picture_accepts(context_ ? context_->further_table : nullptr, key.first,
                                                               key.second))
                        doc = nullptr;
            }
            if (doc && kind_.struct_flag >= 0 && (flags & opt(kind_.struct_flag))) {
                const uint32_t sid = static_cast<uint32_t>(doc->struct_item_id);
                // __builtin_clz has no defined result for 0, so 0 counts as 32 leading zeros; 32 %
                // 8 is 0, and a document with struct item id 0 skips the lookup below.
                const int lz = sid == 0 ? 32 : __builtin_clz(sid);
                if (lz % 8 == 1) {
                    const CachedDocumentRef item = cache_->find(DocKind::kStructItem, doc->struct_item_id);
                    if (!item || !item->ready) doc = nullptr;
                }
            }
        }
        if (doc)
            results_.push_back(doc);
        else
            missing.append_piece(piece.c_str(), static_cast<uint32_t>(piece.size()));
    }
    return missing.text();
}

void DocStoreJob::start(const DocQuery& query, const DocQueryOptions& options, const SaveContext* context,
                        DocumentCache* cache) {
    // Raised before anything else changes, so that a poll interrupted by this call sees that its
    // entries are no longer current.
    ++generation_;
    // Context and cache are kept as pointers and used by later polls, so they must outlive the
    // listing.
    context_ = context;
    cache_ = cache;
    options_ = options;
    const std::string ids = query.id_text.substr(0, kIdTextCapacity);
    std::string missing;
    if (!ids.empty()) {
        // Flag 23 bypasses the cache and requests every id again.
        missing = options.flag(23) ? ids : resolve_id_list(ids);
        if (missing.empty()) {
            // Everything came from the cache: no request is sent, and poll and job_state report
            // the job as done from here on.
            ended_ = 1;
            return;
        }
    }
    // A new listing: the previous one and its entries go; results and seen payloads stay.
    pending_.clear();
    finished_.clear();
    release_pool();
    // Only after release_pool, because the entries and their operations point into this tree.
    cJSON_Delete(listing_);
    listing_ = nullptr;
    listing_received_ = 0;
    failed_ = 0;
    // The buffer can be filled from the front again, as the fetches that wrote into it went with
    // the pool's entries.
    write_offset_ = 0;
    RequestParamWriter writer(kind_.build_query(options));
    if (!ids.empty()) {
        if (query.kind != DocQuery::kNoKind) writer.add_text("kind", doc_kind_name(query.kind));
        writer.add_text(options.id_attribute.c_str(), missing);
    } else if (kind_.write_attributes) {
        kind_.write_attributes(query, writer);
    }
    WebSubmission s;
    s.kind = WebSubmitKind::kQuery;
    s.path = options.handler_name.c_str();
    s.body_kind = options.second_name.c_str();
    s.text = writer.finish().c_str();
    submit(s);
}

// Returns false only when the chain or the buffer is full, which fails the whole listing; an
// absent member is no failure. The space taken is added to reserved, and write_offset_ moves on
// only when the entire entry has been walked.
bool DocStoreJob::fetch_item(DocListingEntry& entry, cJSON* object, const char* key, uint32_t size, bool keep_seen,
                             uint32_t& reserved) {
    cJSON* item = cJSON_GetObjectItem(object, key);
    if (!item) return true;
    // A step of size 0 removes its member instead of fetching it.
    if (size == 0) {
        delete_item(object, item);
        return true;
    }
    const char* ref = cJSON_IsString(item) && item->valuestring ? item->valuestring : "";
    // A reference met before is not fetched twice; keep_seen decides whether the repeated item
    // stays as listed or is deleted.
    if (!seen_.insert_new(ref)) {
        if (!keep_seen) delete_item(object, item);
        return true;
    }
    if (entry.ops.size() >= static_cast<size_t>(DocListingEntry::kOperations)) return false;
    // Summed in 64 bits so that it cannot wrap. With offset 1000, 200 bytes reserved and a size of
    // 300, the buffer must hold at least 1500.
    if (static_cast<uint64_t>(write_offset_) + reserved + size > buffer_size_) return false;
    AsyncNodeOp op;
    op.object = object;
    // The item's own spelling is kept, because cJSON_GetObjectItem ignores case while the
    // replacement in poll_chain does not.
    op.key = item->string;
    op.place = reinterpret_cast<char*>(buffer_ + write_offset_ + reserved);
    op.size = size;
    op.number = ++g_doc_operation_counter;
    op.connection = connection();
    op.retries = kFetchRetries;
    op.operation = g_web_request_layer
                       ? g_web_request_layer->start_node_operation(connection(), object, op.key.c_str(), op.place, size)
                       : nullptr;
    if (!op.operation) return true;  // nothing to fetch: the item stays as listed
    entry.ops.push_back(std::move(op));
    // Counted only for a fetch that has started, so an item left as listed takes no buffer space.
    reserved += size;
    return true;
}

// Without a list the step fetches from the object itself. With one, it goes through the elements
// and either walks a sub-table on each, fetches from each member of a nested list, or fetches from
// the element directly.
bool DocStoreJob::step_walk(DocListingEntry& entry, const WalkStep& step, cJSON* object, uint32_t& reserved) {
    if (!step.list) return fetch_item(entry, object, step.key, step.size, step.keep_seen, reserved);
    // A listed entry that lacks a list its options select is skipped.
    cJSON* list = cJSON_GetObjectItem(object, step.list);
    // Walking by next stays valid although fetch_item may delete items, because it deletes members
    // of the element and not the element itself.
    for (cJSON* e = list ? list->child : nullptr; e; e = e->next) {
        if (step.sub) {
            if (!walk_entry(entry, *step.sub, e, reserved)) return false;
        } else if (step.nested) {
            cJSON* inner = cJSON_GetObjectItem(e, step.nested);
            for (cJSON* n = inner ? inner->child : nullptr; n; n = n->next)
                if (!fetch_item(entry, n, step.key, step.size, step.keep_seen, reserved)) return false;
        } else if (!fetch_item(entry, e, step.key, step.size, step.keep_seen, reserved)) {
            return false;
        }
    }
    return true;
}

// Calls step_walk, which comes back here for sub-tables. Steps whose flags do not match are passed
// over, and the first failure ends the walk.
bool DocStoreJob::walk_entry(DocListingEntry& entry, const WalkTable& table, cJSON* element, uint32_t& reserved) {
    for (int32_t i = 0; i < table.count; ++i)
        if (needs_met(table.steps[i], options_.flags) && !step_walk(entry, table.steps[i], element, reserved))
            return false;
    return true;
}

// Returns 1 to be called again, 2 for failure and 3 once the listing is taken in; poll acts on
// these values.
int32_t DocStoreJob::process_results(float dt) {
    if (!ServiceJsonRequest::update(dt)) return 1;
    if (state_ != kWebStateDone) return 2;
    // Another job of the store lists into its pool: this listing waits for it.
    if (!take_pool()) return 1;
    pool_.clear_entries();
    listing_ = cJSON_Parse(reply_text());
    // Leaving with 2 while holding the pool is allowed, because poll answers it with fail_job,
    // which gives the pool back.
    if (!listing_) return 2;
    const cJSON* total = cJSON_GetObjectItem(listing_, kTotalKey);
    total_ = cJSON_IsNumber(total) ? total->valueint : 0;
    cJSON* list = cJSON_GetObjectItem(listing_, kListKey);
    // Documents that start found in the cache keep the first places, and the listed ones follow
    // them.
    results_base_ = result_count();
    int32_t n = 0;
    for (cJSON* e = list ? list->child : nullptr; e; e = e->next, ++n) {
        // A listing with more entries than fit fails as a whole and is not cut short.
        if (pool_.count >= FetchEntryList::kCapacity || static_cast<int32_t>(pending_.size()) >= kPending) return 2;
        DocListingEntry& entry = pool_.entries[static_cast<size_t>(pool_.count)];
        entry.destroy();
        entry.index = pool_.count++;
        entry.element = e;
        entry.chain_state = ChainState::kRunning;
        uint32_t reserved = 0;
        if (!walk_entry(entry, kind_.walker, e, reserved)) return 2;
        entry.reserved_bytes = static_cast<int32_t>(reserved);
        pending_.push_back(&entry);
        // The next entry's texts begin behind all those of this one.
        write_offset_ += reserved;
    }
    // Makes an empty place for each listed entry, to be filled in any order as conversions finish.
    results_.resize(static_cast<size_t>(results_base_ + n));
    return 3;
}

// Steps the child operations first, so that ids they ask for can leave in a batch during the same
// poll.
void DocStoreJob::issue_fetches(float dt) {
    int32_t stepped = 0;
    // The index moves on only past operations that stay, since erasing one brings the next to the
    // same index. The step count rises either way and bounds the work of one poll.
    for (size_t i = 0; i < child_ops_.size() && stepped < kChildStepsPerPoll; ++stepped) {
        DocChildOp& op = *child_ops_[i];
        if (!op.started()) {
            op.start();
            ++i;
            continue;
        }
        if (!op.update(dt)) {
            ++i;
            continue;
        }
        if (op.state() == kWebStateDone && op.asks_for_ids()) {
            // Name and kind together form the key, so a batch never mixes kinds. The same text is
            // the path of the request below.
            const std::string name = op.name() + "#" + std::to_string(op.kind());
            auto& groups = batches_[name];
            // A full group is left alone and the next id opens a new one.
            if (groups.empty() || static_cast<int32_t>(groups.back().size()) >= kBatchIds) groups.emplace_back();
            groups.back().push_back(op.id());
        }
        child_ops_.erase(child_ops_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // Every waiting batch takes a free slot; batches without one wait for the next poll.
    for (auto it = batches_.begin(); it != batches_.end();) {
        auto& groups = it->second;
        while (!groups.empty() && !free_slots_.empty()) {
            IdListText ids(kBatchTextCapacity);
            for (int32_t id : groups.front()) ids.append(id);
            groups.erase(groups.begin());
            const int32_t index = free_slots_.back();
            free_slots_.pop_back();
            DocFetchSlot& slot = slots_[static_cast<size_t>(index)];
            slot.request = std::make_unique<ServiceJsonRequest>(connection());
            RequestParamWriter writer;
            writer.add_text(options_.id_attribute.c_str(), ids.text());
            WebSubmission s;
            s.kind = WebSubmitKind::kQuery;
            s.path = it->first.c_str();
            s.text = writer.finish().c_str();
            slot.request->submit(s);
            slot.fetch_id = ++g_doc_fetch_counter;
            slot.busy = 1;
        }
        // erase returns the following iterator, which keeps the loop valid when a finished name is
        // removed.
        it = groups.empty() ? batches_.erase(it) : std::next(it);
    }
    // Keeps the highest number of slots in use at once.
    max_busy_ = std::max(max_busy_, kSlots - free_slot_count());
}

// To be called until it returns true, which means finished, not successful. The first calls wait
// for the listing; later ones advance the entries, child operations and batch requests.
bool DocStoreJob::poll(float dt) {
    if (ended_) return true;
    if (failed_) return true;
    // A call made from within a running poll, for instance by script code in a conversion, returns
    // without doing anything.
    if (polling_) return false;
    struct PollScope {
        uint8_t& flag;
        explicit PollScope(uint8_t& f) : flag(f) { flag = 1; }
        ~PollScope() { flag = 0; }  // also when a converter's script code raises through the poll
    } scope(polling_);
    if (!listing_received_) {
        const int32_t r = process_results(dt);
        if (r == 2) return fail_job();
        if (r == 3) listing_received_ = 1;
    } else {
        if (!pending_.empty() && finished_.empty()) {
            // Every pending entry is polled, so the chains of different entries advance side by
            // side.
            for (DocListingEntry* e : pending_) {
                const ChainState r = e->poll_chain();
                if (r == ChainState::kFailed) {
                    e->chain_state = ChainState::kFailed;  // the job marks the chain failed as it acts on it
                    return fail_job();
                }
                if (r == ChainState::kSucceeded) finished_.push_back(e);
            }
        }
        // A converter builds script tables, whose allocations may run finalisers that start this
        // job again: the entries then belong to no listing of this job, and the poll stops. An
        // entry whose conversion raised stays pending and is converted at the next poll.
        const uint32_t generation = generation_;
        // Moved into a local list because a start or reset during a conversion clears finished_,
        // which would break the loop over it.
        const std::vector<DocListingEntry*> finished = std::move(finished_);
        finished_.clear();
        for (DocListingEntry* e : finished) {
            CachedDocumentRef doc;
            if (cache_) {
                const DocConvertContext context{*cache_,
                                                child_ops_,
                                                static_cast<uint8_t>(options_.flag(22) ? 1 : 0),
                                                script_state_,
                                                doc_store_kind(DocKind::kGraph).convert,
                                                doc_store_kind(DocKind::kTeam).convert};
                doc = kind_.convert(e->element, context);
            }
            // Checked before the entry or the results are touched again, since both may by now
            // belong to a new listing.
            if (generation != generation_) return false;
            // With 3 documents from the cache and 5 listed, the base is 3 and there are 8 places;
            // the entry with index 2 goes to place 5. Listing order is thus kept whichever entry
            // finishes first.
            const auto place = static_cast<size_t>(results_base_ + e->index);
            if (e->index >= 0 && place < results_.size()) results_[place] = std::move(doc);
            const auto it = std::find(pending_.begin(), pending_.end(), e);
            if (it != pending_.end()) pending_.erase(it);
        }
        // Runs after the conversions, which are handed child_ops_, so that operations added there
        // can start in this poll.
        issue_fetches(dt);
        for (int32_t i = 0; i < kSlots; ++i) {
            DocFetchSlot& slot = slots_[static_cast<size_t>(i)];
            // The finished request object stays in its slot until the next batch replaces it.
            if (slot.busy && slot.request->update(dt)) {
                slot.busy = 0;
                free_slots_.push_back(i);
            }
        }
    }
    // Every listed entry is a result: the pool is free for the store's other jobs.
    if (listing_received_ && pending_.empty()) release_pool();
    // All work must have drained, including batches still waiting for a slot, because a finished
    // child operation can leave ids that need another request.
    return listing_received_ && child_ops_.empty() && batches_.empty() && finished_.empty() && pending_.empty() &&
           free_slot_count() == kSlots && web_state_finished(state_);
}

int32_t DocStoreJob::job_state() const {
    if (ended_) return kWebStateDone;
    // The listing's own state may be done already while children still work, so they keep the job
    // running.
    if (!child_ops_.empty()) return kWebStateRunning;
    return state_;
}

// Returns the job to its state before a listing, but leaves results_ and seen_ as they are.
void DocStoreJob::reset() {
    child_ops_.clear();
    for (DocFetchSlot& slot : slots_) {
        slot.request.reset();
        slot.busy = 0;
    }
    free_slots_.clear();
    // Rebuilt in the constructor's order, so that slot 0 is taken first again.
    for (int32_t i = kSlots - 1; i >= 0; --i) free_slots_.push_back(i);
    batches_.clear();
    pending_.clear();
    finished_.clear();
    release_pool();
    // Makes a poll that is in the middle of a conversion stop instead of using the cleared
    // entries.
    ++generation_;
    cJSON_Delete(listing_);
    listing_ = nullptr;
    listing_received_ = 0;
    failed_ = 0;
    write_offset_ = 0;
    state_ = kWebStateNew;
    reply_.clear();
}
