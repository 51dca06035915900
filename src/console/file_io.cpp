#include "console/file_io.h"

#include <cstring>

namespace brelquin {

std::string failureText(std::string_view name, int errorNumber) {
    std::string text(name.empty() ? std::string_view("(empty name)") : name);
    text += ": ";
    text += std::strerror(errorNumber);
    return text;
}

}  // namespace brelquin
