#include "shell/main_screen.h"

#include "console/numbers.h"
#include "shell/menu.h"
#include "state/colors.h"

namespace brelquin {

namespace {

constexpr char kTopLeft = '\xC9';      // 201
constexpr char kTopRight = '\xBB';     // 187
constexpr char kBottomLeft = '\xC8';   // 200
constexpr char kBottomRight = '\xBC';  // 188
constexpr char kDouble = '\xCD';       // 205
constexpr char kSide = '\xBA';         // 186

std::string frameLine(char left, char right) { return left + std::string(kCols - 2, kDouble) + right; }

// The count as written from column 72 of the matches box.
std::string matchCountText(std::int32_t count) {
    constexpr std::size_t kRoom = 7;  // columns 72 to 78
    std::string text = numberText(count);
    if (text.size() > kRoom) {
        text = plainNumberText(count);
        if (text.size() > kRoom) {
            text = text.substr(text.size() - kRoom);  // never reached below 10 million matches
        }
        text.insert(0, kRoom - text.size(), ' ');
    }
    return text;
}

void printAt(Console& console, int row, int col, std::string_view text, bool withLineEnd = true) {
    console.locate(row, col);
    console.print(text, withLineEnd);
}

void drawSides(Console& console, int row) {
    const std::string side(1, kSide);
    printAt(console, row, 1, side);
    printAt(console, row, kCols, side);
}

struct Paint {
    int top, left, bottom, right, attribute;
};

// The colour painting of rows 20 to 24 and of the menu area, in its order.
constexpr std::uint8_t kLabel = colors::label.color;
constexpr std::uint8_t kWindow = colors::windowText.color;
constexpr std::uint8_t kPromptRows = colors::promptRows.color;
constexpr std::uint8_t kOptions = colors::options.color;
constexpr std::uint8_t kShadow = colors::plain.color;
constexpr Paint kColourPaints[] = {
    {20, 1, 20, 80, kLabel},   {21, 1, 21, 80, kWindow}, {22, 1, 22, 80, kPromptRows}, {23, 1, 23, 80, kPromptRows},
    {24, 1, 24, 80, kWindow},  {22, 1, 23, 1, kWindow},  {22, 80, 23, 80, kWindow},    {3, 1, 19, 80, kWindow},
    {4, 3, 16, 3, kLabel},     {4, 29, 16, 29, kLabel},  {4, 32, 16, 32, kLabel},      {4, 59, 16, 59, kLabel},
    {8, 62, 12, 77, kOptions}, {9, 79, 13, 79, kShadow}, {13, 65, 13, 79, kShadow},    {8, 62, 12, 62, kLabel},
    {8, 78, 12, 78, kLabel},
};

// The first drawing writes the left column one blank narrower than the bar.
constexpr std::size_t kFirstLeftWidth = 24;

}  // namespace

std::string clockText(std::string_view time) {
    int hour = static_cast<int>(readNumber(time));
    const char* suffix = hour < 12 ? " AM" : " PM";
    if (hour > 12) {
        hour -= 12;
    }
    if (hour == 0) {
        hour = 12;
    }
    const std::string_view rest = time.size() >= 6 ? time.substr(time.size() - 6) : time;
    return " " + plainNumberText(hour) + std::string(rest) + suffix;
}

std::string shortDateText(std::string_view date) {
    if (date.size() < 8) {
        return std::string(date);
    }
    return std::string(date.substr(0, 6)) + std::string(date.substr(date.size() - 2));
}

void showLevelValue(const ProgramState& state, Console& console) {
    printAt(console, 2, 16, std::string(kLevelBoxWidth, ' '));
    console.locate(2, 16);
    const double level = readNumber(state.levelText);
    console.setAttr(colors::highlight.color);
    if (level <= 0) {
        console.print(" ALL");
    }
    console.setAttr(attributeOf(state, colors::value));
    if (level >= 1) {
        console.print(std::string_view(state.levelText).substr(0, kLevelBoxWidth));
    }
}

void showSwitchValue(const ProgramState& state, Console& console, std::string_view value, ScreenPlace place) {
    printAt(console, place.row, place.col, "    ");
    console.locate(place.row, place.col);
    console.setAttr(colors::highlight.color);
    if (value == "Y") {
        console.print(" ON");
    }
    console.setAttr(attributeOf(state, colors::label));
    if (value == "N") {
        console.print("OFF");
    }
}

void showDestinationValue(const ProgramState& state, Console& console) {
    printAt(console, 2, 70, std::string(9, ' '));
    console.locate(2, 70);
    const std::string& destination = state.reportDestination;
    console.setAttr(colors::plain.color);
    if (destination == "P") {
        console.print(" PRINTER");
    }
    console.setAttr(attributeOf(state, colors::value));
    if (destination == "S") {
        console.print(" SCREEN");
    }
    console.setAttr(colors::highlight.color);
    if (destination == "D") {
        console.print(" DISK");
    }
    console.setAttr(attributeOf(state, colors::value));
}

void drawMainScreen(const ProgramState& state, Console& console) {
    const bool colour = state.colorMode;
    const int label = attributeOf(state, colors::label);
    const int text = attributeOf(state, colors::value);

    // In colour every cell of rows 2-24 gets its attribute from the painting
    // below, so only monochrome clears the window first.
    console.setAttr(colors::plain.color);
    if (!colour) {
        console.clearWindow();
    }

    // The frame of the menu box, the rules and the prompt box.
    printAt(console, 3, 1, frameLine(kTopLeft, kTopRight));
    for (int row = 4; row <= 16; ++row) {
        drawSides(console, row);
    }
    printAt(console, 17, 1, frameLine(kBottomLeft, kBottomRight));
    printAt(console, 19, 1, std::string(kCols, kDouble));
    printAt(console, 21, 1, frameLine(kTopLeft, kTopRight));
    // The last row of the window: written directly so that it never scrolls.
    console.locate(24, 1);
    console.writeDirect(frameLine(kBottomLeft, kBottomRight), -1);
    drawSides(console, 22);
    drawSides(console, 23);
    printAt(console, 18, 1, std::string(kCols, ' '));
    printAt(console, 20, 1, std::string(kCols, ' '));
    printAt(console, 22, 2, std::string(kCols - 2, ' '));

    // The brackets of the two columns and of the options box.
    console.setAttr(colors::highlight.color);
    for (int row = 4; row <= 16; ++row) {
        printAt(console, row, 3, "[");
        printAt(console, row, 29, "]");
        printAt(console, row, 32, "[");
        printAt(console, row, 59, "]");
    }
    for (int row = 8; row <= 12; ++row) {
        printAt(console, row, 62, "[");
        printAt(console, row, 78, "]");
    }

    // The option entries.
    console.setAttr(text);
    for (int entry = kQuitEntry + 1; entry <= kMenuEntries; ++entry) {
        const MenuEntryPlace place = menuEntryPlace(entry);
        printAt(console, place.row, place.col, paddedEntryText(entry, static_cast<std::size_t>(place.width)));
    }

    // The status row's background.
    if (colour) {
        console.paintAttributes(2, 1, 2, 80, colors::statusRow.color);
    }

    // The status row.
    console.setAttr(label);
    printAt(console, 2, 2, "[ Using Level:     ]");
    showLevelValue(state, console);
    console.setAttr(label);
    printAt(console, 2, 23, "[ Pause:    ]");
    showSwitchValue(state, console, state.pauseOption, kPausePlace);
    printAt(console, 2, 37, "[ Display:    ]");
    showSwitchValue(state, console, state.displayOption, kDisplayPlace);
    printAt(console, 2, 53, "[ Send Report To:         ]");
    showDestinationValue(state, console);

    // The search entries and quit.
    console.setAttr(text);
    for (int entry = 1; entry <= kQuitEntry; ++entry) {
        const MenuEntryPlace place = menuEntryPlace(entry);
        const auto width = entry <= kEntriesPerColumn ? kFirstLeftWidth : static_cast<std::size_t>(place.width);
        printAt(console, place.row, place.col, paddedEntryText(entry, width));
    }

    // The last search; a heading longer than the row's room is cut.
    const std::string_view heading = std::string_view(state.heading).substr(0, kHeadingRoom);
    printAt(console, 20, 2, "[ Last Search for: " + std::string(heading), false);
    console.print(" ]");

    // The colours of the boxes, rows and brackets, painted over the texts.
    if (colour) {
        for (const Paint& p : kColourPaints) {
            console.paintAttributes(p.top, p.left, p.bottom, p.right, p.attribute);
        }
    }

    // Key hints, clock and date.
    console.setAttr(label);
    printAt(console, 18, 2, "[ SPACEBAR DOWN ]");
    printAt(console, 18, 20, "[ TAB KEY UP ]");
    printAt(console, 18, 35, "[ ENTER ACCEPT ]");
    printAt(console, 18, 52, "[             ]");
    printAt(console, 18, 53, clockText(console.clock().timeText()));
    printAt(console, 18, 68, "[          ]");
    printAt(console, 18, 70, shortDateText(console.clock().dateText()));

    // The matches box and the verify switch.
    printAt(console, 15, 62, "[ Matches:       ]");
    printAt(console, 5, 62, "[ VERIFY BAR:    ]");
    showSwitchValue(state, console, state.verifyOption, kVerifyPlace);

    // The title of the options box.
    console.setAttr(colors::highlight.color);
    printAt(console, 7, 65, "[ OPTIONS ]");

    // The match count. Counts of up to five digits fill the box as they are; a longer one
    // (files of 100000 matches and more) is written bare, ending just before
    // the box's "]", so the box and the frame stay whole.
    console.setAttr(text);
    printAt(console, 15, 72, matchCountText(state.matchCount));
}

}  // namespace brelquin
