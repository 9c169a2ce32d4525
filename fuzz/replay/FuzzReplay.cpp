// Runs a fuzz harness without libFuzzer, as an ordinary test of the normal build: every input of the
// folders and files named on the command line, then a few mutants of each, made by a fixed-seed
// generator so that every run tries the same ones. A crash, a sanitizer report or a broken check of
// the harness ends the run with the input (and mutant) that caused it.
//   <harness>_replay [--mutants N] [--write-mutant INPUT K OUT] PATH ...
// --write-mutant writes mutant K of INPUT to OUT, to hand a failure to the libFuzzer build.

#include "../../tests/support/Sanitizers.h"

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);


namespace {

using Bytes = std::vector<std::uint8_t>;

// What runs now, for the message of a crash: written ahead, so that the handler only writes it out.
char g_current[1024] = "";

void onFatalSignal(int signal)
{
    const char prefix[] = "\nfuzz replay: died while running ";
    [[maybe_unused]] ssize_t written = ::write(STDERR_FILENO, prefix, sizeof prefix - 1);
    written = ::write(STDERR_FILENO, g_current, std::strlen(g_current));
    written = ::write(STDERR_FILENO, "\n", 1);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void setCurrent(const std::string &input, long mutant)
{
    if (mutant < 0)
        std::snprintf(g_current, sizeof g_current, "%s", input.c_str());
    else
        std::snprintf(g_current, sizeof g_current, "%s, mutant %ld (--write-mutant %s %ld OUT)", input.c_str(),
                      mutant, input.c_str(), mutant);
}

// An input's name as the mutants' seed knows it: its folder and file name, the same wherever the tree is.
std::string inputName(const std::filesystem::path &path)
{
    return path.parent_path().filename().string() + "/" + path.filename().string();
}

bool readFile(const std::filesystem::path &path, Bytes &bytes)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

// The values that most often sit on the edge of a check: counts, lengths, signs.
constexpr std::array<std::uint32_t, 10> kEdgeValues = {0,          1,          0x7f,       0x80,      0xff,
                                                       0x7fff,     0xffff,     0x7fffffff, 0x80000000, 0xffffffff};

// Mutant `index` of `input`: one to four changes of the kinds libFuzzer makes most (bits, bytes, edge
// values in the width of a count, insertions, deletions, truncation, a repeated stretch).
Bytes mutant(const Bytes &input, const std::string &name, long index)
{
    std::seed_seq seed{std::uint32_t(std::hash<std::string>{}(name)), std::uint32_t(index), 20261217u};
    std::mt19937 random(seed);
    const auto below = [&random](std::size_t n) { return n == 0 ? 0 : std::size_t(random() % n); };
    Bytes bytes = input;
    const int changes = 1 + int(below(4));
    for (int change = 0; change < changes; ++change) {
        switch (below(7)) {
        case 0: // flip a bit
            if (!bytes.empty())
                bytes[below(bytes.size())] ^= std::uint8_t(1u << below(8));
            break;
        case 1: // a random byte
            if (!bytes.empty())
                bytes[below(bytes.size())] = std::uint8_t(random());
            break;
        case 2: { // an edge value, little-endian, 1, 2 or 4 bytes wide
            const std::size_t width = std::size_t(1) << below(3);
            if (bytes.size() < width)
                break;
            const std::size_t at = below(bytes.size() - width + 1);
            const std::uint32_t value = kEdgeValues[below(kEdgeValues.size())];
            for (std::size_t i = 0; i < width; ++i)
                bytes[at + i] = std::uint8_t(value >> (8 * i));
            break;
        }
        case 3: // insert a byte
            bytes.insert(bytes.begin() + std::ptrdiff_t(below(bytes.size() + 1)), std::uint8_t(random()));
            break;
        case 4: // delete a stretch
            if (!bytes.empty()) {
                const std::size_t at = below(bytes.size());
                const std::size_t length = 1 + below(std::min<std::size_t>(16, bytes.size() - at));
                bytes.erase(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + length));
            }
            break;
        case 5: // cut the end off
            bytes.resize(below(bytes.size() + 1));
            break;
        case 6: // repeat a stretch
            if (!bytes.empty() && bytes.size() < 65536) {
                const std::size_t at = below(bytes.size());
                const std::size_t length = 1 + below(std::min<std::size_t>(64, bytes.size() - at));
                const Bytes stretch(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + length));
                bytes.insert(bytes.begin() + std::ptrdiff_t(below(bytes.size() + 1)), stretch.begin(), stretch.end());
            }
            break;
        }
    }
    return bytes;
}

void run(const Bytes &bytes)
{
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
}

int usage()
{
    std::fprintf(stderr, "usage: replay [--mutants N] [--write-mutant INPUT K OUT] PATH ...\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    long mutants = 0;
    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--mutants" && i + 1 < argc) {
            mutants = std::strtol(argv[++i], nullptr, 10);
        } else if (argument == "--write-mutant" && i + 3 < argc) {
            Bytes bytes;
            if (!readFile(argv[i + 1], bytes))
                return usage();
            const Bytes made = mutant(bytes, inputName(argv[i + 1]), std::strtol(argv[i + 2], nullptr, 10));
            std::ofstream(argv[i + 3], std::ios::binary).write(reinterpret_cast<const char *>(made.data()),
                                                               std::streamsize(made.size()));
            return 0;
        } else if (std::filesystem::is_directory(argument)) {
            for (const auto &entry : std::filesystem::recursive_directory_iterator(argument))
                if (entry.is_regular_file() && entry.path().filename() != "README.md")
                    inputs.push_back(entry.path());
        } else if (std::filesystem::is_regular_file(argument)) {
            inputs.emplace_back(argument);
        } else {
            std::fprintf(stderr, "fuzz replay: no such file or folder: %s\n", argument.c_str());
            return usage();
        }
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "fuzz replay: no inputs\n");
        return usage();
    }
    std::sort(inputs.begin(), inputs.end());

    // Under AddressSanitizer its own handlers report the faults, with the stack; a failed check of the
    // harness aborts either way.
    std::signal(SIGABRT, onFatalSignal);
#ifndef LUMAXIS_UNDER_ASAN
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL})
        std::signal(signal, onFatalSignal);
#endif
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);

    long runs = 0;
    for (const std::filesystem::path &path : inputs) {
        Bytes bytes;
        if (!readFile(path, bytes)) {
            std::fprintf(stderr, "fuzz replay: cannot read %s\n", path.c_str());
            return 1;
        }
        const std::string name = inputName(path);
        setCurrent(path.string(), -1);
        run(bytes);
        ++runs;
        for (long k = 0; k < mutants; ++k) {
            setCurrent(path.string(), k);
            run(mutant(bytes, name, k));
            ++runs;
        }
    }
    std::printf("fuzz replay: %zu inputs, %ld runs, no findings\n", inputs.size(), runs);
    return 0;
}
