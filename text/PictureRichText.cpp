// Rich-text pictures: measured and recorded through a hidden rich-edit
// window, edited in the Rich Edit Text Block dialog.
#include "text/PictureObject.h"

#include "model/MemoryPool.h"
#include "model/ScoreDocument.h"
#include "render/ViewDevice.h"
#include "resources/resource.h"
#include "model/UserServices.h"
#include "view/ScoreView.h"
#include "view/ViewDialogs.h"
#include "win/dialog.h"
#include "win/gdi.h"
#include "win/messages.h"
#include "win/window.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "text/RichTextHost.h"

namespace
{
// Passed through User().Translate before it is shown, so this English text also serves as the
// lookup key.
constexpr char kNoEditorText[] = "Unable to open Rich Text editor.";
constexpr int kCaptionString = 2;
constexpr int kDefaultUnitsPerInch = 1536;

void ShowNoEditor(win::HWND owner)
{
    char caption[64] = {};
    User().String(kCaptionString, caption, sizeof caption);
    win::MessageBox(owner, User().Translate(kNoEditorText), caption,
                    win::MB_OK | win::MB_ICONEXCLAMATION);
}

// Sizes below 1 fall back to an inch.
void FixSizes(PictureObject* picture, ScoreView* view)
{
    // The document's staffScale stands for an inch here. Without a view, a document or a positive
    // scale, 1536 is used, so the picture can be sized before it belongs to an open score.
    const int units = view && view->document && view->document->staffScale > 0
                          ? static_cast<int>(view->document->staffScale)
                          : kDefaultUnitsPerInch;
    if (picture->width < 1)
        picture->width = units;
    if (picture->height < 1)
        picture->height = units;
    // The text box is counted in screen pixels, not layout units, so its fallback inch is the
    // screen's own resolution, taken separately for each axis.
    if (picture->textWidth < 1)
        picture->textWidth = static_cast<std::uint16_t>(ScreenPixelsPerInch(true));
    if (picture->textHeight < 1)
        picture->textHeight = static_cast<std::uint16_t>(ScreenPixelsPerInch(false));
}

constexpr win::DWORD kHiddenExStyle = 36;

// Created on the first measurement and kept for the program's life.
win::HWND HiddenEditor()
{
    static win::HWND editor = nullptr;
    // IsWindow catches a handle whose window has since been destroyed, and a new one is then made.
    // The window has no parent and no visible style, so it does not appear on screen. Its 96 by 96
    // size is provisional, as LoadedEditor resizes it for each picture.
    if (!editor || !win::IsWindow(editor))
        editor = win::CreateWindowEx(kHiddenExStyle, win::RICHEDIT_CLASS, "", win::ES_MULTILINE, 0,
                                     0, 96, 96, nullptr, nullptr, nullptr, nullptr);
    return editor;
}

// Returns the one shared editor filled with this picture's text, or null when there is no window,
// no data or the text can't be streamed in. The text stays there until the next load, so a caller
// must finish with it before another picture is measured.
win::HWND LoadedEditor(PictureObject* picture)
{
    win::HWND editor = HiddenEditor();
    if (!editor || !picture->data)
        return nullptr;
    // The control wraps its lines at the window's width, so the window takes the picture's text
    // width before the positions are read.
    win::SetWindowPos(editor, nullptr, 0, 0, picture->textWidth, picture->textHeight,
                      win::SWP_NOZORDER | win::SWP_NOMOVE);
    if (!StreamTextIntoRichEdit(editor, picture->data, picture->dataSize, false, true))
        return nullptr;
    return editor;
}

// The height in pixels the text takes: the box round every character's
// position, and one line more for the last line's own height.
int TextPixelHeight(win::HWND editor)
{
    const long length = static_cast<long>(win::SendMessage(editor, win::WM_GETTEXTLENGTH, 0, 0));
    long top = 0, bottom = 0;
    bool any = false;
    // The loop runs to length inclusive, so the position after the last character counts too.
    // Empty text therefore still yields one position, with top and bottom equal. It costs one
    // message per character.
    for (long i = 0; i <= length; ++i)
    {
        win::POINTL p;
        // A rich-edit control takes the point to fill in wParam and the character index in lParam.
        win::SendMessage(editor, win::EM_POSFROMCHAR, reinterpret_cast<win::WPARAM>(&p), i);
        top = any ? std::min<long>(top, p.y) : p.y;
        bottom = any ? std::max<long>(bottom, p.y) : p.y;
        any = true;
    }
    const long lines = static_cast<long>(win::SendMessage(editor, win::EM_GETLINECOUNT, 0, 0));
    long lineHeight = 0;
    // The step from the first line to the second serves as the last line's height. With lines at
    // 1, 17 and 33 the step is 16, and the result is 33 - 1 + 16 = 48 pixels.
    if (lines >= 2)
    {
        const long first = static_cast<long>(win::SendMessage(editor, win::EM_LINEINDEX, 0, 0));
        const long second = static_cast<long>(win::SendMessage(editor, win::EM_LINEINDEX, 1, 0));
        win::POINTL a, b;
        win::SendMessage(editor, win::EM_POSFROMCHAR, reinterpret_cast<win::WPARAM>(&a), first);
        win::SendMessage(editor, win::EM_POSFROMCHAR, reinterpret_cast<win::WPARAM>(&b), second);
        lineHeight = b.y - a.y;
    }
    // With a single line there is no step to measure, so a fifth of an inch is used: 96 / 5 = 19
    // pixels at 96 dpi.
    if (lineHeight <= 0)
        lineHeight = ScreenPixelsPerInch(false) / 5;
    return static_cast<int>(std::max<long>(1, bottom - top + lineHeight));
}

} // namespace

