#pragma once
// The system-error message: the caller's text with the system's reason for
// the last failed call of this thread.

// "%s\n(%d) %s" of the text, the error code and the system's text for it;
// shown in a message box when show is set. Returns the code.
int ShowSystemError(const char* text, bool show);
// The message ShowSystemError composes for a code.
const char* SystemErrorMessage(const char* text, int code);
