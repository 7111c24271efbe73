#include "online/web/curl_library.h"

#include <dlfcn.h>

#include <cstdio>

const CurlFunctions* CurlLibrary::functions() {
    std::call_once(opened_, [this] { open(); });
    return ok_ ? &functions_ : nullptr;
}

void CurlLibrary::open() {
    void* handle = dlopen(file_.c_str(), RTLD_NOW | RTLD_LOCAL);
    const char* reason = nullptr;
    if (!handle) reason = dlerror();
    // The first symbol missing ends the lookup: a table with a hole is never handed out.
#define CURL_LIBRARY_RESOLVE(member, symbol)                                                       \
    if (!reason) {                                                                                 \
        dlerror();                                                                                 \
        functions_.member = reinterpret_cast<decltype(functions_.member)>(dlsym(handle, #symbol)); \
        if (!functions_.member) reason = dlerror();                                                \
        if (!functions_.member && !reason) reason = "null symbol " #symbol;                        \
    }
    CURL_LIBRARY_FUNCTIONS(CURL_LIBRARY_RESOLVE)
#undef CURL_LIBRARY_RESOLVE
    if (reason) {
        std::fprintf(stderr, "HTTP client: %s could not be loaded: %s\n", file_.c_str(), reason);
        std::fflush(stderr);
        functions_ = {};
        if (handle) dlclose(handle);
        return;
    }
    ok_ = true;
}

CurlLibrary& CurlLibrary::process() {
    // Never destroyed: a client stopped by a static destructor may still ask for it.
    static CurlLibrary* library = new CurlLibrary(kCurlLibraryName);
    return *library;
}
