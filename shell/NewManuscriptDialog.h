#pragma once
// File New's "New Manuscript" dialog: a template of the template folder or
// a generic layout, from which OK makes the new score.
#include "win/dialog.h"

class ScoreView;

// Fills the template list from gTemplatePath ("*.tpl" in any case) and
// selects the first; the number listed.
int ListTemplates(win::HWND dialog);
// The generic layout fields into gEditDocumentSettings, within their limits.
void StoreNewManuscriptLayout(win::HWND dialog);
// The "Open Template File" choice for part extraction and the dialog's
// search button: 1 when a readable template was chosen (gTemplateFile set,
// gTemplateChosen 1), else 0. The view (or null) owns the message box.
int OpenTemplateFile(ScoreView* view, win::HWND owner, const char* initialName);
// The second half of OpenTemplateFile once a file has been chosen: the
// folder becomes gTemplatePath; 1 when the file can be read, else message
// 801 and 0.
int TakeChosenTemplateFile(ScoreView* view, const char* path);

win::INT_PTR NewManuscriptDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                                  win::LPARAM lParam);
// Runs the dialog from the frame; the new score's view, or null when the
// dialog was cancelled or no score could be made.
ScoreView* RunNewManuscriptDialog();
