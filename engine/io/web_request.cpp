/*
 * Runs a download through a state object shared between the request and the transfer worker.
 * SendWebRequest settles the address, copies the settings into that object and submits it; the
 * worker's progress then shows in its counters. Results are read after its `done` flag is seen,
 * and until then the accessors answer with empty values. A non-null `transfer_` also marks the
 * request as used, so each request runs at most once. Abort and the destructor raise a flag in the
 * shared object and wake the worker instead of waiting for it.
 */
#include "engine/io/web_request.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "engine/io/detail/transfer.h"

namespace engine {

namespace {

// The accessors return references, so the empty answer needs an object that outlives the call;
// EmptyBytes does the same for bodies.
const std::string& EmptyText() {
    static const std::string empty;
    return empty;
}

const std::vector<std::uint8_t>& EmptyBytes() {
    static const std::vector<std::uint8_t> empty;
    return empty;
}

bool HasScheme(const std::string& url) {
    const auto colon = url.find("://");
    if (colon == std::string::npos || colon == 0) return false;
    if (!std::isalpha(static_cast<unsigned char>(url[0]))) return false;
    for (std::size_t i = 1; i < colon; ++i) {
        const char c = url[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

// An absolute local path as a file address; every byte but the unreserved
// ones and "/" is percent-encoded, so names with spaces, '#' or '?' survive.
std::string FileAddress(const std::string& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "file://";
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace

WebRequest::WebRequest(std::string url) : url_(std::move(url)) {}

WebRequest::~WebRequest() {
    // `worker_` is set whenever a transfer is still running: the paths that leave it null finish
    // their transfer on the spot.
    if (transfer_ && !transfer_->done.load(std::memory_order_acquire)) {
        transfer_->abortRequested.store(true);
        worker_->Wake();
    }
}

void WebRequest::SendWebRequest() {
    if (transfer_) return;
    auto t = std::make_shared<detail::Transfer>();
    // One address rule for every caller: a scheme goes as given, an absolute
    // path without one reads that local file (on the transfer thread, like
    // any request), and an empty or relative address fails at once.
    if (url_.empty() || (!HasScheme(url_) && url_.front() != '/')) {
        // Finished before it is stored, and without asking for the worker.
        t->url = url_;
        t->Finish(Error::ConnectionError,
                  url_.empty() ? "empty address" : "relative address without a scheme: " + url_, 0, {});
        transfer_ = std::move(t);
        return;
    }
    t->url = HasScheme(url_) ? url_ : FileAddress(url_);
    // The whole-transfer limit goes over in milliseconds (30 becomes 30000), the idle limit in
    // seconds.
    t->timeoutMs = static_cast<long>(timeout_) * 1000;
    t->idleTimeoutSeconds = idleTimeout_;
    t->downloadPath = downloadPath_;
    worker_ = detail::TransferWorker::Shared();
    // Keep our reference before the move below, which leaves `t` empty; request and worker then
    // share one transfer.
    transfer_ = t;
    worker_->Submit(std::move(t));
}

bool WebRequest::isDone() const noexcept {
    // The acquire load pairs with a releasing store of the flag, so results written before that
    // store are visible once this returns true.
    return transfer_ && transfer_->done.load(std::memory_order_acquire);
}

float WebRequest::downloadProgress() const noexcept {
    if (!transfer_) return 0.f;
    if (transfer_->done.load(std::memory_order_acquire)) return 1.f;
    // Relaxed loads are enough, as the counters guard no other data. With 50 of 200 bytes in, the
    // result is 0.25; a count beyond the expected size is capped below 1 as well.
    const auto expected = transfer_->expected.load(std::memory_order_relaxed);
    if (expected == 0) return 0.f;
    const auto received = transfer_->received.load(std::memory_order_relaxed);
    const float fraction = static_cast<float>(static_cast<double>(received) / static_cast<double>(expected));
    // 1 is kept for "done": the last bytes may be in while the answer is not.
    return std::min(fraction, std::nextafter(1.f, 0.f));
}

std::uint64_t WebRequest::downloadedBytes() const noexcept {
    return transfer_ ? transfer_->received.load(std::memory_order_relaxed) : 0;
}

std::uint64_t WebRequest::expectedBytes() const noexcept {
    return transfer_ ? transfer_->expected.load(std::memory_order_relaxed) : 0;
}

const std::string& WebRequest::bodySha256() const noexcept {
    // The reference points into the transfer, so it must not be used after the request is
    // destroyed.
    return isDone() ? transfer_->bodySha256 : EmptyText();
}

WebRequest::Error WebRequest::error() const noexcept {
    return isDone() ? transfer_->error : Error::None;
}

const std::string& WebRequest::errorText() const noexcept {
    return isDone() ? transfer_->errorText : EmptyText();
}

long WebRequest::responseCode() const noexcept {
    return isDone() ? transfer_->responseCode : 0;
}

const std::vector<std::uint8_t>& WebRequest::bytes() const noexcept {
    return isDone() ? transfer_->body : EmptyBytes();
}

std::string WebRequest::text() const {
    const auto& body = bytes();
    // Copies the whole body on each call; prefer bytes() for large answers.
    return std::string(body.begin(), body.end());
}

void WebRequest::Abort() {
    if (!transfer_) {
        // Never sent: finish on the spot so that isDone holds as promised.
        transfer_ = std::make_shared<detail::Transfer>();
        transfer_->url = url_;
        transfer_->Finish(Error::ConnectionError, "Request aborted", 0, {});
        return;
    }
    // A request that has already finished keeps its own result and error.
    if (transfer_->done.load(std::memory_order_acquire)) return;
    // Raise the flag before waking, so the worker finds it set. Finishing from this thread makes
    // isDone true without waiting for the worker.
    transfer_->abortRequested.store(true);
    transfer_->Finish(Error::ConnectionError, "Request aborted", 0, {});
    worker_->Wake();
}

std::optional<std::vector<std::uint8_t>> WebRequest::GetBlocking(const std::string& url, int timeoutSeconds,
                                                                 std::string* error) {
    WebRequest request(url);
    // A negative value is stored as 0 and so waits without limit.
    request.setTimeout(timeoutSeconds);
    request.SendWebRequest();
    request.transfer_->WaitDone();
    // An http error counts as failure too: the body of a 404 is dropped and its status line goes
    // to `error`.
    if (request.error() != Error::None) {
        if (error) *error = request.errorText();
        return std::nullopt;
    }
    // The transfer is over and the request dies here, so the body can be moved out instead of
    // copied.
    return std::move(request.transfer_->body);
}

}  // namespace engine
