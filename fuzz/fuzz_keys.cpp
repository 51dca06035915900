// The key parser on any byte stream: the first byte of each chunk tells how
// much time passes before the chunk's bytes come. Every key that comes out is
// one byte, or NUL and a scan code; the bytes of Ctrl-C never come out.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/keys.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    brelquin::KeyParser parser;
    std::int64_t now = 0;
    std::size_t at = 0;
    while (at < size) {
        now += data[at] % 64;
        ++at;
        const std::size_t chunk = at < size ? 1 + data[at] % 8 : 0;
        ++at;
        const std::size_t n = at + chunk <= size ? chunk : size - std::min(at, size);
        if (n > 0) {
            parser.feed(std::string_view(reinterpret_cast<const char*>(data + at), n), now);
        } else {
            parser.timePassed(now);
        }
        at += n;
        while (parser.hasKey()) {
            const brelquin::Key key = parser.takeKey();
            if (key.size() == 1) {
                if (key[0] == 3 || key[0] == 28 || key[0] == '\0') __builtin_trap();
            } else if (key.size() != 2 || key[0] != '\0') {
                __builtin_trap();
            }
        }
    }
    parser.timePassed(now + 1000);
    while (parser.hasKey()) parser.takeKey();
    return 0;
}
