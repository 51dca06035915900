/*
 * Turns the words after "export" into an ExportOptions, throwing UsageError at the first word it
 * cannot accept, and builds the help text. One Arguments cursor runs through the list: the main
 * loop, the option values and the search answers all take words from it, so each helper leaves it
 * at the next unread word. Formats, levels, numbers and dates are checked before they are stored.
 * The parser and the help both draw on the search type rows for their names and value
 * descriptions.
 */
#include "export/export_options.h"

#include <charconv>
#include <limits>

#include "userfile/search_criteria.h"
#include "userfile/search_types.h"

namespace brelquin {

namespace {

// What a number on the command line may be: the decimal forms of a typed
// number (sign, digits, a fraction, an exponent) or &H hexadecimal and &O
// octal, blanks around it, and nothing else. The value itself is read as
// the full-screen search reads its answers.
bool isNumberText(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t at = 0;
    const std::size_t n = text.size();
    const auto skipBlanks = [&] {
        while (at < n && blank(text[at])) ++at;
    };
    // Moves past a run of digits and tells whether there was at least one, which is how a bare
    // sign, "." or "&H" is told from a number.
    const auto digits = [&](auto isDigit) {
        const std::size_t from = at;
        while (at < n && isDigit(text[at])) ++at;
        return at > from;
    };
    skipBlanks();
    // The prefix is looked for before a sign, so "-&H10" is refused: after the sign no digit
    // follows.
    if (at < n && text[at] == '&') {
        ++at;
        bool any = false;
        if (at < n && (text[at] == 'H' || text[at] == 'h')) {
            ++at;
            any = digits(
                [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); });
        } else {
            // The letter O may be left out: "&17" is octal just as "&O17" is, while "&18" stops at
            // the 8 and fails the end test.
            if (at < n && (text[at] == 'O' || text[at] == 'o')) ++at;
            any = digits([](char c) { return c >= '0' && c <= '7'; });
        }
        skipBlanks();
        return any && at == n;
    }
    if (at < n && (text[at] == '+' || text[at] == '-')) ++at;
    bool any = digits(digit);
    if (at < n && text[at] == '.') {
        ++at;
        // digits must be called first. With the operands swapped, "12.5" would skip the call,
        // because 12 has already set any, and the 5 would be left over as a stray character.
        // Digits on one side are enough: "5." and ".5" pass.
        any = digits(digit) || any;
    }
    if (!any) {
        return false;
    }
    // E and D both start an exponent, and it needs a digit of its own: "1E5" and "1D-3" pass, "1E"
    // does not.
    if (at < n && (text[at] == 'E' || text[at] == 'e' || text[at] == 'D' || text[at] == 'd')) {
        ++at;
        if (at < n && (text[at] == '+' || text[at] == '-')) ++at;
        if (!digits(digit)) {
            return false;
        }
    }
    skipBlanks();
    // Anything left over refuses the text, as in "12abc" or "1 2".
    return at == n;
}

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// The dates of the user record are MM-DD-YY, and the date searches compare
// the typed text with them character by character or piece by piece, so a
// date in another form (1-1-94, 01/01/94, 1994-01-01) or day first would
// quietly find other users than the sysop means. On the command line a date
// is MM-DD-YY, month first; the searches that compare a beginning of the
// date take a beginning of it ("07", "07-1").
enum class DateForm { none, whole, beginning };

// A search type not listed here has its value taken without a date check, so a new search by date
// needs a case of its own.
DateForm dateFormOf(SearchType type) {
    switch (type) {
        case SearchType::lastLogonDate:
        case SearchType::birthdate: return DateForm::beginning;
        case SearchType::firstLogonDate:
        case SearchType::logonsSince: return DateForm::whole;
        default: return DateForm::none;
    }
}

bool isDateText(std::string_view text, DateForm form) {
    constexpr std::string_view pattern = "00-00-00";
    // An empty text passes as a beginning but not as a whole date, which must have all eight
    // characters.
    if (text.size() > pattern.size() || (form == DateForm::whole && text.size() != pattern.size())) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        // The pattern asks for a dash at positions 2 and 5 and a digit elsewhere, so "07-1" passes
        // and "1-1-94" fails at its second character.
        if (pattern[i] == '-' ? text[i] != '-' : !digit) return false;
    }
    const auto piece = [&](std::size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); };
    // Month and day are tested once both of their digits are there, and the size tests also keep
    // piece from reading past the end. "07-1" has its month checked but not its day; "13" is
    // refused at once, as is "07-32".
    return (text.size() < 2 || piece(0) <= 12) && (text.size() < 5 || piece(3) <= 31);
}

