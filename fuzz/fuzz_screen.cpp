// The writer and the line editor under any sequence of operations: rows
// outside the window are never touched by printing, clearing or typing.
#include <cstddef>
#include <cstdint>
#include <string>

#include "console/scripted_console.h"

using namespace brelquin;

// Reads the input as a program: one byte picks an operation and the next ones are its operands.
// The marks in rows 1 and 25 are compared once, after the last operation.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ScriptedConsole con;
    con.setWindow(1, 25);
    con.locate(1, 1);
    con.writeDirect(std::string(80, 'T'), 0x70);
    con.locate(25, 1);
    con.writeDirect(std::string(80, 'B'), 0x70);
    con.setWindow(2, 24);
    std::size_t at = 0;
    // Gives 0 once the input is used up, so an operation cut short still gets its operands.
    auto next = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };
    while (at < size) {
        switch (next() % 6) {
            // Stays in the window, rows 2 to 24: byte 255 leaves 2 and gives row 4.
            case 0: con.locate(2 + next() % 23, 1 + next() % 80); break;
            case 1: {
                const std::size_t n = next() % 200;
                std::string text;
                for (std::size_t i = 0; i < n && at < size; ++i) text += static_cast<char>(next());
                con.print(text, next() & 1);
                break;
            }
            case 2: con.setAttr(next()); break;
            case 3: con.clearWindow(); break;
            case 4: {
                const std::size_t n = next() % 64;
                for (std::size_t i = 0; i < n && at < size; ++i) con.type(std::string(1, static_cast<char>(next())));
                // ENTER is the only key that ends readLine, so one must be queued before the call.
                con.type("\r");
                con.readLine("?");
                break;
            }
            default: con.lineEnd(); break;
        }
    }
    if (con.screen().rowText(1) != std::string(80, 'T') || con.screen().rowText(25) != std::string(80, 'B')) {
        __builtin_trap();
    }
    return 0;
}
