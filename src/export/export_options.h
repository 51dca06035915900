// The export command line: brelquin export [OPTIONS] [USERFILE].
//
// Contents:
//   ExportFormat         csv, jsonl or json
//   ExportSearch         one --search: the search type and its values as given
//   ExportOptions        everything the command line says
//   UsageError           a command line that cannot be run (exit status 2)
//   parseExportOptions   the options of the arguments after "export"
//   exportHelpText       the text of --help, with the 25 searches
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "userfile/search_types.h"

namespace brelquin {

enum class ExportFormat { csv, jsonl, json };

struct ExportSearch {
    SearchType searchType = SearchType::browse;
    std::string value;
    std::string value2;
};

struct ExportOptions {
    ExportFormat format = ExportFormat::csv;
    bool header = true;
    std::vector<ExportSearch> searches;   // all must match; none: every user
    std::int16_t level = 0;               // 0: all levels
    std::optional<std::string> output;    // none: standard output
    std::optional<std::string> userFile;  // none: VEDMORA.DAT in the working directory, any case
    bool help = false;
};

struct UsageError : std::runtime_error {
    explicit UsageError(const std::string& message) : std::runtime_error(message) {}
};

// Options come before or after the user file; "--" ends them. Each of
// --format, --level and --output takes its value as the next argument or
// after "=". --search takes the name and as many values as that search asks
// for; numeric values must be numbers. Throws UsageError naming the problem.
ExportOptions parseExportOptions(std::span<const std::string_view> args);

std::string exportHelpText();

}  // namespace brelquin
