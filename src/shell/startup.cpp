/*
 * Brings the program from launch to a cleared text window. startUp runs its steps in a fixed
 * order: the configuration comes before the colour question, so that a bad file ends the program
 * before anything is asked, and the bars come before the window. The configuration file and typed
 * answers go through the same splitter, takeItem, which moves an ItemStream's position forward and
 * notes whether a comma ended the item. Running out of items is fatal for the file, whereas a
 * typed line without one counts as an empty answer.
 */
#include "shell/startup.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "console/devices.h"
#include "console/file_guard.h"
#include "console/file_io.h"
#include "console/numbers.h"
#include "state/colors.h"

namespace brelquin {

namespace {

constexpr char kCtrlZ = 26;
constexpr char kQuote = '"';
constexpr char kComma = ',';
constexpr char kCr = 13;
constexpr char kLf = 10;
constexpr char kNul = 0;

// The item after its closing quote: blanks, then one comma, or one CR with
// the LF right after it; any other byte begins the next item.
void endQuotedItem(std::string_view bytes, std::size_t& pos, bool& endedByComma) {
    while (pos < bytes.size() && bytes[pos] == ' ') {
        ++pos;
    }
    if (pos >= bytes.size()) {
        return;
    }
    if (bytes[pos] == kComma) {
        ++pos;
        endedByComma = true;
    } else if (bytes[pos] == kCr) {
        ++pos;
        // A CR without an LF ends the item just as well.
        if (pos < bytes.size() && bytes[pos] == kLf) {
            ++pos;
        }
    }
}

// Tabs go from the front only: blank, tab, "AB", tab, blank becomes "AB" and a tab. An item of
// blanks alone becomes empty, because the second scan stops at first.
std::string trimmedUnquoted(std::string collected) {
    std::size_t first = 0;
    while (first < collected.size() && (collected[first] == ' ' || collected[first] == '\t')) {
        ++first;
    }
    std::size_t last = collected.size();
    while (last > first && collected[last - 1] == ' ') {
        --last;
    }
    return collected.substr(first, last - first);
}

}  // namespace

// Without a Ctrl-Z, find gives npos and substr keeps everything. Only a view is held, so the
// caller's bytes must outlive the stream.
ItemStream::ItemStream(std::string_view bytes) : bytes_(bytes.substr(0, bytes.find(kCtrlZ))) {}

std::optional<std::string> takeItem(ItemStream& stream) {
    const std::string_view bytes = stream.bytes_;
    std::size_t& pos = stream.pos_;
    stream.lastEndedByComma_ = false;

    // A tab is not skipped here: it begins an unquoted item and is trimmed off at the end, so a
    // quote after a tab is plain text.
    while (pos < bytes.size() && bytes[pos] == ' ') {
        ++pos;
    }
    if (pos >= bytes.size()) {
        return std::nullopt;
    }

    std::string item;
    if (bytes[pos] == kQuote) {
        ++pos;
        // Without a closing quote the item runs to the end of the stream and is still returned.
        while (pos < bytes.size() && bytes[pos] != kQuote) {
            if (bytes[pos] != kNul) {
                item.push_back(bytes[pos]);
            }
            ++pos;
        }
        if (pos < bytes.size()) {
            ++pos;  // the closing quote
            endQuotedItem(bytes, pos, stream.lastEndedByComma_);
        }
        return item;
    }

    // True while the last byte other than a NUL was an LF, since a CR in that place does not end
    // the item. In "A", LF, CR, "B," both control bytes are dropped and the item is "AB".
    bool afterLineFeed = false;
    while (pos < bytes.size()) {
        const char c = bytes[pos];
        // A comma right at the start gives an empty item, so "A,,B" holds three items.
        if (c == kComma) {
            ++pos;
            stream.lastEndedByComma_ = true;
            break;
        }
        if (c == kCr && !afterLineFeed) {
            ++pos;
            if (pos < bytes.size() && bytes[pos] == kLf) {
                ++pos;
            }
            break;
        }
        ++pos;
        if (c == kNul) {
            continue;
        }
        afterLineFeed = (c == kLf);
        if (c != kLf && c != kCr) {
            item.push_back(c);
        }
    }
    return trimmedUnquoted(std::move(item));
}

std::string readItem(Console& console, ItemStream& stream, std::string_view hint) {
    std::optional<std::string> item = takeItem(stream);
    if (!item) {
        // fatalEnd throws, so the item is present when it is moved out below.
        fatalEnd(console, kPastEndMessage, 0, hint);
    }
    return std::move(*item);
}

std::string lineEndHint(const ItemStream& stream, std::string_view name) {
    const std::string_view bytes = stream.bytes();
    for (std::size_t at = bytes.find(kLf); at != std::string_view::npos; at = bytes.find(kLf, at + 1)) {
        // The test for 0 comes first, since an LF at the very start has no byte before it. One
        // bare LF is enough: "A", CR, LF, "B", LF gives the hint at the second LF.
        if (at == 0 || bytes[at - 1] != kCr) {
            std::string hint(name);
            hint += " has Unix line ends (LF); save it with CR LF: unix2dos ";
            hint += name;
            return hint;
        }
    }
    return {};
}

namespace {

// Every byte of the file; closed again before the caller looks at them.
std::string configurationBytes(const std::string& path) {
    const UniqueFd file = openFile(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (!file) {
        failureEnd(path, errno);
    }
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        if (n < 0) {
            // A signal can interrupt read before any byte has arrived; the read is then tried
            // again. A short read is not the end of the file, only a result of 0 is.
            if (errno == EINTR) {
                continue;
            }
            failureEnd(path, errno);
        }
        if (n == 0) {
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
}

}  // namespace

Configuration readConfigurationFile(Console& console, const std::string& path) {
    const std::string bytes = configurationBytes(path);
    ItemStream stream(bytes);
    // Worked out before any item is taken, so that it is ready for whichever read runs out. It
    // searches the whole stream without moving its position.
    const std::string hint = lineEndHint(stream, path);
    Configuration configuration;
    for (std::string& item : configuration.items) {
        item = readItem(console, stream, hint);
    }
    return configuration;
}

void loadConfiguration(ProgramState& state, Console& console) {
    if (fileExists(kConfigFileName) == 0) {
        fatalEnd(console, kMissingConfigMessage, 0, whyNotARegularFile(kConfigFileName));
    }
    const std::optional<std::string> name = resolveWorkingName(kConfigFileName);
    if (!name) {
        // The file passed the test above, so a name that cannot be resolved now is reported as a
        // missing file.
        failureEnd(kConfigFileName, ENOENT);
    }
    const Configuration configuration = readConfigurationFile(console, *name);
    const auto& items = configuration.items;

    // The version is tested before the name.
    if (upperCase(items[1]) != "V3.0") {
        fatalEnd(console, kWrongVersionMessage, 1);
    }
    if (upperCase(items[0]) != "BRELQUIN") {
        fatalEnd(console, kWrongNameMessage, 1);
    }
    // Items go by position: items[2] and items[3] must be in the file for these four to fall into
    // place, but they are not stored.
    state.modemDevice = items[4];
    state.reportFileName = items[5];
    state.verifyLogName = items[6];
    state.questionableLogName = items[7];
}

std::string readAnswerItem(Console& console, std::string_view prompt) {
    for (;;) {
        const std::string line = console.readLine(prompt);
        ItemStream stream(line);
        std::optional<std::string> item = takeItem(stream);
        if (!item) {
            return {};
        }
        // "Y" passes; "Y," fails by its comma although the stream is at its end, and "Y,N" fails
        // as well.
        if (!stream.lastEndedByComma() && stream.atEnd()) {
            return std::move(*item);
        }
        console.print(kRedoMessage);
    }
}

void askColorMode(ProgramState& state, Console& console) {
    // The mode is not chosen yet, so the colour attributes are taken directly; plain and bars have
    // the same value in both modes.
    console.setAttr(colors::plain.color);
    console.clearWindow();
    console.setAttr(colors::bars.color);
    console.locate(1, 1);
    console.print(std::string(kCols, ' '));
    console.locate(1, 33);
    console.print(" Brelquin V3.0");
    console.setAttr(colors::plain.color);

    std::string answer;
    do {
        // Placed inside the loop, so that a refused answer brings the prompt back to the same
        // spot.
        console.locate(13, 23);
        answer = upperCase(readAnswerItem(console, kColorPrompt));
    } while (answer != "Y" && answer != "N");
    state.colorMode = (answer == "Y");
}

void writeBars(Console& console) {
    const std::string blanks(kCols, ' ');
    console.locate(kRows, 1);
    console.writeDirect(blanks, colors::bars.color);
    console.writeDirect(kBottomBarText, colors::bars.color);
    console.locate(1, 1);
    console.writeDirect(blanks, colors::bars.color);
    console.writeDirect(kTopBarText, colors::bars.color);
}

void startUp(ProgramState& state, Console& console) {
    // Before any file is created, so that none can be taken for it.
    rememberUserFile();
    loadConfiguration(state, console);
    askColorMode(state, console);
    setOptionDefaults(state);
    writeBars(console);
    console.setAttr(colors::plain.color);
    // Rows 1 and 25 lie outside this window, so the clear that follows leaves the bars standing.
    console.setWindow(2, kRows - 1);
    console.clearWindow();
}

}  // namespace brelquin
