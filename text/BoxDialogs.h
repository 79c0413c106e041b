#pragma once
// The "Box Attributes" and "Ellipse Attributes" dialogs: line width, frame
// colour and interior of the object they edit, through its class's
// defaults record.
#include "win/dialog.h"

class BoxObject;

// The object the dialog that runs next edits.
extern BoxObject* gEditedBox;

win::INT_PTR BoxAttributesDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                                  win::LPARAM lParam);
win::INT_PTR EllipseAttributesDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                                      win::LPARAM lParam);
// The widest frame a specified width keeps (the record holds a byte).
constexpr int kMaxSpecifiedWidth = 255;
