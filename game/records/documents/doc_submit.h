#pragma once
// Submitting documents: the submit request of every store hands a built document to one of its
// named operations, and the picture store's request first lets a producing operation make the
// picture record and then sends its document.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "game/records/documents/doc_builders.h"
#include "game/records/documents/doc_codec.h"
#include "game/records/documents/doc_store_job.h"
#include "online/service_request.h"

// The handler name and the second text a submission's operation receives.
struct DocNamePair {
    std::string handler;
    std::string second;
};

class DocSubmitRequest : public ServiceJsonRequest {
public:
    static constexpr uint32_t kReplyBytes = 786432;
    static constexpr int32_t kOperations = 5;
    using Operation = void (*)(DocSubmitRequest& request, const std::string& second, const std::string& document);
    // The operation every request has: sends the document as a plain body to the second text's path.
    static constexpr const char* kPostOperation = "post";

    DocSubmitRequest(const DocRequestSettings& settings, const WebConnection& connection);
    const DocRequestSettings& settings() const { return settings_; }

    // At most five operations; false when the table is full.
    bool add_operation(const std::string& name, Operation operation);
    // Builds the document and calls the operation named by the pair's handler. A document that
    // cannot be built or an unknown handler fails the request (state 2) and calls nothing.
    bool submit(const DocNamePair& names, const std::function<bool(std::string&)>& build);
    // The reply's integer result into a progress record.
    void read_int_reply(DocProgress& progress, int32_t value) const {
        JsonDocStore::read_int_field(reply_text(), progress, value);
    }
    void send_document(const char* path, const std::string& document);

private:
    DocRequestSettings settings_;
    struct Named {
        std::string name;
        Operation operation;
    };
    std::array<Named, kOperations> operations_{};
    int32_t operation_count_ = 0;
};

// The operation that makes a picture record from a source object (outside this subsystem).
class PictureProducer {
public:
    static constexpr uint32_t kFailedResult = 0x100002;
    virtual ~PictureProducer() = default;
    // Advances it; true once finished.
    virtual bool step(float dt) = 0;
    // 3: finished with a record.
    virtual int32_t state() const = 0;
    virtual std::pair<uint32_t, uint32_t> result() const = 0;
    // The record it made (owned by the caller afterwards), or null.
    virtual std::unique_ptr<PictureRecord> take_record() = 0;
};

// Makes the producing operation for a script's submit: the source object is the script value at
// `source`, the picture id the one the script gave. Installed by the program (the operation is the
// engine's); null, or an answer of null, fails the submit and sends nothing.
class PictureProducerFactory {
public:
    virtual ~PictureProducerFactory() = default;
    virtual std::unique_ptr<PictureProducer> make(lua_State* L, int source, uint64_t id_low, uint64_t id_high,
                                                  const SaveContext* context) = 0;
};
extern PictureProducerFactory* g_picture_producer_factory;
// The engine's producers (installed at boot): the source is an `Image`, whose encoded picture and
// thumbnail become the record's two images as they stand; it has pixels when the image holds any.
// A source of another class is a script error naming the class.
std::unique_ptr<PictureProducerFactory> make_image_picture_producers();

class PictureSubmitRequest : public ServiceJsonRequest {
public:
    static constexpr std::pair<uint32_t, uint32_t> kFailurePair{0x100002, 0};

    PictureSubmitRequest(const DocRequestSettings& settings, const WebConnection& connection)
        : ServiceJsonRequest(connection), settings_(settings) {}
    // Keeps the names and starts the producing operation; without one the request ends failed.
    void begin(const DocNamePair& names, std::unique_ptr<PictureProducer> producer, OptionalFlag flag);
    bool update(float dt) override;
    int32_t state() const override;
    std::pair<uint32_t, uint32_t> result() const;

private:
    DocRequestSettings settings_;
    DocNamePair names_;
    OptionalFlag flag_;
    std::unique_ptr<PictureProducer> producer_;
    std::pair<uint32_t, uint32_t> result_{0, 0};
    bool failed_ = false;
};
