// The submit requests of the document stores.
#include "game/records/documents/doc_submit.h"

namespace {
void post_document(DocSubmitRequest& request, const std::string& second, const std::string& document) {
    request.send_document(second.c_str(), document);
}
}  // namespace

// The connection passed in supplies only the service; its other two parts are replaced by the two
// from the settings.
DocSubmitRequest::DocSubmitRequest(const DocRequestSettings& settings, const WebConnection& connection)
    : ServiceJsonRequest(WebConnection{connection.service, settings.first, settings.second}), settings_(settings) {
    add_operation(kPostOperation, post_document);
}

bool DocSubmitRequest::add_operation(const std::string& name, Operation operation) {
    if (operation_count_ >= kOperations) return false;
    operations_[static_cast<size_t>(operation_count_++)] = Named{name, operation};
    return true;
}

bool DocSubmitRequest::submit(const DocNamePair& names, const std::function<bool(std::string&)>& build) {
    Operation operation = nullptr;
    // The scan does not stop at a match, so of two operations with the same name the later one
    // wins: adding another "post" overrides the one the constructor put in.
    for (int32_t i = 0; i < operation_count_; ++i)
        if (operations_[static_cast<size_t>(i)].name == names.handler) operation = operations_[static_cast<size_t>(i)].operation;
    std::string document;
    // The handler is tested first, so build does not run for an unknown one.
    if (!operation || !build(document)) {
        fail();
        return false;
    }
    // True means the operation was called; how the request went shows in its state.
    operation(*this, names.second, document);
    return true;
}

void DocSubmitRequest::send_document(const char* path, const std::string& document) {
    WebSubmission s;
    s.kind = WebSubmitKind::kPlain;
    s.path = path;
    s.text = document.c_str();
    // Qualified because this class's own submit hides the base's.
    ServiceJsonRequest::submit(s);
}

PictureProducerFactory* g_picture_producer_factory = nullptr;

void PictureSubmitRequest::begin(const DocNamePair& names, std::unique_ptr<PictureProducer> producer, OptionalFlag flag) {
    names_ = names;
    flag_ = flag;
    producer_ = std::move(producer);
    failed_ = !producer_;
    // Clears the pair left by an earlier run, which state() and result() would otherwise go on
    // reporting.
    result_ = {0, 0};
}

// Works in two phases: while a producer is held only it is stepped, and once it is released later
// calls drive the web request.
bool PictureSubmitRequest::update(float dt) {
    if (!producer_) return ServiceJsonRequest::update(dt);
    if (!producer_->step(dt)) return false;
    std::unique_ptr<PictureRecord> record = producer_->take_record();
    if (producer_->state() == 3) {
        std::string document;
        if (record && record->picture.has_pixels && PictureDocStore::record_to_json(document, *record)) {
            WebSubmission s;
            s.kind = WebSubmitKind::kPlain;
            // Here the handler text is itself the path and the second text the body kind; no
            // operation is looked up.
            s.path = names_.handler.c_str();
            s.body_kind = names_.second.c_str();
            s.text = document.c_str();
            ServiceJsonRequest::submit(s);
        } else {
            failed_ = true;
        }
    } else if (producer_->result().first == PictureProducer::kFailedResult) {
        failed_ = true;
    } else {
        // An ending in another state keeps the producer's own pair, which state() translates: {1,
        // 0} reads as 4, {7, 0} as 2.
        result_ = producer_->result();
    }
    producer_.reset();
    return false;
}

int32_t PictureSubmitRequest::state() const {
    // A failure is reported as failed, never as the web layer's success state.
    if (failed_) return kWebStateFailed;
    if (producer_) return 1;
    if (result_.first == 1) return 4;
    if (result_.first != 0) return 2;
    return ServiceJsonRequest::state();
}

std::pair<uint32_t, uint32_t> PictureSubmitRequest::result() const {
    if (failed_) return kFailurePair;
    if (result_.first != 0) return result_;
    return {static_cast<uint32_t>(ServiceJsonRequest::state()), 0};
}