ExportFormat formatOf(std::string_view name) {
    if (name == "csv") return ExportFormat::csv;
    if (name == "jsonl") return ExportFormat::jsonl;
    if (name == "json") return ExportFormat::json;
    throw UsageError("unknown format " + quoted(name) + " (csv, jsonl or json)");
}

std::int16_t levelOf(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be the number: from_chars skips no blanks and takes no plus sign, so "
    // 5", "+5" and "10x" are refused. Reading into an int first lets 40000 be seen as out of range
    // before the cast could change it.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        value < std::numeric_limits<std::int16_t>::min() || value > std::numeric_limits<std::int16_t>::max()) {
        throw UsageError("--level: not a security level: " + quoted(text));
    }
    return static_cast<std::int16_t>(value);
}

// A cursor over the argument list, which it views and does not own. next does not test for the
// end, so callers ask done first.
class Arguments {
public:
    explicit Arguments(std::span<const std::string_view> args) : args_(args) {}
    bool done() const { return at_ >= args_.size(); }
    std::string_view next() { return args_[at_++]; }
    // The value of an option: after "=" in the same argument, or the next argument.
    std::string_view valueOf(std::string_view option, std::optional<std::string_view> inline_) {
        // A value after "=" counts even when empty, so "--format=" does not take the following
        // word. Without one, the next word is taken whatever it looks like: "-o -x" names the file
        // "-x".
        if (inline_) return *inline_;
        if (done()) throw UsageError(std::string(option) + " needs a value");
        return next();
    }

private:
    std::span<const std::string_view> args_;
    std::size_t at_ = 0;
};

// Called with the cursor just after "--search". Takes the search name and exactly as many words as
// that search has answers, leaving the cursor on the word after them.
ExportSearch searchOf(Arguments& args) {
    if (args.done()) {
        throw UsageError("--search needs a search name (brelquin export --help lists them)");
    }
    const std::string_view name = args.next();
    const SearchTypeRow* search = findExportName(name);
    if (search == nullptr) {
        throw UsageError("unknown search " + quoted(name) + " (brelquin export --help lists them)");
    }
    ExportSearch result;
    result.searchType = search->type;
    const int count = searchAnswerCount(search->type);
    // Room for two answers, so searchAnswerCount must not give more. Those not asked for stay
    // empty.
    std::string values[2];
    for (int i = 0; i < count; ++i) {
        if (args.done()) {
            throw UsageError("--search " + std::string(name) + " needs " +
                             (count == 1 ? std::string("a value: ") : std::string("two values: ")) +
                             std::string(search->exportValues));
        }
        // Taken without looking for a leading dash, so "-5" can be an answer; an option written
        // where a value is due is read as that value.
        const std::string_view value = args.next();
        if (search->numericAnswers && !isNumberText(value)) {
            throw UsageError("--search " + std::string(name) + ": not a number: " + quoted(value));
        }
        // The checks look at the word as typed, before keptSearchAnswer gives the form that is
        // stored.
        if (const DateForm form = dateFormOf(search->type); form != DateForm::none && !isDateText(value, form)) {
            throw UsageError("--search " + std::string(name) + ": not a date MM-DD-YY" +
                             (form == DateForm::beginning ? " or a beginning of one: " : ": ") + quoted(value));
        }
        values[i] = keptSearchAnswer(search->type, value);
    }
    result.value = std::move(values[0]);
    result.value2 = std::move(values[1]);
    return result;
}

}  // namespace