// Fails for null, for other kinds of picture and when the text can't be loaded. FixSizes may
// change the picture even when setSize is false. The text width is kept as given and only the
// height is fitted to the text.
bool MeasureRichText(PictureObject* picture, ScoreView* view, bool setSize)
{
    if (!picture || picture->kind != PictureObject::kRichText)
        return false;
    FixSizes(picture, view);
    win::HWND editor = LoadedEditor(picture);
    if (!editor)
        return false;
    const int height = TextPixelHeight(editor);
    if (setSize)
    {
        // textHeight has 16 bits, so a taller text is held at 65535 instead of wrapping round to a
        // small number.
        picture->textHeight = static_cast<std::uint16_t>(std::clamp(height, 1, 0xFFFF));
        // The layout size is derived from the pixel size just stored, so both describe the same
        // box. Neither side may drop to 0, which FixSizes would take as unset.
        const win::SIZE units = PixelsToLayoutUnits(view, picture->textWidth, picture->textHeight);
        picture->width = std::max<int>(1, units.cx);
        picture->height = std::max<int>(1, units.cy);
    }
    return true;
}

// Records the text as an enhanced metafile and keeps its bytes in the document's pool as the
// picture's cache. A failure at any step returns false and leaves the earlier cache in place,
// though the sizes may already have been updated.
bool RenderRichTextMetafile(PictureObject* picture, ScoreView* view, bool setSize)
{
    if (!picture || picture->kind != PictureObject::kRichText || !view || !view->document)
        return false;
    // Besides measuring, this loads the text into the hidden editor. HiddenEditor below returns
    // that same window with the text still in it.
    if (!MeasureRichText(picture, view, setSize))
        return false;
    win::HWND editor = HiddenEditor();
    const int dpiX = ScreenPixelsPerInch(true);
    const int dpiY = ScreenPixelsPerInch(false);
    win::HDC screen = win::GetDC(nullptr);
    // The frame in 0.01 mm.
    const win::RECT frame{0, 0, picture->textWidth * 2540 / dpiX,
                          picture->textHeight * 2540 / dpiY};
    // 96 pixels at 96 dpi give a frame of 96 * 2540 / 96 = 2540, which is 25.4 mm or one inch. The
    // screen is needed only as the reference device, so it is released straight after.
    win::HDC recording = win::CreateEnhMetaFile(screen, nullptr, &frame, "Velmora");
    win::ReleaseDC(nullptr, screen);
    if (!recording)
        return false;
    win::SetBkMode(recording, win::TRANSPARENT);
    win::FORMATRANGE range;
    range.hdc = recording;
    range.hdcTarget = recording;
    // EM_FORMATRANGE works in twips, 1440 to the inch: 48 pixels at 96 dpi become 48 * 1440 / 96 =
    // 720.
    range.rc = {0, 0, picture->textWidth * 1440 / dpiX, picture->textHeight * 1440 / dpiY};
    range.rcPage = range.rc;
    // From 0 to -1 means the whole text.
    range.chrg.cpMin = 0;
    range.chrg.cpMax = -1;
    // A wParam of 0 lays the text out for the recording without drawing it. The drawing is left to
    // EM_DISPLAYBAND, which works from this layout and so must follow it.
    win::SendMessage(editor, win::EM_FORMATRANGE, 0, reinterpret_cast<win::LPARAM>(&range));
    win::RECT band{0, 0, picture->textWidth, picture->textHeight};
    win::SendMessage(editor, win::EM_DISPLAYBAND, 0, reinterpret_cast<win::LPARAM>(&band));
    // A null range makes the control drop the layout it cached for this device, which is about to
    // be closed.
    win::SendMessage(editor, win::EM_FORMATRANGE, 0, 0);
    win::HENHMETAFILE recorded = win::CloseEnhMetaFile(recording);
    if (!recorded)
        return false;
    // The first call, without a buffer, only asks for the size. The second must copy exactly that
    // many bytes to count as a success.
    const win::UINT size = win::GetEnhMetaFileBits(recorded, 0, nullptr);
    std::vector<std::uint8_t> bytes(size);
    const bool got = size && win::GetEnhMetaFileBits(recorded, size, bytes.data()) == size;
    win::DeleteEnhMetaFile(recorded);
    if (!got)
        return false;
    ScoreDocument* document = view->document;
    // The new block is obtained before the old cache is freed, so a missing or full pool costs the
    // picture nothing.
    auto* block =
        document->pool ? static_cast<std::uint8_t*>(document->pool->Alloc(size)) : nullptr;
    if (!block)
        return false;
    std::copy(bytes.begin(), bytes.end(), block);
    picture->FreeMetafileCache(document);
    picture->metafileCache = block;
    picture->metafileSize = size;
    // Refilling the cache alone is no edit. The document is marked modified only when the
    // picture's size was set as well.
    if (setSize)
        SetDocumentModified(document);
    return true;
}

