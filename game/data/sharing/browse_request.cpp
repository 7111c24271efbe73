// Resolution of the browse reply's data and label items, one node operation at a time.
#include "game/data/sharing/browse_request.h"

#include <cjson/cJSON.h>

#include <cstring>

#include "script/binding/engine_services.h"

// The buffer gets its full size once, because a running operation writes through a raw pointer
// into it. Resizing it later would leave that pointer dangling.
SharedMatchBrowseRequest::SharedMatchBrowseRequest(const WebConnection& c)
    : SharedMatchRequestBase(c), result_text_(kResultCapacity, 0) {}

// The operation goes first, as it was started on an entry of the tree. The pending lists and
// result_tree_ only borrow from reply_tree_, so one delete frees everything.
SharedMatchBrowseRequest::~SharedMatchBrowseRequest() {
    delete operation_;
    cJSON_Delete(reply_tree_);
}

// Needs a list that is not empty. Entries A, B, C, D are handled as A, D, C, B, and no removal
// shifts the others.
void SharedMatchBrowseRequest::remove_first(std::vector<cJSON*>& list) {
    // The last entry takes the first place: entries resolve first, last, second to last, ...
    list.front() = list.back();
    list.pop_back();
}

// Emptying both lists also stops the request from reading as running.
void SharedMatchBrowseRequest::fail_follow_ups(int32_t detail) {
    failed_ = true;
    pending_data_.clear();
    pending_label_.clear();
    fail();
    result_ = {kNetWebFailed, detail};
}

// Either polls the running operation or starts the next one, never both in one call. The front
// entry stays in place while its operation runs, since the answer is stored into it.
void SharedMatchBrowseRequest::resolve_next(std::vector<cJSON*>& list, const char* key) {
    if (operation_) {
        if (!operation_->poll()) return;
        if (operation_->succeeded()) {
            // Forces an end within the buffer, so the length is at most 131,071 even if the answer
            // fills it.
            result_text_.back() = 0;
            const size_t length = std::strlen(result_text_.data());
            // Checked before the tree changes. A total of exactly 4,194,304 bytes still passes.
            if (kept_bytes_ + length > kKeptTextLimit) {
                engine_report_error("a match browse reply's follow-ups answer more than %u KiB: the browse fails "
                                    "after %u of %u follow-ups, the rest left as they came",
                                    kKeptTextLimit >> 10, follow_ups_done_, follow_ups_);
                fail_follow_ups(kTooMuchText);
            } else {
                kept_bytes_ += length;
                ++follow_ups_done_;
                // cJSON copies the text, so the buffer is free for the next answer.
                cJSON_DeleteItemFromObject(list.front(), key);
                cJSON_AddStringToObject(list.front(), key, result_text_.data());
                remove_first(list);
            }
        } else {
            // The failed list is left unresolved; the other one still resolves.
            failed_ = true;
            list.clear();
            fail();
            result_ = {kNetWebFailed, kFollowUpFailed};
        }
        delete operation_;
        operation_ = nullptr;
        return;
    }
    if (!g_web_request_layer) {
        remove_first(list);
        return;
    }
    result_text_[0] = 0;
    operation_ = g_web_request_layer->start_node_operation(connection(), list.front(), key, result_text_.data(),
                                                          kResultCapacity);
    // An operation that cannot start leaves the item as it came, without failing the request.
    if (!operation_) remove_first(list);
}

bool SharedMatchBrowseRequest::update(float dt) {
    if (!pending_data_.empty()) {
        resolve_next(pending_data_, shared_keys::kData);
    } else if (!pending_label_.empty()) {
        resolve_next(pending_label_, shared_keys::kLabel);
    } else if (!parsed_ && SharedMatchRequestBase::update(dt) && ServiceJsonRequest::state() == kWebStateDone) {
        parsed_ = true;
        reply_tree_ = cJSON_Parse(reply_text());
        for (cJSON* child = reply_tree_ ? reply_tree_->child : nullptr; child; child = child->next) {
            if (!cJSON_IsObject(child)) continue;
            // An entry with both items counts twice, so 128 such entries reach the limit of 256.
            if (cJSON_GetObjectItem(child, shared_keys::kData)) pending_data_.push_back(child);
            if (cJSON_GetObjectItem(child, shared_keys::kLabel)) pending_label_.push_back(child);
        }
        result_tree_ = reply_tree_;
        // A reply that asks more follow-ups than the bound gets none of them.
        follow_ups_ = static_cast<uint32_t>(pending_data_.size() + pending_label_.size());
        if (follow_ups_ > kFollowUpLimit) {
            engine_report_error("a match browse reply asks %u follow-ups, more than %u: none is fetched and the browse "
                                "fails",
                                follow_ups_, kFollowUpLimit);
            fail_follow_ups(kTooManyFollowUps);
        }
    }
    return !operation_ && pending_data_.empty() && pending_label_.empty() && web_state_finished(state());
}

int32_t SharedMatchBrowseRequest::state() const {
    const int32_t s = ServiceJsonRequest::state();
    const bool resolving = operation_ || !pending_data_.empty() || !pending_label_.empty();
    return s == kWebStateDone && resolving ? kWebStateRunning : s;
}

const cJSON* SharedMatchBrowseRequest::take_result() {
    const cJSON* tree = result_tree_;
    result_tree_ = nullptr;
    return tree;
}