// Repeating --format, --level or --output replaces the earlier value, while each --search adds to
// the list. The texts are copied into the result, so it does not depend on the argument views.
ExportOptions parseExportOptions(std::span<const std::string_view> list) {
    ExportOptions options;
    Arguments args(list);
    bool optionsEnded = false;
    while (!args.done()) {
        const std::string_view arg = args.next();
        // An empty word or a lone "-" is too short to be an option and counts as the user file, as
        // does any word after "--".
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            if (options.userFile) {
                throw UsageError("one user file only: " + quoted(*options.userFile) + " and " + quoted(arg));
            }
            options.userFile = std::string(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string_view option = arg;
        std::optional<std::string_view> inlineValue;
        // Split at the first "=", so "--output=a=b" gives the value "a=b". Short options are not
        // split: "-o=x" ends as an unknown option.
        if (const auto equals = arg.find('='); arg.starts_with("--") && equals != std::string_view::npos) {
            option = arg.substr(0, equals);
            inlineValue = arg.substr(equals + 1);
        }
        const auto noValue = [&] {
            if (inlineValue) throw UsageError(std::string(option) + " takes no value");
        };
        if (option == "--help" || option == "-h") {
            noValue();
            // Parsing goes on after help, so a wrong word later in the line is still an error.
            options.help = true;
        } else if (option == "--format") {
            options.format = formatOf(args.valueOf(option, inlineValue));
        } else if (option == "--no-header") {
            noValue();
            options.header = false;
        } else if (option == "--level") {
            options.level = levelOf(args.valueOf(option, inlineValue));
        } else if (option == "--output" || option == "-o") {
            const std::string_view file = args.valueOf(option, inlineValue);
            if (file.empty()) throw UsageError(std::string(option) + " needs a file name");
            options.output = std::string(file);
        } else if (option == "--search") {
            if (inlineValue) {
                throw UsageError(
                    "--search takes the search name and its values as separate arguments: "
                    "--search NAME [VALUE [VALUE2]]");
            }
            // searchOf moves the shared cursor, so the loop resumes after the last answer.
            options.searches.push_back(searchOf(args));
        } else {
            throw UsageError("unknown option " + quoted(arg));
        }
    }
    return options;
}

std::string exportHelpText() {
    std::string text =
        "Usage: brelquin export [OPTIONS] [USERFILE]\n"
        "Writes the users of the user file (default: VEDMORA.DAT in the current directory,\n"
        "in any case) that match every --search, one row per user, to standard output.\n"
        "\n"
        "Options:\n"
        "  --format FORMAT              csv (the default; a header row of the field names),\n"
        "                               jsonl (one JSON object a line) or json (one array)\n"
        "  --no-header                  CSV without the header row\n"
        "  --search NAME [VALUE [VALUE2]]\n"
        "                               only users that this search finds (below); several\n"
        "                               --search options must all match\n"
        "  --level N                    only users of security level N (0: all levels)\n"
        "  -o, --output FILE            write to FILE (replaced) instead of standard output\n"
        "  -h, --help                   this text\n"
        "\n"
        "Searches (texts are compared in upper case, as the full-screen search does;\n"
        "dates are MM-DD-YY, month first):\n";
    for (const SearchTypeRow& s : searchTypes()) {
        std::string left = "  " + std::string(s.exportName);
        if (!s.exportValues.empty()) left += " " + std::string(s.exportValues);
        // The help column starts after 31 characters, as in the fixed text above. A left part of
        // 20 characters gets 11 blanks; one of 31 or more would touch its help, so the help goes
        // on a new line, indented by 31.
        if (left.size() < 31) {
            left.append(31 - left.size(), ' ');
        } else {
            left += "\n" + std::string(31, ' ');
        }
        text += left + std::string(s.exportHelp) + "\n";
    }
    text +=
        "\n"
        "Exit status: 0 when the export is written, 1 when a file cannot be read or the\n"
        "output cannot be written, 2 for a wrong command line.\n";
    return text;
}

}  // namespace brelquin
