/*
 * Shows the folder browser and carries its answer through a fixed, zero-terminated buffer into a
 * string.
 */
#include "core/files/select_file_log.h"

#include <algorithm>
#include <cstring>

#include "engine/core/folder_browser.h"

namespace stage {

SelectFileLog::ItemList SelectFileLog::SHBrowseForFolder(SelectFile& selectFile) {
    return engine::FolderBrowser::Browse(selectFile.lpszTitle);
}

bool SelectFileLog::SHGetPathFromIDList(const ItemList& itemList, std::vector<char>& buffer) {
    std::fill(buffer.begin(), buffer.end(), '\0');
    if (!itemList || buffer.empty()) return false;
    // One byte stays free for the final zero. If a three-byte character starts at index 1998 of a
    // 2000-byte buffer, n begins at 1999, finds a continuation byte there and steps back to 1998,
    // dropping the whole character.
    std::size_t n = std::min(itemList->size(), buffer.size() - 1);
    // Never cut a UTF-8 sequence in two.
    while (n > 0 && n < itemList->size() && (static_cast<unsigned char>((*itemList)[n]) & 0xC0) == 0x80) --n;
    std::memcpy(buffer.data(), itemList->data(), n);
    return true;
}

std::string SelectFileLog::GetSelectFileName() {
    SelectFile selectFile;
    selectFile.pszDisplayName.assign(kBufferSize, '\0');
    selectFile.lpszTitle = "选择文件夹";
    const ItemList itemList = SHBrowseForFolder(selectFile);
    std::vector<char> path(kBufferSize, '\0');
    // The result can be ignored: on a cancel the buffer is all zeros and reads as "".
    SHGetPathFromIDList(itemList, path);
    return std::string(path.data());  // up to the first zero
}

}  // namespace stage
