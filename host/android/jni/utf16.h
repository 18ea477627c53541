#pragma once
// UTF-8 <-> UTF-16 for Java strings. The JNI "UTF" functions speak modified
// UTF-8, which mangles characters beyond the basic plane (emoji in user
// texts), so strings cross as UTF-16. Malformed input becomes U+FFFD.

#include <string>
#include <string_view>

namespace stage::jni {

std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace stage::jni
