// The regular build's driver of a fuzz target: runs it once over every file of the folders
// (or files) named on the command line, the committed seed corpus and every input that once
// broke it. libFuzzer builds (scripts/fuzz) use libFuzzer's own driver instead.

#include "tests/fuzz/FuzzCheck.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char **argv)
{
    // The inputs first: a target may change the working folder when it starts.
    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path path = std::filesystem::absolute(argv[i]);
        if (std::filesystem::is_directory(path)) {
            for (const auto &entry : std::filesystem::recursive_directory_iterator(path))
                if (entry.is_regular_file())
                    inputs.push_back(entry.path());
        } else {
            inputs.push_back(path);
        }
    }
    FUZZ_CHECK(!inputs.empty());
    LLVMFuzzerInitialize(&argc, &argv);
    for (const auto &input : inputs) {
        std::ifstream in(input, std::ios::binary);
        FUZZ_CHECK(in.is_open());
        const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
    }
    std::printf("%zu inputs ran\n", inputs.size());
    return 0;
}
