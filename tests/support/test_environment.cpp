// Built into every test program, because ctest's environment property cannot
// carry more than one variable through the discovered tests: the source and
// build folders the tests read, and the leak checker's suppressions of
// tests/lsan.supp (Mesa's rasteriser keeps blocks until the process ends).
#include <cstdlib>

extern "C" const char* __lsan_default_suppressions() { return "leak:swrast_dri.so\n"; }

namespace {

// A value already in the environment (a developer's own run) wins.
const bool kFoldersSet = [] {
    ::setenv("STAGE_SOURCE_DIR", STAGE_TEST_SOURCE_DIR, 0);
    ::setenv("STAGE_BINARY_DIR", STAGE_TEST_BINARY_DIR, 0);
    // ctest runs many drawing programs at once; a few rasteriser threads each
    // keep the machine responsive and give the leak checker fewer threads to
    // stop at exit (on a loaded machine it sometimes failed to stop them all).
    ::setenv("LP_NUM_THREADS", "2", 0);
    return true;
}();

}  // namespace
