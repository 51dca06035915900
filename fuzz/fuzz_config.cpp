// The item rule of the configuration file on any bytes: items are taken
// until none is left, and every call moves on (no item can be read twice
// from the same place, so the loop ends).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "shell/startup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    brelquin::ItemStream stream(std::string_view(reinterpret_cast<const char*>(data), size));
    std::size_t items = 0;
    while (auto item = brelquin::takeItem(stream)) {
        if (item->size() > size) __builtin_trap();
        if (++items > size + 1) __builtin_trap();
    }
    return 0;
}
