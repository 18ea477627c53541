#pragma once
// State shared by a WebRequest (its owner's thread) and the transfer thread.
// Private to engine/io.

#include <curl/curl.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <cstdio>
#include <vector>

#include "engine/io/digest.h"
#include "engine/io/web_request.h"

namespace engine::detail {

struct Transfer {
    // Fixed before the transfer is handed over; read-only afterwards.
    std::string url;
    long timeoutMs = 0;
    int idleTimeoutSeconds = 0;
    std::string downloadPath;  // "" = body in memory

    // Owner -> transfer thread.
    std::atomic<bool> abortRequested{false};

    // Transfer thread -> owner, readable at any time.
    std::atomic<std::uint64_t> received{0};
    std::atomic<std::uint64_t> expected{0};  // 0 while unknown

    // The result, written once under `mutex` by whichever side finishes first
    // (the transfer thread, or the owner through Abort) and read-only once
    // `done` is true.
    std::mutex mutex;
    std::condition_variable finished;
    std::atomic<bool> done{false};
    WebRequest::Error error = WebRequest::Error::None;
    std::string errorText;
    long responseCode = 0;
    std::vector<std::uint8_t> body;
    std::string bodySha256;  // streamed bodies only

    // Transfer thread only.
    CURL* easy = nullptr;
    std::vector<std::uint8_t> buffer;
    std::string statusLine;
    char curlError[CURL_ERROR_SIZE] = {};
    std::FILE* file = nullptr;  // open while a streamed body arrives
    std::unique_ptr<Sha256Stream> hasher;
    bool writeFailed = false;

    // Publishes the result unless one was published already; true when this
    // call did.
    bool Finish(WebRequest::Error kind, std::string text, long code, std::vector<std::uint8_t> data,
                std::string sha256 = {});
    // Blocks the calling thread until a result is published.
    void WaitDone();
};

// The one thread that runs every transfer, through a curl multi handle, so
// that any number of requests share one thread and an abort or a new request
// wakes it at once. Created on first use; lives while a request or the
// process-wide handle holds it.
class TransferWorker {
public:
    static std::shared_ptr<TransferWorker> Shared();

    TransferWorker();
    ~TransferWorker();
    TransferWorker(const TransferWorker&) = delete;
    TransferWorker& operator=(const TransferWorker&) = delete;

    void Submit(std::shared_ptr<Transfer> transfer);
    // Makes the thread look at abort flags now rather than at its next wake-up.
    void Wake() noexcept;

private:
    void Run();
    void Start(const std::shared_ptr<Transfer>& transfer);
    void Complete(Transfer& transfer, CURLcode code);
    void Drop(Transfer& transfer);

    CURLM* multi_ = nullptr;
    std::mutex mutex_;
    std::vector<std::shared_ptr<Transfer>> incoming_;  // guarded by mutex_
    bool stopping_ = false;                            // guarded by mutex_
    std::vector<std::shared_ptr<Transfer>> active_;    // thread only
    std::thread thread_;
};

}  // namespace engine::detail
