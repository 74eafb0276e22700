// Ctrl-C, SIGTERM and SIGHUP end a run the way a stop does: the host side is
// finished (terminal, window, recording) and the process exits with 128 plus
// the signal's number. The handler only notes the signal; the machine acts on
// it at its next idle point. A second one of them ends the process at once.
// Ctrl-Z (SIGTSTP) is likewise only noted; the console suspends the run, and
// so is a resize of the terminal (SIGWINCH); the console draws anew.
#pragma once

namespace host {

void InstallSignalHandlers();
// The signal that asked for the end of the run, or 0.
int PendingStopSignal();
// True once for each Ctrl-Z since the last call.
bool TakeSuspendRequest();
// True once after the terminal was resized (SIGWINCH), which also ends a
// wait of the pacer at once.
bool TakeResize();
// Stops the process the way job control does; returns after SIGCONT.
void StopUntilContinued();

}  // namespace host
