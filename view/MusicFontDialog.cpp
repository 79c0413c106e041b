/*
 * Lists the music faces in a modal dialog and applies the chosen one to the view's document.
 * SelectMusicFontCommand runs the dialog; its procedure fills the combo box at WM_INITDIALOG and
 * on OK has ChooseMusicFont turn the face's text into a record. The dialog's end code tells only
 * OK from closed, so the record itself travels back through gChosenRecord and is applied once the
 * dialog has ended.
 */
#include "view/MusicFontDialog.h"

#include "render/MusicFontTable.h"
#include "render/MusicFonts.h"
#include "resources/resource.h"
#include "shell/DialogRunners.h"
#include "shell/DialogUtilities.h"
#include "shell/Help.h"
#include "view/ScoreView.h"
#include "win/controls.h"
#include "win/dialog.h"
#include "win/messages.h"
#include "win/window.h"

#include <vector>

namespace
{
// The record the dialog's OK chose, -1 for a face of no record.
int gChosenRecord = -1;

constexpr int kOk = 1;
constexpr int kClosed = 2;

win::LRESULT SendList(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    return win::SendDlgItemMessage(dialog, IDC_SELECT_MUSIC_FONT_COMBO3159, msg, wParam, lParam);
}

void FillList(win::HWND dialog, ScoreView* view)
{
    // Both arrays hold kMusicFontRecords entries, which is the most MusicFontListEntries may
    // write.
    const char* faces[kMusicFontRecords] = {};
    int records[kMusicFontRecords] = {};
    int selected = 0;
    const int count = MusicFontListEntries(view->document, faces, records, &selected);
    for (int i = 0; i < count; ++i)
        SendList(dialog, win::CB_ADDSTRING, 0, reinterpret_cast<win::LPARAM>(faces[i]));
    SendList(dialog, win::CB_SETCURSEL, static_cast<win::WPARAM>(selected), 0);
}

// OK: the chosen face sets the document's music font id.
void Choose(win::HWND dialog, ScoreView* view)
{
    const auto index = static_cast<int>(SendList(dialog, win::CB_GETCURSEL, 0, 0));
    // CB_GETCURSEL answers CB_ERR, which is -1, when no row is selected. Ending with kClosed then
    // leaves the document's font alone.
    if (index < 0)
    {
        win::EndDialog(dialog, kClosed);
        return;
    }
    const auto length = SendList(dialog, win::CB_GETLBTEXTLEN, static_cast<win::WPARAM>(index), 0);
    if (length < 0)
    {
        win::EndDialog(dialog, kClosed);
        return;
    }
    // CB_GETLBTEXTLEN does not count the terminating null, hence the extra byte: a face of 7
    // characters needs 8.
    std::vector<char> face(static_cast<std::size_t>(length) + 1, '\0');
    SendList(dialog, win::CB_GETLBTEXT, static_cast<win::WPARAM>(index),
             reinterpret_cast<win::LPARAM>(face.data()));
    // The lookup goes by the face's text, so a row's position in the combo box need not agree with
    // a record number.
    gChosenRecord = ChooseMusicFont(view->document, face.data());
    win::EndDialog(dialog, kOk);
}

win::INT_PTR SelectMusicFontDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                                    win::LPARAM lParam)
{
    ScoreView* view = CurrentDialogView();
    switch (msg)
    {
    case win::WM_INITDIALOG:
        if (!view || !view->document)
        {
            // Without a document there is nothing to list, so the dialog closes before it is
            // filled.
            win::EndDialog(dialog, kClosed);
            return 1;
        }
        ApplyFlatButtons(dialog);
        FillList(dialog, view);
        HideHelpButtonIfNoHelp(dialog, nullptr);
        return 1;
    case win::WM_COMMAND:
        switch (win::LOWORD(wParam))
        {
        case win::IDOK:
            if (view && view->document)
                Choose(dialog, view);
            else
                win::EndDialog(dialog, kClosed);
            return 1;
        case win::IDCANCEL:
            win::EndDialog(dialog, kClosed);
            return 1;
        default:
            return 0;
        }
    case win::WM_HELP:
        return HelpForControl(dialog, IDD_SELECT_MUSIC_FONT,
                              reinterpret_cast<const win::HELPINFO*>(lParam));
    case win::WM_DRAWITEM:
        return DrawHelpButton(reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam));
    default:
        return 0;
    }
}
} // namespace

int SelectMusicFontCommand(ScoreView* view)
{
    if (!view || !view->document)
        return 0;
    // Cleared before the run so that a record from an earlier dialog cannot be applied.
    gChosenRecord = -1;
    if (RunModalDialog(view, nullptr, IDD_SELECT_MUSIC_FONT, SelectMusicFontDlgProc) != kOk)
        return 0;
    return ApplyMusicFontChoice(view, gChosenRecord);
}
