/*
 * Connects a rich-edit control to the toolbar controls around it, with the control itself holding
 * the text and its formatting. Construct stores the window handles, measures the editor's margins,
 * fills the font and size lists and sets the control's options. After that HandleMessage routes
 * the dialog's messages: selection notifications go to OnSelectionChange, which copies the
 * editor's format to the buttons and lists, while commands go to OnCommand, which pushes a
 * button's or list's state back to the selection. Both directions share lastFormat_, the last
 * format shown or applied, which decides which lists need updating. Text passes in and out through
 * stream callbacks working on memory buffers.
 */
#include "text/RichTextHost.h"

#include "shell/CharacterSets.h"

#include "win/clipboard.h"
#include "win/commdlg.h"
#include "win/dialog.h"
#include "win/gdi.h"
#include "win/menu.h"
#include "win/msgbox.h"
#include "win/shell.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

using namespace win;

// ChooseColor reads these sixteen entries and writes the user's custom colours back into them, so
// changes last for the life of the process.
COLORREF gRichTextCustomColors[16] = {
    RGB(0, 0, 0),       RGB(128, 0, 0),     RGB(0, 128, 0),     RGB(0, 0, 128),
    RGB(128, 0, 128),   RGB(0, 128, 128),   RGB(128, 128, 128), RGB(192, 192, 192),
    RGB(160, 160, 164), RGB(255, 0, 0),     RGB(0, 255, 0),     RGB(255, 255, 0),
    RGB(0, 0, 255),     RGB(255, 0, 255),   RGB(0, 255, 255),   RGB(255, 255, 255)};

