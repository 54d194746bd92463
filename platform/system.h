// Operating-system services the engine uses at start-up: raising the process priority and routing standard
// output to the console. Both are best effort and their results are not checked.
#pragma once

// Asks the scheduler to favour this process (the steady 60 Hz frame loop); silently keeps the current
// priority when the system refuses, as it does for unprivileged users.
void RaiseProcessPriority();
// Keeps standard output on the console the program was started from. On this platform the process already
// writes there, so the stream is left as it is (reopening it would lose redirection).
void OpenConsoleOutput();
