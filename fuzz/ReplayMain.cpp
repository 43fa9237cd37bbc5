// Replays fuzz inputs without libFuzzer: `murvane-fuzz-replay <target> <file or folder>...`. Every
// file named, and every file below every folder named, goes once through the target's entry point,
// in name order. A target that finds a fault stops the program, so the replay fails as a test.
#include "ReplayTargets.h"

#include <algorithm>
#include <cstring>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    namespace fs = std::filesystem;
    const murvane::fuzz::ReplayTarget *target = nullptr;
    for (size_t i = 0; argc > 1 && i < murvane::fuzz::replayTargetCount; ++i) {
        if (std::strcmp(murvane::fuzz::replayTargets[i].name, argv[1]) == 0)
            target = &murvane::fuzz::replayTargets[i];
    }
    if (target == nullptr) {
        std::fprintf(stderr, "Usage: %s <target> <file or folder>...\nTargets:", argv[0]);
        for (size_t i = 0; i < murvane::fuzz::replayTargetCount; ++i)
            std::fprintf(stderr, " %s", murvane::fuzz::replayTargets[i].name);
        std::fprintf(stderr, "\n");
        return 2;
    }
    std::vector<fs::path> inputs;
    for (int i = 2; i < argc; ++i) {
        const fs::path path(argv[i]);
        if (fs::is_directory(path)) {
            for (const auto &entry : fs::recursive_directory_iterator(path)) {
                if (entry.is_regular_file())
                    inputs.push_back(entry.path());
            }
        } else {
            inputs.push_back(path);
        }
    }
    std::sort(inputs.begin(), inputs.end());
    for (const fs::path &path : inputs) {
        std::ifstream file(path, std::ios::binary);
        if (!file) {
            std::fprintf(stderr, "Cannot read %s\n", path.c_str());
            return 1;
        }
        const std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        target->run(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
    }
    std::printf("%zu inputs replayed\n", inputs.size());
    // A corpus that went missing would make the replay pass without testing anything.
    return inputs.empty() ? 1 : 0;
}
