/*
 * Lets the user choose a character and a font for the object in gSymbolTarget from a 16 by 16 grid
 * of the codes 0 to 255. RunSelectSymbolDialog keeps the state in a SymbolRun on its stack, and
 * SelectSymbolDlgProc hands it to the handlers. Font changes go through ShowFont, which marks the
 * measurements as stale and repaints the grid; the next cell drawn measures the font again. Clicks
 * and typed codes both end in MakeCurrent, and painting the current cell also refreshes the large
 * sample. The target and the caller's choice are written only in Ok.
 */
#include "text/SelectSymbolDialog.h"

#include "model/ScoreDocument.h"
#include "model/TextBearingObject.h"
#include "render/DocumentFonts.h"
#include "render/DrawingModesColors.h"
#include "render/MusicFonts.h"
#include "resources/resource.h"
#include "shell/DialogRunners.h"
#include "shell/FontLabels.h"
#include "shell/GridControl.h"
#include "shell/Help.h"
#include "shell/ProgramSettings.h"
#include "text/FontDialogs.h"
#include "view/ScoreView.h"
#include "win/controls.h"
#include "win/dialog.h"
#include "win/gdi.h"
#include "win/window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Has to be set before RunSelectSymbolDialog is called, which otherwise returns as cancelled.
TextBearingObject* gSymbolTarget = nullptr;
// The character accepted last, offered when the target has none. Zero means that nothing has been
// accepted yet.
std::uint8_t gLastSymbolChar = 0;
// The quick font slot accepted last. It stands in when the choice has a slot out of range or the
// list has no selection.
std::uint8_t gLastSymbolQuickFont = 0;

using namespace win;

namespace
{

constexpr int kQuickKind = IDC_SELECT_SYMBOL_QUICKFONT;
constexpr int kWinKind = IDC_SELECT_SYMBOL_WINFONT;
constexpr int kSelectSymbolDialogQuickList = IDC_SELECT_SYMBOL_LIST1708;
constexpr int kSelectFont = IDC_SELECT_SYMBOL_SELECT_FONT;
constexpr int kLarge = IDC_SELECT_SYMBOL_TEXT2211;
constexpr int kFaceLabel = IDC_SELECT_SYMBOL_TEXT2261;
constexpr int kCode = IDC_SELECT_SYMBOL_CHARACTER_CODE;
constexpr int kCodeSpin = IDC_SELECT_SYMBOL_CHARACTER_CODE_SPIN;
constexpr int kGrid = IDC_SELECT_SYMBOL_VLSPREADSHEET2212;
// Proposed when neither the target nor an earlier run supplies a character.
constexpr int kFirstProposal = 34;
constexpr int kGridWeight = 500;
constexpr int kSelectSymbolDialogInkColour = 1;
constexpr int kPlaybackColour = 3;
constexpr int kPaperBrush = ColorScheme::kFirstBrush;

// The music font's related signs are drawn at one scale per range.
struct CharRange
{
    // Both ends belong to the range.
    int first, last;
};
constexpr CharRange kMusicRanges[] = {{42, 46},   {86, 90},   {91, 108},  {138, 157}, {177, 181},
                                      {218, 222}, {223, 224}, {225, 232}, {245, 247}};

// State of one run of the dialog. It lives on the stack of RunSelectSymbolDialog, which is enough
// because that function returns only after the dialog has closed.
struct SymbolRun
{
    ScoreView* view = nullptr;
    // Read once in Init and written only in Ok, so cancelling leaves the caller's font choice as
    // it was.
    FontChoice* callerChoice = nullptr;
    FontChoice choice{};
    int character = 0;
    // The codes the current font covers, set by ShowFont. Cells outside stay blank and cannot be
    // selected.
    int firstChar = 0;
    int lastChar = 255;
    SymbolMetrics metrics;
    // False makes the next grid cell within the font's range measure the font again.
    bool measured = false;
    // True while ShowCode writes to the code field, so that the change notification this causes is
    // not taken for typing.
    bool filling = false;
};

ScoreDocument* DocumentOf(const SymbolRun& run)
{
    return run.view != nullptr ? run.view->document : nullptr;
}

// Measuring and drawing both go through here, so they agree on the shape. Width 0 lets GDI choose
// the width that suits the height; a width left over from the caller would distort the glyphs.
LOGFONTA GridFont(const LOGFONTA& face, int height)
{
    LOGFONTA font = face;
    font.lfWeight = kGridWeight;
    font.lfHeight = height;
    font.lfWidth = 0;
    font.lfItalic = 0;
    font.lfUnderline = 0;
    return font;
}

// Fills tm as a by-product. A font that cannot be created counts as not TrueType, in which case tm
// is left unfilled.
bool IsTrueType(HDC dc, const LOGFONTA& font, TEXTMETRICA* tm)
{
    HFONT made = CreateFontIndirectA(&font);
    if (made == nullptr)
        return false;
    HGDIOBJ old = SelectObject(dc, made);
    GetTextMetrics(dc, tm);
    SelectObject(dc, old);
    DeleteObject(made);
    return (tm->tmPitchAndFamily & TMPF_TRUETYPE) != 0;
}

// Black boxes of every character 0 to 255 at the font's height.
void MeasureBoxes(HDC dc, const LOGFONTA& font, std::int16_t* widths, std::int16_t* heights)
{
    // If the font cannot be created, both arrays keep what they held before.
    HFONT made = CreateFontIndirectA(&font);
    if (made == nullptr)
        return;
    HGDIOBJ old = SelectObject(dc, made);
    for (int c = 0; c < 256; ++c)
    {
        GLYPHMETRICS gm;
        // A character without an outline gets a box of 0 by 0, which DrawSymbolCell takes as
        // having no size of its own to scale by.
        if (GetGlyphOutline(dc, static_cast<UINT>(c), GGO_METRICS, &gm, 0, nullptr, nullptr) == GDI_ERROR)
            widths[c] = heights[c] = 0;
        else
        {
            widths[c] = static_cast<std::int16_t>(gm.gmBlackBoxX);
            heights[c] = static_cast<std::int16_t>(gm.gmBlackBoxY);
        }
    }
    SelectObject(dc, old);
    DeleteObject(made);
}

} // namespace

