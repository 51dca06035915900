// Suspension is held off while any holder of a SuspendBlock lives, however
// the holders nest.
#include <gtest/gtest.h>

#include <optional>

#include "console/job_control.h"

namespace brelquin {
namespace {

TEST(SuspendBlock, HoldsOffSuspensionUntilTheLastHolderEnds) {
    EXPECT_TRUE(suspensionAllowed());
    std::optional<SuspendBlock> port;
    port.emplace();
    EXPECT_FALSE(suspensionAllowed());
    {
        SuspendBlock inner;
        EXPECT_FALSE(suspensionAllowed());
    }
    EXPECT_FALSE(suspensionAllowed());
    port.reset();
    EXPECT_TRUE(suspensionAllowed());
}

}  // namespace
}  // namespace brelquin
