#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// What an HTTP transfer tells its owner. Every call comes from
// HttpTransferPool::perform, on the thread that drives the pool.
class HttpTransferListener {
public:
    virtual ~HttpTransferListener() = default;
    // The status line and headers of the final response; expectedLength < 0 when unknown.
    virtual void onTransferResponse(int status, int64_t expectedLength) = 0;
    virtual void onTransferData(const char* bytes, size_t count) = 0;
    virtual void onTransferBytesSent(int64_t sent, int64_t total) = 0;
    virtual void onTransferFailed(const std::string& reason) = 0;
    virtual void onTransferFinished() = 0;
};

struct HttpTransferRequest {
    std::string url;
    std::string method = "GET";
    // In order; a header is sent as "name: value".
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

class HttpTransferPool;
struct curl_slist;

// One HTTP(S) transfer over libcurl. TLS peers and host names are always
// verified; only http and https are spoken, redirects included.
class HttpTransfer {
public:
    HttpTransfer(HttpTransferPool& pool, HttpTransferListener* listener);
    ~HttpTransfer();
    HttpTransfer(const HttpTransfer&) = delete;
    HttpTransfer& operator=(const HttpTransfer&) = delete;

    // False when the transfer can't be set up; no callback follows then.
    bool start(const HttpTransferRequest& request);
    // No callback follows.
    void cancel();
    bool isActive() const { return active; }

private:
    friend class HttpTransferPool;
    static size_t headerCallback(char* text, size_t size, size_t count, void* self);
    static size_t writeCallback(char* bytes, size_t size, size_t count, void* self);
    static int progressCallback(void* self, int64_t downloadTotal, int64_t downloaded, int64_t uploadTotal,
                                int64_t uploaded);
    void complete(int curlResult);

    HttpTransferPool& pool;
    HttpTransferListener* listener;
    void* handle = nullptr;
    curl_slist* headerList = nullptr;
    std::string body;
    bool active = false;
    // Asked for inside a callback, where libcurl may not drop the handle.
    bool cancelPending = false;
    int64_t lastUploaded = 0;
    char errorText[256] = {};
};

// The libcurl multi handle that runs every transfer without blocking.
class HttpTransferPool {
public:
    HttpTransferPool();
    ~HttpTransferPool();
    HttpTransferPool(const HttpTransferPool&) = delete;
    HttpTransferPool& operator=(const HttpTransferPool&) = delete;

    // Moves every transfer as far as it can go now and delivers the callbacks.
    void perform();
    int activeCount() const { return running; }

private:
    friend class HttpTransfer;
    void* multi = nullptr;
    int running = 0;
    bool performing = false;
};
