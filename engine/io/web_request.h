#pragma once
// One GET of an http, https or file address, run on the shared transfer
// thread and polled by its owner: each frame (`isDone`, `downloadProgress`) or
// from a routine that awaits it.
//
// Ownership: the owner holds the request (usually by unique_ptr) and may
// destroy it at any time. Destroying or aborting a running request returns at
// once; the transfer thread keeps its own reference to the shared transfer
// state and drops it when it has let go of the connection, so no callback can
// reach freed memory.
//
// Thread: every member is called from the owner's thread (the main loop, a
// pool task, a test), not necessarily the engine's main thread; only the
// transfer itself runs elsewhere.
//
// Conventions: an address with a scheme is used exactly as given (nothing is
// added, no "/" between parts). An absolute path without a scheme reads that
// local file (as a file address; the packaged fallbacks read so without
// blocking the loop); an empty or relative address fails at once with a
// ConnectionError. Redirects are followed (at most 32, http and https only).
// Results (`error`, `errorText`, `responseCode`, `bytes`) are read once
// `isDone` is true; before that they read as empty. An http status of 400 or
// above is a ProtocolError whose body is kept; file addresses report response
// code 0.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/async_operation.h"

namespace engine {

namespace detail {
struct Transfer;
class TransferWorker;
}  // namespace detail

class WebRequest final : public AsyncOperation {
public:
    enum class Error {
        None,
        ConnectionError,  // no answer: refused, unreachable, timed out, aborted, missing file
        ProtocolError,    // the server answered with an http error status
    };

    explicit WebRequest(std::string url);
    ~WebRequest() override;
    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;

    const std::string& url() const noexcept { return url_; }

    // Seconds the whole transfer may take before it fails as a ConnectionError;
    // 0 (the default) means no limit. Takes effect at SendWebRequest.
    int timeout() const noexcept { return timeout_; }
    void setTimeout(int seconds) noexcept { timeout_ = seconds > 0 ? seconds : 0; }

    // Seconds the transfer may go without receiving a byte before it fails as
    // a ConnectionError "No data received for N s"; 0 (the default) means no
    // limit. Takes effect at SendWebRequest.
    int idleTimeout() const noexcept { return idleTimeout_; }
    void setIdleTimeout(int seconds) noexcept { idleTimeout_ = seconds > 0 ? seconds : 0; }

    // Streams the body into the file at `path` instead of memory: the file is
    // created or truncated when the answer starts (its folder must exist) and
    // holds exactly the body of the final answer once done; `bytes()` stays
    // empty and `bodySha256()` gives the body's SHA-256. A file that cannot
    // be written fails the request as a ConnectionError. The file is left in
    // place whatever the outcome: the caller renames or deletes it. Set before
    // SendWebRequest.
    void setDownloadPath(std::string path) { downloadPath_ = std::move(path); }
    const std::string& downloadPath() const noexcept { return downloadPath_; }

    // Starts the transfer. A second call, or one after Abort, does nothing.
    void SendWebRequest();

    bool isDone() const noexcept override;
    float progress() const noexcept override { return downloadProgress(); }

    // Fraction of the body received, 0..1: 0 until the size is known (and for
    // answers that do not announce it), below 1 while running, 1 once done.
    float downloadProgress() const noexcept;

    // Body bytes received so far (64-bit: files beyond 4 GB), and the size
    // the answer announced (0 while unknown). Readable at any time.
    std::uint64_t downloadedBytes() const noexcept;
    std::uint64_t expectedBytes() const noexcept;

    Error error() const noexcept;
    // Why the request failed; "" when it did not. For a ProtocolError it is
    // the status line ("HTTP/1.1 404 Not Found"); for a time-out
    // "Request timeout after N s"; after Abort "Request aborted".
    const std::string& errorText() const noexcept;
    // The http status of the last answer, 0 when there was none.
    long responseCode() const noexcept;

    // The body received.
    const std::vector<std::uint8_t>& bytes() const noexcept;
    // The body as text: the bytes verbatim (UTF-8 expected, nothing decoded).
    std::string text() const;
    // SHA-256 (lower-case hex) of a body streamed to a file; "" otherwise, and
    // for a request that failed before the body ended.
    const std::string& bodySha256() const noexcept;

    // Ends the request now: isDone turns true at once with a ConnectionError
    // "Request aborted" unless it had already finished. The transfer thread
    // drops the connection shortly after.
    void Abort();

    // Sends a request and waits on the calling thread until it ends. Returns
    // the body, or nothing with the error text in `*error`. `timeoutSeconds`
    // 0 waits without limit.
    static std::optional<std::vector<std::uint8_t>> GetBlocking(const std::string& url,
                                                                int timeoutSeconds,
                                                                std::string* error = nullptr);

private:
    std::string url_;
    int timeout_ = 0;
    int idleTimeout_ = 0;
    std::string downloadPath_;
    std::shared_ptr<detail::TransferWorker> worker_;
    std::shared_ptr<detail::Transfer> transfer_;  // set by SendWebRequest or Abort
};

}  // namespace engine
