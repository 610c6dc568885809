// The real machine's signals and job control: the handlers that give the
// terminal back on the way out and take it again on a resume, the flags they
// set for the waits, the hold of the signals that would end a run while it
// writes its record, and the suspend typed as Ctrl-Z.
#pragma once

#include <signal.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform.h"

namespace timelog {

// Set by the handlers, looked at and cleared by the waits.
extern volatile sig_atomic_t breakNoticed;
extern volatile sig_atomic_t endSignalNoticed;  // SIGTERM or SIGHUP, to end the run
extern volatile sig_atomic_t redrawNeeded;
extern volatile sig_atomic_t resumed;
extern volatile sig_atomic_t sizeChanged;

// The handlers of a run. With keys the break key comes from SIGINT, and
// SIGTERM and SIGHUP end the run as it does; without, SIGINT is ignored and
// the record is always finished. `outputIsTerminal`: the terminal's state is
// given back on the way out, by writing `release`, and a resize asks for a
// redraw.
void installSignals(bool readsKeys, bool outputIsTerminal, std::string_view release);
// Puts a keyboard terminal in raw mode, when the screen is a terminal too;
// returns whether standard input is a terminal.
bool takeTerminal(bool outputIsTerminal);
// The terminal's erase character as it was at the start.
std::uint8_t savedEraseCharacter();
// Whether the terminal's own state is still to be sent on the way out; the
// caller that sends it with the last screen says so with releaseSent.
bool releaseOwed();
void releaseSent();

// The descriptor a handler wakes a wait through, or -1; and its bytes taken.
int wakeDescriptor();
void drainWake();

// Holds the signals that would end the run (Platform::holdTerminationSignals).
WaitOutcome holdTerminatingSignals();
// Gives the terminal back; held signals are dropped, and otherwise SIGTERM
// or SIGHUP noticed during the run is raised again.
void releaseSignals(bool readsKeys);

// The keys read, with each Ctrl-Z typed at a terminal taken as a suspend of
// the whole process group where a shell can resume it.
void appendKeys(std::string_view got, std::string& bytes, bool inputIsTerminal);

}  // namespace timelog
