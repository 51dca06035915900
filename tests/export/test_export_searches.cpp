// The export finds what the full-screen search finds: for every search, the
// answers typed at the search's prompts and scanned, and the same values
// given to `brelquin export --search`, pick the same users of one generated
// user file. Several searches combine with AND, and the level filter is the
// scan's.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "console/scripted_console.h"
#include "export/run_export.h"
#include "support/test_support.h"
#include "tools/userfile_gen.h"
#include "userfile/scan.h"
#include "userfile/search_criteria.h"

namespace brelquin {
namespace {

constexpr std::int64_t kUsers = 3000;

struct SearchCase {
    const char* name;                 // the export's name of the search
    int searchType;                   // the menu's search
    std::vector<std::string> values;  // typed at the prompts, given on the command line
    int level = 0;
};

std::ostream& operator<<(std::ostream& out, const SearchCase& c) { return out << c.name; }

class Collecting : public MatchHandler {
public:
    explicit Collecting(const ProgramState& state) : state_(state) {}
    std::set<std::int64_t> users;
    void scanStarted() override {}
    void recordMatched(const UserRecord&) override { users.insert(state_.userNumber); }
    void scanEnded() override {}

private:
    const ProgramState& state_;
};

// The users the full-screen program shows: the answers typed at the prompts,
// then the scan, on today's date (the birthday and age searches read it).
std::set<std::int64_t> scanMatches(int searchType, const std::vector<std::string>& typed, int level) {
    ScriptedConsole console;
    console.fixedClock.date = SystemClock().dateText();
    ProgramState state;
    setOptionDefaults(state);
    state.searchType = static_cast<SearchType>(searchType);
    state.selectedLevel = static_cast<std::int16_t>(level);
    for (const std::string& answer : typed) console.type(answer + "\r");
    askSearchCriteria(state, console);
    Collecting collecting(state);
    scanUserFile(state, console, collecting);
    return collecting.users;
}

std::set<std::int64_t> exportedUsers(const std::vector<std::string>& args) {
    const test::ExportRun run = test::runExport(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::set<std::int64_t> users;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        users.insert(nlohmann::json::parse(line).at("userNumber").get<std::int64_t>());
    }
    return users;
}

class ExportSearches : public ::testing::TestWithParam<SearchCase> {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempWorkDir;
        writeDemoUserFile("VEDMORA.DAT", kUsers, 7);
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static test::TempWorkDir* dir_;
};
test::TempWorkDir* ExportSearches::dir_ = nullptr;

TEST_P(ExportSearches, ExportTheUsersTheScanShows) {
    const SearchCase& c = GetParam();
    const std::set<std::int64_t> shown = scanMatches(c.searchType, c.values, c.level);
    std::vector<std::string> args = {"--format", "jsonl", "--search", c.name};
    args.insert(args.end(), c.values.begin(), c.values.end());
    if (c.level != 0) {
        args.insert(args.end(), {"--level", std::to_string(c.level)});
    }
    const std::set<std::int64_t> exported = exportedUsers(args);
    EXPECT_EQ(exported, shown);
    // A set that is neither empty nor everyone, so that the comparison tells.
    EXPECT_FALSE(shown.empty());
    EXPECT_LT(shown.size(), static_cast<std::size_t>(kUsers));
}

INSTANTIATE_TEST_SUITE_P(
    Every, ExportSearches,
    ::testing::Values(SearchCase{"browse", 1, {}, 10}, SearchCase{"full-name", 2, {"carol smith"}},
                      SearchCase{"first-name", 3, {"john"}}, SearchCase{"last-name", 4, {"Smith"}},
                      SearchCase{"last-logon-date", 5, {"03-"}}, SearchCase{"birthdate", 6, {"07-1"}},
                      SearchCase{"password-failures", 7, {"2.5"}}, SearchCase{"uploads", 8, {"&H30"}},
                      SearchCase{"downloads", 9, {"150"}}, SearchCase{"more-uploads-than-downloads", 10, {}},
                      SearchCase{"more-downloads-than-uploads", 11, {}, 20}, SearchCase{"phone", 12, {"555-555-5555"}},
                      SearchCase{"locked-out", 13, {}}, SearchCase{"marked-deleted", 14, {}},
                      SearchCase{"improper-logoff", 15, {}}, SearchCase{"times-on-range", 16, {"100", "900"}},
                      SearchCase{"birthdays-this-month", 17, {}}, SearchCase{"first-logon-date", 18, {"10-04-94"}},
                      SearchCase{"uploads-and-downloads", 19, {"3", "50"}}, SearchCase{"location", 20, {"quillbury"}},
                      SearchCase{"user-number", 21, {"47"}}, SearchCase{"phone-prefix", 22, {"555"}},
                      SearchCase{"area-code", 23, {"212"}}, SearchCase{"age-range", 24, {"-80", "-20"}},
                      SearchCase{"first-logon-from", 25, {"01-15-95"}}),
    [](const auto& info) {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

// Several searches: only the users that every one of them finds.
TEST_F(ExportSearches, SeveralSearchesAllMustMatch) {
    const std::set<std::int64_t> smiths = scanMatches(4, {"smith"}, 0);
    const std::set<std::int64_t> locked = scanMatches(13, {}, 0);
    std::set<std::int64_t> both;
    std::set_intersection(smiths.begin(), smiths.end(), locked.begin(), locked.end(), std::inserter(both, both.end()));
    ASSERT_FALSE(both.empty());
    ASSERT_LT(both.size(), smiths.size());
    ASSERT_LT(both.size(), locked.size());
    EXPECT_EQ(exportedUsers({"--format=jsonl", "--search", "last-name", "smith", "--search", "locked-out"}), both);
}

}  // namespace
}  // namespace brelquin
