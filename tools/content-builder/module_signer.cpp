/*
 * Turns a folder of script chunks into one signed image and writes it to several places. The
 * stages run in order: read the chunks, load or make the private key, pack, then write the image
 * and the public key. Problems collect in the caller's vector; a failed stage ends the run, while
 * the loops over files go on so that each bad file is reported.
 */
#include "tools/content-builder/module_signer.h"

#include <sys/stat.h>

#include <filesystem>
#include <sstream>

#include "engine/io/storage.h"
#include "engine/script/module_image.h"

namespace content_builder {

namespace {

bool WriteText(const std::string& path, const std::string& text, std::vector<std::string>& errors) {
    std::error_code ec;
    const auto parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    std::string why;
    if (!engine::File::WriteAllText(path, text, &why)) {
        errors.push_back("cannot write " + path + ": " + why);
        return false;
    }
    return true;
}

}  // namespace

// `errors` has to be empty on entry: the check after the chunk loop and the return value look at
// the whole vector, so an old entry would end the run before packing.
bool SignModule(const ModuleSignOptions& options, std::vector<std::string>& errors) {
    using namespace engine::script;
    const std::string listPath = options.sourceFolder + "/module.txt";
    auto list = engine::File::ReadAllText(listPath);
    if (!list) {
        errors.push_back("no chunk list " + listPath);
        return false;
    }
    std::vector<ModuleChunk> chunks;
    std::istringstream lines(*list);
    for (std::string line; std::getline(lines, line);) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        // Trailing spaces and carriage returns are gone by now, so CRLF lists work. '#' counts
        // only in the first column.
        if (line.empty() || line[0] == '#') continue;
        auto source = engine::File::ReadAllText(options.sourceFolder + "/" + line);
        if (!source) {
            errors.push_back("chunk " + line + " cannot be read");
            continue;
        }
        chunks.push_back({line, *source});
    }
    // Stops before the key is touched, so a missing chunk never leads to a new key file.
    if (!errors.empty()) return false;

    std::optional<Ed25519Key> privateKey;
    if (auto text = engine::File::ReadAllText(options.keyFile)) {
        privateKey = KeyFromHex(*text);
        if (!privateKey) {
            errors.push_back("the key file " + options.keyFile + " holds no key");
            return false;
        }
    } else {
        auto pair = GenerateSigningKey();
        if (!pair) {
            errors.push_back("no signing key could be made");
            return false;
        }
        privateKey = pair->privateKey;
        // Saved before it is used, so the next run signs with the same key.
        if (!WriteText(options.keyFile, KeyToHex(*privateKey) + "\n", errors)) return false;
        ::chmod(options.keyFile.c_str(), 0600);
    }
    std::string why;
    auto image = PackModule(chunks, *privateKey, &why);
    if (!image) {
        errors.push_back("the module cannot be packed: " + why);
        return false;
    }
    for (auto& out : options.outputs) {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(out).parent_path(), ec);
        if (!engine::File::WriteAllBytes(out, *image, &why)) errors.push_back("cannot write " + out + ": " + why);
    }
    if (!options.publicKeyOut.empty())
        WriteText(options.publicKeyOut, KeyToHex(*PublicKeyOf(*privateKey)) + "\n", errors);
    return errors.empty();
}

}  // namespace content_builder
