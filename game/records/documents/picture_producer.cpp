// The engine's producer of picture records for the picture store's submit: the source is an
// `Image`, whose encoded picture and thumbnail (the JPEG streams it keeps within its budgets)
// become the record's two images under the submitted picture id. The program installs it at boot
// as `g_picture_producer_factory`.
#include <algorithm>
#include <cstdio>

#include "game/records/documents/doc_submit.h"
#include "script/binding/lua_class.h"
#include "script/binding/engine_services.h"
#include "vector/image/image.h"

namespace {

// The first jpeg_size bytes of the image's stream (none when it was never encoded); it has pixels
// when the image holds any.
void take_encoded(const ImageData& from, EncodedImage& to) {
    const int32_t n = std::clamp(from.jpeg_size, 0, from.jpeg.length);
    to.jpeg.assign(from.jpeg.data, from.jpeg.data + (from.jpeg.data ? n : 0));
    to.has_pixels = from.width > 0 && from.height > 0 && from.pixels.data && from.pixels.length > 0;
}

// The record is made when the submit starts (the script's image may go before the next update);
// the first step finishes the operation with it.
int32_t g_pictures_made = 0;

class ImagePictureProducer : public PictureProducer {
public:
    explicit ImagePictureProducer(std::unique_ptr<PictureRecord> record) : record_(std::move(record)) {}
    bool step(float) override { return true; }
    int32_t state() const override { return 3; }
    std::pair<uint32_t, uint32_t> result() const override { return {0, 0}; }
    std::unique_ptr<PictureRecord> take_record() override { return std::move(record_); }

private:
    std::unique_ptr<PictureRecord> record_;
};

class ImagePictureProducers : public PictureProducerFactory {
public:
    // A source of another class is a script error naming the class expected.
    std::unique_ptr<PictureProducer> make(lua_State* L, int source, uint64_t id_low, uint64_t id_high,
                                          const SaveContext*) override {
        const auto* image = static_cast<const Image*>(LuaBinding::to_native(L, &g_image_class.descriptor, source, nullptr));
        auto record = std::make_unique<PictureRecord>();
        record->id_low = id_low;
        record->id_high = id_high;
        take_encoded(image->main, record->picture);
        take_encoded(image->thumbnail, record->thumbnail);
        ++g_pictures_made;
        return std::make_unique<ImagePictureProducer>(std::move(record));
    }
};

std::unique_ptr<PictureProducerFactory> g_producers;

ServiceStart picture_producer_start(EngineRun&) {
    g_producers = make_image_picture_producers();
    g_picture_producer_factory = g_producers.get();
    return ServiceStart::running;
}

void picture_producer_describe(char* out, size_t capacity) {
    std::snprintf(out, capacity, "%d pictures made from images", g_pictures_made);
}

void picture_producer_stop(EngineRun&) {
    if (g_picture_producer_factory == g_producers.get()) g_picture_producer_factory = nullptr;
    g_producers.reset();
}

}  // namespace

std::unique_ptr<PictureProducerFactory> make_image_picture_producers() { return std::make_unique<ImagePictureProducers>(); }

namespace {

constinit const EngineService kPictureProducerService{.name = "picture producer",
                                                      .boot = BootStage::records,
                                                      .frame_stage = FrameStage::none,
                                                      .start = picture_producer_start,
                                                      .frame = nullptr,
                                                      .begin_frame = nullptr,
                                                      .stop = picture_producer_stop,
                                                      .publish = nullptr,
                                                      .describe = picture_producer_describe};
EngineServiceRegistration s_picture_producer_service(kPictureProducerService);

}  // namespace
