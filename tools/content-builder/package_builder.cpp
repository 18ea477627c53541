/*
 * Turns files held in memory into a manifest and a folder on disk. WritePackage gets the names
 * from MakeManifest, checks them, then writes the files, the manifest and the version file. Both
 * functions build a file's name with the same formula, so a change to it must be made in both.
 */
#include "tools/content-builder/package_builder.h"

#include "engine/io/digest.h"
#include "engine/io/path.h"
#include "engine/io/storage.h"

namespace content_builder {

engine::PackageManifest MakeManifest(const PackageInput& input) {
    engine::PackageManifest m;
    m.packageName = input.packageName;
    m.packageVersion = input.version;
    for (const PackageEntry& e : input.entries) {
        const std::string sha = engine::Sha256Hex(e.bytes);
        const std::string name = e.stem + "_" + sha.substr(0, 8) + e.extension;
        // Entries with equal stem, extension and bytes share one file row, but each keeps its own
        // asset row.
        if (!m.FindFile(name)) m.files.push_back({name, e.bytes.size(), sha});
        m.assets.push_back({e.location, name, e.raw ? std::string() : e.asset, e.raw});
    }
    return m;
}

bool WritePackage(const PackageInput& input, const std::string& folder, std::string* error,
                  engine::PackageManifest* written) {
    const engine::PackageManifest m = MakeManifest(input);
    // Checked before the folder is made, so a rejected name leaves the disk untouched.
    for (const auto& f : m.files)
        if (!engine::PackageManifest::IsSafeFileName(f.name)) {
            if (error) *error = "unsafe file name " + f.name;
            return false;
        }
    if (!engine::Directory::CreateDirectory(folder, error)) return false;
    for (const PackageEntry& e : input.entries) {
        const std::string sha = engine::Sha256Hex(e.bytes);
        const std::string name = e.stem + "_" + sha.substr(0, 8) + e.extension;
        if (!engine::File::WriteAllBytes(engine::Path::Combine(folder, name), e.bytes, error)) return false;
    }
    if (!engine::File::WriteAllText(
            engine::Path::Combine(folder, engine::PackageManifest::ManifestFileName(m.packageName, m.packageVersion)),
            m.ToJson(), error))
        return false;
    // Written last: after an earlier failure, an existing version file still names the old
    // version.
    if (!engine::File::WriteAllText(engine::Path::Combine(folder, engine::PackageManifest::VersionFileName(m.packageName)),
                                    m.packageVersion, error))
        return false;
    if (written) *written = m;
    return true;
}

}  // namespace content_builder
