#pragma once
// The File Save and Save As commands and the writer under them, which the
// automatic and emergency saves use too.
#include "model/ModeFlags.h" // gAutoSaving

#include <cstdint>

class ScoreDocument;
class ScoreView;

// Option "BackupCopies": backups kept on save (0 counts as 1).
extern std::uint8_t gBackupCopies;
// On at start: a save first drops the empty pages at the end of the score
// (the automatic save does not).
extern std::uint8_t gTrimEmptyPagesOnSave;

// Writes the document to its path (its title) through a temporary file,
// rotating the backups and verifying the new file before it replaces the
// old one. 1 when saved, else 0 (the failure has been reported).
int WriteScoreFile(ScoreDocument* document, ScoreView* view);
// File Save: Save As for an untitled document; 1 without writing when
// nothing changed; refuses a read-only file; keeps a ".VL2" copy of a
// file older than version 33 the first time.
int SaveScoreFile(ScoreDocument* document, ScoreView* view);
// File Save As to the path. On success the document takes the new name
// and its lock; on any failure it keeps its old title and lock.
// Without a path the save dialog asks for one (a cancel gives 0).
int SaveScoreAs(ScoreDocument* document, ScoreView* view, const char* path);
// Save As under the path with its extension replaced by ".tpl".
int SaveScoreAsTemplate(ScoreDocument* document, ScoreView* view, const char* path);
