#pragma once
// Textures from decoded images: `texture_from_image_impl` makes a named texture of an image's
// pixels in a texture table; scripts reach it as ImageTextures.texture_from_image.
#include "script/binding/async_request.h"
#include "script/binding/name_handle.h"

class ImageLoader;
class TextureResource;
class TextureResourceTable;
struct Image;

// The image's main pixels when it has them, else its thumbnail's. Null (no texture) for an image
// without pixels, a size that is not positive, or a table that refuses the texture. One reference
// for the caller.
TextureResource* texture_from_image_impl(TextureResourceTable* table, const Image* image, const NameArg& name);

// A script's request for an image by name through a loader. The delivered image belongs to the
// request until the request is dropped or destroyed; a request still running is cancelled first.
class ImageRequest {
public:
    ImageRequest(ImageLoader* loader, const NameArg& name);
    virtual ~ImageRequest();
    ImageRequest(const ImageRequest&) = delete;
    ImageRequest& operator=(const ImageRequest&) = delete;

    // Polls the request; true once it is no longer pending (the image, if any, is then there).
    virtual bool update(float dt);
    // The request's status record into out (cancelled when there is no request); returns out.
    AsyncRequestStatus* describe(AsyncRequestStatus* out) const;
    // Frees the image and cancels the request.
    void drop_image();
    // Gives back the request and the image at once (a disposed request answers as cancelled).
    void dispose();

    const Image* image() const { return image_; }
    const AsyncRequestInterface* request() const { return request_; }

private:
    void free_image();

    AsyncRequestInterface* request_ = nullptr;
    Image* image_ = nullptr;
};
