#pragma once
// A one-line text or music symbol: typed text, rehearsal marks, symbols of
// any font, the coda sign and the "D.C." and "D.S." marks.
#include "model/ObjectTypes.h"
#include "model/TextBearingObject.h"
#include "win/dialog.h"
#include "win/types.h"

#include <cstdint>
#include <new>

class ScoreDocument;
class ScoreView;

// Glyphs with a meaning of their own.
constexpr std::uint16_t kSegnoGlyph = 37;
constexpr std::uint16_t kCodaGlyph = 226;
constexpr std::uint16_t kDalSegnoGlyph = 227;
constexpr std::uint16_t kDaCapoGlyph = 228;
// QuickFonts the marks use.
constexpr int kSymbolQuickFont = 3;
constexpr int kJumpMarkQuickFont = 10;
constexpr int kRehearsalQuickFont = 11;

// The Text & Symbols palette's buttons (record indexes).
namespace AlphaButton
{
constexpr int TextLine = 0;
constexpr int TextBlock = 1;
constexpr int Lyric = 2;
constexpr int Rehearsal = 3;
constexpr int GuitarChord = 4;
constexpr int FontSymbol = 5;
constexpr int Segno = 6;
constexpr int Coda = 7;
constexpr int DaCapo = 8;
constexpr int DalSegno = 9;
constexpr int RehearsalRoundBox = 10;
constexpr int RehearsalCircle = 11;
constexpr int RichText = 12;
} // namespace AlphaButton

// Flags bits 8-11: the enclosure; bits 12-15: the format of 226-228.
constexpr std::uint16_t kEnclosureMask = 0x0F00;
constexpr int kEnclosureShift = 8;
constexpr std::uint16_t kFormatMask = 0xF000;
constexpr int kFormatShift = 12;
constexpr int kLastEnclosure = 3;
// Format bit 14: the coda section itself (formats 4 and 5).
constexpr std::uint16_t kCodaSectionBit = 0x4000;

class TextLineObject : public TextBearingObject
{
  public:
    static constexpr std::uint32_t kTypeId = ObjectType::TextLine;

    explicit TextLineObject(ScoreDocument* = nullptr) : TextBearingObject(ObjectType::TextLine) {}
    static TextLineObject* ConstructForFactory(void* memory, ScoreDocument* document)
    {
        return memory ? new (memory) TextLineObject(document) : nullptr;
    }
    // The prototype: no text.
    static TextLineObject* ConstructDefault(void* memory)
    {
        return memory ? new (memory) TextLineObject() : nullptr;
    }
    // A new text line in the document with an empty text of its own, on
    // QuickFont 0; null when the pool is exhausted.
    static TextLineObject* ConstructEmpty(ScoreDocument* document);
    // A new text line in the view's document holding a copy of the text,
    // on font slot 0; null when the pool is exhausted.
    static TextLineObject* ConstructWithText(ScoreView* view, const char* text);

    int Format() const { return (flags & kFormatMask) >> kFormatShift; }
    void SetFormat(int format)
    {
        flags = static_cast<std::uint16_t>((flags & ~kFormatMask) | ((format & 0xF) << kFormatShift));
    }
    int Enclosure() const { return (flags & kEnclosureMask) >> kEnclosureShift; }
    void SetEnclosure(int kind)
    {
        flags = static_cast<std::uint16_t>((flags & ~kEnclosureMask) | ((kind & 0xF) << kEnclosureShift));
    }
    // A coda sign drawn with its words or large (formats 1, 2, 4, 5).
    bool IsFormattedCoda() const;
    // 226, 227 or 228, or a text "fine" in any case: marks that steer the
    // repeat analysis.
    bool SteersRepeats() const;

    void Draw(ScoreView* view, int mode) override;
    void DrawWithBounds(ScoreView* view, win::RECT* bounds) override;
    // The base's read; the substitution flag is cleared and a format or
    // enclosure this class does not know is dropped.
    int Read(ScoreView* view, ScoreStream* in) override;
    SelectionGrip* MakeGrips(ScoreView* view) override;
    // (note or 0, owner kind, voice): a new line for the selected button of
    // the Text & Symbols palette, or null.
    ScoreObject* Insert(ScoreView* view, ObjectValue note, ObjectValue, ObjectValue) override;
    // (view, 0): the Coda or Da Capo dialog for those marks, else Set
    // Image; 1 after OK.
    int EditProperties(ObjectValue view, ObjectValue) override;
    void BeginDrag(SelectionGrip* grip) override;
    int DropAt(SelectionGrip* grip, ObjectValue second) override;
    int DeleteSelected(ScoreView* view, ScoreObject* object, ObjectValue, ObjectValue) override;
    int OnCommand(SelectionGrip* grip, SelectionGrip* second, std::uint32_t command,
                  ObjectValue parameter) override;
    ScoreObject* Clone(ScoreDocument* source, ScoreDocument* target) override;
};

// The commands a text line answers besides the text-bearing ones.
namespace TextLineCommand
{
constexpr std::uint32_t EditText = 42107;
constexpr std::uint32_t ToggleVerticalPositioning = 42267;
} // namespace TextLineCommand

// The rehearsal-mark alternate of the palette: 1 box, 2 circle, 3 rounded box.
extern std::uint8_t gRehearsalEnclosure;
// The copy of the edited symbol the Coda and Da Capo dialogs change.
extern TextLineObject* gSymbolWorkCopy;

// Dialog 550 "Da Capo/Dal Segno" and 552 "Coda" over gEditedTextObject;
// 1 after OK (the object then holds the copy's contents), else 2.
int RunDaCapoDialog(ScoreView* view);
int RunCodaDialog(ScoreView* view);
win::INT_PTR DaCapoDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);
win::INT_PTR CodaDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);

// The palette's handlers of the text-line buttons (0, 3, 5-9) and of the
// text-block button.
struct ToolRecord;
int TextLineToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                        win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
