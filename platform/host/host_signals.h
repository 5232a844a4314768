// The signals a BBS sends a door, turned into flags the host checks at safe points.
//
// Owns: SIGHUP (a lost carrier), SIGTERM (end the session now), SIGWINCH (repaint), SIGPIPE
// (ignored: a broken line is noticed by its write), and a self-pipe that wakes a sleeping poll.
#pragma once

#include <csignal>

extern volatile std::sig_atomic_t gHangupSignal;
extern volatile std::sig_atomic_t gTerminateSignal;
extern volatile std::sig_atomic_t gResizeSignal;

void InstallHostSignals();
// The read end of the self-pipe: readable after any of the signals above.
int SignalWakeFd();
void DrainSignalWakeFd();
