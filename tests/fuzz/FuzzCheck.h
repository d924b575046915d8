#pragma once

// What the fuzz targets share: a check that stops the run with a message (libFuzzer then
// keeps the input that broke it), and the hooks both drivers call.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

#define FUZZ_CHECK(condition)                                                                                \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);               \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (false)

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

// A scratch folder of the target's own in /tmp, "<name>-XXXXXX", removed when the run ends
// normally (an input that breaks the target aborts, and its folder stays to look at).
inline const char *fuzzScratchFolder(const char *name)
{
    static std::string folder;
    folder = std::string("/tmp/") + name + "-XXXXXX";
    FUZZ_CHECK(::mkdtemp(folder.data()) != nullptr);
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    });
    return folder.c_str();
}
