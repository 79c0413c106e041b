#pragma once
// A text block: lines of text laid out inside a box, on a page, in a
// measure or on a note (fingering and figured bass).
#include "model/ObjectTypes.h"
#include "model/TextBearingObject.h"
#include "win/types.h"

#include <cstddef>
#include <cstdint>
#include <new>

class ScoreDocument;
class ScoreView;

// Justification codes.
namespace TextJustify
{
constexpr std::uint8_t Left = 0;
constexpr std::uint8_t Centre = 1;
constexpr std::uint8_t Full = 2;
constexpr std::uint8_t Right = 3;
} // namespace TextJustify

// A blank at which a drawing broke a line by width.
constexpr char kSoftBreak = '\1';
// The QuickFont of fingering and figured bass, and the enclosure a single
// digit in it may take.
constexpr int kFingeringQuickFont = 18;
constexpr int kCircledFigure = 2;
// The smallest box side that is not laid out anew.
constexpr int kMinTextBox = 128;
// The box that layout gives at least.
constexpr int kMinLayoutWidth = 64;
constexpr int kMinLayoutHeight = 128;
constexpr std::int16_t kDefaultLeadingPercent = 14;
constexpr std::uint8_t kNormalTracking = 2;
// The longest text a block keeps (the record's length word).
constexpr std::size_t kMaxTextBlockLength = 65535;

// Extra spacing per character for a tracking code, from the width of one
// blank; 0 for code 2 and any unknown code.
int TrackingExtra(int code, int blankWidth);

// What DrawLines answers and, when asked, the offsets of the blanks at
// which it broke lines by width.
struct TextLinesResult
{
    win::SIZE size{};
    // Byte offsets into the text; filled up to breakCount when breaks is
    // given.
    std::size_t* breaks = nullptr;
    std::size_t breakCapacity = 0;
    std::size_t breakCount = 0;
};

class TextObject : public TextBearingObject
{
  public:
    static constexpr std::uint32_t kTypeId = ObjectType::Text;
    // The record's fixed part before the length word.
    static constexpr std::size_t kRecordFields = 26;
    static constexpr std::size_t kOldRecordFields = 25;
    // A length above this marks a version-15 record that was one byte short.
    static constexpr int kProbeLengthLimit = 500;

    explicit TextObject(ScoreDocument* = nullptr, std::uint32_t type = ObjectType::Text)
        : TextBearingObject(type)
    {
    }
    static TextObject* ConstructForFactory(void* memory, ScoreDocument* document)
    {
        return memory ? new (memory) TextObject(document, ObjectType::Text) : nullptr;
    }
    // A new block (or label, with type 28) in the document's pool with the
    // default text font, an empty text and the default layout; null when
    // the pool is full.
    static TextObject* Construct(ScoreDocument* document, std::uint32_t type = ObjectType::Text);
    // The block a Standard MIDI File import makes: QuickFont 17, the
    // layout fields zero.
    static TextObject* ConstructFromText(ScoreDocument* document, const char* text);

    int Enclosure() const { return (flags >> 8) & 0xF; }
    void SetEnclosure(int kind)
    {
        flags = static_cast<std::uint16_t>((flags & ~0x0F00) | ((kind & 0xF) << 8));
    }
    bool IsNoteOwned() { return OwnerKind() == OwnerKindOf::NoteOrRest; }
    // A single decimal digit in the fingering QuickFont with the circle.
    bool IsCircledFigure() const;

    // Only from a block or a label: the base's fields and the layout.
    int Assign(ScoreObject* other) override;
    int CopyFrom(ScoreDocument* target, ScoreDocument* source, TextBearingObject* from) override;
    ScoreObject* Clone(ScoreDocument* source, ScoreDocument* target) override;
    // The stored box.
    win::SIZE* Extent(win::SIZE* size, ScoreView* view) override;
    // Grows a box that is too small for the text; answers the box.
    win::SIZE* Layout(win::SIZE* size, ScoreView* view);
    // Breaks, justifies and (unless measureOnly) draws the lines of the
    // box at (x, y); the font is selected by the caller. Writes nothing
    // into the object.
    void DrawLines(TextLinesResult* result, ScoreView* view, int x, int y, int width, int height,
                   bool measureOnly = false);
    // After an edit, a resize, a drop or a load: the box is laid out, the
    // lines are broken, the blanks broken at become soft-break markers
    // (not for a label) and the box takes the size of what is drawn.
    void Reflow(ScoreView* view);
    void Draw(ScoreView* view, int mode) override;
    void DrawWithBounds(ScoreView* view, win::RECT* bounds) override;
    // The top-left corner of the box in page points; false when the block
    // is not on the view's page.
    bool BoxCorner(ScoreView* view, win::POINT* point);

    int Write(ScoreStream* out) override;
    int Read(ScoreView* view, ScoreStream* in) override;

    SelectionGrip* MakeGrips(ScoreView* view) override;
    void DragGrip(SelectionGrip* focus, SelectionGrip* active, const win::POINT* offset) override;
    // A drag step through a handle flagged as a resize handle: the corner
    // handle resizes the box as DragGrip does; any other moves the whole
    // chain and the head's rectangles (a note's block remembers the move).
    void DragHandle(SelectionGrip* focus, SelectionGrip* active, const win::POINT* offset) override;
    void SetCursor(ObjectValue view, ObjectValue handle) override;
    int DropAt(SelectionGrip* grip, ObjectValue second) override;
    void BeginDrag(SelectionGrip* grip) override;
    // (note or 0, ...): places a new block through dialog 509.
    ScoreObject* Insert(ScoreView* view, ObjectValue note, ObjectValue, ObjectValue) override;
    // (view, 0): dialog 509 (897 for a label) over the block; 1 after OK.
    int EditProperties(ObjectValue view, ObjectValue) override;
    int OnCommand(SelectionGrip* grip, SelectionGrip* second, std::uint32_t command,
                  ObjectValue parameter) override;
    int Nudge(ScoreView*, int, int) override { return 1; }

    // Removes every soft-break marker from the stored text.
    void ClearSoftBreaks();
    // The text a label shows in the view's system (the short-name rule),
    // or the block's own text, into out.
    virtual void ShownText(ScoreView* view, char* out, std::size_t size);

    std::int16_t leadingPercent = 0;
    std::uint8_t justification = 0;
    std::uint8_t leadingMode = 0;
    std::uint8_t tracking = 0;
};

// Which gap of a fully justified line takes the remainder blanks.
extern std::uint32_t gJustifyRotation;
// The widest line the last DrawLines measured.
extern std::int32_t gWidestTextLine;

// The document's default text font: WinFont flag, slot and character set.
void DefaultTextFont(ScoreDocument* document, bool* winFont, int* slot, int* charset);

// The right edge of the view's visible area in layout units.
int VisibleRightEdge(ScoreView* view);
// A box that reaches past the visible right edge (less 128) from x gets
// twice the height and the width up to that edge.
void FitBoxToVisibleArea(TextObject* object, ScoreView* view, int x);

// Places a new block at the view's insertion point, or on the note in the
// fingering QuickFont, through dialog 509; the block, or null when
// cancelled or the pool is full.
TextObject* PlaceTextBlock(ScoreView* view, ScoreObject* note);
