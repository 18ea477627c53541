#pragma once
// NativeLibrary: a shared library opened with dlopen and its C entry points
// looked up by name. The library stays loaded while the object lives; entry
// points taken from it must not outlive it.
//
// Thread: any; one object is used from one thread at a time.

#include <memory>
#include <string>

namespace engine {

class NativeLibrary {
public:
    // Opens the library at `path` (a file path, or a bare name searched the
    // system's way). Null with `*error` set when it cannot be loaded.
    static std::unique_ptr<NativeLibrary> Open(const std::string& path, std::string* error = nullptr);
    ~NativeLibrary();
    NativeLibrary(const NativeLibrary&) = delete;
    NativeLibrary& operator=(const NativeLibrary&) = delete;

    const std::string& path() const noexcept { return path_; }

    // The exported symbol's address, or null when the library lacks it.
    void* Symbol(const char* name) const noexcept;

    // The entry point as a function pointer type, e.g.
    // `lib.Function<int (*)(void*)>("deleteThing")`; null when missing.
    template <typename Fn>
    Fn Function(const char* name) const noexcept {
        return reinterpret_cast<Fn>(Symbol(name));
    }

private:
    NativeLibrary(std::string path, void* handle) : path_(std::move(path)), handle_(handle) {}
    std::string path_;
    void* handle_;
};

}  // namespace engine