// Measures twice: first at a trial height to find the tallest glyph, then at the height where that
// glyph would fill the trial height. A tallest of 0 in the result tells DrawSymbolCell that there
// are no usable metrics.
void MeasureSymbolFont(HDC dc, const LOGFONTA& font, int cellHeight, SymbolMetrics* metrics)
{
    *metrics = SymbolMetrics{};
    // Two pixels less than the cell. For a cell of 32 the trial height is 30.
    const int base = cellHeight - 2;
    metrics->baseHeight = base;
    TEXTMETRICA tm;
    // Glyph outlines exist only for scalable fonts, so other fonts, and cells under 3 pixels high,
    // end here with baseHeight set and tallest still 0.
    if (base < 1 || !IsTrueType(dc, GridFont(font, base), &tm))
        return;
    MeasureBoxes(dc, GridFont(font, base), metrics->widths, metrics->heights);
    const int tallest = *std::max_element(metrics->heights, metrics->heights + 256);
    // No character has any ink. Stopping here also avoids the division by tallest below.
    if (tallest <= 0)
    {
        *metrics = SymbolMetrics{};
        metrics->baseHeight = base;
        return;
    }
    metrics->tallest = tallest;
    // With a base of 30 and a tallest box of 40, the second pass measures at 30 * 30 / 40 = 22.
    // The tallest field keeps the 40 of the first pass, because drawing needs its ratio to
    // baseHeight.
    MeasureBoxes(dc, GridFont(font, base * base / tallest), metrics->widths,
                 metrics->heights);
    // Only the music font has signs whose sizes must stay in step.
    if (std::strcmp(font.lfFaceName, gMusicFontName) != 0)
        return;
    // Every sign in a range receives the largest width and height found in it. Equal boxes lead to
    // equal scales, so a small sign stays small beside its larger relatives instead of being blown
    // up to fill its cell.
    for (const CharRange& range : kMusicRanges)
    {
        std::int16_t w = 0, h = 0;
        for (int c = range.first; c <= range.last; ++c)
        {
            w = std::max(w, metrics->widths[c]);
            h = std::max(h, metrics->heights[c]);
        }
        for (int c = range.first; c <= range.last; ++c)
        {
            metrics->widths[c] = w;
            metrics->heights[c] = h;
        }
    }
    // These two codes lie outside the ranges and borrow the box of a relative. This has to follow
    // the loop, since 219 and 245 hold their shared values only then.
    metrics->widths[197] = metrics->widths[219];
    metrics->heights[197] = metrics->heights[219];
    metrics->widths[249] = metrics->widths[245];
    metrics->heights[249] = metrics->heights[245];
}