namespace
{

constexpr LPARAM kLanguageOptions = IMF_AUTOKEYBOARD | IMF_AUTOFONT | IMF_AUTOFONTSIZEADJUST;
// The control sends just the notifications enabled here. Without ENM_SELCHANGE the buttons and
// lists would stop following the caret, and without ENM_PROTECTED and ENM_CORRECTTEXT OnNotify
// would get no chance to refuse an edit.
constexpr LPARAM kEventMask =
    ENM_CHANGE | ENM_SELCHANGE | ENM_DROPFILES | ENM_PROTECTED | ENM_CORRECTTEXT;
// The index order is Cut, Paste, Copy, Delete, which differs from the order in the menu;
// MakeContextMenu picks the texts by index.
constexpr const char* kCommandTexts[4] = {"Cut", "Paste", "Copy", "Delete"};
constexpr const char* kCorrectTooMuch =
    "You are trying to correct too much text. Decrease the size of your selection.";
constexpr const char* kCorrectCaption = "REITP: Correct Text";

// Stream-in source: the rest of the data, as much as each call asks for.
struct InSource
{
    // Points into the caller's buffer and moves forward with each chunk; nothing is owned here.
    const std::uint8_t* data;
    std::size_t left;
};

DWORD ReadChunk(DWORD_PTR cookie, BYTE* buffer, LONG cb, LONG* pcb)
{
    auto* in = reinterpret_cast<InSource*>(cookie);
    // A negative request counts as zero. With 10000 bytes left and requests of 4096, the calls
    // deliver 4096, 4096 and 1808, then 0, which tells the control that the data has ended.
    const std::size_t n = std::min(in->left, static_cast<std::size_t>(std::max<LONG>(cb, 0)));
    // The source pointer is null when there is no data, so the copy is skipped for an empty chunk.
    if (n > 0)
        std::memcpy(buffer, in->data, n);
    in->data += n;
    in->left -= n;
    *pcb = static_cast<LONG>(n);
    return 0;
}

// Stream-out sink: a growing heap buffer; a failed allocation stops the
// stream-out with an error.
struct OutSink
{
    // Owned by the sink until SaveText hands it to its caller or deletes it; there is no
    // destructor to free it.
    std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

// A nonzero return from a stream callback makes the control stop and report the value in dwError,
// which SaveText tests.
constexpr DWORD kStreamFailure = 0x80004005;

DWORD WriteChunk(DWORD_PTR cookie, BYTE* buffer, LONG cb, LONG* pcb)
{
    auto* out = reinterpret_cast<OutSink*>(cookie);
    *pcb = 0;
    if (cb < 1)
        return 0;
    // The buffer grows by exactly one chunk, so each call copies what was gathered before. When
    // the allocation fails, the old buffer stays in the sink for SaveText to free.
    auto* grown = new (std::nothrow) std::uint8_t[out->size + static_cast<std::size_t>(cb)];
    if (grown == nullptr)
        return kStreamFailure;
    if (out->size > 0)
        std::memcpy(grown, out->data, out->size);
    std::memcpy(grown + out->size, buffer, static_cast<std::size_t>(cb));
    // The old block can go only after its bytes have been copied into the new one.
    delete[] out->data;
    out->data = grown;
    out->size += static_cast<std::size_t>(cb);
    *pcb = cb;
    return 0;
}

// State for AddFace: the combo box to fill and the face added last, held in a buffer of
// LF_FACESIZE bytes.
struct FontListPass
{
    HWND list;
    char* lastFace;
};

// Enumeration callback for FillFontList. A face is reported once per character set, so a name
// equal to the one added just before is dropped. Returning 1 keeps the enumeration going, also for
// skipped faces.
int AddFace(const LOGFONTA* lf, const TEXTMETRICA*, DWORD, LPARAM lParam)
{
    auto& pass = *reinterpret_cast<FontListPass*>(lParam);
    char face[LF_FACESIZE] = {};
    std::memcpy(face, lf->lfFaceName, strnlen(lf->lfFaceName, LF_FACESIZE - 1));
    // A name the ANSI code page cannot spell could not be chosen again.
    if (std::strcmp(face, pass.lastFace) == 0 || std::strchr(face, '?') != nullptr)
        return 1;
    std::memcpy(pass.lastFace, face, LF_FACESIZE);
    SendMessage(pass.list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(face));
    return 1;
}

// State for AddScript: three parallel arrays of 32 slots, where one index gives a script's
// character set, its in-use mark and its name.
struct ScriptPass
{
    std::uint8_t* charsets;
    std::uint8_t* used;
    char (*names)[32];
};

// Enumeration callback that gives each character set of a face one slot. Several styles of the
// face report the same set and land in the same slot again. Once the slots are full, further sets
// are dropped.
int AddScript(const LOGFONTA* lf, const TEXTMETRICA*, DWORD, LPARAM lParam)
{
    auto& pass = *reinterpret_cast<ScriptPass*>(lParam);
    // EnumFontFamiliesExA passes an ENUMLOGFONTEX whose first member is the LOGFONT, so the cast
    // reaches the script name behind it.
    const auto& elf = *reinterpret_cast<const ENUMLOGFONTEXA*>(lf);
    const std::uint8_t charset = lf->lfCharSet;
    for (int slot = 0; slot < 32; ++slot)
    {
        // Zero is both ANSI_CHARSET and the mark of a free slot, so slot 0 is kept for the ANSI
        // set. If sets 0, 161 and 204 arrive, they take slots 0, 1 and 2; if 161 comes first, it
        // still goes to slot 1.
        if (pass.charsets[slot] == charset || (slot > 0 && pass.charsets[slot] == 0))
        {
            pass.charsets[slot] = charset;
            pass.used[slot] = 1;
            const auto* script = reinterpret_cast<const char*>(elf.elfScript);
            std::memset(pass.names[slot], 0, 32);
            // At most 31 characters are copied over the cleared 32 bytes, so the name stays
            // terminated.
            std::memcpy(pass.names[slot], script, strnlen(script, 31));
            return 1;
        }
    }
    return 1;
}

void Check(HWND button, bool on)
{
    SendMessage(button, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}
bool Checked(HWND button)
{
    return SendMessage(button, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// Reads the format of the selection, or of the insertion point when nothing is selected. Callers
// that change one attribute then narrow dwMask to it before sending the format back.
void ReadCharFormat(HWND editor, CHARFORMATA* format)
{
    *format = CHARFORMATA{};
    SendMessage(editor, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(format));
}

} // namespace

WPARAM RichTextStreamFormat(const std::uint8_t* data, std::size_t length, std::size_t* skip)
{
    static const std::uint8_t kUnicodeRtf[10] = {'{', 0, '\\', 0, 'r', 0, 't', 0, 'f', 0};
    *skip = 0;
    if (data == nullptr)
        return SF_TEXT;
    // Compares the letters "{\rtf" as little-endian 16-bit units, ten bytes in all. It comes first
    // because the single-byte test below cannot match this data: its second byte is 0, not a
    // backslash.
    if (length >= 10 && std::memcmp(data, kUnicodeRtf, 10) == 0)
        return SF_RTF | SF_UNICODE;
    // Setting bit 0x20 folds the letters to lower case, so 'R' (0x52) becomes 'r' (0x72) and
    // "{\RTF" is accepted as well.
    if (length >= 5 && data[0] == '{' && data[1] == '\\' && (data[2] | 0x20) == 'r' &&
        (data[3] | 0x20) == 't' && (data[4] | 0x20) == 'f')
        return SF_RTF;
    // FF FE is the UTF-16 little-endian byte-order mark. It is skipped so that it does not become
    // a character of the text.
    if (length >= 2 && data[0] == 0xFF && data[1] == 0xFE)
    {
        *skip = 2;
        return SF_TEXT | SF_UNICODE;
    }
    return SF_TEXT;
}

bool StreamTextIntoRichEdit(HWND richEdit, const std::uint8_t* data, std::size_t length,
                            bool replaceSelection, bool readOnly)
{
    std::size_t skip = 0;
    WPARAM format = RichTextStreamFormat(data, length, &skip);
    // SFF_SELECTION limits the stream to the selection; without it the control replaces its whole
    // content.
    if (replaceSelection)
        format |= SFF_SELECTION;
    // The source may live on the stack because EM_STREAMIN is sent, not posted: the control has
    // finished calling ReadChunk when SendMessage returns.
    InSource source{data != nullptr ? data + skip : nullptr, data != nullptr ? length - skip : 0};
    EDITSTREAM stream;
    stream.dwCookie = reinterpret_cast<DWORD_PTR>(&source);
    stream.pfnCallback = ReadChunk;
    // Drawing is off while the text loads to avoid flicker. It must be turned on again below,
    // followed by an invalidation, since nothing was painted in the meantime.
    SendMessage(richEdit, WM_SETREDRAW, FALSE, 0);
    SendMessage(richEdit, EM_STREAMIN, format, reinterpret_cast<LPARAM>(&stream));
    SendMessage(richEdit, EM_SETMODIFY, FALSE, 0);
    SendMessage(richEdit, EM_SETREADONLY, readOnly ? TRUE : FALSE, 0);
    if (!replaceSelection)
    {
        // These are posted, so they run once the messages now being handled are done: scroll to
        // the top, put the caret at the start, then clear the modified flag again.
        PostMessage(richEdit, EM_LINESCROLL, 0, -100);
        PostMessage(richEdit, EM_SETSEL, 0, 0);
        PostMessage(richEdit, EM_SETMODIFY, FALSE, 0);
    }
    SendMessage(richEdit, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(richEdit, nullptr, TRUE);
    return stream.dwError == 0;
}

RichTextHost* RichTextHost::Construct(HWND dialog, HWND editor, HWND fontList, HWND sizeList,
                                      HWND scriptList, HWND bold, HWND italic, HWND underline,
                                      HWND colour, HWND alignLeft, HWND alignCentre,
                                      HWND alignRight, HWND bullet)
{
    // Null is returned when the allocation fails, so the caller has to check the result.
    auto* host = new (std::nothrow) RichTextHost();
    if (host == nullptr)
        return nullptr;
    host->dialog_ = dialog;
    host->editor_ = editor;
    host->fontList_ = fontList;
    host->sizeList_ = sizeList;
    host->scriptList_ = scriptList;
    host->bold_ = bold;
    host->italic_ = italic;
    host->underline_ = underline;
    host->colour_ = colour;
    host->alignLeft_ = alignLeft;
    host->alignCentre_ = alignCentre;
    host->alignRight_ = alignRight;
    host->bullet_ = bullet;
    for (int i = 0; i < 4; ++i)
        std::snprintf(host->commandTexts_[i], sizeof host->commandTexts_[i], "%s", kCommandTexts[i]);

    // The clipboard formats belong to the whole session, so registering them once per process is
    // enough, however many hosts are made.
    static bool registered = false;
    if (!registered)
    {
        RegisterClipboardFormat(CF_RTF);
        RegisterClipboardFormat(CF_RETEXTOBJ);
        registered = true;
    }

    // The editor's distances from the client edges.
    RECT editorRect{}, client{};
    GetWindowRect(editor, &editorRect);
    GetClientRect(dialog, &client);
    POINT topLeft{editorRect.left, editorRect.top};
    POINT bottomRight{editorRect.right, editorRect.bottom};
    ScreenToClient(dialog, &topLeft);
    ScreenToClient(dialog, &bottomRight);
    // Left and top are the editor's client position, while right and bottom are offsets from the
    // client's far edges, usually negative. An editor ending at x = 390 in a client 400 wide gives
    // marginRight_ = -10. FitEditor depends on these being taken before the first resize.
    host->marginLeft_ = topLeft.x;
    host->marginTop_ = topLeft.y;
    host->marginRight_ = bottomRight.x - client.right;
    host->marginBottom_ = bottomRight.y - client.bottom;

    host->FillFontList();
    host->FillSizeList();

    SendMessage(editor, EM_SETLANGOPTIONS, 0, kLanguageOptions);
    DragAcceptFiles(editor, TRUE);
    SendMessage(editor, EM_SETEVENTMASK, 0, kEventMask);
    // No embedded objects here: the control has no object interface and
    // the host makes no storage and no callback.
    SendMessage(editor, EM_SETTARGETDEVICE, 0, 0);
    // Raises the control's text limit, which by default stops typing and pasting at about 32K
    // characters.
    SendMessage(editor, EM_EXLIMITTEXT, 0, 0x7FFFFFFF);
    SendMessage(editor, EM_SETMODIFY, FALSE, 0);
    SendMessage(editor, EM_SETREADONLY, FALSE, 0);
    return host;
}

// The host did not create the windows it was given, so it destroys none of them and just forgets
// the editor.
void RichTextHost::Destroy()
{
    editor_ = nullptr;
}

void RichTextHost::FillFontList()
{
    SendMessage(fontList_, CB_RESETCONTENT, 0, 0);
    HDC screen = GetDC(nullptr);
    if (screen == nullptr)
        return;
    LOGFONTA lf{};
    // DEFAULT_CHARSET with an empty face name asks for the faces of all character sets.
    lf.lfCharSet = DEFAULT_CHARSET;
    // Clearing the last face matters on a refill: otherwise a first face equal to the old last one
    // would be taken for a repeat.
    std::memset(lastListedFace_, 0, sizeof lastListedFace_);
    FontListPass pass{fontList_, lastListedFace_};
    EnumFontFamiliesExA(screen, &lf, AddFace, reinterpret_cast<LPARAM>(&pass), 0);
    ReleaseDC(nullptr, screen);
}

// The entries have to stay in table order, because OnSelectionChange selects a size by its index
// in RichTextSizeTable.
void RichTextHost::FillSizeList()
{
    SendMessage(sizeList_, CB_RESETCONTENT, 0, 0);
    for (int size : RichTextSizeTable)
    {
        char text[16];
        std::snprintf(text, sizeof text, "%d", size);
        SendMessage(sizeList_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
}

bool RichTextHost::LoadText(const std::uint8_t* data, std::size_t length, bool replaceSelection)
{
    const bool ok = StreamTextIntoRichEdit(editor_, data, length, replaceSelection, false);
    SendMessage(editor_, EM_SETREADONLY, FALSE, 0);
    return ok;
}

bool RichTextHost::SaveText(std::uint8_t** out, std::size_t* length)
{
    // Collects the output of WriteChunk. On success the buffer passes to the caller.
    OutSink sink;
    EDITSTREAM stream;
    stream.dwCookie = reinterpret_cast<DWORD_PTR>(&sink);
    stream.pfnCallback = WriteChunk;
    SendMessage(editor_, EM_STREAMOUT, SF_RTF, reinterpret_cast<LPARAM>(&stream));
    SendMessage(editor_, EM_SETMODIFY, FALSE, 0);
    SendMessage(editor_, EM_SETREADONLY, FALSE, 0);
    // A stream-out cut short is no text: the caller keeps what it had.
    if (stream.dwError != 0 || sink.size == 0)
    {
        delete[] sink.data;
        *out = nullptr;
        *length = 0;
        return false;
    }
    *out = sink.data;
    *length = sink.size;
    return true;
}

void RichTextHost::RefreshScriptList(const CHARFORMATA& format)
{
    // A script list depends on the face, and its selected entry on the character set, so nothing
    // is rebuilt while both are unchanged. This avoids a font enumeration at each caret move.
    if (format.bCharSet == lastFormat_.bCharSet &&
        std::strncmp(format.szFaceName, lastFormat_.szFaceName, LF_FACESIZE) == 0)
        return;
    SendMessage(scriptList_, CB_RESETCONTENT, 0, 0);
    std::memset(scriptSlotUsed_, 0, sizeof scriptSlotUsed_);
    std::memset(scriptCharsets_, 0, sizeof scriptCharsets_);
    std::memset(scriptNames_, 0, sizeof scriptNames_);
    HDC screen = GetDC(nullptr);
    if (screen != nullptr)
    {
        LOGFONTA lf{};
        lf.lfCharSet = DEFAULT_CHARSET;
        // With a face name given, the enumeration reports that face's character sets instead of
        // listing the fonts.
        std::memcpy(lf.lfFaceName, format.szFaceName, strnlen(format.szFaceName, LF_FACESIZE - 1));
        ScriptPass pass{scriptCharsets_, scriptSlotUsed_, scriptNames_};
        EnumFontFamiliesExA(screen, &lf, AddScript, reinterpret_cast<LPARAM>(&pass), 0);
        ReleaseDC(nullptr, screen);
    }
    int current = 0;
    for (int slot = 0; slot < 32; ++slot)
    {
        if (!scriptSlotUsed_[slot])
            continue;
        SendMessage(scriptList_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(scriptNames_[slot]));
        // Slot 0 is the result both when it matches and when no slot does.
        if (scriptCharsets_[slot] == format.bCharSet && current == 0)
            current = slot;
    }
    const LRESULT entry =
        SendMessage(scriptList_, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                    reinterpret_cast<LPARAM>(scriptNames_[current]));
    if (entry != CB_ERR)
        SendMessage(scriptList_, CB_SETCURSEL, static_cast<WPARAM>(entry), 0);
    lastFormat_ = format;
}

// Brings the buttons and lists in line with the selection. The comparisons with lastFormat_ leave
// a list alone when its value has not changed.
void RichTextHost::OnSelectionChange()
{
    CHARFORMATA format;
    ReadCharFormat(editor_, &format);
    Check(bold_, (format.dwEffects & CFE_BOLD) != 0);
    Check(italic_, (format.dwEffects & CFE_ITALIC) != 0);
    Check(underline_, (format.dwEffects & CFE_UNDERLINE) != 0);
    if (std::strncmp(format.szFaceName, lastFormat_.szFaceName, LF_FACESIZE) != 0)
    {
        // An exact search is needed, as a prefix search for "Arial" could stop at "Arial Black". A
        // face that is not listed leaves the list as it was.
        const LRESULT entry = SendMessage(fontList_, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                          reinterpret_cast<LPARAM>(format.szFaceName));
        if (entry != CB_ERR)
            SendMessage(fontList_, CB_SETCURSEL, static_cast<WPARAM>(entry), 0);
    }
    if (format.yHeight != lastFormat_.yHeight)
    {
        // Heights are in twips, 20 to the point. The first size not below the result is chosen:
        // 260 twips give 13 points, which selects index 5, size 14. Above 72 points the selection
        // stays as it was.
        const int points = format.yHeight / 20;
        for (int i = 0; i < 16; ++i)
            if (RichTextSizeTable[i] >= points)
            {
                SendMessage(sizeList_, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
                break;
            }
    }
    // Comes after the face and size comparisons, since a rebuild overwrites lastFormat_, and
    // before the assignment below, which would make the face and character set look unchanged.
    RefreshScriptList(format);
    SelectKeyboardForCharset(format.bCharSet, 0);
    lastFormat_ = format;

    PARAFORMAT para;
    SendMessage(editor_, EM_GETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&para));
    Check(alignLeft_, para.wAlignment == PFA_LEFT);
    Check(alignCentre_, para.wAlignment == PFA_CENTER);
    Check(alignRight_, para.wAlignment == PFA_RIGHT);
    Check(bullet_, para.wNumbering == PFN_BULLET);
}

// Sends the attributes named in dwMask to the selection and remembers the format, so that the
// notification that follows finds nothing new in it.
void RichTextHost::ApplyCharFormat(CHARFORMATA& format)
{
    SendMessage(editor_, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
    lastFormat_ = format;
}

void RichTextHost::SetAlignment(HWND button, int alignment)
{
    PARAFORMAT para;
    SendMessage(editor_, EM_GETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&para));
    para.wAlignment = static_cast<WORD>(Checked(button) ? alignment : 0);
    // The format was read in full, but the mask limits the change to alignment, so indents, tabs
    // and bullets of the paragraphs stay.
    para.dwMask = PFM_ALIGNMENT;
    SendMessage(editor_, EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&para));
    // Setting all three buttons from the one value makes them behave as a group: choosing one
    // clears the other two.
    Check(alignLeft_, para.wAlignment == PFA_LEFT);
    Check(alignCentre_, para.wAlignment == PFA_CENTER);
    Check(alignRight_, para.wAlignment == PFA_RIGHT);
}

// Keeps the editor's distances from the client edges. With marginLeft_ 10 and marginRight_ -10, a
// client 600 wide gives an editor from 10 to 590, a width of 580.
void RichTextHost::FitEditor(const RECT& client)
{
    MoveWindow(editor_, client.left + marginLeft_, client.top + marginTop_,
               (client.right + marginRight_) - (client.left + marginLeft_),
               (client.bottom + marginBottom_) - (client.top + marginTop_), TRUE);
    InvalidateRect(editor_, nullptr, TRUE);
}

void RichTextHost::OnCommand(int id, int code, HWND control)
{
    // A menu command arrives with a null control handle, while controls send their own, which
    // tells the two kinds apart.
    if (control == nullptr)
    {
        // The context menu's commands.
        switch (id)
        {
        case kRichTextCmdCut:
            SendMessage(editor_, WM_CUT, 0, 0);
            break;
        case kRichTextCmdPaste:
            SendMessage(editor_, WM_PASTE, 0, 0);
            break;
        case kRichTextCmdCopy:
            SendMessage(editor_, WM_COPY, 0, 0);
            break;
        case kRichTextCmdDelete:
            // Delete is sent as a key press, so the control treats it like the user's own. With no
            // selection the key would remove the next character; the menu greys the entry in that
            // case.
            SendMessage(editor_, WM_KEYDOWN, VK_DELETE, 0);
            SendMessage(editor_, WM_KEYUP, VK_DELETE, 0);
            break;
        default:
            return;
        }
        SetFocus(editor_);
        return;
    }
    CHARFORMATA format;
    if (control == fontList_ || control == sizeList_ || control == scriptList_)
    {
        // CBN_SELENDOK reports an accepted choice, so moving through an open list does not
        // reformat the text.
        if (code != CBN_SELENDOK)
            return;
        const LRESULT entry = SendMessage(control, CB_GETCURSEL, 0, 0);
        if (entry != CB_ERR)
        {
            char text[64] = {};
            const LRESULT len = SendMessage(control, CB_GETLBTEXTLEN, static_cast<WPARAM>(entry), 0);
            // The reported length leaves out the terminator, so a text of up to 63 characters fits
            // the buffer; a longer one is not fetched.
            if (len >= 0 && len < static_cast<LRESULT>(sizeof text))
                SendMessage(control, CB_GETLBTEXT, static_cast<WPARAM>(entry),
                            reinterpret_cast<LPARAM>(text));
            ReadCharFormat(editor_, &format);
            if (control == fontList_)
            {
                std::memset(format.szFaceName, 0, LF_FACESIZE);
                std::memcpy(format.szFaceName, text, strnlen(text, LF_FACESIZE - 1));
                format.dwMask = CFM_FACE;
                // Sent directly instead of through ApplyCharFormat, which would store the new face
                // in lastFormat_ first; RefreshScriptList would then see no change and keep the
                // old face's scripts.
                SendMessage(editor_, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
                RefreshScriptList(format);
                lastFormat_ = format;
            }
            else if (control == sizeList_)
            {
                // Converts points to twips: "12" becomes 240.
                format.yHeight = std::atoi(text) * 20;
                format.dwMask = CFM_SIZE;
                ApplyCharFormat(format);
            }
            else
            {
                // Maps the chosen name back to its character set through the slots that
                // RefreshScriptList filled.
                for (int slot = 0; slot < 32; ++slot)
                    if (scriptSlotUsed_[slot] && std::strcmp(scriptNames_[slot], text) == 0)
                    {
                        format.bCharSet = scriptCharsets_[slot];
                        format.dwMask = CFM_CHARSET;
                        ApplyCharFormat(format);
                        break;
                    }
            }
        }
        SetFocus(editor_);
        return;
    }
    // The editor's own EN_CHANGE also comes in as a command with a control handle, and ends here.
    if (code != BN_CLICKED)
        return;
    if (control == bold_ || control == italic_ || control == underline_)
    {
        const DWORD effect = control == bold_ ? CFE_BOLD : control == italic_ ? CFE_ITALIC : CFE_UNDERLINE;
        ReadCharFormat(editor_, &format);
        // The CFE_ bits for bold, italic and underline equal their CFM_ mask bits, so one value
        // serves as both. The other effects of the selection are left alone.
        format.dwMask = effect;
        format.dwEffects = Checked(control) ? (format.dwEffects | effect) : (format.dwEffects & ~effect);
        ApplyCharFormat(format);
    }
    else if (control == colour_)
    {
        ReadCharFormat(editor_, &format);
        CHOOSECOLORA cc;
        cc.hwndOwner = dialog_;
        cc.rgbResult = format.crTextColor;
        cc.lpCustColors = gRichTextCustomColors;
        cc.Flags = CC_RGBINIT | CC_FULLOPEN;
        if (ChooseColor(&cc))
            format.crTextColor = cc.rgbResult;
        // While CFE_AUTOCOLOR is set the control uses the system text colour and ignores
        // crTextColor.
        format.dwEffects &= ~CFE_AUTOCOLOR;
        format.dwMask = CFM_COLOR;
        ApplyCharFormat(format);
    }
    else if (control == alignLeft_)
        SetAlignment(control, PFA_LEFT);
    else if (control == alignCentre_)
        SetAlignment(control, PFA_CENTER);
    else if (control == alignRight_)
        SetAlignment(control, PFA_RIGHT);
    else if (control == bullet_)
    {
        PARAFORMAT para;
        para.dwMask = PFM_NUMBERING;
        para.wNumbering = Checked(control) ? PFN_BULLET : 0;
        SendMessage(editor_, EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&para));
    }
    else
        return;
    // Hands the focus back so that typing goes on in the text after a button click.
    SetFocus(editor_);
}

LRESULT RichTextHost::OnNotify(NMHDR* header)
{
    // Notifications from other controls are ignored, so the codes below are known to be the
    // editor's.
    if (header == nullptr || header->hwndFrom != editor_)
        return 0;
    switch (header->code)
    {
    case EN_SELCHANGE:
        OnSelectionChange();
        return 0;
    case EN_PROTECTED:
    {
        const auto* p = reinterpret_cast<const ENPROTECTED*>(header);
        // Edits to protected text are refused with a beep, except a format change that covers the
        // protection attribute itself; otherwise protection could not be removed.
        if (p->msg == EM_SETCHARFORMAT && p->lParam != 0 &&
            (reinterpret_cast<const CHARFORMATA*>(p->lParam)->dwMask & CFM_PROTECTED))
            return 0;
        MessageBeep(0);
        return 1;
    }
    case EN_CORRECTTEXT:
    {
        const auto* c = reinterpret_cast<const ENCORRECTTEXT*>(header);
        // A range of 4096 characters passes; 4097 brings up the message and a nonzero answer,
        // which refuses the correction.
        if (c->chrg.cpMax - c->chrg.cpMin <= kRichTextMaxCorrection)
            return 0;
        MessageBox(dialog_, kCorrectTooMuch, kCorrectCaption, MB_OK);
        return 1;
    }
    default:
        return 0;
    }
}

HMENU RichTextHost::MakeContextMenu()
{
    HMENU menu = CreatePopupMenu();
    if (menu == nullptr)
        return nullptr;
    CHARRANGE range;
    SendMessage(editor_, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
    const UINT selected = range.cpMax > range.cpMin ? MF_ENABLED : MF_GRAYED;
    AppendMenu(menu, MF_STRING | selected, kRichTextCmdCut, commandTexts_[0]);
    AppendMenu(menu, MF_STRING | selected, kRichTextCmdCopy, commandTexts_[2]);
    AppendMenu(menu, MF_STRING | selected, kRichTextCmdDelete, commandTexts_[3]);
    bool canPaste = false;
    // The clipboard has to be open for its formats to be enumerated. If another program holds it,
    // Paste is simply greyed.
    if (OpenClipboard(dialog_))
    {
        UINT format = 0;
        // Starting from 0 gives the first format, and each result is passed in to get the next,
        // until 0 marks the end. At most 16 formats are tried, and the loop stops after one that
        // the editor accepts.
        for (int i = 0; i < 16 && (format = EnumClipboardFormats(format)) != 0 && !canPaste; ++i)
            canPaste = SendMessage(editor_, EM_CANPASTE, format, 0) != 0;
        CloseClipboard();
    }
    AppendMenu(menu, MF_STRING | (canPaste ? MF_ENABLED : MF_GRAYED), kRichTextCmdPaste,
               commandTexts_[1]);
    return menu;
}

void RichTextHost::ShowContextMenu(int x, int y)
{
    HMENU menu = MakeContextMenu();
    if (menu == nullptr)
        return;
    // The dialog owns the menu, so the chosen command comes back to it as WM_COMMAND and reaches
    // OnCommand with a null control.
    TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_RIGHTBUTTON, x, y, 0, dialog_, nullptr);
    DestroyMenu(menu);
}

LRESULT RichTextHost::HandleMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_NOTIFY:
    {
        // A dialog answers a notification through its message result.
        const LRESULT answer = OnNotify(reinterpret_cast<NMHDR*>(lParam));
        SetWindowLongPtr(dialog_, DWLP_MSGRESULT, answer);
        return answer;
    }
    case WM_COMMAND:
        OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
        return 0;
    case WM_CONTEXTMENU:
        if (reinterpret_cast<HWND>(wParam) == editor_)
            ShowContextMenu(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return 0;
    case WM_SIZE:
        // A minimized window is skipped: its client area is empty, and the margins would give the
        // editor a negative size.
        if (wParam == SIZE_RESTORED || wParam == SIZE_MAXIMIZED)
        {
            RECT client{};
            GetClientRect(dialog_, &client);
            FitEditor(client);
        }
        return 0;
    default:
        return 0;
    }
}
