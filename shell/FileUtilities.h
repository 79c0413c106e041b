#pragma once
// The per-file lock of open scores and finding a score's view by its path.
#include "model/ScoreFileLock.h"
#include "win/handles.h"

#include <string>

class ScoreView;

// The first view in the view list whose document's path is the path,
// without regard to case; null when none.
ScoreView* FindViewByPath(const char* path);

// After a fatal error: writes the view's document beside its file, else in
// the home folder, as "AUTOERR.VL" or the first free "AUTOERR<n>.VL", and
// says where; when a score file is being read or written the running read
// or save is told to give up instead.
std::string EmergencySavePath(const char* scorePath);
void EmergencySave(ScoreView* view);
// The same without telling the user: the path written, or empty when
// nothing was (a read or save under way, no document, no writable folder,
// a failed write).
std::string WriteEmergencyCopy(ScoreView* view);
