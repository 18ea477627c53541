#pragma once
// Asks the user for a folder through the platform's folder browser
// (`engine::FolderBrowser`). With no shell on this machine the browser
// answers "cancelled" and the result is "". Main thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace stage {

// The folder-browse description, fields in the shell's order.
struct SelectFile {
    std::uintptr_t hwndOwner = 0;
    std::uintptr_t pidlRoot = 0;
    std::string pszDisplayName;  // a buffer of `kBufferSize` characters
    std::string lpszTitle;
    std::uint32_t ulFlags = 0;
    std::uintptr_t lpfn = 0;
    std::intptr_t lParam = 0;
    int iImage = 0;
};

class SelectFileLog {
public:
    static constexpr std::size_t kBufferSize = 2000;
    // The item list the browser answers: the chosen folder, or none.
    using ItemList = std::optional<std::string>;

    // The chosen folder's path, "" when the user cancelled.
    static std::string GetSelectFileName();

    // The browser itself, shown with `selectFile`'s title.
    static ItemList SHBrowseForFolder(SelectFile& selectFile);
    // The item list's path into `buffer` (zero-filled, `kBufferSize`
    // characters, cut at a character boundary to leave room for the final
    // zero); false for no item list.
    static bool SHGetPathFromIDList(const ItemList& itemList, std::vector<char>& buffer);
};

}  // namespace stage
