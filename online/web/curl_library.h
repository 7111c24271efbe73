#pragma once
// libcurl, opened the first time a request needs it instead of linked into the program. Linked, the
// library and the thirty-odd libraries it pulls in (TLS, compression, directory and Kerberos
// clients, ...) were mapped and relocated at every start, and held several megabytes resident,
// though a run that makes no request never calls them. The HTTP client calls libcurl only through
// the table below; <curl/curl.h> stays the interface, so every pointer has the header's own type
// (curl_easy_setopt, curl_easy_getinfo and curl_share_setopt keep their variadic signatures).
//
// The library stays open for the rest of the process: a worker thread may still be inside it while
// the program shuts down.
#include <curl/curl.h>

#include <mutex>
#include <string>
#include <utility>

constexpr const char* kCurlLibraryName = "libcurl.so.4";

// Every function the client calls: the table's member, then the library's symbol.
#define CURL_LIBRARY_FUNCTIONS(X)                    \
    X(easy_init, curl_easy_init)                     \
    X(easy_setopt, curl_easy_setopt)                 \
    X(easy_getinfo, curl_easy_getinfo)               \
    X(easy_cleanup, curl_easy_cleanup)               \
    X(slist_append, curl_slist_append)               \
    X(slist_free_all, curl_slist_free_all)           \
    X(share_init, curl_share_init)                   \
    X(share_setopt, curl_share_setopt)               \
    X(share_cleanup, curl_share_cleanup)             \
    X(multi_init, curl_multi_init)                   \
    X(multi_add_handle, curl_multi_add_handle)       \
    X(multi_remove_handle, curl_multi_remove_handle) \
    X(multi_perform, curl_multi_perform)             \
    X(multi_poll, curl_multi_poll)                   \
    X(multi_info_read, curl_multi_info_read)         \
    X(multi_cleanup, curl_multi_cleanup)

struct CurlFunctions {
#define CURL_LIBRARY_MEMBER(member, symbol) decltype(&::symbol) member = nullptr;
    CURL_LIBRARY_FUNCTIONS(CURL_LIBRARY_MEMBER)
#undef CURL_LIBRARY_MEMBER
};

class CurlLibrary {
public:
    // `file` is the name handed to the dynamic loader.
    explicit CurlLibrary(std::string file) : file_(std::move(file)) {}
    CurlLibrary(const CurlLibrary&) = delete;
    CurlLibrary& operator=(const CurlLibrary&) = delete;

    // The library's functions. The first call, on whichever thread, opens the library and resolves
    // every function while concurrent callers wait for it; each later call returns its result.
    // Null when the library cannot be opened or lacks one of the functions: the first call then
    // prints "HTTP client: <file> could not be loaded: <loader's reason>" on stderr, once.
    const CurlFunctions* functions();

    const std::string& file() const { return file_; }

    // The process's libcurl (kCurlLibraryName), the one every HTTP client uses unless given
    // another.
    static CurlLibrary& process();

private:
    void open();

    std::string file_;
    std::once_flag opened_;
    CurlFunctions functions_;
    bool ok_ = false;
};
