#pragma once
// The small word processor around a "RICHEDIT" control in the Rich Edit Text
// Block dialog: font, size and script lists, bold, italic, underline, colour,
// alignment and bullet buttons, the context menu, stream in and out.
#include "win/richedit.h"
#include "win/menu.h"
#include "win/window.h"

#include <cstddef>
#include <cstdint>

// The point sizes the size list offers, in order.
inline constexpr int RichTextSizeTable[16] = {8, 9, 10, 11, 12, 14, 16, 18,
                                              20, 22, 24, 26, 28, 36, 48, 72};
// The colour dialog's custom colours, shared by every host.
extern win::COLORREF gRichTextCustomColors[16];

// Context-menu command ids.
inline constexpr int kRichTextCmdCut = 20;
inline constexpr int kRichTextCmdPaste = 21;
inline constexpr int kRichTextCmdCopy = 22;
inline constexpr int kRichTextCmdDelete = 23;

// The limit on a text correction the host lets through.
inline constexpr long kRichTextMaxCorrection = 4096;

// Streams data into a rich-edit window, telling RTF, UTF-16 RTF, UTF-16 text
// (with its byte-order mark) and plain text apart by the first bytes. With
// replaceSelection the data replaces the selection, else the whole text (then
// the caret goes to the start). Returns false when the control refused it.
bool StreamTextIntoRichEdit(win::HWND richEdit, const std::uint8_t* data, std::size_t length,
                            bool replaceSelection, bool readOnly);
// The stream format the first bytes call for: SF_RTF, SF_RTF | SF_UNICODE,
// SF_TEXT or SF_TEXT | SF_UNICODE; *skip is set to the bytes to leave out.
win::WPARAM RichTextStreamFormat(const std::uint8_t* data, std::size_t length, std::size_t* skip);

class RichTextHost
{
  public:
    // Never fails as a whole; hand it the dialog and its controls.
    static RichTextHost* Construct(win::HWND dialog, win::HWND editor, win::HWND fontList,
                                   win::HWND sizeList, win::HWND scriptList, win::HWND bold,
                                   win::HWND italic, win::HWND underline, win::HWND colour,
                                   win::HWND alignLeft, win::HWND alignCentre,
                                   win::HWND alignRight, win::HWND bullet);
    // Releases what the host holds; the caller then deletes it.
    void Destroy();

    // Every message of the dialog but WM_INITDIALOG, WM_DESTROY, IDOK and IDCANCEL.
    win::LRESULT HandleMessage(win::HWND dialog, win::UINT message, win::WPARAM wParam,
                               win::LPARAM lParam);

    // Stream in (format told by the first bytes).
    bool LoadText(const std::uint8_t* data, std::size_t length, bool replaceSelection);
    // The whole text as RTF in a new buffer (delete[] it). False, with *out
    // null and *length 0, when the stream-out failed: the caller keeps what
    // it had.
    bool SaveText(std::uint8_t** out, std::size_t* length);

    void RefreshScriptList(const win::CHARFORMATA& format);
    void SetAlignment(win::HWND button, int alignment);
    void FitEditor(const win::RECT& client);

    win::HWND Editor() const { return editor_; }
    // The editor's context menu as it stands (the caller destroys it): Cut,
    // Copy and Delete greyed without a selection, Paste greyed unless the
    // clipboard holds something the editor takes.
    win::HMENU MakeContextMenu();

  private:
    RichTextHost() = default;
    void FillFontList();
    void FillSizeList();
    void OnSelectionChange();
    win::LRESULT OnNotify(win::NMHDR* header);
    void OnCommand(int id, int code, win::HWND control);
    void ApplyCharFormat(win::CHARFORMATA& format);
    void ShowContextMenu(int x, int y);

    char commandTexts_[4][64] = {};
    char lastListedFace_[32] = {};
    char scriptNames_[32][32] = {};
    std::uint8_t scriptSlotUsed_[32] = {};
    win::HWND dialog_ = nullptr;
    win::HWND editor_ = nullptr;
    win::HWND fontList_ = nullptr;
    win::HWND sizeList_ = nullptr;
    win::HWND scriptList_ = nullptr;
    win::HWND bold_ = nullptr;
    win::HWND italic_ = nullptr;
    win::HWND underline_ = nullptr;
    win::HWND colour_ = nullptr;
    win::HWND alignLeft_ = nullptr;
    win::HWND alignCentre_ = nullptr;
    win::HWND alignRight_ = nullptr;
    win::HWND bullet_ = nullptr;
    std::uint8_t scriptCharsets_[32] = {};
    win::CHARFORMATA lastFormat_{};
    int marginLeft_ = 0;
    int marginTop_ = 0;
    int marginRight_ = 0;
    int marginBottom_ = 0;
};
