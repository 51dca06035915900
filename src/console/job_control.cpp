#include "console/job_control.h"

namespace brelquin {

namespace {
int gBlocks = 0;  // one thread: a plain count
}  // namespace

SuspendBlock::SuspendBlock() { ++gBlocks; }
SuspendBlock::~SuspendBlock() { --gBlocks; }

bool suspensionAllowed() { return gBlocks == 0; }

}  // namespace brelquin
