#pragma once
// A modal dialog whose messages become calls of handler operations, each
// with a default; derived dialogs override what they need. Dialog objects
// nest: one shared procedure finds the object that owns each message.
#include "win/dialog.h"

#include <cstdint>

class ScoreDocument;
class ScoreView;

class DialogObject
{
  public:
    explicit DialogObject(ScoreView* view);
    virtual ~DialogObject();
    DialogObject(const DialogObject&) = delete;
    DialogObject& operator=(const DialogObject&) = delete;

    virtual win::INT_PTR OnInitDialog(win::LPARAM param);
    virtual win::INT_PTR OnPaint();
    virtual win::INT_PTR OnDestroy(win::LPARAM param);
    virtual win::INT_PTR OnCommand(win::HWND control, int id, int code);
    virtual win::INT_PTR OnEditChange(win::HWND control, int id, const char* text);
    virtual win::INT_PTR OnListSelChange(win::HWND control, int id, int index, const char* text);
    virtual win::INT_PTR OnComboSelChange(win::HWND control, int id, int index, const char* text);
    virtual win::INT_PTR OnComboEditChange(win::HWND control, int id, const char* text);
    virtual win::INT_PTR OnButton(win::HWND control, int id);
    virtual win::INT_PTR OnStaticClick(win::HWND control, int id);
    virtual win::INT_PTR OnStaticDblClick(win::HWND control, int id);
    virtual win::INT_PTR OnOK();
    virtual win::INT_PTR OnCancel();
    virtual win::INT_PTR OnCheck(win::HWND control, int id, int checked);
    virtual win::INT_PTR OnDrawItem(win::HWND item, int id, const win::DRAWITEMSTRUCT* draw);
    virtual win::INT_PTR OnHelp(const win::HELPINFO* help);

    // The dialog's end value; 0 when the template id is 0, -1 when the
    // dialog cannot be made.
    win::INT_PTR RunDialog(win::HWND owner);
    static win::INT_PTR StaticDlgProc(win::HWND window, win::UINT msg, win::WPARAM wParam,
                                      win::LPARAM lParam);
    win::INT_PTR Dispatch(win::HWND window, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);

    std::int32_t initialised = 0;
    void* reserved = nullptr;
    DialogObject* outer = nullptr;
    std::int32_t unused = 0;
    std::int32_t runWord = 0;
    win::INT_PTR result = 0;
    std::int32_t creatorWord = 0;
    win::HWND dialog = nullptr;
    std::uint16_t templateId = 0;
    ScoreView* view = nullptr;
    ScoreDocument* document = nullptr;
};

// The innermost running dialog object, or null.
extern DialogObject* gCurrentDialogObject;