// Draws one character, clipped to rect, and leaves the device context as it found it. With
// scaleEach a symbol font is sized glyph by glyph; otherwise all characters share one scale and
// keep their relative sizes.
void DrawSymbolCell(HDC dc, const LOGFONTA& font, const SymbolMetrics& metrics, int character, const RECT& rect,
                    bool scaleEach, int padding, COLORREF colour)
{
    // The code indexes arrays of 256 entries, so it is checked before they are read.
    if (character < 0 || character > 255)
        return;
    const int cellWidth = rect.right - rect.left;
    const int cellHeight = rect.bottom - rect.top - padding;
    if (cellWidth <= 0 || cellHeight <= 0)
        return;
    const bool withMetrics = metrics.tallest > 0;
    const int boxWidth = metrics.widths[character];
    const int boxHeight = metrics.heights[character];
    // Without metrics the plain cell height serves as the font height.
    int height = cellHeight;
    if (withMetrics)
    {
        // Character sets 0 and 1 are the ANSI and default ones. Text fonts of that kind keep the
        // common height, as does a character with an empty box, which would otherwise divide by
        // zero.
        if (scaleEach && font.lfCharSet >= 2 && boxWidth > 0 && boxHeight > 0)
            height = static_cast<int>(cellHeight * std::min(static_cast<double>(cellWidth) / boxWidth,
                                                            static_cast<double>(cellHeight) / boxHeight));
        else
            height = metrics.baseHeight * cellHeight / metrics.tallest;
    }
    if (height <= 0)
        return;
    LOGFONTA lf = GridFont(font, height);
    HFONT made = CreateFontIndirectA(&lf);
    if (made == nullptr)
        return;
    // Saving the state lets a single RestoreDC bring back the clip region, colours, alignment and
    // font. It also takes the new font out of the context, which must happen before DeleteObject.
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, rect.left, rect.top, rect.right, rect.bottom);
    SelectObject(dc, made);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, colour);
    const char text[2] = {static_cast<char>(character), '\0'};
    const int centre = (rect.left + rect.right) / 2;
    GLYPHMETRICS gm;
    if (withMetrics && GetGlyphOutline(dc, static_cast<UINT>(character), GGO_METRICS, &gm, 0, nullptr, nullptr) !=
                           GDI_ERROR)
    {
        // Centred on the black box.
        const int left = gm.gmptGlyphOrigin.x;
        // The blank space right of the ink: the advance width less the left bearing and the ink
        // width.
        const int right = gm.gmCellIncX - left - static_cast<int>(gm.gmBlackBoxX);
        // Half of the spare height goes above the ink. A box 20 high in a cell of 32 starts 6
        // pixels below the top.
        const int top = rect.top + (rect.bottom - rect.top - static_cast<int>(gm.gmBlackBoxY)) / 2;
        SetTextAlign(dc, TA_CENTER | TA_BASELINE);
        // TA_CENTER centres the advance width and not the ink, so x is shifted by half the
        // difference of the bearings: left 4 and right 2 give 6 / 2 - 4 = -1. The origin's y is
        // the height of the ink above the baseline, so adding it to top gives the baseline.
        TextOut(dc, centre + (right + left) / 2 - left, top + gm.gmptGlyphOrigin.y, text, 1);
    }
    else
    {
        // Without outline metrics the character cell is centred and set on the bottom edge
        // instead.
        SetTextAlign(dc, TA_CENTER | TA_BOTTOM);
        TextOut(dc, centre, rect.bottom, text, 1);
    }
    RestoreDC(dc, saved);
    DeleteObject(made);
}

