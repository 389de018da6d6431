// libcurl is loaded when the first upload needs it, not at start-up: with
// its TLS, Kerberos and LDAP libraries it would double the number of
// libraries the program maps, for a command most runs never use. These
// definitions stand in for the library's entry points the uploader calls and
// forward to the real ones. They are not exported from the program, so
// libcurl's own calls never land here.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include "LateLibrary.h"

#include <cstdarg>

namespace {

template <typename Function> Function entry(const char* name)
{
#ifdef Q_OS_WIN
    // Beside the program, where Windows looks first.
    static LateLibrary curl(QStringLiteral("libcurl.dll"));
#else
    static LateLibrary curl(QStringLiteral("libcurl.so.4"));
#endif
    return curl.entry<Function>(name);
}

// The variadic setters take exactly one value after the option: a long, a
// pointer or a function pointer, which the 64-bit calling conventions pass
// alike, so it goes on as a pointer.
void* oneArgument(va_list args)
{
    return va_arg(args, void*);
}

} // namespace

#define SIGILLA_CURL_ENTRY(name) static const auto real = entry<decltype(&::name)>(#name)

extern "C" {

CURLcode curl_global_init(long flags)
{
    SIGILLA_CURL_ENTRY(curl_global_init);
    return real ? real(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init(void)
{
    SIGILLA_CURL_ENTRY(curl_easy_init);
    return real ? real() : nullptr;
}

CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...)
{
    SIGILLA_CURL_ENTRY(curl_easy_setopt);
    va_list args;
    va_start(args, option);
    void* const value = oneArgument(args);
    va_end(args);
    return real ? real(handle, option, value) : CURLE_FAILED_INIT;
}

CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...)
{
    SIGILLA_CURL_ENTRY(curl_easy_getinfo);
    va_list args;
    va_start(args, info);
    void* const value = oneArgument(args);
    va_end(args);
    return real ? real(handle, info, value) : CURLE_FAILED_INIT;
}

const char* curl_easy_strerror(CURLcode code)
{
    SIGILLA_CURL_ENTRY(curl_easy_strerror);
    return real ? real(code) : "libcurl not loaded";
}

void curl_easy_cleanup(CURL* handle)
{
    SIGILLA_CURL_ENTRY(curl_easy_cleanup);
    if (real)
        real(handle);
}

curl_mime* curl_mime_init(CURL* easy)
{
    SIGILLA_CURL_ENTRY(curl_mime_init);
    return real ? real(easy) : nullptr;
}

void curl_mime_free(curl_mime* mime)
{
    SIGILLA_CURL_ENTRY(curl_mime_free);
    if (real)
        real(mime);
}

curl_mimepart* curl_mime_addpart(curl_mime* mime)
{
    SIGILLA_CURL_ENTRY(curl_mime_addpart);
    return real ? real(mime) : nullptr;
}

CURLcode curl_mime_name(curl_mimepart* part, const char* name)
{
    SIGILLA_CURL_ENTRY(curl_mime_name);
    return real ? real(part, name) : CURLE_FAILED_INIT;
}

CURLcode curl_mime_filename(curl_mimepart* part, const char* filename)
{
    SIGILLA_CURL_ENTRY(curl_mime_filename);
    return real ? real(part, filename) : CURLE_FAILED_INIT;
}

CURLcode curl_mime_type(curl_mimepart* part, const char* mimetype)
{
    SIGILLA_CURL_ENTRY(curl_mime_type);
    return real ? real(part, mimetype) : CURLE_FAILED_INIT;
}

CURLcode curl_mime_data(curl_mimepart* part, const char* data, size_t datasize)
{
    SIGILLA_CURL_ENTRY(curl_mime_data);
    return real ? real(part, data, datasize) : CURLE_FAILED_INIT;
}

CURLcode curl_mime_headers(curl_mimepart* part, curl_slist* headers, int take_ownership)
{
    SIGILLA_CURL_ENTRY(curl_mime_headers);
    return real ? real(part, headers, take_ownership) : CURLE_FAILED_INIT;
}

curl_slist* curl_slist_append(curl_slist* list, const char* text)
{
    SIGILLA_CURL_ENTRY(curl_slist_append);
    return real ? real(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list)
{
    SIGILLA_CURL_ENTRY(curl_slist_free_all);
    if (real)
        real(list);
}

CURLM* curl_multi_init(void)
{
    SIGILLA_CURL_ENTRY(curl_multi_init);
    return real ? real() : nullptr;
}

CURLMcode curl_multi_setopt(CURLM* multi, CURLMoption option, ...)
{
    SIGILLA_CURL_ENTRY(curl_multi_setopt);
    va_list args;
    va_start(args, option);
    void* const value = oneArgument(args);
    va_end(args);
    return real ? real(multi, option, value) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* easy)
{
    SIGILLA_CURL_ENTRY(curl_multi_add_handle);
    return real ? real(multi, easy) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* easy)
{
    SIGILLA_CURL_ENTRY(curl_multi_remove_handle);
    return real ? real(multi, easy) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_socket_action(CURLM* multi, curl_socket_t socket, int events, int* running)
{
    SIGILLA_CURL_ENTRY(curl_multi_socket_action);
    return real ? real(multi, socket, events, running) : CURLM_INTERNAL_ERROR;
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* queued)
{
    SIGILLA_CURL_ENTRY(curl_multi_info_read);
    return real ? real(multi, queued) : nullptr;
}

CURLMcode curl_multi_cleanup(CURLM* multi)
{
    SIGILLA_CURL_ENTRY(curl_multi_cleanup);
    return real ? real(multi) : CURLM_INTERNAL_ERROR;
}

} // extern "C"
