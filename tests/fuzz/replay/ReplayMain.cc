// Replays a fuzz target's seeds as an ordinary test: every file of the
// folders given goes through the target once. A crash or a sanitizer report
// fails the run; so does a folder without seeds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

int main(int argc, char** argv)
{
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    int seeds = 0;
    for (int i = 1; i < argc; ++i)
    {
        // Flags are the fuzzer's (a target may add its own).
        if (argv[i][0] == '-')
            continue;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(argv[i], error))
        {
            if (!entry.is_regular_file())
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                                  std::istreambuf_iterator<char>());
            LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
            ++seeds;
        }
        if (error)
        {
            std::fprintf(stdout, "cannot read %s: %s\n", argv[i], error.message().c_str());
            return 1;
        }
    }
    std::fprintf(stdout, "%d seeds replayed\n", seeds);
    return seeds > 0 ? 0 : 1;
}
