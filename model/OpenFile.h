#pragma once
// Opening a score file, or any file by its extension, as a new document
// with its first view.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>

class ScoreView;

// Paths up to the system's limit; a longer one is refused, never cut. The
// folder of scores is one of those paths' folders.
constexpr std::size_t kOpenPathSize = PATH_MAX;
constexpr std::size_t kScorePathSize = kOpenPathSize;

// Set while a document is being opened: menus and views hold still.
extern std::uint8_t gOpeningDocument;
// Set while a file is opened as the template of a new score; gTemplateFile
// holds its full path.
extern std::uint8_t gTemplateChosen;
extern char gTemplateFile[kOpenPathSize];
// The file being opened, and the folder the open dialog starts in.
extern char gOpenPath[kOpenPathSize];
extern char gScorePath[kScorePathSize];

// Checks the file and holds it open at its start; 1 when the caller may
// go on, else 0 after telling the user (or activating the view that shows
// the file already).
// Without a path the open dialog asks for one (a cancel gives 0).
int PrepareScoreFile(const char* path);
// The score file dialogs' filter (string 19) as description and pattern
// pairs, each ended by a zero, with a second zero at the end.
std::string ScoreFileFilter();
// The open dialog for a score: true with the chosen name.
bool AskForScoreFile(std::string* chosen);
constexpr int kScoreFileFilterString = 19;
constexpr int kOpenTitleString = 25;
constexpr int kSaveAsTitleString = 26;
// Reads the held file into a new document and view; the title, when given,
// names the document instead of the path. The file is closed afterwards.
// Null after a failure has been reported.
ScoreView* OpenScoreFile(const char* title);
// Lets go of the held file.
void CloseScoreFile();
// A score or template by its path; ".nif", ".mid", ".rmi" and ".xml" (any
// case) go to the importers. Null after a failure has been reported.
ScoreView* OpenFileByName(const char* path);
// The same for a command that only reads the score (a page picture): no
// lock is taken, so a window may hold the file meanwhile, and the file
// does not join the recent-file list.
ScoreView* OpenFileForReading(const char* path);
// File Import; the new score starts without undo history.
ScoreView* ImportFileAndResetUndo();
