/*
 * Carries out web requests with curl on one background thread and hands each outcome back to the
 * thread that asked. A submitted transfer waits in incoming_ until Run takes it, Start gives it a
 * curl handle and a place in active_, the callbacks fill its buffer or file, and Complete turns
 * curl's result into an error kind, text and body. A transfer ends through Finish, where the first
 * caller wins. Curl handles are used on the transfer thread alone, which is why Submit only queues
 * and wakes.
 */
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "engine/io/detail/transfer.h"

namespace engine::detail {

namespace {

constexpr int kIdleWaitMs = 1000;  // curl's own timers shorten this when due

// Takes body bytes from curl; returning anything but the byte count makes curl end the transfer
// with a write error. Streamed bytes go to the file first and then to the hasher, so the digest
// covers just what was written.
std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    if (t.abortRequested.load(std::memory_order_relaxed)) return 0;
    if (t.file) {
        if (std::fwrite(data, 1, n, t.file) != n) {
            // Curl reports a failed disk write and a refused buffer with the same code; the flag
            // lets Complete tell them apart and name the file.
            t.writeFailed = true;
            return 0;
        }
        t.hasher->Update({reinterpret_cast<const std::uint8_t*>(data), n});
        t.received.fetch_add(n, std::memory_order_relaxed);
        return n;
    }
    // No exception may cross back into curl's C frames.
    try {
        t.buffer.insert(t.buffer.end(), data, data + n);
    } catch (...) {
        return 0;
    }
    t.received.store(t.buffer.size(), std::memory_order_relaxed);
    return n;
}

// Curl passes one header line per call, without a terminating zero, so the length comes from size
// and count. When a 302 leads to a 200, the second status line replaces the first, and an error
// text quotes the last answer.
std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    std::string_view line(data, n);
    if (line.starts_with("HTTP/")) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
        try {
            t.statusLine.assign(line);
        } catch (...) {
            return 0;
        }
        // A new answer (after a redirect) starts its body afresh.
        t.buffer.clear();
        // The order matters: flushing first moves buffered bytes into the file, so that the
        // truncation removes them too, and rewinding puts the next write at offset 0 instead of
        // after a gap. The hasher restarts with the file, or the digest would still include the
        // dropped body.
        if (t.file) {
            std::fflush(t.file);
            if (::ftruncate(::fileno(t.file), 0) != 0) t.writeFailed = true;
            std::rewind(t.file);
            t.hasher = std::make_unique<Sha256Stream>();
        }
        t.received.store(0, std::memory_order_relaxed);
        t.expected.store(0, std::memory_order_relaxed);
    }
    return n;
}

// Curl calls this even while no data arrives, so an abort is noticed on a stalled connection too.
// A total of 0 means the size is not known and leaves expected alone; returning 1 ends the
// transfer with CURLE_ABORTED_BY_CALLBACK.
int OnProgress(void* user, curl_off_t downloadTotal, curl_off_t, curl_off_t, curl_off_t) {
    auto& t = *static_cast<Transfer*>(user);
    if (downloadTotal > 0) t.expected.store(static_cast<std::uint64_t>(downloadTotal), std::memory_order_relaxed);
    return t.abortRequested.load(std::memory_order_relaxed) ? 1 : 0;
}

}  // namespace

// The check and the writes share one lock, so when an aborting owner and Complete race, the second
// gets false and its arguments are discarded. Setting done last with release order means that a
// reader who sees it through an acquire load sees the other fields as well.
bool Transfer::Finish(WebRequest::Error kind, std::string text, long code, std::vector<std::uint8_t> data,
                      std::string sha256) {
    {
        std::lock_guard lock(mutex);
        if (done.load(std::memory_order_relaxed)) return false;
        bodySha256 = std::move(sha256);
        error = kind;
        errorText = std::move(text);
        responseCode = code;
        body = std::move(data);
        done.store(true, std::memory_order_release);
    }
    finished.notify_all();
    return true;
}

// Returns at once if a result is already there. Relaxed order is enough because the mutex, also
// held in Finish, orders the fields. On the transfer thread this would block the very loop that
// has to publish the result.
void Transfer::WaitDone() {
    std::unique_lock lock(mutex);
    finished.wait(lock, [this] { return done.load(std::memory_order_relaxed); });
}

std::shared_ptr<TransferWorker> TransferWorker::Shared() {
    // Function-local: created on first request, thread-safe. Requests hold
    // their own reference, so one that outlives this handle at exit still has
    // a live worker.
    static const std::shared_ptr<TransferWorker> instance = std::make_shared<TransferWorker>();
    return instance;
}

