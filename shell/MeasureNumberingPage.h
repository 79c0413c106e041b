#pragma once
// The "Measure Numbering" page of the document property sheets: whether,
// where and how measure numbers show. It edits the document's
// previousSettings block and carries it into the live settings at Apply.
#include "win/dialog.h"

#include <cstddef>

struct DocumentSettings;
struct SheetPage;

// Steps a d.dd text in place: mode 0 by one hundredth (with carry and
// borrow), mode 1 by one whole unit; a step that would take the whole part
// below the limit leaves the text. Always written as "%d.%s".
void StepFixed2Text(int mode, char* text, std::size_t size, int step, int limit);
// The measure-numbering bytes of the settings (from the numbering mode to
// the font record).
void CopyMeasureNumbering(const DocumentSettings& from, DocumentSettings* to);

win::INT_PTR MeasureNumberingPageProc(win::HWND page, win::UINT msg, win::WPARAM wParam,
                                      win::LPARAM lParam);
extern SheetPage gMeasureNumberingSheetPage;
