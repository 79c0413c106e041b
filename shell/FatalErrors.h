#pragma once
// The program's fatal-error handler: a fatal signal (SIGSEGV, SIGBUS,
// SIGFPE, SIGILL, SIGABRT) or an exception that nothing caught, met while
// scores hold unsaved changes, writes each changed score's emergency copy
// ("AUTOERR.VL", see EmergencySave) before the program ends as it would
// have, with the same signal.
//
// A signal handler may only do what is async-signal-safe, and a fatal
// error may have left the heap or the document half changed. So the
// failing process writes nothing itself: it only checks whether a score is
// changed, forks (_Fork, which is safe in a handler) and waits for the
// child. The child is a copy of the process as it was at the error with a
// single thread; it writes the copies and ends. Should it meet a lock that
// another thread held at the error (it never comes free there) or fail
// again, an alarm or the fault ends the child and the program still ends
// with the original signal.

// Installs the handlers; called once, on the user-interface thread, whose
// alternate signal stack lets a stack overflow reach the handler as well.
void InstallFatalErrorHandlers();

// Writes the emergency copy of every changed score, asking and showing
// nothing (each path written is told on stderr); the number written.
int SaveChangedScoresQuietly();