// Without a multi handle no thread starts, and Submit then fails each transfer at once instead of
// queueing it for nobody.
TransferWorker::TransferWorker() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    multi_ = curl_multi_init();
    if (multi_) thread_ = std::thread([this] { Run(); });
}

// The flag is set before the wake-up so that Run finds it on its next turn. The join must come
// before the multi handle is freed, because Run still uses that handle to drop active transfers.
TransferWorker::~TransferWorker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    Wake();
    if (thread_.joinable()) thread_.join();
    if (multi_) curl_multi_cleanup(multi_);
    curl_global_cleanup();
}

void TransferWorker::Submit(std::shared_ptr<Transfer> transfer) {
    if (!multi_) {
        transfer->Finish(WebRequest::Error::ConnectionError, "web requests are unavailable", 0, {});
        return;
    }
    {
        std::lock_guard lock(mutex_);
        incoming_.push_back(std::move(transfer));
    }
    Wake();
}

// Curl allows this call from another thread while the loop polls. A wake-up sent before the poll
// begins makes the next poll return at once, so a transfer queued in between does not wait out the
// full interval.
void TransferWorker::Wake() noexcept {
    if (multi_) curl_multi_wakeup(multi_);
}

void TransferWorker::Run() {
    std::vector<std::shared_ptr<Transfer>> arrived;
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) break;
            // Swapping keeps the lock short: Start opens files and handles without holding up a
            // thread in Submit.
            arrived.swap(incoming_);
        }
        for (auto& t : arrived) Start(t);
        arrived.clear();

        for (auto it = active_.begin(); it != active_.end();) {
            if ((*it)->abortRequested.load(std::memory_order_relaxed)) {
                // The owner may have published the abort already, in which case Finish changes
                // nothing, but the handle and file still have to be released here.
                Drop(**it);
                (*it)->Finish(WebRequest::Error::ConnectionError, "Request aborted", 0, {});
                it = active_.erase(it);
            } else {
                ++it;
            }
        }

        int running = 0;
        curl_multi_perform(multi_, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            Transfer* raw = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &raw);
            // Copied now, because Complete removes the easy handle and that invalidates the
            // message.
            const CURLcode code = message->data.result;
            const auto it = std::find_if(active_.begin(), active_.end(),
                                         [raw](const auto& t) { return t.get() == raw; });
            if (it == active_.end()) continue;
            // Keep the transfer alive past its erase; the message points into it.
            const std::shared_ptr<Transfer> finished = *it;
            active_.erase(it);
            Complete(*finished, code);
        }
        curl_multi_poll(multi_, nullptr, 0, kIdleWaitMs, nullptr);
    }
    // On stopping, running and queued transfers still get a result, so that a thread blocked in
    // WaitDone is released.
    for (auto& t : active_) {
        Drop(*t);
        t->Finish(WebRequest::Error::ConnectionError, "Request aborted", 0, {});
    }
    active_.clear();
    std::lock_guard lock(mutex_);
    for (auto& t : incoming_) t->Finish(WebRequest::Error::ConnectionError, "Request aborted", 0, {});
    incoming_.clear();
}

// Failures before the handle joins multi_ are cleaned up here and published at once; only an added
// transfer enters active_. That entry's shared pointer keeps the object alive while curl holds raw
// pointers to it for the callbacks, the error buffer and the private data.
void TransferWorker::Start(const std::shared_ptr<Transfer>& transfer) {
    Transfer& t = *transfer;
    if (t.abortRequested.load(std::memory_order_relaxed)) {
        t.Finish(WebRequest::Error::ConnectionError, "Request aborted", 0, {});
        return;
    }
    t.easy = curl_easy_init();
    if (!t.easy) {
        t.Finish(WebRequest::Error::ConnectionError, "cannot create a transfer", 0, {});
        return;
    }
    if (!t.downloadPath.empty()) {
        // Mode "wb" empties an existing file before any byte has arrived.
        t.file = std::fopen(t.downloadPath.c_str(), "wb");
        if (!t.file) {
            // The reason is copied first, as the cleanup below may change errno.
            const std::string why = std::strerror(errno);
            curl_easy_cleanup(t.easy);
            t.easy = nullptr;
            t.Finish(WebRequest::Error::ConnectionError, fmt::format("cannot write {}: {}", t.downloadPath, why), 0, {});
            return;
        }
        t.hasher = std::make_unique<Sha256Stream>();
    }
    CURL* e = t.easy;
    curl_easy_setopt(e, CURLOPT_URL, t.url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https,file");
    // A server must not redirect us onto local files.
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 32L);
    // Signals cannot be used for time-outs off the main thread.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    if (t.timeoutMs > 0) curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, t.timeoutMs);
    if (t.idleTimeoutSeconds > 0) {
        // Below one byte a second for the whole window: nothing arrived.
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, static_cast<long>(t.idleTimeoutSeconds));
    }
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.curlError);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);
    // Progress calls are off by default; without this line OnProgress would not run and expected
    // would stay 0.
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
    if (curl_multi_add_handle(multi_, e) != CURLM_OK) {
        curl_easy_cleanup(e);
        t.easy = nullptr;
        if (t.file) std::fclose(t.file);
        t.file = nullptr;
        t.Finish(WebRequest::Error::ConnectionError, "cannot start a transfer", 0, {});
        return;
    }
    active_.push_back(transfer);
}