namespace
{

// Brings the controls into line with run->choice and starts a new measurement. It has to be called
// after every change of the font.
void ShowFont(HWND dialog, SymbolRun* run)
{
    const bool quick = run->choice.table == kQuickFontTable;
    CheckRadioButton(dialog, kWinKind, kQuickKind, quick ? kQuickKind : kWinKind);
    // The font button and the face label concern Windows fonts only, so they disappear while a
    // quick font is chosen.
    ShowWindow(GetDlgItem(dialog, kSelectFont), quick ? SW_HIDE : SW_SHOW);
    ShowWindow(GetDlgItem(dialog, kFaceLabel), quick ? SW_HIDE : SW_SHOW);
    if (!quick)
        SetFontCharsetLabel(dialog, kFaceLabel, run->choice.logfont.lfCharSet, run->choice.logfont.lfFaceName);
    else
        SendDlgItemMessage(dialog, kSelectSymbolDialogQuickList, LB_SETCURSEL, run->choice.slot, 0);
    // The range of the font's characters.
    run->firstChar = 0;
    // This full range remains if the font or its metrics cannot be obtained.
    run->lastChar = 255;
    if (HDC dc = GetDC(dialog))
    {
        LOGFONTA font = GridFont(run->choice.logfont, 32);
        if (HFONT made = CreateFontIndirectA(&font))
        {
            HGDIOBJ old = SelectObject(dc, made);
            TEXTMETRICA tm;
            if (GetTextMetrics(dc, &tm))
            {
                run->firstChar = tm.tmFirstChar;
                run->lastChar = tm.tmLastChar;
            }
            SelectObject(dc, old);
            DeleteObject(made);
        }
        ReleaseDC(dialog, dc);
    }
    // Nothing is measured here, because the cell height and the device context are known only when
    // the grid paints. The flags make DrawGridCell do it after the invalidation below.
    gFontChoiceChanged = 1;
    run->measured = false;
    InvalidateRect(GetDlgItem(dialog, kGrid), nullptr, TRUE);
}

void ShowCode(HWND dialog, SymbolRun* run)
{
    // Setting the text sends EN_CHANGE before the call returns. Without this flag Command would
    // treat it as typed input and run CodeTyped.
    run->filling = true;
    SetDlgItemInt(dialog, kCode, static_cast<UINT>(run->character), FALSE);
    SendDlgItemMessage(dialog, kCodeSpin, UDM_SETPOS32, 0, run->character);
    run->filling = false;
}

void InvalidateChar(HWND dialog, int character)
{
    // The grid expects the column in the low word and the row in the high word. Code 65 is column
    // 1, row 4.
    SendDlgItemMessage(dialog, kGrid, GM_INVALIDATECELL,
                       static_cast<WPARAM>(MAKELONG(static_cast<WORD>(character % 16),
                                                    static_cast<WORD>(character / 16))),
                       0);
}

void MakeCurrent(HWND dialog, SymbolRun* run, int character)
{
    // Codes the font does not cover are ignored, and so is the current one, which saves needless
    // repaints.
    if (character < run->firstChar || character > run->lastChar || character == run->character)
        return;
    // The old cell has to be repainted as well, to lose its highlight colour.
    InvalidateChar(dialog, run->character);
    run->character = character;
    InvalidateChar(dialog, character);
    InvalidateRect(GetDlgItem(dialog, kLarge), nullptr, TRUE);
    ShowCode(dialog, run);
}

void DrawLarge(HWND dialog, const SymbolRun& run)
{
    const HWND large = GetDlgItem(dialog, kLarge);
    HDC dc = GetDC(large);
    if (dc == nullptr)
        return;
    RECT r{};
    GetClientRect(large, &r);
    // The sample is drawn straight onto the control, so the previous character has to be wiped
    // first.
    FillRect(dc, &r, static_cast<HBRUSH>(GetSysColorBrush(COLOR_BTNFACE)));
    // Uses the metrics measured for the grid. Only the ratio of baseHeight to tallest counts, so
    // they fit any size: 30 and 40 give a font height of 150 in a sample 200 high.
    DrawSymbolCell(dc, run.choice.logfont, run.metrics, run.character, r, false, 0,
                   CurrentColors().Colour(kSelectSymbolDialogInkColour));
    ReleaseDC(large, dc);
}

void DrawGridCell(HWND dialog, SymbolRun* run, const DRAWITEMSTRUCT* item)
{
    // The words are read as signed, so that 0xFFFF becomes -1, the row or column of a header.
    const int row = static_cast<std::int16_t>(HIWORD(item->itemID));
    const int column = static_cast<std::int16_t>(LOWORD(item->itemID));
    HDC dc = item->hDC;
    const RECT& r = item->rcItem;
    if (row < 0 || column < 0)
    {
        // Headers: a hexadecimal digit.
        const int digit = row < 0 ? column : row;
        // In the corner both row and column are negative, and nothing is drawn.
        if (digit < 0)
            return;
        char text[2] = {"0123456789ABCDEF"[digit & 15], '\0'};
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        SIZE size{};
        GetTextExtentPoint32(dc, text, 1, &size);
        if (row < 0)
            TextOut(dc, (r.left + r.right - size.cx) / 2, r.bottom - 1 - size.cy, text, 1);
        else
            TextOut(dc, r.right - 4 - size.cx, (r.top + r.bottom - size.cy) / 2, text, 1);
        return;
    }
    const int code = row * 16 + column;
    // Characters the font lacks leave their cells empty, before any measuring or filling.
    if (code < run->firstChar || code > run->lastChar)
        return;
    // The first cell painted after a font change measures for the whole grid, and the others reuse
    // the result. This relies on all cells having the same height, which ConfigureGrid sees to.
    if (gFontChoiceChanged || !run->measured)
    {
        MeasureSymbolFont(dc, run->choice.logfont, r.bottom - r.top, &run->metrics);
        run->measured = true;
    }
    gFontChoiceChanged = 0;
    const ColorScheme& colours = CurrentColors();
    if (HBRUSH paper = colours.Brush(kPaperBrush))
        FillRect(dc, &r, paper);
    const bool current = code == run->character;
    DrawSymbolCell(dc, run->choice.logfont, run->metrics, code, r, true, 0,
                   colours.Colour(current ? kPlaybackColour : kSelectSymbolDialogInkColour));
    // The sample and the code field follow the current cell's painting. That is how the sample
    // comes to use fresh metrics after a font change, since this cell is drawn after they have
    // been measured.
    if (current)
    {
        DrawLarge(dialog, *run);
        ShowCode(dialog, run);
    }
}

void FillQuickList(HWND dialog, ScoreDocument* document)
{
    const HWND list = GetDlgItem(dialog, kSelectSymbolDialogQuickList);
    SendMessage(list, LB_RESETCONTENT, 0, 0);
    // Items are added in slot order, since the list index is later used as the slot.
    for (int slot = 0; slot < kDocumentFontSlots; ++slot)
        SendMessage(list, LB_ADDSTRING, 0,
                    reinterpret_cast<LPARAM>(QuickFontDisplayName(slot, document->textStyles[slot].name)));
}

void TakeQuickFont(HWND dialog, SymbolRun* run, int slot)
{
    ScoreDocument* document = DocumentOf(*run);
    // An index of -1, the answer of a list without a selection, is turned away here. The style
    // flags already chosen are passed along, so a new font does not lose them.
    if (slot < 0 || slot >= kDocumentFontSlots ||
        !FillFontChoice(document, kQuickFontTable, slot, run->choice.styleFlags, &run->choice))
        return;
    ShowFont(dialog, run);
}

void ConfigureGrid(HWND dialog)
{
    const HWND grid = GetDlgItem(dialog, kGrid);
    RECT client{};
    GetClientRect(grid, &client);
    // The height is shared by 16 rows and the header, hence 17: a client height of 340 gives cells
    // of 20. The width uses the same value to keep the cells square, and 8 is the least.
    const int cell = std::max(8, static_cast<int>(client.bottom) / 17);
    GridConfig config;
    config.flags = kGridVerticalLines | kGridHorizontalLines | kGridClosingLines;
    config.rows = 16;
    config.columns = 16;
    config.headerWidth = cell;
    config.headerHeight = cell;
    config.columnWidth = cell;
    config.rowHeight = cell;
    SendMessage(grid, GM_CONFIGURE, 0, reinterpret_cast<LPARAM>(&config));
}

// Sets up the state and the controls, or returns false, upon which the dialog closes as cancelled.
// The list is filled before ShowFont because ShowFont selects a row in it.
bool Init(HWND dialog, SymbolRun* run)
{
    if (run == nullptr || run->callerChoice == nullptr || gSymbolTarget == nullptr || DocumentOf(*run) == nullptr)
        return false;
    run->choice = *run->callerChoice;
    run->character = gSymbolTarget->glyph & 0xFF;
    // The target's own character comes first, then the one accepted last, then the fixed proposal.
    if (run->character == 0)
        run->character = gLastSymbolChar != 0 ? gLastSymbolChar : kFirstProposal;
    FillQuickList(dialog, DocumentOf(*run));
    if (run->choice.table == kQuickFontTable && run->choice.slot >= kDocumentFontSlots)
        run->choice.slot = gLastSymbolQuickFont;
    // The range comes before ShowCode, because an up-down control limits the position it is given
    // to its current range.
    SendDlgItemMessage(dialog, kCodeSpin, UDM_SETRANGE32, 0, 255);
    ConfigureGrid(dialog);
    ShowFont(dialog, run);
    ShowCode(dialog, run);
    return true;
}

void CodeTyped(HWND dialog, SymbolRun* run)
{
    BOOL ok = FALSE;
    const UINT value = GetDlgItemInt(dialog, kCode, &ok, FALSE);
    // An empty field does not parse as a number and is left alone, so the user can clear it and
    // type another code.
    if (!ok)
        return;
    // Entering 256 or more puts the current code back in the field.
    if (value > 255)
    {
        ShowCode(dialog, run);
        return;
    }
    // A code outside the font's range changes nothing and stays in the field. If the font starts
    // at 32, the 6 typed on the way to 65 is passed over without disturbing the entry.
    MakeCurrent(dialog, run, static_cast<int>(value));
}

void Ok(HWND dialog, SymbolRun* run)
{
    ScoreDocument* document = DocumentOf(*run);
    TextBearingObject* target = gSymbolTarget;
    const bool winFont = run->choice.table == kWinFontTable;
    // Compared before the target is overwritten. The table matters as well as the slot, because
    // the same number in the other table means another font.
    const bool fontChanged = ((target->flags & TextBearingObject::kWinFont) != 0) != winFont ||
                             target->fontSlot != run->choice.slot;
    const bool charChanged = (target->glyph & 0xFF) != run->character;
    target->glyph = static_cast<std::uint16_t>(run->character);
    if (winFont)
        target->flags |= TextBearingObject::kWinFont;
    else
        target->flags &= static_cast<std::uint16_t>(~TextBearingObject::kWinFont);
    target->fontSlot = run->choice.slot;
    if (!winFont)
        gLastSymbolQuickFont = run->choice.slot;
    // Confirming without a change does not mark the document as modified.
    if (fontChanged || charChanged)
        SetDocumentModified(document);
    gLastSymbolChar = static_cast<std::uint8_t>(run->character);
    *run->callerChoice = run->choice;
    EndDialog(dialog, kFontDialogOk);
}

INT_PTR Command(HWND dialog, SymbolRun* run, int id, int code)
{
    switch (id)
    {
    case kSelectSymbolDialogQuickList:
        if (code == LBN_SELCHANGE)
            TakeQuickFont(dialog, run,
                          static_cast<int>(SendDlgItemMessage(dialog, kSelectSymbolDialogQuickList,
                                                              LB_GETCURSEL, 0, 0)));
        return 1;
    case kQuickKind:
        if (code == BN_CLICKED)
        {
            const int selected = static_cast<int>(
                SendDlgItemMessage(dialog, kSelectSymbolDialogQuickList, LB_GETCURSEL, 0, 0));
            // With nothing selected in the list, the quick font accepted last is taken.
            TakeQuickFont(dialog, run, selected >= 0 ? selected : gLastSymbolQuickFont);
        }
        return 1;
    case kWinKind:
        if (code == BN_CLICKED && run->choice.table != kWinFontTable)
        {
            // The font shown so far goes into the document's own font table, and its slot there
            // becomes the choice. If no slot is returned the choice stays as it was, and ShowFont
            // sets the radio buttons back to match.
            const int slot = AddDocumentFont(DocumentOf(*run), &run->choice.logfont, 0, 0);
            if (slot >= 0)
            {
                run->choice.table = kWinFontTable;
                run->choice.slot = static_cast<std::uint8_t>(slot);
            }
            ShowFont(dialog, run);
        }
        return 1;
    case kSelectFont:
        if (code == BN_CLICKED && ChooseWinFont(DocumentOf(*run), dialog, &run->choice))
        {
            // The chosen font needs a slot in the document, because the target object stores a
            // slot number and not the font itself.
            const int slot = AddDocumentFont(DocumentOf(*run), &run->choice.logfont, 0, 0);
            if (slot >= 0)
            {
                run->choice.table = kWinFontTable;
                run->choice.slot = static_cast<std::uint8_t>(slot);
            }
            ShowFont(dialog, run);
        }
        return 1;
    case kCode:
        if (code == EN_CHANGE && !run->filling)
            CodeTyped(dialog, run);
        return 1;
    case IDOK:
        Ok(dialog, run);
        return 1;
    case IDCANCEL:
        EndDialog(dialog, kFontDialogCancel);
        return 1;
    default:
        return 0;
    }
}

INT_PTR SelectSymbolDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Null until WM_INITDIALOG has stored the pointer. Messages can arrive earlier than that, so
    // the cases that use run test it first.
    auto* run = reinterpret_cast<SymbolRun*>(GetWindowLongPtr(dialog, DWLP_USER));
    switch (msg)
    {
    case WM_INITDIALOG:
        HideHelpButtonIfNoHelp(dialog, nullptr);
        run = reinterpret_cast<SymbolRun*>(lParam);
        SetWindowLongPtr(dialog, DWLP_USER, lParam);
        if (!Init(dialog, run))
            EndDialog(dialog, kFontDialogCancel);
        return TRUE;
    case WM_DRAWITEM:
    {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (item == nullptr)
            return FALSE;
        // Owner drawing from other controls is passed on to the help button's code.
        if (run != nullptr && item->CtlID == static_cast<UINT>(kGrid))
        {
            DrawGridCell(dialog, run, item);
            return TRUE;
        }
        return DrawHelpButton(item);
    }
    case WM_HELP:
        return HelpForControl(dialog, IDD_SELECT_SYMBOL, reinterpret_cast<const HELPINFO*>(lParam));
    case WM_NOTIFY:
    {
        const auto* header = reinterpret_cast<const GridNotifyHeader*>(lParam);
        if (run == nullptr || header == nullptr || header->header.idFrom != static_cast<UINT_PTR>(kGrid) ||
            header->notify == nullptr)
            return FALSE;
        GridNotify& notify = *header->notify;
        // Only a left click on a real cell selects; headers have a negative row or column. Enter
        // in the grid counts as OK, and it is posted so that this notification can return to the
        // grid before the dialog is closed.
        if (notify.kind == kGridMayEdit && notify.row >= 0 && notify.column >= 0 &&
            notify.key == static_cast<std::int32_t>(WM_LBUTTONDOWN))
            MakeCurrent(dialog, run, notify.row * 16 + notify.column);
        else if (notify.kind == kGridKey && notify.key == VK_RETURN)
            PostMessage(dialog, WM_COMMAND, IDOK, 0);
        notify.result = 0;
        return TRUE;
    }
    case WM_COMMAND:
        if (run == nullptr)
            return FALSE;
        return Command(dialog, run, LOWORD(wParam), HIWORD(wParam));
    default:
        return FALSE;
    }
}

} // namespace

int RunSelectSymbolDialog(ScoreView* view, FontChoice* choice)
{
    if (view == nullptr || view->document == nullptr || choice == nullptr || gSymbolTarget == nullptr)
        return kFontDialogCancel;
    // The dialog template contains the grid control, so its window class has to exist before the
    // dialog is created.
    RegisterGridClass();
    SymbolRun run;
    run.view = view;
    run.callerChoice = choice;
    const INT_PTR result =
        RunModalDialogParam(view, nullptr, IDD_SELECT_SYMBOL, SelectSymbolDlgProc, reinterpret_cast<LPARAM>(&run));
    // A dialog that fails to open gives some other value, which is reported as cancelled.
    return result == kFontDialogOk ? kFontDialogOk : kFontDialogCancel;
}
