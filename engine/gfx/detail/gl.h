#pragma once
// The one place the GLES 3 and EGL headers come in. Only .cpp files of the
// graphics layer include this; public headers carry GL names as plain
// integers.

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <string_view>

namespace engine::detail {

// Logs every pending GL error with `where`; debug builds only (release builds
// would stall the pipeline for nothing). Returns true when there was one.
#ifndef NDEBUG
bool CheckGLError(std::string_view where);
#define ENGINE_GL_CHECK(where) ::engine::detail::CheckGLError(where)
#else
#define ENGINE_GL_CHECK(where) ((void)0)
#endif

}  // namespace engine::detail
