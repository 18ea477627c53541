#pragma once
// Signs a script module: reads the chunks a source folder's "module.txt"
// lists (load order, one name a line, '#' comments), packs them into the
// signed module file and writes it to every output. The signing key is a
// file of 64 hex digits; a missing key file is made (a development key, kept
// in the build tree and never committed). The matching public key is
// written where the app package ships it.

#include <string>
#include <vector>

namespace content_builder {

struct ModuleSignOptions {
    std::string sourceFolder;
    std::string keyFile;
    std::string publicKeyOut;          // "" = not written
    std::vector<std::string> outputs;  // module files to write (folders are made)
};

// False with every problem in `errors`.
bool SignModule(const ModuleSignOptions& options, std::vector<std::string>& errors);

}  // namespace content_builder
