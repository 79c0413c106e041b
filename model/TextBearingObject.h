#pragma once
// Base of every object that shows a text or one glyph of a font.
#include "model/ObjectTypes.h"
#include "model/ScoreObject.h"
#include "win/fonts.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class ScoreDocument;
struct FontChoice;

class TextBearingObject : public ScoreObject
{
  public:
    // Flag bits.
    static constexpr std::uint16_t kOwnsText = 0x0001;
    static constexpr std::uint16_t kHidden = 0x0002;
    static constexpr std::uint16_t kWinFont = 0x0004;
    static constexpr std::uint16_t kFromStaffLine = 0x0008;
    static constexpr std::uint16_t kMusicFontSubstitution = 0x0010;
    static constexpr std::uint16_t kGrey = 0x0020;
    static constexpr std::uint16_t kWorkingBits = 0x00C0;
    static constexpr std::uint16_t kFlipped = 0x8000;
    // Bits 5 to 7 stay when settings are assigned.
    static constexpr std::uint16_t kAssignedFlags = 0xFF1F;
    // The record's fixed part; the text's length and bytes follow it.
    static constexpr int kRecordBytes = 24;
    // Glyphs shown for a text that was lost: empty in the file, or no room
    // for the copy.
    static constexpr std::uint16_t kEmptyTextGlyph = 42;
    static constexpr std::uint16_t kLostTextGlyph = 37;
    // Bold is a weight above this.
    static constexpr int kBoldWeightAbove = 550;
    // DisplayText's shared buffer; longer texts are cut to it.
    static constexpr std::size_t kDisplayTextSize = 1024;

    explicit TextBearingObject(std::uint32_t type = ObjectType::PlainTextBearing);
    // A plain instance (type 44).
    static TextBearingObject* ConstructPlainTextBearing(void* memory);
    // A new object of the type in the document's pool holding a copy of a
    // non-empty text; null when the pool is exhausted.
    static TextBearingObject* ConstructWithText(ScoreDocument* document, const char* text,
                                                std::uint32_t type);

    int IsHidden() override { return (flags & kHidden) ? 1 : 0; }
    int Assign(ScoreObject* other) override;
    AnchoredPosition* Anchor() override { return &anchor; }
    int Detach(ScoreView* view, int keepParts) override;
    int Tick() override { return anchor.tick; }
    int GlyphChar() override { return glyph & 0xff; }
    int CanChangeOwner() override { return 1; }
    int CanAttachToPage() override { return 1; }
    int CanAttachToMeasure() override { return 1; }
    int CanAttachToNote() override { return 1; }
    void ShiftTick(int delta) override
    {
        anchor.tick = static_cast<std::uint16_t>(anchor.tick + delta);
    }
    int OnInsertKey(ObjectValue, ObjectValue, ObjectValue) override { return 1; }
    // The popup and Text menu commands; the root's for any other.
    int OnCommand(SelectionGrip* grip, SelectionGrip* second, std::uint32_t command,
                  ObjectValue parameter) override;
    // The text as CF_TEXT on the system clipboard: 1 when put there, 0
    // without a text or when the clipboard cannot be opened.
    int CopyToClipboard(ObjectValue) override;
    // The record of the score file; Write resolves the font through
    // gRecordDocument. Bytes written, or 0.
    int Write(ScoreStream* out) override;
    // 1, or 0 for a failed read, a corrupt record or an exhausted pool.
    int Read(ScoreView* view, ScoreStream* in) override;
    ScoreObject* Clone(ScoreDocument* source, ScoreDocument* target) override;
    // The note form, measured from the staff line with flag bit 3.
    void PointToAnchor(ScoreView* view, const win::POINT* point, AnchoredPosition* out) override;
    int AnchorToPoint(ScoreView* view, win::POINT* out, const AnchoredPosition* position) override;
    // Re-anchors the object where its grip was dropped (snapped to the
    // guide lines first when that option is on); 0 when nothing changed.
    int DropAt(SelectionGrip* grip, ObjectValue second) override;
    // (grip, second grip, POINT* delta out, reset): "Reset Item Position"
    // and snapping to the nearest guide lines of the page and its master
    // page; 1 when the object moved.
    int FollowOwner(ObjectValue grip, ObjectValue second, ObjectValue deltaOut,
                    ObjectValue reset) override;
    // Places the object again through OnChanged, shifts its grips from the
    // chain head by the change of its anchor offsets and writes that change
    // to deltaOut (a POINT*, may be 0); true when it moved.
    bool ReplaceAndShiftGrips(SelectionGrip* grip, ScoreView* view, ObjectValue deltaOut);

