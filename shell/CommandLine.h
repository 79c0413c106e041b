#pragma once
// Turning a command line, a hand-over command or a dropped path into one
// decision: open this file, open nothing, or unregister.
#include <climits>
#include <string>

// Longest path taken from outside, terminator included.
constexpr std::size_t kPathBufferSize = PATH_MAX;

// The text to classify; ParseCommandLine leaves the bare path in it.
extern char gPathBuffer[kPathBufferSize];

enum CommandLineResult
{
    kCommandLineBad = -1,       // not an accepted kind, missing, or too long
    kCommandLineEmpty = 0,      // nothing to open
    kCommandLineFile = 1,       // an existing file of an accepted kind
    kCommandLineDde = 2,        // "/dde": the file comes by hand-over
    kCommandLineUnregister = 3, // "/unregister"
};

// Classifies text ("/unregister", "/dde", [open("path")], a quoted or bare
// path, a name without extension taken as ".vl") and rewrites it to the
// bare path. The extension comes from the file name only.
int ClassifyCommandText(std::string& text);
// Copies text into gPathBuffer; false (and an empty buffer) when it does
// not fit.
bool SetPathBuffer(const char* text);
// Classifies gPathBuffer in place.
int ParseCommandLine();
// Why a classified path is refused: the reason the open command gives for
// a file it cannot open ("Is a directory", "No such file or directory",
// "Not a regular file"), or that it is no kind of file the program opens;
// empty when the path names a file that can be opened.
std::string CommandLineRefusal(const std::string& path);

// Opens a document or a web address ("http:" or "https:") in the user's
// program for it, through the shell's open verb: one argument, no shell,
// no temporary file.
void OpenDocumentOrUrl(const char* name);
