// The multiplayer session document of the task-queue platform.
#include "online/session/online_request.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "online/session/online_session.h"
#include "online/web/base64.h"

namespace sdk = host::gamesdk;

namespace {

// The number the document carries for the session's host.
constexpr int32_t kHostValue = 7;
// Keys of the document's two sub-objects.
constexpr const char* kPayloadKey = "pd";
constexpr const char* kBlobKey = "blobkey";

// The kind a failed service result is reported under: 1 for a cancelled call, else the SDK
// call failure.
int32_t category(host::HResult code) { return code == host::kErrorAbort ? 1 : 0x10001; }

std::string context_text(const std::vector<char>& text) {
    return std::string(text.data(), strnlen(text.data(), text.size()));
}

// The bytes of a Base64 member of `object` (empty when missing or not Base64).
std::vector<uint8_t> decoded_member(const cJSON* object, const char* key) {
    const cJSON* node = cJSON_GetObjectItem(object, key);
    if (!cJSON_IsString(node)) return {};
    std::vector<uint8_t> out(std::strlen(node->valuestring) / 4 * 3 + 3);
    const int32_t n = Base64::decode(node->valuestring, out.data(), static_cast<uint32_t>(out.size()));
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

std::string decoded_text(const cJSON* object, const char* key) {
    const std::vector<uint8_t> bytes = decoded_member(object, key);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

bool read_session_host_info(const char* properties, SessionHostInfo* out) {
    cJSON* doc = properties ? cJSON_Parse(properties) : nullptr;
    const cJSON* id = cJSON_GetObjectItem(doc, "host_id");
    // Only ids from 1 to below 2^64 name a host (a larger number would not convert).
    const bool named = cJSON_IsNumber(id) && id->valuedouble >= 1 && id->valuedouble < 18446744073709551616.0;
    if (named) {
        *out = SessionHostInfo{};
        const uint64_t host = static_cast<uint64_t>(id->valuedouble);
        std::memcpy(out->host.data.data(), &host, sizeof host);
        out->host.kind = 1;
        out->has_host = true;
        out->buffer = decoded_member(cJSON_GetObjectItem(doc, "payload_data"), kPayloadKey);
        out->user_name = decoded_text(doc, "user_name");
        out->user_tag = decoded_text(doc, "user_tag");
        out->member_text = decoded_text(doc, "member_text");
        const cJSON* label = cJSON_GetObjectItem(doc, "label");
        if (cJSON_IsString(label)) out->label = label->valuestring;
        out->blob_text = decoded_text(cJSON_GetObjectItem(doc, "blob_data"), kBlobKey);
        out->origin = kHostInfoOrigin;
    }
    cJSON_Delete(doc);
    return named;
}

std::string OnlineRequest::encode_field(const uint8_t* bytes, size_t size) {
    if (size == 0 || size > kMaxEncodedInput || !bytes) return {};
    return Base64::encode(bytes, static_cast<uint32_t>(size));
}

OnlineRequest::OnlineRequest() { sdk::create_task_queue(&queue_); }

OnlineRequest::~OnlineRequest() {
    for (sdk::AsyncBlock* b :
         {&document_block_, &change_block_, &leave_block_, &write_block_, &read_block_, &create_block_})
        if (b->queue && sdk::get_async_status(b) == host::kErrorPending) sdk::cancel_async(b);
    sdk::close_created_session(created_);
    if (handler_token_) sdk::unregister_session_changed(handler_token_);
    sdk::close_session(session_);
    sdk::close_service_context(context_);
    sdk::close_task_queue(queue_);
}

void OnlineRequest::init(sdk::UserHandle user, const sdk::SessionReference& home) {
    sdk::create_service_context(user, &context_);
    user_id_ = sdk::user_id_of(user);
    reference_ = home;
    active_ = &reference_;
    sdk::register_session_changed(queue_, this, &OnlineRequest::on_changed, &handler_token_);
    state_ = kReady;
}

void OnlineRequest::prepare(sdk::AsyncBlock& block, sdk::AsyncCompletion completion) {
    block = {};
    block.queue = queue_;
    block.context = this;
    block.callback = completion;
}

void OnlineRequest::fail(host::HResult code) {
    error_ = {category(code), code};
    state_ = error_.kind == 1 ? kEnded : kFailed;
}

void OnlineRequest::replace_session(sdk::MultiplayerSessionHandle session) {
    if (!session) return;
    sdk::close_session(session_);
    session_ = session;
    change_number_ = sdk::session_change_number(session);
}

void OnlineRequest::dispatch_some() {
    for (int i = 0; i < 8 && sdk::dispatch(queue_); ++i) {
    }
}

void OnlineRequest::wait_while_pending(sdk::AsyncBlock& block) {
    if (!block.queue) return;
    while (sdk::get_async_status(&block) == host::kErrorPending) {
        dispatch_some();
        if (sdk::get_async_status(&block) != host::kErrorPending) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
}

// ---- creating ----

void OnlineRequest::copy_text_99(char (&out)[100], const char* text) {
    size_t n = text ? std::min(std::strlen(text), sizeof out - 1) : 0;
    // Never end inside a character: back off continuation bytes and the lead byte they follow.
    if (text && n < std::strlen(text))
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    if (n) std::memcpy(out, text, n);
    out[n] = '\0';
}

void OnlineRequest::create_session() {
    sdk::SessionCreateTexts texts{};
    copy_text_99(texts.title, kSessionTitle);
    copy_text_99(texts.session_name, reference_.name);
    prepare(create_block_, &OnlineRequest::on_created);
    const host::HResult hr = sdk::create_session_async(context_, reference_, texts, 1, &create_block_);
    if (host::failed(hr)) fail(hr);
}

void OnlineRequest::on_created(sdk::AsyncBlock* block) {
    auto* self = static_cast<OnlineRequest*>(block->context);
    sdk::CreatedSessionHandle created = nullptr;
    const host::HResult hr = sdk::create_session_result(block, &created);
    if (host::failed(hr) || !created) {
        self->fail(host::failed(hr) ? hr : host::kErrorFail);
        return;
    }
    self->created_ = created;
    if (!self->hold_) self->write_document();
}

void OnlineRequest::on_released(sdk::AsyncBlock* block) {
    auto* self = static_cast<OnlineRequest*>(block->context);
    sdk::close_created_session(self->created_);
    self->created_ = nullptr;
}

// Transfer step: hands the member's written place over; afterwards nothing is left to write back.
void OnlineRequest::transfer_step() {
    transfer_pending_ = false;
    if (!properties_written_) return;
    prepare(document_block_, &OnlineRequest::on_transferred);
    const host::HResult hr = sdk::transfer_session_async(context_, reference_, template_text_.c_str(),
                                                         service_id_text_.c_str(), &document_block_);
    if (host::failed(hr)) error_ = {category(hr), hr};
    // The leave waits for the transfer before it goes on.
    wait_while_pending(document_block_);
}

void OnlineRequest::on_transferred(sdk::AsyncBlock* block) {
    auto* self = static_cast<OnlineRequest*>(block->context);
    self->transfer_pending_ = false;
    self->properties_written_ = false;
}

// ---- the properties document ----

void OnlineRequest::write_document() {
    cJSON* doc = cJSON_CreateObject();
    cJSON_AddNumberToObject(doc, "value_number", is_host_ ? kHostValue : 0);
    cJSON_AddStringToObject(doc, "label", label_text_.c_str());
    const std::string name = g_taskq_context ? context_text(g_taskq_context->user_name) : std::string();
    const std::string tag = g_taskq_context ? context_text(g_taskq_context->user_tag) : std::string();
    auto field = [](const std::string& s) {
        return encode_field(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    };
    cJSON_AddStringToObject(doc, "user_name", field(name).c_str());
    cJSON_AddStringToObject(doc, "user_tag", field(tag).c_str());
    cJSON_AddStringToObject(doc, "member_text", field(member_text_).c_str());
    cJSON* payload = cJSON_AddObjectToObject(doc, "payload_data");
    cJSON_AddStringToObject(payload, kPayloadKey, encode_field(payload_.data(), payload_.size()).c_str());
    cJSON* blob = cJSON_AddObjectToObject(doc, "blob_data");
    cJSON_AddStringToObject(blob, kBlobKey, field(blob_text_).c_str());
    char* printed = cJSON_PrintUnformatted(doc);
    document_text_ = printed ? printed : "";
    cJSON_free(printed);
    cJSON_Delete(doc);

    prepare(document_block_, &OnlineRequest::on_document);
    const host::HResult hr = sdk::set_member_properties_async(context_, reference_, document_text_.c_str(),
                                                              &document_block_);
    if (host::failed(hr)) fail(hr);
}

void OnlineRequest::on_document(sdk::AsyncBlock* block) {
    auto* self = static_cast<OnlineRequest*>(block->context);
    sdk::MultiplayerSessionHandle session = nullptr;
    const host::HResult hr = sdk::session_result(block, &session);
    if (host::failed(hr)) {
        self->properties_written_ = false;
        self->fail(hr);
        self->leave();
        return;
    }
    self->replace_session(session);
    self->properties_written_ = true;
    self->own_properties_ = self->document_text_;
}

// ---- members, writes and reads ----

void OnlineRequest::add_member_name(const std::string& name) {
    if (std::find(member_names_.begin(), member_names_.end(), name) != member_names_.end()) return;
    if (static_cast<int32_t>(member_names_.size()) >= kMaxMemberNames) {
        dropped_names_ += 1;  // reported, not fatal
        return;
    }
    member_names_.push_back(name);
    names_changed_ = true;
}

void OnlineRequest::set_members() {
    if (session_) {
        std::vector<const char*> names;
        for (const std::string& n : member_names_) names.push_back(n.c_str());
        sdk::session_set_member_names(session_, names.data(), static_cast<uint32_t>(names.size()));
    }
    write_session(1);
    if (state_ != kFailed && state_ != kEnded) state_ = kWaitingForMembers;
}

void OnlineRequest::write_session(int32_t mode) {
    prepare(write_block_, &OnlineRequest::on_write);
    const host::HResult hr = sdk::write_session_async(context_, session_, reference_, mode, &write_block_);
    if (host::failed(hr)) fail(hr);
}

void OnlineRequest::read_session() {
    prepare(read_block_, &OnlineRequest::on_read);
    const host::HResult hr = sdk::read_session_async(context_, *active_, &read_block_);
    if (host::failed(hr)) fail(hr);
}

bool OnlineRequest::read_pending() const {
    return read_block_.queue && sdk::get_async_status(&read_block_) == host::kErrorPending;
}

void OnlineRequest::on_write(sdk::AsyncBlock* block) {
    auto* self = static_cast<OnlineRequest*>(block->context);
    sdk::MultiplayerSessionHandle session = nullptr;
    const host::HResult hr = sdk::session_result(block, &session);
    if (hr == sdk::kErrorPreconditionFailed) {
        // The document changed meanwhile: read it and, where the state asks, write again. The
        // count runs across the whole cycle so a lasting conflict ends.
        if (++self->conflicts_ > kMaxConflicts) {
            self->fail(hr);
            return;
        }
        // During a move the target's read is the re-read: it runs the move step.
        if (self->state_ != kMoving || !self->read_pending()) self->read_session();
        return;
    }
    if (host::failed(hr)) {
        if (hr == host::kErrorAbort)
            self->state_ = self->error_.kind == 1 ? kEnded : kFailed;
        else
            self->fail(hr);
        return;
    }
    self->conflicts_ = 0;
    self->replace_session(session);
    switch (self->state_) {
        case kLeaveWritten:
            self->finished_ = true;
            self->state_ = self->error_.kind == 1 ? kEnded : self->error_.kind == 0 ? kLeft : kFailed;
            break;
        case kLeaving:
            break;
        case kHostUpdateWritten:
            self->reread_requested_ = true;
            self->state_ = kReady;
            break;
        case kMoving:
            // A write started before the move finished: the move goes on. Its read of the target
            // session runs the move step; one is started when none is on its way.
            if (!self->read_pending()) self->read_session();
            break;
        default:
            self->state_ = kReady;
            break;
    }
}

void OnlineRequest::on_read(sdk::AsyncBlock* block) {
    auto* self = static_cast<OnlineRequest*>(block->context);
    sdk::MultiplayerSessionHandle session = nullptr;
    const host::HResult hr = sdk::session_result(block, &session);
    if (host::failed(hr) || !session) {
        self->fail(host::failed(hr) ? hr : host::kErrorFail);
        return;
    }
    if (self->state_ == kMoving) {
        self->move_step(session);
        return;
    }
    self->replace_session(session);
    if (self->state_ != kWaitingForMembers && !self->moving_) {
        const std::vector<std::string> before = self->member_names_;
        self->member_names_.clear();
        for (uint32_t i = 0; i < sdk::session_member_count(session); ++i)
            self->add_member_name(sdk::session_member_name(session, i));
        self->names_changed_ = self->member_names_ != before;
    }
    switch (self->state_) {
        case kWaitingForMembers:
            self->set_members();
            break;
        case kHostUpdateWritten:
            self->host_step();
            break;
        case kLeaving:
            break;
        default:
            self->state_ = kReady;
            break;
    }
}

void OnlineRequest::on_changed(void* context, const sdk::SessionReference& reference, uint64_t change) {
    auto* self = static_cast<OnlineRequest*>(context);
    if (self->change_busy_ || self->finished_ || change <= self->change_number_) return;
    if (std::strncmp(reference.name, self->active_->name, sizeof reference.name) != 0) return;
    self->prepare(self->change_block_, &OnlineRequest::on_change_read);
    if (host::succeeded(sdk::read_session_async(self->context_, *self->active_, &self->change_block_)))
        self->change_busy_ = true;
}

void OnlineRequest::on_change_read(sdk::AsyncBlock* block) {
    auto* self = static_cast<OnlineRequest*>(block->context);
    self->change_busy_ = false;
    sdk::MultiplayerSessionHandle session = nullptr;
    if (host::failed(sdk::session_result(block, &session)) || !session) {
        self->leave();
        return;
    }
    // Only a newer document replaces what is held (an own write may have landed meanwhile).
    if (sdk::session_change_number(session) <= self->change_number_) {
        sdk::close_session(session);
        return;
    }
    self->replace_session(session);
    self->follow_command(session);
}

// A changed properties document of the local member carries a command: 2 asks for a transfer,
// 3 for the document to be written again, 4 for a move to the session it names.
void OnlineRequest::follow_command(sdk::MultiplayerSessionHandle session) {
    const char* text = sdk::session_member_properties(session, user_id_);
    if (!text || own_properties_ == text) return;
    own_properties_ = text;
    cJSON* doc = cJSON_Parse(text);
    const cJSON* command = cJSON_GetObjectItem(doc, "command");
    const cJSON* target = cJSON_GetObjectItem(doc, "move_to");
    if (cJSON_IsNumber(command)) {
        const int32_t value = command->valueint;
        if (value == 2) {
            transfer_pending_ = true;
        } else if (value == 3) {
            write_document();
        } else if (value == 4 && cJSON_IsString(target) && target->valuestring[0] != '\0') {
            std::memset(&move_reference_, 0, sizeof move_reference_);
            std::snprintf(move_reference_.name, sizeof move_reference_.name, "%s", target->valuestring);
            active_ = &move_reference_;
            moving_ = true;
            transfer_pending_ = false;
            properties_written_ = false;
            state_ = kMoving;
            read_session();
        }
        command_ = value;
    }
    cJSON_Delete(doc);
}

// The session a move goes to: its host (a member's properties naming "host_id") decides. This
// member hosting it takes it over; otherwise the host is kept and the member leaves its home.
void OnlineRequest::move_step(sdk::MultiplayerSessionHandle session) {
    uint64_t host = 0;
    std::unique_ptr<SessionHostInfo> info;
    for (uint32_t i = 0; i < sdk::session_properties_count(session) && host == 0; ++i) {
        auto read = std::make_unique<SessionHostInfo>();
        if (!read_session_host_info(sdk::session_properties_at(session, i), read.get())) continue;
        std::memcpy(&host, read->host.data.data(), sizeof host);
        info = std::move(read);
    }
    moving_ = false;
    if (host == user_id_) {
        // This member hosts the session it moves to: it takes the session over and writes
        // itself in as the host; the created home session goes back to the service.
        replace_session(session);
        reference_ = move_reference_;
        active_ = &reference_;
        host_step();
        release_step();
        return;
    }
    if (info) info->host_device = sdk::session_host_device(session);
    sdk::close_session(session);
    active_ = &reference_;
    if (host == 0) {
        error_ = {0x80005, 0};
    } else {
        moved_host_ = host;
        host_info_ = std::move(info);
    }
    leave();
}

// The host's update: the local member set in the session, the platform's device text and the
// session's two options, written with mode 2. A member that cannot be set fails the request
// (an update without the host in it would be reported as written).
void OnlineRequest::host_step() {
    const host::HResult hr = sdk::session_set_local_member(session_, nullptr, true, true);
    if (host::failed(hr)) {
        fail(hr);
        return;
    }
    char device[sdk::kDeviceTextBytes] = {};
    if (host::succeeded(sdk::device_text(device, sizeof device))) {
        host_device_.assign(device, strnlen(device, sizeof device));
        sdk::session_set_host_device(session_, host_device_.c_str());
    }
    sdk::session_set_options(session_, 3, 1);
    state_ = kHostUpdateWritten;
    write_session(2);
}

// The created handle goes back to the service; its completion closes it.
void OnlineRequest::release_step() {
    if (!created_) return;
    prepare(create_block_, &OnlineRequest::on_released);
    if (host::failed(sdk::release_created_session_async(created_, &create_block_))) {
        sdk::close_created_session(created_);
        created_ = nullptr;
    }
}

// ---- leaving ----

void OnlineRequest::leave() {
    if (finished_ || state_ == kLeaving || state_ == kLeaveWritten) return;
    for (sdk::AsyncBlock* b : {&document_block_, &change_block_, &write_block_, &read_block_, &create_block_})
        wait_while_pending(*b);
    if (transfer_pending_) transfer_step();
    release_step();
    prepare(leave_block_, &OnlineRequest::on_leave);
    const host::HResult hr = sdk::leave_session_async(context_, *active_, &leave_block_);
    if (host::failed(hr)) error_ = {category(hr), hr};
    state_ = kLeaving;
}

void OnlineRequest::on_leave(sdk::AsyncBlock*) {}

void OnlineRequest::update(float) {
    if (finished_) return;
    dispatch_some();
    if (finished_) return;
    if (state_ == kLeaving) {
        if ((!properties_written_ || hold_) && !created_) {
            // Never written: nothing to write back, the member only leaves locally.
            if (handler_token_) sdk::unregister_session_changed(handler_token_);
            handler_token_ = 0;
            finished_ = true;
            state_ = error_.kind == 0 ? kLeft : kFailed;
        } else if (sdk::get_async_status(&write_block_) != host::kErrorPending) {
            state_ = kLeaveWritten;
            write_session(2);
        }
        return;
    }
    if (state_ == kWaitingForMembers && (properties_written_ || hold_) && created_ &&
        sdk::get_async_status(&write_block_) != host::kErrorPending)
        state_ = kReady;
    if (state_ == kReady && reread_requested_) {
        reread_requested_ = false;
        state_ = kRereading;
        read_session();
    }
}
