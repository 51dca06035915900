// make_userfile [-n COUNT] [-s SEED] [-o PATH]
// Writes a deterministic VEDMORA.DAT of COUNT users (default 300, seed 1,
// path VEDMORA.DAT): the same bytes for the same count and seed.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "userfile_gen.h"

namespace {

void usage(std::FILE* out) {
    std::fputs(
        "usage: make_userfile [-n COUNT] [-s SEED] [-o PATH]\n"
        "  -n COUNT  number of users (default 300)\n"
        "  -s SEED   seed of the varied fields (default 1)\n"
        "  -o PATH   file to write (default VEDMORA.DAT), replaced when it exists\n",
        out);
}

// Demanding a leading digit keeps out what strtoull would accept by itself: leading blanks, and a
// sign that turns "-1" into a huge number. "12x" fails because end stops at the x, and a number
// past 64 bits fails through errno, which has to be cleared beforehand. On failure value may
// already be overwritten, so callers must not go on with it.
bool readWhole(const char* text, unsigned long long limit, unsigned long long& value) {
    if (text == nullptr || *text < '0' || *text > '9') {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    value = std::strtoull(text, &end, 10);
    return errno == 0 && *end == '\0' && value <= limit;
}

}  // namespace

int main(int argc, char** argv) {
    unsigned long long count = 300;
    unsigned long long seed = 1;
    std::string path = "VEDMORA.DAT";
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "-h" || option == "--help") {
            usage(stdout);
            return 0;
        }
        // Only peeks at the next argument; the ++i at the end of the loop consumes it. An unknown
        // option leaves ok false and so ends in the same error as a bad value.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        bool ok = false;
        if (option == "-n") {
            // The limit also keeps the later cast to a signed 64-bit count in range. Zero is
            // accepted and gives an empty file.
            ok = readWhole(value, 100000000ull, count);
        } else if (option == "-s") {
            ok = readWhole(value, UINT64_MAX, seed);
        } else if (option == "-o") {
            ok = value != nullptr && *value != '\0';
            if (ok) path = value;
        }
        if (!ok) {
            std::fprintf(stderr, "make_userfile: bad or missing value for %s\n", option.c_str());
            usage(stderr);
            return 2;
        }
        ++i;
    }
    try {
        brelquin::writeDemoUserFile(path, static_cast<std::int64_t>(count), seed);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_userfile: %s\n", e.what());
        return 1;
    }
    std::printf("make_userfile: %llu users written to %s\n", count, path.c_str());
    return 0;
}
