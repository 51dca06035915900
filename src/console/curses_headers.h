// curses.h and term.h, for the few files that talk to curses and terminfo:
// the wide-character interface, with the macros of term.h that would clash
// with names elsewhere (lines, columns) undone. curses.h still defines
// macros such as erase, clear, move and timeout: include this only in .cpp
// files.
#pragma once

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <term.h>
#undef lines
#undef columns
