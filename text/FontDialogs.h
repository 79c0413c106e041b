#pragma once
// The font dialogs that edit one object's font: "Select Font" (846) and
// "Set Image" (862).
#include "render/DocumentFonts.h"
#include "render/Fonts.h"
#include "win/types.h"

#include <cstdint>

class ScoreDocument;
class ScoreView;
class TextBearingObject;

constexpr int kFontDialogOk = 1;
constexpr int kFontDialogCancel = 2;

// Set while a font dialog works for one object (not for a style).
extern std::uint8_t gFontDialogForObject;
// The choice the Set Image dialog edits.
extern FontChoice gTextFont;
// Set by the font controls whenever the user changes the choice.
extern std::uint8_t gFontChoiceChanged;
// "Save Preferences" of the Select Font dialog at its OK.
extern std::uint8_t gSaveFontPreferences;

// The common font dialog for a WinFont: sizes in points of the document's
// staff scale; after OK the choice takes the face, style and script (its
// underline stays), and a height of 8 to 72 points, else -512. False when
// cancelled (the choice unchanged) or without a document.
bool ChooseWinFont(ScoreDocument* document, win::HWND owner, FontChoice* choice);

// The first QuickFont closest to the LOGFONT: weight and ten times the
// height weigh, a different character set all but rules a slot out, italic
// and underline break ties. Only slots below the limit are looked at.
int BestQuickFont(ScoreDocument* document, const win::LOGFONTA& wanted,
                  int limit = kDocumentFontSlots);

// ChooseWinFont from inside a font dialog: on a copy with the width left to
// the face; after OK the choice takes it (bold or normal weight) and the
// dialog shows it. False when cancelled.
bool ChooseWinFontForDialog(ScoreDocument* document, win::HWND dialog, FontChoice* choice);

// Runs dialog 846 over the choice (edited in place on OK): kFontDialogOk or
// kFontDialogCancel (also without a view, a document or a choice, or when
// the dialog cannot be made).
int RunSelectFontDialog(ScoreView* view, FontChoice* choice);

// The font controls dialogs 846, 862 and the QuickFont dialogs share:
// 1706/1707 kind, 1708 QuickFont list, 1709 face, 1710 "Select", 1702
// height with the spin bars 1700/1701, 1703-1705 style.
struct FontControls
{
    ScoreView* view = nullptr;
    FontChoice* choice = nullptr;
    // Set while the controls are filled.
    bool filling = false;
};
void ShowFontControls(win::HWND dialog, FontControls* controls);
// Only the face (with its script), height and style boxes.
void ShowFontFields(win::HWND dialog, const FontChoice& choice);
// A command or spin of a font control; 1 when it was one (the choice then
// changed when gFontChoiceChanged is set).
int FontControlsCommand(win::HWND dialog, FontControls* controls, int id, int code);
int FontControlsScroll(win::HWND dialog, FontControls* controls, win::HWND bar, int request);
// The height field read as the choice's (negative) height.
void ReadFontHeight(win::HWND dialog, FontChoice* choice);

// What the object that opens Set Image offers instead of its present
// content: a default text in a text font, and a default symbol (glyph 0:
// none) with its music-font substitution flag and font.
struct SetImageAlternative
{
    const char* text = nullptr;
    std::uint8_t symbolSubstitution = 0;
    std::uint8_t symbolGlyph = 0;
    std::uint8_t symbolWinFont = 0;
    std::uint8_t symbolSlot = 0;
    std::uint8_t textWinFont = 0;
    std::uint8_t textSlot = 0;
};
// Set by the caller before the dialog runs; cleared when it ends.
extern SetImageAlternative gSetImageAlternative;

// Runs dialog 862 for the object (a text line or a single symbol) over the
// choice: on OK the object takes the text or the symbol and the choice the
// font; kFontDialogOk or kFontDialogCancel (the object then unchanged).
int RunSetImageWindow(ScoreView* view, TextBearingObject* object, FontChoice* choice);

// The object a text editor works on (the in-place editors, Set Image, the
// text dialog).
extern TextBearingObject* gEditedTextObject;
// The font of the object being edited, copied into gTextFont before an
// editor opens.
extern FontChoice gEditedFontChoice;
// The font a text editor started with, kept for the input-language rule.
extern FontChoice gTextFontOriginal;
// The font of the in-place editors and the text dialog's edit control.
extern win::HFONT gInPlaceEditFont;

// The largest edit font the text dialog shows, in pixels.
constexpr int kTextDialogEditFontMax = 25;

// Makes gInPlaceEditFont (the previous one is deleted) so that typed text
// shows at the size it will have in the view: the choice is refilled from
// the document (the caller's record takes the refilled values) and its
// height scaled by the view's zoom and by how the view's font and the
// window's font measure "W". A maximum above 0 limits the height. The
// font, or null without a view, a document or a choice.
win::HFONT CreateInPlaceEditFont(ScoreView* view, FontChoice* choice, int maximum);
// Deletes gInPlaceEditFont.
void DeleteInPlaceEditFont();

// After typing: when the input language's character set differs from
// gTextFont's, the edited object takes a WinFont for the input character
// set (or gTextFontOriginal again when that one has it) and that character
// set; in every case it takes the input language.
void ApplyChosenFontToObject(ScoreDocument* document, win::HWND editWindow);

// The point size the font dialog is handed for a height at the document's
// staff scale, and the height a chosen size gives (-512 outside 8-72).
int FontHeightToPoints(ScoreDocument* document, int height);
int PointsToFontHeight(ScoreDocument* document, int points);
