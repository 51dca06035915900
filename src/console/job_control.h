// Job control on the terminal: Ctrl-Z (or a SIGTSTP from outside) gives the
// terminal back and stops the program as other full-screen programs do;
// SIGCONT takes the terminal again and redraws the whole screen. The
// terminal console does both.
//
// While a SuspendBlock lives a suspension is not done: the verify code holds
// one while the modem port is open, since a program stopped there would keep
// the line off hook with nobody to hang it up.
//
// Use:
//   SuspendBlock noSuspension;   // for as long as the port is open
#pragma once

namespace brelquin {

class SuspendBlock {
public:
    SuspendBlock();
    ~SuspendBlock();
    SuspendBlock(const SuspendBlock&) = delete;
    SuspendBlock& operator=(const SuspendBlock&) = delete;
};

// False while any SuspendBlock lives.
bool suspensionAllowed();

}  // namespace brelquin
