// readNumber and the number texts on any text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "console/numbers.h"
#include "userfile/search_criteria.h"

// Takes the whole input as text, NUL bytes included. The rounded value is dropped: that call is
// there only to show crashes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const double value = brelquin::readNumber(text);
    const std::string heading = brelquin::headingNumberText(value);
    if (heading.empty() || heading.size() > 40) __builtin_trap();
    brelquin::roundToInt16(value);
    const std::string folded = brelquin::upperCase(text);
    // Folding to upper case must keep the length.
    if (folded.size() != text.size()) __builtin_trap();
    return 0;
}
