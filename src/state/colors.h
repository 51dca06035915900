// The colours of every screen, by role: one table with the PC attribute
// (background * 16 + foreground) in colour and in monochrome side by side.
// Screens ask for a role, never for a number.
//
// Contents:
//   ColorRole       the two attributes of one role
//   colors::...     the roles
//   attributeOf     the attribute of a role in the mode the operator chose
#pragma once

#include <cstdint>

#include "state/program_state.h"

namespace brelquin {

struct ColorRole {
    std::uint8_t color;
    std::uint8_t mono;
};

namespace colors {

//                                     colour  mono
// Light grey on black: start-up, the screen at every end, shadows.
inline constexpr ColorRole plain{0x07, 0x07};
// Black on light grey: the top and bottom bars.
inline constexpr ColorRole bars{0x70, 0x70};
// Bright white on black: the menu bar, brackets, the values ON, ALL and DISK.
inline constexpr ColorRole highlight{0x0F, 0x0F};
// Light grey on blue: the text window (record view, scan screen, verify bar
// texts) and the search entries of the menu.
inline constexpr ColorRole windowText{0x17, 0x07};
// Black on blue: the separator lines of the record view.
inline constexpr ColorRole separator{0x10, 0x07};
// Bright white on red: the prompts on rows 22 and 23 (level, search answers).
inline constexpr ColorRole prompt{0x4F, 0x07};
// Bright white on red: the option entries of the menu and their box.
inline constexpr ColorRole options{0x4F, 0x07};
// Light grey on red: the prompt rows as painted on the main screen.
inline constexpr ColorRole promptRows{0x47, 0x07};
// Light red on black: the main screen's labels, brackets of the columns and
// the rows around them.
inline constexpr ColorRole label{0x0C, 0x07};
// Light cyan on black: the main screen's values and texts before painting.
inline constexpr ColorRole value{0x0B, 0x07};
// Bright white on blue: the status row of the main screen.
inline constexpr ColorRole statusRow{0x1F, 0x07};
// Blue on light grey: the verify bar.
inline constexpr ColorRole verifyBar{0x71, 0x70};

}  // namespace colors

inline int attributeOf(const ProgramState& state, ColorRole role) { return state.colorMode ? role.color : role.mono; }

}  // namespace brelquin
