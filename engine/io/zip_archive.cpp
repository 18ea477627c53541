#include "engine/io/zip_archive.h"

#include <zip.h>

#include <cstring>
#include <fmt/format.h>

#include "engine/core/debug.h"
#include "engine/io/path.h"
#include "engine/io/storage.h"

namespace engine {

namespace {

void SetError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

std::string ZipErrorText(int code) {
    zip_error_t err;
    zip_error_init_with_code(&err, code);
    std::string text = zip_error_strerror(&err);
    zip_error_fini(&err);
    return text;
}

// Fixed entry time: 1980-01-01 00:00:00, the first time MS-DOS dates can hold.
constexpr zip_uint16_t kDosTime = 0;
constexpr zip_uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;

}  // namespace

struct ZipArchive::Impl {
    zip_t* zip = nullptr;
    std::vector<std::uint8_t> bytes;  // backing store when opened from bytes
    ~Impl() {
        if (zip) zip_discard(zip);
    }
};

ZipArchive::ZipArchive(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ZipArchive::~ZipArchive() = default;

std::unique_ptr<ZipArchive> ZipArchive::OpenFile(const std::string& path, std::string* error) {
    // libzip reads an empty file as an empty archive; it is no archive at all.
    if (auto size = File::Length(path); size && *size == 0) {
        SetError(error, fmt::format("cannot open zip archive {}: empty file", path));
        return nullptr;
    }
    int code = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!zip) {
        SetError(error, fmt::format("cannot open zip archive {}: {}", path, ZipErrorText(code)));
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->zip = zip;
    return std::unique_ptr<ZipArchive>(new ZipArchive(std::move(impl)));
}

std::unique_ptr<ZipArchive> ZipArchive::OpenBytes(std::vector<std::uint8_t> bytes, std::string* error) {
    if (bytes.empty()) {
        SetError(error, "not a zip archive: no bytes");
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->bytes = std::move(bytes);
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* source = zip_source_buffer_create(impl->bytes.data(), impl->bytes.size(), 0, &err);
    if (!source) {
        SetError(error, fmt::format("cannot read zip bytes: {}", zip_error_strerror(&err)));
        zip_error_fini(&err);
        return nullptr;
    }
    zip_t* zip = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &err);
    if (!zip) {
        SetError(error, fmt::format("not a zip archive: {}", zip_error_strerror(&err)));
        zip_source_free(source);
        zip_error_fini(&err);
        return nullptr;
    }
    zip_error_fini(&err);
    impl->zip = zip;
    return std::unique_ptr<ZipArchive>(new ZipArchive(std::move(impl)));
}

std::vector<std::string> ZipArchive::EntryNames() const {
    std::vector<std::string> names;
    const zip_int64_t count = zip_get_num_entries(impl_->zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(impl_->zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        if (name) names.emplace_back(name);
    }
    return names;
}

bool ZipArchive::Contains(const std::string& entry) const {
    return zip_name_locate(impl_->zip, entry.c_str(), ZIP_FL_ENC_RAW) >= 0;
}

std::optional<std::vector<std::uint8_t>> ZipArchive::Read(const std::string& entry, std::string* error) const {
    const zip_int64_t index = zip_name_locate(impl_->zip, entry.c_str(), ZIP_FL_ENC_RAW);
    if (index < 0) {
        SetError(error, fmt::format("no entry {}", entry));
        return std::nullopt;
    }
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(impl_->zip, static_cast<zip_uint64_t>(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
        SetError(error, fmt::format("cannot stat entry {}: {}", entry, zip_strerror(impl_->zip)));
        return std::nullopt;
    }
    zip_file_t* file = zip_fopen_index(impl_->zip, static_cast<zip_uint64_t>(index), 0);
    if (!file) {
        SetError(error, fmt::format("cannot open entry {}: {}", entry, zip_strerror(impl_->zip)));
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const zip_int64_t n = zip_fread(file, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    // One more read makes libzip check the CRC of a fully read entry.
    std::uint8_t probe = 0;
    const zip_int64_t tail = zip_fread(file, &probe, 1);
    const bool ok = done == bytes.size() && tail == 0;
    std::string why = ok ? std::string() : zip_file_strerror(file);
    zip_fclose(file);
    if (!ok) {
        SetError(error, fmt::format("entry {} is damaged: {}", entry, why));
        return std::nullopt;
    }
    return bytes;
}

bool ZipArchive::IsSafeEntryName(const std::string& entry) noexcept {
    if (!Path::IsSafeRelative(entry)) return false;
    // "C:x" or "c:/x": a drive letter would leave the folder on some hosts.
    if (entry.size() >= 2 && entry[1] == ':' &&
        ((entry[0] >= 'a' && entry[0] <= 'z') || (entry[0] >= 'A' && entry[0] <= 'Z'))) {
        return false;
    }
    return true;
}

bool ZipArchive::ExtractToDirectory(const std::string& folder, std::string* error) const {
    if (!Directory::CreateDirectory(folder, error)) return false;
    for (const std::string& name : EntryNames()) {
        if (!IsSafeEntryName(name)) {
            const std::string text = fmt::format("zip entry refused (unsafe path): {}", name);
            Debug::LogError(text);
            SetError(error, text);
            return false;
        }
        const std::string target = Path::Combine(folder, name);
        if (name.back() == '/') {
            if (!Directory::CreateDirectory(target, error)) return false;
            continue;
        }
        auto bytes = Read(name, error);
        if (!bytes) return false;
        const std::string parent = Path::GetDirectoryName(target);
        if (!parent.empty() && !Directory::CreateDirectory(parent, error)) return false;
        if (!File::WriteAllBytes(target, *bytes, error)) return false;
    }
    return true;
}

// --- ZipWriter -------------------------------------------------------------

ZipWriter::ZipWriter() = default;
ZipWriter::~ZipWriter() = default;

bool ZipWriter::Add(const std::string& entry, std::vector<std::uint8_t> bytes, Method method) {
    if (entry.empty() || !ZipArchive::IsSafeEntryName(entry)) return false;
    for (const Entry& e : entries_) {
        if (e.name == entry) return false;
    }
    entries_.push_back(Entry{entry, std::move(bytes), method});
    return true;
}

bool ZipWriter::Add(const std::string& entry, const std::string& text, Method method) {
    return Add(entry, std::vector<std::uint8_t>(text.begin(), text.end()), method);
}

std::size_t ZipWriter::entryCount() const noexcept { return entries_.size(); }

std::optional<std::vector<std::uint8_t>> ZipWriter::Finish(std::string* error) const {
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &err);
    if (!target) {
        SetError(error, fmt::format("zip writer: {}", zip_error_strerror(&err)));
        zip_error_fini(&err);
        return std::nullopt;
    }
    zip_t* zip = zip_open_from_source(target, ZIP_TRUNCATE, &err);
    if (!zip) {
        SetError(error, fmt::format("zip writer: {}", zip_error_strerror(&err)));
        zip_source_free(target);
        zip_error_fini(&err);
        return std::nullopt;
    }
    zip_error_fini(&err);
    // Keep the target alive past zip_close so its bytes can be read back.
    zip_source_keep(target);

    auto fail = [&](const std::string& what) {
        SetError(error, fmt::format("zip writer: {}: {}", what, zip_strerror(zip)));
        zip_discard(zip);
        zip_source_free(target);
        return std::nullopt;
    };
    for (const Entry& e : entries_) {
        zip_source_t* src = zip_source_buffer(zip, e.bytes.empty() ? nullptr : e.bytes.data(), e.bytes.size(), 0);
        if (!src) return fail(e.name);
        const zip_int64_t index = zip_file_add(zip, e.name.c_str(), src, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(src);
            return fail(e.name);
        }
        const auto i = static_cast<zip_uint64_t>(index);
        const zip_int32_t method = e.method == Method::Stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
        if (zip_set_file_compression(zip, i, method, 9) != 0) return fail(e.name);
        if (zip_file_set_dostime(zip, i, kDosTime, kDosDate, 0) != 0) return fail(e.name);
        // Plain file, rw-r--r--, made on Unix: nothing from the local umask.
        if (zip_file_set_external_attributes(zip, i, 0, ZIP_OPSYS_UNIX, (0100644u) << 16) != 0) return fail(e.name);
    }
    if (zip_close(zip) != 0) {
        SetError(error, fmt::format("zip writer: {}", zip_strerror(zip)));
        zip_discard(zip);
        zip_source_free(target);
        return std::nullopt;
    }

    std::vector<std::uint8_t> out;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_source_stat(target, &st) == 0 && (st.valid & ZIP_STAT_SIZE) && zip_source_open(target) == 0) {
        out.resize(static_cast<std::size_t>(st.size));
        const zip_int64_t n = out.empty() ? 0 : zip_source_read(target, out.data(), out.size());
        zip_source_close(target);
        if (n < 0 || static_cast<std::size_t>(n) != out.size()) {
            zip_source_free(target);
            SetError(error, "zip writer: cannot read back the archive");
            return std::nullopt;
        }
    }
    zip_source_free(target);
    return out;
}

bool ZipWriter::WriteFile(const std::string& path, std::string* error) const {
    auto bytes = Finish(error);
    if (!bytes) return false;
    const std::string parent = Path::GetDirectoryName(path);
    if (!parent.empty() && !Directory::CreateDirectory(parent, error)) return false;
    return File::WriteAllBytes(path, *bytes, error);
}

}  // namespace engine
