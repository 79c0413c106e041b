#pragma once
// Three small dialogs: "Set Note-head" picks one of 18 note-head shapes,
// "Backup and Save" the backups kept and the changes between automatic
// saves, "Pick List Options" the recent-file list's length and whether the
// last file opens at start.
#include "win/dialog.h"

#include <cstdint>

class ScoreView;

constexpr int kNoteHeadKinds = 18;
// The note-head shape chosen last, 0 to 17.
extern std::uint8_t gNoteHeadKind;
// The end value of Set Note-head's "&Reset": the notes get their normal heads.
constexpr int kNoteHeadReset = 1100;

win::INT_PTR NoteHeadDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);
win::INT_PTR BackupSaveDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);
win::INT_PTR PickListOptionsDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                                    win::LPARAM lParam);

// Set Note-head and Backup and Save run from the view (commands 40161 and
// 40423), Pick List Options from the frame (42098); the dialog's end value.
int RunNoteHeadDialog(ScoreView* view);
int RunBackupSaveDialog(ScoreView* view);
int RunPickListOptionsDialog();
