// Operating-system services the engine uses at start-up: raising the process priority, routing standard output to
// the console, starting SDL's video, and the stop signals (SIGTERM, SIGINT) the main loop answers.
#pragma once

// Asks the scheduler to favour this process (the steady 60 Hz frame loop); silently keeps the current
// priority when the system refuses, as it does for unprivileged users.
void RaiseProcessPriority();
// Keeps standard output on the console the program was started from. On this platform the process already
// writes there, so the stream is left as it is (reopening it would lose redirection).
void OpenConsoleOutput();
// Starts SDL's video subsystem without SDL's own handlers for SIGTERM and SIGINT: those turn a signal into a quit
// event that only a running main loop ever reads, so a program still loading, or one without a loop, would go on
// as if nothing had happened. Until CatchStopSignals the two keep their default action: the process ends at once.
void StartVideo();
// Called by the main loop once it runs (any later call does nothing): from then on the first SIGTERM or SIGINT asks
// the loop to stop at the end of its frame, as closing the window does, and a second one ends the process at once,
// should the loop be stuck. A signal the process was started with ignored stays ignored.
void CatchStopSignals();
// True once a stop signal was caught.
bool StopSignalled();
