// What the record-view benchmarks share: a browse's screen with the form's
// frame drawn, and 64 demo users shown one after the other as matches.
#pragma once

#include <cstdint>
#include <vector>

#include "console/scripted_console.h"
#include "output/record_view.h"
#include "tools/userfile_gen.h"

namespace brelquin::bench {

struct BrowseForm {
    ScriptedConsole console;
    ProgramState program;
    std::vector<UserRecord> users;
    std::size_t shown = 0;

    BrowseForm() {
        setOptionDefaults(program);
        program.colorMode = true;
        program.heading = "Browse Records (All Records)";
        console.setWindow(2, 24);
        console.setAttr(0x17);
        console.clearWindow();
        drawRecordViewFrame(program, console);
        for (int k = 1; k <= 64; ++k) users.push_back(demoUser(1, k));
    }

    // The next user, as the next match (userNumber and matchCount set).
    const UserRecord& nextMatch() {
        program.userNumber = static_cast<std::int32_t>(shown + 1);
        program.matchCount = program.userNumber;
        return users[shown++ % users.size()];
    }
};

}  // namespace brelquin::bench