// Reads what it needs from the easy handle before Drop frees it. A failed write outranks curl's
// own code, because curl would only report that a callback refused data.
void TransferWorker::Complete(Transfer& t, CURLcode code) {
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    const char* scheme = nullptr;
    curl_easy_getinfo(t.easy, CURLINFO_SCHEME, &scheme);
    // curl names the scheme in either case ("HTTP", "https"); this covers both.
    const bool http = scheme && ::strncasecmp(scheme, "http", 4) == 0;
    curl_off_t elapsedUs = 0;
    curl_easy_getinfo(t.easy, CURLINFO_TOTAL_TIME_T, &elapsedUs);
    std::string text;
    std::string sha256;
    if (t.file) {
        // Closing writes out what stdio still buffers, so a full disk may show only here. The
        // digest therefore waits for the close.
        const bool closed = std::fclose(t.file) == 0;
        t.file = nullptr;
        if (!closed) t.writeFailed = true;
        if (code == CURLE_OK && !t.writeFailed) sha256 = t.hasher->FinishHex();
    }
    if (t.writeFailed) {
        Drop(t);
        t.Finish(WebRequest::Error::ConnectionError, fmt::format("cannot write {}", t.downloadPath), status, {});
        return;
    }
    if (code == CURLE_OK) {
        Drop(t);
        // An HTTP 404 becomes a ProtocolError with a text such as "HTTP/1.1 404 Not Found" and
        // keeps its body and digest. A file URL has no HTTP status and takes the other branch.
        if (http && status >= 400) {
            text = t.statusLine.empty() ? fmt::format("HTTP error {}", status) : t.statusLine;
            t.Finish(WebRequest::Error::ProtocolError, std::move(text), status, std::move(t.buffer), std::move(sha256));
        } else {
            t.Finish(WebRequest::Error::None, {}, status, std::move(t.buffer), std::move(sha256));
        }
        return;
    }
    // Both limits end as a time-out; the whole-transfer one only once its time is up.
    const bool wholeTimeUp = t.timeoutMs > 0 && elapsedUs / 1000 >= t.timeoutMs;
    // With a 30000 ms limit and a 10 s idle limit, a stall that ends after 12500000 us gives 12500
    // < 30000 and is reported as the idle limit; from 30000 ms on it is reported as the whole one.
    if (code == CURLE_OPERATION_TIMEDOUT && t.idleTimeoutSeconds > 0 && !wholeTimeUp) {
        text = fmt::format("No data received for {} s", t.idleTimeoutSeconds);
    } else if (code == CURLE_OPERATION_TIMEDOUT) {
        text = fmt::format("Request timeout after {} s", t.timeoutMs / 1000);
    } else if (code == CURLE_ABORTED_BY_CALLBACK) {
        text = "Request aborted";
    } else {
        text = t.curlError[0] != '\0' ? std::string(t.curlError) : std::string(curl_easy_strerror(code));
    }
    Drop(t);
    // Bytes that arrived in memory before the failure are passed on, without a digest.
    t.Finish(WebRequest::Error::ConnectionError, std::move(text), status, std::move(t.buffer));
}

// Can be called at any stage and more than once, since it clears what it releases. The handle
// leaves multi_ before its cleanup, the order curl requires.
void TransferWorker::Drop(Transfer& t) {
    if (t.file) {
        std::fclose(t.file);
        t.file = nullptr;
    }
    if (!t.easy) return;
    curl_multi_remove_handle(multi_, t.easy);
    curl_easy_cleanup(t.easy);
    t.easy = nullptr;
}

}  // namespace engine::detail
