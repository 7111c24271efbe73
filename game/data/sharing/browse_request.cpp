// Resolution of the browse reply's data and label items, one node operation at a time.
#include "game/data/sharing/browse_request.h"

#include <cjson/cJSON.h>

SharedMatchBrowseRequest::SharedMatchBrowseRequest(const WebConnection& c)
    : SharedMatchRequestBase(c), result_text_(kResultCapacity, 0) {}

SharedMatchBrowseRequest::~SharedMatchBrowseRequest() {
    delete operation_;
    cJSON_Delete(reply_tree_);
}

void SharedMatchBrowseRequest::remove_first(std::vector<cJSON*>& list) {
    // The last entry takes the first place: entries resolve first, last, second to last, ...
    list.front() = list.back();
    list.pop_back();
}

void SharedMatchBrowseRequest::resolve_next(std::vector<cJSON*>& list, const char* key) {
    if (operation_) {
        if (!operation_->poll()) return;
        if (operation_->succeeded()) {
            result_text_.back() = 0;
            cJSON_DeleteItemFromObject(list.front(), key);
            cJSON_AddStringToObject(list.front(), key, result_text_.data());
            remove_first(list);
        } else {
            failed_ = true;
            list.clear();
            fail();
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
    if (!operation_) remove_first(list);
}

bool SharedMatchBrowseRequest::update(float dt) {
    if (!pending_data_.empty()) {
        resolve_next(pending_data_, shared_keys::kData);
    } else if (!pending_label_.empty()) {
        resolve_next(pending_label_, shared_keys::kLabel);
    } else if (!parsed_ && SharedMatchRequestBase::update(dt) && state() == kWebStateDone) {
        parsed_ = true;
        reply_tree_ = cJSON_Parse(reply_text());
        for (cJSON* child = reply_tree_ ? reply_tree_->child : nullptr; child; child = child->next) {
            if (!cJSON_IsObject(child)) continue;
            if (cJSON_GetObjectItem(child, shared_keys::kData)) pending_data_.push_back(child);
            if (cJSON_GetObjectItem(child, shared_keys::kLabel)) pending_label_.push_back(child);
        }
        result_tree_ = reply_tree_;
    }
    return !operation_ && pending_data_.empty() && pending_label_.empty() && web_state_finished(state());
}

const cJSON* SharedMatchBrowseRequest::take_result() {
    const cJSON* tree = result_tree_;
    result_tree_ = nullptr;
    return tree;
}