    // The image width and height, stored in the object with the font's ascent.
    win::SIZE* Extent(win::SIZE* size, ScoreView* view) override;
    void Draw(ScoreView* view, int mode) override;
    // With bounds nothing is drawn: the rectangle grows by what would be.
    virtual void DrawWithBounds(ScoreView* view, win::RECT* bounds);
    SelectionGrip* MakeGrips(ScoreView* view) override;
    void InvalidateArea(ScoreView* view, const win::RECT* rect) override;
    // The grip's anchor rectangle is invalidated rather than drawn at once.
    void RefreshGrip(SelectionGrip* grip, int flag) override;
    void DragGrip(SelectionGrip* focus, SelectionGrip* active, const win::POINT* offset) override;
    // (SelectionGrip*, unused): the off-screen image of the object at its
    // grip; a second call takes it away again.
    void DrawDragImage(ObjectValue grip, ObjectValue) override;
    void EraseDragImage(ObjectValue grip, ObjectValue) override;

    // Assign, then an own copy of the text in the target's pool and the
    // font slot registered in the target; 0 when the text could not be copied.
    virtual int CopyFrom(ScoreDocument* target, ScoreDocument* source, TextBearingObject* from);
    // The text to draw, in a shared buffer that the next call overwrites.
    virtual const char* DisplayText(ScoreView* view);

    // The "Increase Value" and "Decrease Value" keys: the font size by
    // amount x 16 units, x 8 with Ctrl, x 1 with Ctrl and Shift; 1.
    int Nudge(ScoreView* view, int direction, int amount) override;
    // Takes a new font choice: a changed text style becomes a font slot of
    // its own so that the style itself stays. 0 when no font slot is left
    // (the object keeps its font), else 1.
    int ApplyFontChoice(ScoreDocument* document, ::FontChoice* oldChoice, ::FontChoice* newChoice);
    // The font's height grows by delta units, keeping its sign.
    int ChangeFontSize(ScoreView* view, int delta);
    // "Change Font...": the object in the view's focus takes the choice of
    // the Select Font dialog; 1.
    int ChangeFontByDialog(ScoreView* view);
    // The text tool bar's choice, and the image size measured in it; 1.
    int ApplyToolbarFont(ScoreView* view);
    // The tool bar's choice when it names the other table; 1.
    int TakeToolbarFontTable(ScoreView* view);
    // The object's font as a choice; 0 when its slot holds no font.
    int FillChoice(ScoreDocument* document, ::FontChoice* choice) const;

    // Replaces the text by a copy in the document's pool; length + 1, or -1
    // for a null text or an exhausted pool (the object then has no text).
    int SetText(ScoreDocument* document, const char* newText);
    // The object shows its glyph again: its own text goes back to the pool.
    void ReleaseText(ScoreDocument* document);
    // The LOGFONT of the object's text style or font slot, or null.
    const win::LOGFONTA* FontChoice(ScoreDocument* document) const;
    // The charset field, else the character set of the object's font.
    int Charset(ScoreDocument* document) const;
    // A text whose font is the music face is drawn through the face's
    // substitution (text lines keep their flag) in the symbol charset (key
    // signatures keep theirs), as reading a score file sets it.
    void FollowMusicFace(ScoreDocument* document);

    AnchoredPosition anchor{};
    std::uint16_t flags = 0;
    std::uint8_t fontSlot = 0;
    std::uint8_t charset = 0;
    std::int32_t imageWidth = 0;
    std::int32_t imageHeight = 0;
    char* text = nullptr;
    std::uint16_t glyph = 0;
    std::uint16_t ascent = 0;
    std::uint16_t language = 0;
};