namespace
{
// State of the open dialog. The view and picture are borrowed from the caller. The host is owned:
// it is made in InitRichTextDialog and deleted on WM_DESTROY.
struct RichTextDialog
{
    ScoreView* view = nullptr;
    PictureObject* picture = nullptr;
    RichTextHost* host = nullptr;
    // The pictures of the alignment and bullet buttons, freed with the dialog.
    win::HBITMAP images[4] = {};
};

RichTextDialog gRichTextDialog;

// Both arrays and RichTextDialog::images share one index, so a button and its bitmap must keep the
// same position in each.
constexpr int kImageButtons[4] = {IDC_RICH_TEXT_BLOCK_JLEFT, IDC_RICH_TEXT_BLOCK_JCENTER,
                                  IDC_RICH_TEXT_BLOCK_JRIGHT, IDC_RICH_TEXT_BLOCK_BULLET};
constexpr int kButtonImages[4] = {IDB_JUSTIFY_LEFT, IDB_JUSTIFY_CENTRE, IDB_JUSTIFY_RIGHT,
                                  IDB_BULLET_LIST};

void ShowButtonImages(win::HWND dialog)
{
    const win::HINSTANCE module = win::GetModuleHandle(nullptr);
    for (int i = 0; i < 4; ++i)
    {
        gRichTextDialog.images[i] =
            win::LoadBitmap(module, win::MAKEINTRESOURCEA(kButtonImages[i]));
        if (gRichTextDialog.images[i])
            win::SendDlgItemMessage(dialog, kImageButtons[i], win::BM_SETIMAGE, win::IMAGE_BITMAP,
                                    reinterpret_cast<win::LPARAM>(gRichTextDialog.images[i]));
    }
}

// BM_SETIMAGE does not hand a bitmap over to the button, so the dialog deletes them itself.
// Clearing each handle makes a second call harmless.
void FreeButtonImages()
{
    for (win::HBITMAP& image : gRichTextDialog.images)
    {
        if (image)
            win::DeleteObject(image);
        image = nullptr;
    }
}

win::HWND Item(win::HWND dialog, int id)
{
    return win::GetDlgItem(dialog, id);
}

// Only a host that can't be constructed counts as failure, upon which the dialog closes as
// cancelled. A picture without data opens with an empty editor.
bool InitRichTextDialog(win::HWND dialog)
{
    RichTextDialog& d = gRichTextDialog;
    d.host = RichTextHost::Construct(
        dialog, Item(dialog, IDC_RICH_TEXT_BLOCK_RICHEDIT20A4000),
        Item(dialog, IDC_RICH_TEXT_BLOCK_COMBO4012), Item(dialog, IDC_RICH_TEXT_BLOCK_COMBO4013),
        Item(dialog, IDC_RICH_TEXT_BLOCK_COMBO4014), Item(dialog, IDC_RICH_TEXT_BLOCK_B),
        Item(dialog, IDC_RICH_TEXT_BLOCK_I), Item(dialog, IDC_RICH_TEXT_BLOCK_U),
        Item(dialog, IDC_RICH_TEXT_BLOCK_C), Item(dialog, IDC_RICH_TEXT_BLOCK_JLEFT),
        Item(dialog, IDC_RICH_TEXT_BLOCK_JCENTER), Item(dialog, IDC_RICH_TEXT_BLOCK_JRIGHT),
        Item(dialog, IDC_RICH_TEXT_BLOCK_BULLET));
    if (!d.host)
        return false;
    if (d.picture && d.picture->data)
        d.host->LoadText(d.picture->data, d.picture->dataSize, false);
    win::CHARRANGE first;
    first.cpMin = 0;
    first.cpMax = 1;
    win::SendMessage(d.host->Editor(), win::EM_EXSETSEL, 0, reinterpret_cast<win::LPARAM>(&first));
    return true;
}

// OK: the text replaces the picture's content only when it could be
// streamed out and stored; otherwise the dialog stays and nothing changes.
void AcceptRichText(win::HWND dialog)
{
    RichTextDialog& d = gRichTextDialog;
    std::uint8_t* text = nullptr;
    std::size_t length = 0;
    ScoreDocument* document = d.view ? d.view->document : nullptr;
    const bool saved = d.host && d.host->SaveText(&text, &length);
    // SetContent takes a 32-bit length, so a longer text is refused before the cast could cut it.
    const bool stored = saved && d.picture && length <= 0xFFFFFFFFu &&
                        d.picture->SetContent(document, text, static_cast<std::uint32_t>(length));
    // This function owns the buffer and frees it whether or not it was stored, so the picture must
    // not hold on to this pointer.
    delete[] text;
    if (!stored)
    {
        win::MessageBeep(0);
        return;
    }
    // The cached metafile was drawn from the old text and has to be recorded again before it
    // matches.
    d.picture->FreeMetafileCache(document);
    SetDocumentModified(document);
    win::EndDialog(dialog, win::IDOK);
}

win::INT_PTR RichTextBlockDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                                  win::LPARAM lParam)
{
    RichTextDialog& d = gRichTextDialog;
    switch (msg)
    {
    case win::WM_INITDIALOG:
        ShowButtonImages(dialog);
        if (!InitRichTextDialog(dialog))
        {
            ShowNoEditor(dialog);
            win::EndDialog(dialog, win::IDCANCEL);
        }
        return 1;
    case win::WM_DESTROY:
        // OK, Cancel and a failed start all end in this message, so the host is released in one
        // place. It is null when its construction failed.
        if (d.host)
        {
            d.host->Destroy();
            delete d.host;
            d.host = nullptr;
        }
        FreeButtonImages();
        return 0;
    case win::WM_COMMAND:
        if (win::LOWORD(wParam) == win::IDOK)
        {
            AcceptRichText(dialog);
            return 1;
        }
        if (win::LOWORD(wParam) == win::IDCANCEL)
        {
            win::EndDialog(dialog, win::IDCANCEL);
            return 1;
        }
        break;
    default:
        break;
    }
    // Whatever was not answered above goes to the host, including commands from the formatting
    // controls. Before the host exists and after it is gone the answer is 0.
    return d.host ? d.host->HandleMessage(dialog, msg, wParam, lParam) : 0;
}
} // namespace

bool RunRichTextBlockDialog(ScoreView* view, PictureObject* picture)
{
    // The dialog procedure finds its state through the global. Saving and restoring it lets one
    // run of the dialog start inside another without losing the outer one's host and bitmaps.
    const RichTextDialog before = gRichTextDialog;
    gRichTextDialog = {view, picture, nullptr, {}};
    const win::INT_PTR result =
        RunViewDialog(view, nullptr, RichTextBlockDlgProc, IDD_RICH_TEXT_BLOCK);
    gRichTextDialog = before;
    // IDOK is passed to EndDialog only after the text was stored, so true means the picture's
    // content was replaced.
    return result == win::IDOK;
}
