#pragma once
// The labelled bracket signs: octave lines, measure ends and repeat
// endings. Each shows a label (a text or one glyph) and a bracket line; the
// grips of the two form one chain: the label's grip, then handles 1 to 4
// at the corners and 5 in the middle.
#include "model/ObjectLocator.h"
#include "model/TextBearingObject.h"
#include "signs/BracketLine.h"

#include <cstdint>

class ScoreDocument;

class BracketTextObject : public TextBearingObject
{
  public:
    explicit BracketTextObject(std::uint32_t type) : TextBearingObject(type) {}

    // Another object of the same type: its label fields and bracket.
    int Assign(ScoreObject* other) override;
    int Tick() override;
    int IsSpanner() override { return 1; }
    int CanAttachToPage() override { return 0; }
    int Read(ScoreView* view, ScoreStream* in) override;
    int Write(ScoreStream* out) override;
    void Draw(ScoreView* view, int mode) override;
    void DrawWithBounds(ScoreView* view, win::RECT* bounds) override;
    SelectionGrip* MakeGrips(ScoreView* view) override;
    // The two handles' offsets (dx, dy); 2.
    int AnchorPoints(win::POINT* out) override;
    void ShiftTick(int delta) override;
    void DrawDragImage(ObjectValue grip, ObjectValue second) override;
    void EraseDragImage(ObjectValue grip, ObjectValue second) override;
    void BeginDrag(SelectionGrip* grip) override;
    int DropAt(SelectionGrip* grip, ObjectValue second) override;
    void DragGrip(SelectionGrip* focus, SelectionGrip* active, const win::POINT* offset) override;
    // The whole object moves: the bracket's grips, then the label's.
    void DragHandle(SelectionGrip* focus, SelectionGrip* active, const win::POINT* offset) override;
    void SetCursor(ObjectValue view, ObjectValue handle) override;
    // The label's size for the label's grip, else the line width.
    int Nudge(ScoreView* view, int direction, int amount) override;
    // 42206 and 42207: a thicker or thinner line.
    int OnCommand(SelectionGrip* grip, SelectionGrip* second, std::uint32_t command,
                  ObjectValue parameter) override;
    ScoreObject* Clone(ScoreDocument* source, ScoreDocument* target) override;
    int CopyFrom(ScoreDocument* target, ScoreDocument* source, TextBearingObject* from) override;
    void AdjustForMeasureEdit(int measureIndex, int first, int last, int deleting) override;

    // The label's page point, and the label anchored at a page point, as
    // its owner reads positions.
    int LabelPoint(ScoreView* view, win::POINT* out);
    void PlaceLabel(ScoreView* view, const win::POINT& at);

    BracketLine bracket{};

  protected:
    // The bytes the record keeps after the bracket (the repeat ending's).
    virtual int ReadTrailer(ScoreStream*) { return 1; }
    virtual int WriteTrailer(ScoreStream*) { return 0; }
    // A dragged handle moves the others as the class wants.
    virtual void MoveBracketHandle(SelectionGrip* head, SelectionGrip* dragged,
                                   const win::POINT* delta);
    // Stores the dragged chain: relocated to the measure its points lie in
    // when it hangs on a staff measure.
    int StoreDroppedChain(SelectionGrip* grip, ObjectValue second);

  public:
    // The same label, bracket and trailer: a dialog that changed nothing.
    virtual bool SameAs(const BracketTextObject& other) const;
};

// Stores the corners in the view's current system, staff and measure
// (the three pins held), wherever the points lie.
ObjectLocator StorePinnedCorners(BracketLine* line, ScoreView* view, ScoreObject* owner,
                                 const BracketCorners* corners, int voice);
// The document's line width for new brackets.
int DefaultBracketLineWidth(ScoreDocument* document);
// The font of new labels: the program's text face at the height and weight.
win::LOGFONTA BracketLabelFont(int height, int weight);

// Storage for new octave lines and measure ends, and for repeat endings
// (which also has the repeats analysed again); null when the pool is out.
ScoreObject* AllocScoreObject76(ScoreDocument* document, std::uint32_t type);
ScoreObject* AllocRepeatEndingObject(ScoreDocument* document);

// The place of a bracket from its corners: the system and staff its end
// point lies by on the view's page (never beyond the page's first or last
// system, nor its first or last visible staff), and the measure its start
// lies in. The view moves there. Without a current page, the view's place.
// A dropped repeat ending takes the measure whose barline lies nearest its
// start; `inMeasure` takes the measure the start lies in, as a click does.
ObjectLocator LocateBracketStart(ScoreObject* object, ScoreView* view,
                                 const BracketCorners* corners, int voice, bool inMeasure = false);

// The page x where a measure of the system starts (its barline), and where
// the opening signs of the system's first measure end.
int BracketMeasureX(ScoreView* view, ScoreSystem* system, int measure);
int BracketSignsEndX(ScoreView* view, ScoreSystem* system);

// The note a new bracket sign is hung on: the chord's first note; null
// when the chord already carries one of the type.
ScoreObject* BracketNoteFor(ScoreObject* note, std::uint32_t type, bool* refused);