// Lyrics read per lyric line (flags bits 8 to 10) since the loader last
// cleared it; a line with none gets its offset reset after loading.
constexpr int kLyricLines = 8;
extern std::uint32_t gLyricLineUsed[kLyricLines];

// While a score file is read, the texts in text styles whose fonts the file
// gives only after them: their music face is looked at once the styles are
// read (FollowMusicFaceOfStyles). Null otherwise.
extern std::vector<TextBearingObject*>* gTextsAwaitingStyles;
// The held texts follow the music face of their styles as they are now.
void FollowMusicFaceOfStyles(ScoreDocument* document, std::vector<TextBearingObject*>* texts);

// How far a guide line pulls an object of the image size: the nearest
// vertical and horizontal guide of the view's page and its master page
// within reach of the point, and where the object goes; 0 when it stays.
struct GuideSnap
{
    bool snapX = false;
    bool snapY = false;
    win::POINT to{};
};
int NearestGuides(ScoreView* view, const win::POINT& point, int imageWidth, int imageHeight,
                  GuideSnap* out);

// The record's font height: |LOGFONT height| x 160 / 128 on writing; on
// reading x 0.8, truncated and negative, except that -512 is kept.
std::int16_t StoredFontHeight(std::int32_t logFontHeight);
std::int32_t LogFontHeightOfStored(std::int16_t stored);
// Memory flags to the record's flag word (with the font's bold, italic and
// underline) and back.
std::uint16_t StoredTextFlags(std::uint16_t flags, const win::LOGFONTA& font);
std::uint16_t TextFlagsOfStored(std::uint16_t stored, std::uint16_t memoryFlags, int version);
// Records before version 11 kept the subclass bits two places lower.
std::uint16_t RearrangeOldTextFlags(std::uint16_t flags);

// Releases the old choice's font slot and registers the new one's when
// the two differ; 0 when no font slot is left.
int ReplaceDocumentFont(ScoreDocument* document, const ::FontChoice* oldChoice,
                        ::FontChoice* newChoice);
// The height of a font grown by delta, keeping its sign where it can.
int GrownFontHeight(int height, int delta);

// Commands a selected text-bearing object answers.
namespace TextCommand
{
constexpr std::uint32_t Copy = 57634;
constexpr std::uint32_t IncreaseValue = 42206;
constexpr std::uint32_t DecreaseValue = 42207;
constexpr std::uint32_t HideUnhide = 42102;
constexpr std::uint32_t ResetItemPosition = 42103;
constexpr std::uint32_t FlipStem = 40352;
constexpr std::uint32_t Larger = 40220;
constexpr std::uint32_t Smaller = 40221;
constexpr std::uint32_t Bold = 40222;
constexpr std::uint32_t Italic = 40223;
constexpr std::uint32_t Underline = 40224;
constexpr std::uint32_t ChangeFont = 40225;
constexpr std::uint32_t Gray = 40226;
// The text tool bar's face, size, font and style controls.
constexpr std::uint32_t ToolbarFace = 40227;
constexpr std::uint32_t ToolbarSize = 40228;
constexpr std::uint32_t ToolbarFont = 40229;
constexpr std::uint32_t ToolbarStyle = 40230;
} // namespace TextCommand

// The glyph an accent's Flip stem gives: the first of its pair unless it
// already is, else the second; a glyph without a pair stays.
int FlippedAccentGlyph(int glyph);
// The above and below forms of the flip pair that holds the glyph; false
// when no pair holds it.
bool AccentFlipPair(int glyph, int* above, int* below);

// The Set Image command: the dialog edits the object and a copy of its
// font choice; a changed choice is applied. The dialog's result, or 0 when
// the object's font or the editor's font cannot be had.
int RunSetImageDialog(TextBearingObject* object, ScoreView* view, win::HWND owner);

// The font dialogs' sample control shows the object's text (or the
// control's own for an empty one, or its glyph) in the choice at the
// control's height; with labels also the height and the face.
void ShowFontSample(TextBearingObject* object, ScoreView* view, win::HWND dialog, int control,
                    const ::FontChoice* choice, int withLabels);

// Exchanges the bytes of two objects of the same class while each keeps
// its chain links.
void SwapObjectContents(ScoreObject* object, ScoreObject* other, std::size_t size);
