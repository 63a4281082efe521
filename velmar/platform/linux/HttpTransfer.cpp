/*
 * Runs HTTP transfers on one libcurl multi handle without blocking. start() sets up an easy handle
 * and adds it to the pool; each perform() then moves the transfers on, with libcurl calling the
 * static callbacks, which pass headers, data and upload progress to the listener. Finished
 * transfers are collected after that and end in complete(), which makes the last listener call.
 * The pool's performing flag tells cancel() whether it is running inside libcurl, where it can
 * only leave a mark.
 */
#include "velmar/platform/linux/HttpTransfer.h"

#include <curl/curl.h>

#include <mutex>

namespace {

void initialiseCurlOnce()
{
    static std::once_flag once;
    // call_once lets pools be made on several threads without two of them running libcurl's global
    // set-up at the same time.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

HttpTransferPool::HttpTransferPool()
{
    initialiseCurlOnce();
    multi = curl_multi_init();
}

HttpTransferPool::~HttpTransferPool()
{
    if (multi)
        curl_multi_cleanup(static_cast<CURLM*>(multi));
}

void HttpTransferPool::perform()
{
    if (!multi)
        return;
    CURLM* handle = static_cast<CURLM*>(multi);
    // While this is set, cancel() must not remove handles from the multi handle. It is cleared
    // before the finished messages are read, so a listener told of the end may cancel or start
    // transfers directly.
    performing = true;
    curl_multi_perform(handle, &running);
    performing = false;
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(handle, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        HttpTransfer* transfer = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&transfer));
        // The result is copied first because the message belongs to libcurl and is lost once
        // complete() removes the handle.
        const CURLcode result = message->data.result;
        // The listener may delete the transfer: nothing of it is touched after.
        if (transfer)
            transfer->complete(result);
    }
}

HttpTransfer::HttpTransfer(HttpTransferPool& owner, HttpTransferListener* transferListener)
    : pool(owner), listener(transferListener)
{
}

HttpTransfer::~HttpTransfer()
{
    listener = nullptr;
    cancel();
    if (handle)
        curl_easy_cleanup(static_cast<CURL*>(handle));
    if (headerList)
        curl_slist_free_all(headerList);
}

bool HttpTransfer::start(const HttpTransferRequest& request)
{
    if (active || !pool.multi)
        return false;
    if (!handle)
        handle = curl_easy_init();
    CURL* easy = static_cast<CURL*>(handle);
    if (!easy)
        return false;
    // The easy handle is reused between requests; the reset clears the options of the last one. It
    // comes before the old header list is freed, as the handle was still pointing at that list.
    curl_easy_reset(easy);
    if (headerList) {
        curl_slist_free_all(headerList);
        headerList = nullptr;
    }
    // libcurl keeps only a pointer to the post data, so the body is copied into the transfer,
    // which outlives the caller's request.
    body = request.body;
    lastUploaded = 0;
    cancelPending = false;
    errorText[0] = '\0';

    bool ok = curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str()) == CURLE_OK;
    curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 8L);
    // Never switched off: a request that can't prove its server fails.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HttpTransfer::headerCallback);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpTransfer::writeCallback);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &HttpTransfer::progressCallback);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    // libcurl calls the progress callback only when its no-progress option is off.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);

    if (request.method == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else {
        // A method such as PUT goes out as a post with the verb replaced, so its body is sent the
        // same way.
        if (request.method != "POST")
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    }
    for (const auto& [name, value] : request.headers)
        headerList = curl_slist_append(headerList, (name + ": " + value).c_str());
    // The body goes at once rather than after a "100 Continue" wait.
    headerList = curl_slist_append(headerList, "Expect:");
    // libcurl doesn't copy the list either; it has to live until the transfer ends or the handle
    // is reset.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList);

    if (!ok || curl_multi_add_handle(static_cast<CURLM*>(pool.multi), easy) != CURLM_OK)
        return false;
    active = true;
    // Counted at once so that activeCount() includes the transfer before the next perform() writes
    // libcurl's own count over it.
    ++pool.running;
    return true;
}

void HttpTransfer::cancel()
{
    // Clearing the listener first is what silences the transfer, even when the handle has to stay
    // until perform() is done.
    listener = nullptr;
    if (!active)
        return;
    if (pool.performing) {
        cancelPending = true;
        return;
    }
    curl_multi_remove_handle(static_cast<CURLM*>(pool.multi), static_cast<CURL*>(handle));
    active = false;
}

void HttpTransfer::complete(int curlResult)
{
    // The handle is removed and active cleared before the listener is called, so the listener may
    // start this transfer again from its last callback.
    curl_multi_remove_handle(static_cast<CURLM*>(pool.multi), static_cast<CURL*>(handle));
    active = false;
    HttpTransferListener* target = listener;
    if (!target || cancelPending)
        return;
    if (curlResult == CURLE_OK) {
        target->onTransferFinished();
    } else {
        std::string reason = errorText[0] ? errorText : curl_easy_strerror(static_cast<CURLcode>(curlResult));
        target->onTransferFailed(reason);
    }
}

size_t HttpTransfer::headerCallback(char* text, size_t size, size_t count, void* self)
{
    auto* transfer = static_cast<HttpTransfer*>(self);
    const size_t length = size * count;
    if (transfer->cancelPending)
        return 0;
    // libcurl hands over one header line per call; an empty line, with or without the carriage
    // return, ends a block of headers.
    const bool blankLine = (length == 2 && text[0] == '\r' && text[1] == '\n') || (length == 1 && text[0] == '\n');
    if (!blankLine || !transfer->listener)
        return length;
    CURL* easy = static_cast<CURL*>(transfer->handle);
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    // Interim answers and redirects being followed are not the response.
    if (status >= 100 && status < 200)
        return length;
    char* redirect = nullptr;
    curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &redirect);
    if (status >= 300 && status < 400 && redirect)
        return length;
    curl_off_t expected = -1;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
    transfer->listener->onTransferResponse(static_cast<int>(status), expected);
    return transfer->cancelPending ? 0 : length;
}

size_t HttpTransfer::writeCallback(char* bytes, size_t size, size_t count, void* self)
{
    auto* transfer = static_cast<HttpTransfer*>(self);
    const size_t length = size * count;
    if (transfer->cancelPending)
        return 0;
    if (transfer->listener && length > 0)
        transfer->listener->onTransferData(bytes, length);
    // Taking 0 of a non-empty block makes libcurl abort the transfer. It then comes back through
    // complete(), which stays silent because cancelPending is set.
    return transfer->cancelPending ? 0 : length;
}

int HttpTransfer::progressCallback(void* self, int64_t, int64_t, int64_t uploadTotal, int64_t uploaded)
{
    auto* transfer = static_cast<HttpTransfer*>(self);
    if (transfer->cancelPending)
        return 1;
    // libcurl also calls this when nothing has moved, so only a growing count is reported: 100,
    // 100, 250 gives two calls.
    if (uploaded > transfer->lastUploaded && transfer->listener) {
        transfer->lastUploaded = uploaded;
        transfer->listener->onTransferBytesSent(uploaded, uploadTotal);
    }
    return transfer->cancelPending ? 1 : 0;
}
