#include "engine/device/native_library.h"

#include <dlfcn.h>

namespace engine {

std::unique_ptr<NativeLibrary> NativeLibrary::Open(const std::string& path, std::string* error) {
    // RTLD_LOCAL: two libraries exporting the same entry names (the real
    // estimator and a test double) can be open side by side.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        if (error) {
            const char* why = ::dlerror();
            *error = why ? why : ("cannot load " + path);
        }
        return nullptr;
    }
    return std::unique_ptr<NativeLibrary>(new NativeLibrary(path, handle));
}

NativeLibrary::~NativeLibrary() {
    if (handle_) ::dlclose(handle_);
}

void* NativeLibrary::Symbol(const char* name) const noexcept {
    if (!handle_ || !name) return nullptr;
    return ::dlsym(handle_, name);
}

}  // namespace engine
