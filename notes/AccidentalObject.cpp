/*
 * Keeps, draws, measures and stores the accidental shown before a note head. The note's accidental
 * code decides whether anything appears and which glyph is drawn; the object adds the horizontal
 * offset and the hidden, parentheses and by-hand flags. GetNoteAccidental links a new object into
 * the note's attached list and then calls FollowNoteCode, which sets glyph, extents and automatic
 * offset together. Drawing and bounds share one routine, so both pass the same visibility tests
 * and use the same glyph run. A drag sets the by-hand flag, which keeps later code changes from
 * recomputing the offset until OnChanged clears it.
 */
#include "notes/AccidentalObject.h"

#include "model/DocumentPool.h"
#include "model/DocumentSettings.h"
#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/RecordBytes.h"
#include "model/ScoreDocument.h"
#include "model/ScorePage.h"
#include "model/Staff.h"
#include "notes/AccidentalCommands.h"
#include "notes/NoteServices.h"
#include "notes/PitchModel.h"
#include "notes/TimedObject.h"
#include "render/DocumentFonts.h"
#include "render/DrawingModes.h"
#include "render/GlyphMetrics.h"
#include "render/MusicFonts.h"
#include "render/SelectionGrip.h"
#include "render/StaffMetrics.h"
#include "render/ViewFontContext.h"
#include "view/CurrentPage.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace
{
constexpr int kOpenParenthesisGlyph = 40;
constexpr int kCloseParenthesisGlyph = 41;
constexpr int kNormalWeight = 400;
constexpr std::uint8_t kSymbolCharset = 2;
constexpr int kAccidentalObjectWholeCode = 12;
constexpr int kAccidentalObjectBreveCode = 13;
constexpr int kWholeHeadGlyph = 'F';
constexpr int kBreveHeadGlyph = 'E';
constexpr int kBlackHeadGlyph = 'H';
// The low three bits of the stored word are flags, which leaves 13 bits for the offset: 0x1FFF
// shifted left by 3 is 0xFFF8 and still fits in 16 bits.
constexpr std::int16_t kLargestWordOffset = 0x1FFF;
// Undo step codes of accidental edits and of resetting a position.
constexpr std::uint8_t kUndoKind = 1;
constexpr std::uint8_t kUndoEdit = 2;
constexpr std::uint8_t kUndoReset = 7;

// An empty configured name falls back to the program's own music font. The structure starts
// zeroed, so fields not set here stay 0, and a name too long for the face buffer is cut and still
// terminated.
win::LOGFONTA MusicLogFont()
{
    win::LOGFONTA font{};
    std::snprintf(font.lfFaceName, sizeof font.lfFaceName, "%s",
                  gMusicFontName[0] ? gMusicFontName : kOwnMusicFontName);
    font.lfHeight = kMusicFontHeight;
    font.lfWeight = kNormalWeight;
    font.lfCharSet = kSymbolCharset;
    return font;
}

const GlyphMetricsEntry* GlyphsOf(ScoreDocument* document)
{
    DocumentMusicFont* font = document ? MusicFontOfDocument(document) : nullptr;
    return font ? font->glyphs : nullptr;
}

// Returns 0 without a document font or for a glyph outside 1 to kGlyphCodes - 1, so offset sums go
// on without that part instead of failing.
int GlyphWidth(ScoreDocument* document, int glyph)
{
    const GlyphMetricsEntry* glyphs = GlyphsOf(document);
    return glyphs && glyph > 0 && glyph < kGlyphCodes ? glyphs[glyph].width : 0;
}

int GlyphHalfWidth(ScoreDocument* document, int glyph)
{
    const GlyphMetricsEntry* glyphs = GlyphsOf(document);
    return glyphs && glyph > 0 && glyph < kGlyphCodes ? glyphs[glyph].halfWidth : 0;
}

int AccidentalGap(ScoreDocument* document)
{
    return document ? document->settings.fixedMetrics[DocumentSettings::Accident] : 0;
}

int ValidCode(int code)
{
    return code >= AccidentalCode::Sharp && code <= AccidentalCode::Natural ? code : 0;
}

ScoreView* ViewOf(ObjectValue value)
{
    return reinterpret_cast<ScoreView*>(value);
}

// How far a whole or breve head reaches left of a black head's place.
int WholeHeadAdjustment(ScoreDocument* document, const TimedObject* note)
{
    // Only head kind 0 with a duration code of 12 or more is shifted; 13 and up measure the breve
    // head. Half the extra width is taken: a wide head of 30 against a black head of 20 gives 5. A
    // wide head narrower than the black one gives 0.
    if (note->noteheadKind != 0 || note->durationCode < kAccidentalObjectWholeCode)
        return 0;
    const int wide =
        note->durationCode >= kAccidentalObjectBreveCode ? kBreveHeadGlyph : kWholeHeadGlyph;
    return std::max(0, (GlyphWidth(document, wide) - GlyphWidth(document, kBlackHeadGlyph)) / 2);
}

void GrowRect(win::RECT* rect, int left, int top, int right, int bottom)
{
    // A rectangle with neither width nor height counts as not yet set and is replaced. Merging
    // with it would stretch the result to its old corner, for example to 0,0 for a zeroed
    // rectangle.
    if (rect->left == rect->right && rect->top == rect->bottom)
    {
        *rect = {left, top, right, bottom};
        return;
    }
    rect->left = std::min<int>(rect->left, left);
    rect->top = std::min<int>(rect->top, top);
    rect->right = std::max<int>(rect->right, right);
    rect->bottom = std::max<int>(rect->bottom, bottom);
}

bool InLayoutPageRange(ScoreView* view)
{
    // Without a layout page, or with a page whose measure range is not usable, the measure counts
    // as in range and drawing goes on. Both ends of a usable range are included.
    const ScorePage* page = view->layoutPage;
    if (!page || page->firstMeasure <= 0 || page->lastMeasure < page->firstMeasure)
        return true;
    const int measure = view->location.measureIndex;
    return measure >= page->firstMeasure && measure <= page->lastMeasure;
}
} // namespace

AccidentalObject* AccidentalObject::ConstructForFactory(void* memory, ScoreDocument* document)
{
    AccidentalObject* accidental = memory ? new (memory) AccidentalObject(document) : nullptr;
    if (!accidental)
        return nullptr;
    accidental->flags = kNewFlags;
    accidental->anchor.dy = 0;
    return accidental;
}

bool AccidentalObject::RegisterMusicFont(ScoreDocument* document)
{
    if (!document)
        return false;
    // The slot is changed only on success. It is kept in one byte, so the font table's indexes
    // have to fit in that.
    const win::LOGFONTA font = MusicLogFont();
    const int slot = AddDocumentFont(document, &font, 0, 0);
    if (slot < 0)
        return false;
    fontSlot = static_cast<std::uint8_t>(slot);
    return true;
}

void AccidentalObject::TakeGlyphExtents(ScoreDocument* document)
{
    const GlyphMetricsEntry* glyphs = GlyphsOf(document);
    if (!glyphs || glyph == 0 || glyph >= kGlyphCodes)
    {
        imageWidth = imageHeight = 0;
        return;
    }
    imageWidth = glyphs[glyph].width;
    imageHeight = glyphs[glyph].metrics.m[kGlyphBlackHeight];
}

// SetCode ignores codes outside 1 to 5, so the glyph has to be cleared here or the old one would
// remain. Code 3 gives 218 + 3 - 1 = 220. The extents are read from the glyph and therefore come
// after it. A by-hand offset is left as it is.
void AccidentalObject::FollowNoteCode(ScoreDocument* document, int code)
{
    if (ValidCode(code))
        SetCode(code);
    else
        glyph = 0;
    TakeGlyphExtents(document);
    if (!PlacedByHand())
        anchor.dx = static_cast<std::int16_t>(OffsetX(document));
}

void AccidentalObject::SetParenthesised(bool on)
{
    // The whole nibble is replaced while the other flags stay. On stores 1 shifted by 8, that is
    // 0x0100; Parenthesised accepts any non-zero nibble.
    flags = static_cast<std::uint16_t>((flags & ~kAttributeNibble) |
                                       (on ? kParenthesised << kAttributeShift : 0));
}

ScoreObject* AccidentalObject::Note() const
{
    return OwningNoteOrRest(const_cast<AccidentalObject*>(this));
}

int AccidentalObject::OffsetX(ScoreDocument* document)
{
    // Negative values lie left of the head. With a gap of 10, a stem of 2 and a head of 20, a
    // flipped head on a down stem gives -10 + 2 - 20 = -28.
    int x = -AccidentalGap(document);
    const auto* note = static_cast<const TimedObject*>(Note());
    if (note && note->headFlipped && !note->stemUp)
    {
        const int stem = document ? document->settings.fixedMetrics[DocumentSettings::StemWid] : 0;
        const DocumentMusicFont* font = document ? MusicFontOfDocument(document) : nullptr;
        const int head = font ? font->noteheadWidths[0][kNoteheadBlack] : 0;
        x += stem - head;
    }
    // When the note itself has parentheses, only the opening one stands before the accidental, so
    // only its width is added; Render and DisplayText make the same choice. With a gap of 10 and
    // parentheses 5 wide, the accidental's own pair gives -20 and the note's gives -15.
    const bool noteParentheses = note && note->parentheses;
    if (Parenthesised() || noteParentheses)
    {
        x -= GlyphWidth(document, kOpenParenthesisGlyph);
        if (!noteParentheses)
            x -= GlyphWidth(document, kCloseParenthesisGlyph);
    }
    return x;
}

std::uint16_t AccidentalObject::FileWord() const
{
    // Widening to int before abs keeps the most negative 16-bit offset valid, and the limit keeps
    // the shift inside the word. An offset of -12 placed by hand becomes 12 * 8 + 4 = 100.
    const int magnitude = std::min<int>(std::abs(static_cast<int>(anchor.dx)), kLargestWordOffset);
    std::uint16_t word = static_cast<std::uint16_t>(magnitude << kWordOffsetShift);
    if (flags & kHidden)
        word |= kWordHidden;
    if (Parenthesised())
        word |= kWordParentheses;
    if (PlacedByHand())
        word |= kWordPlacedByHand;
    return word;
}

void AccidentalObject::TakeFileWord(std::uint16_t word, int version)
{
    anchor.dy = 0;
    // The older word is a signed offset with no flag bits, so the object's flags are not touched.
    if (version < kWordVersion)
    {
        anchor.dx = static_cast<std::int16_t>(word);
        return;
    }
    // The word holds no sign, and the offset is read back as left of the head: 100 gives -(100 >>
    // 3) = -12, and its bit 4 sets the by-hand flag. The three flags are cleared first, so none
    // set earlier survives a word that lacks it.
    anchor.dx = static_cast<std::int16_t>(-(word >> kWordOffsetShift));
    flags = static_cast<std::uint16_t>(flags & ~(kHidden | kAttributeNibble | kPlacedByHand));
    if (word & kWordHidden)
        flags |= kHidden;
    if (word & kWordParentheses)
        flags |= kParenthesised << kAttributeShift;
    if (word & kWordPlacedByHand)
        flags |= kPlacedByHand;
    if (version < kOwnFontVersion)
        flags |= kWinFont | kMusicFontSubstitution;
}

int AccidentalObject::Write(ScoreStream* out)
{
    return WriteU16(out, FileWord()) ? 2 : 0;
}

int AccidentalObject::Read(ScoreView*, ScoreStream* in)
{
    std::uint16_t word = 0;
    if (!ReadU16(in, &word))
        return 0;
    // The layout of the word depends on the version of the file being read, taken from a global
    // that must be set before this call. A failed read returns earlier and leaves the object
    // unchanged.
    TakeFileWord(word, gReadingFileVersion);
    return 1;
}

void AccidentalObject::Draw(ScoreView* view, int)
{
    Render(view, nullptr);
}

void AccidentalObject::DrawWithBounds(ScoreView* view, win::RECT* bounds)
{
    // Render takes a null rectangle as the request to draw, so a missing one must stop here or a
    // measuring call would paint.
    if (bounds)
        Render(view, bounds);
}

void AccidentalObject::Render(ScoreView* view, win::RECT* bounds)
{
    if (!view || !view->location.staff || !view->location.staffMeasure)
        return;
    auto* note = static_cast<TimedObject*>(Note());
    if (!note || note->typeId != ObjectType::Note)
        return;
    if ((note->hidden && !gShowHidden) || note->noteheadKind >= TimedObject::kRestHead)
        return;
    if (!InLayoutPageRange(view) || ((flags & kHidden) && !gShowHidden))
        return;
    // The code is read from the note and not from this object's glyph, so the drawing follows the
    // note even if FollowNoteCode has not been called since the code changed.
    const int code = ValidCode(note->accidentalCode);
    if (!code)
        return;
    ScoreDocument* document = view->document;
    const int accidentalGlyph = kFirstAccidentalGlyph + code - 1;
    std::uint8_t glyphs[3];
    int count = 0;
    const bool parentheses = Parenthesised() || note->parentheses;
    if (parentheses)
        glyphs[count++] = kOpenParenthesisGlyph;
    glyphs[count++] = static_cast<std::uint8_t>(accidentalGlyph);
    // At most three glyphs are collected, which is the size of the array. The closing one is left
    // out when the parentheses belong to the note.
    if (parentheses && !note->parentheses)
        glyphs[count++] = kCloseParenthesisGlyph;

    const int percent = view->location.staff->sizePercent;
    // The offset is reduced by half the accidental's width before scaling: -10 with a half width
    // of 4 gives -14. Room for parentheses is already in the offset from OffsetX, so the run
    // starts at its first glyph.
    const int offset = AtSizeClass(note, anchor.dx - GlyphHalfWidth(document, accidentalGlyph));
    const int x =
        NoteX(note, view) + ScaleToStaff(percent, offset) - WholeHeadAdjustment(document, note);
    const int y = NoteY(note, view);

    // Each glyph's box is merged in turn. The box uses the glyph's width, but the next one starts
    // after its advance, which may differ. Without metrics all sizes are 0. This path returns
    // before any device context is used.
    if (bounds)
    {
        win::RECT* rect = bounds;
        const GlyphMetricsEntry* metrics = GlyphsOf(document);
        int left = x;
        for (int i = 0; i < count; ++i)
        {
            const GlyphMetricsRecord m =
                metrics ? metrics[glyphs[i]].metrics : GlyphMetricsRecord{};
            const int width = metrics ? metrics[glyphs[i]].width : 0;
            GrowRect(rect, left, y - m.m[4], left + width, y + m.m[kGlyphDepth]);
            left += m.m[kGlyphAdvance];
        }
        return;
    }
    // A hidden accidental reaches this point only while hidden items are shown, and is then greyed
    // like one in a voice that is not visible.
    const bool greyed =
        (flags & (kHidden | kGrey)) || !ScoreView::IsVoiceVisible(view, note->Voice(view));
    // This object has to live until the glyphs are drawn, so it must stay in the same block as the
    // draw call.
    GreyedDrawScope greyedScope(view, ViewFontDCs(view).outputDC, greyed);
    DrawMusicGlyphs(view, note, glyphs, count, x, y, note->size);
}

const char* AccidentalObject::DisplayText(ScoreView*)
{
    // One buffer serves all objects, so the text lasts only until the next call. The longest
    // result is three characters and the terminator.
    static char text[4];
    const auto* note = static_cast<const TimedObject*>(Note());
    const bool noteParentheses = note && note->parentheses;
    int n = 0;
    const bool parentheses = Parenthesised() || noteParentheses;
    if (parentheses)
        text[n++] = '(';
    text[n++] = static_cast<char>(glyph & 0xff);
    if (parentheses && !noteParentheses)
        text[n++] = ')';
    text[n] = 0;
    return text;
}

void AccidentalObject::OnChanged(ObjectValue value)
{
    ScoreView* view = ViewOf(value);
    // With the flag cleared, later code changes recompute the offset again. The value is a view
    // pointer carried as an integer; when it is null the record document supplies the metrics.
    flags = static_cast<std::uint16_t>(flags & ~kPlacedByHand);
    anchor.dy = 0;
    anchor.dx = static_cast<std::int16_t>(OffsetX(view ? view->document : gRecordDocument));
}

int AccidentalObject::FollowOwner(ObjectValue gripValue, ObjectValue, ObjectValue deltaOut,
                                  ObjectValue)
{
    auto* grip = reinterpret_cast<SelectionGrip*>(gripValue);
    ScoreView* view = grip ? grip->View() : nullptr;
    ScoreDocument* document = view ? view->document : nullptr;
    // The step opens before the position changes and closes with the same kind, type and code. The
    // document is marked modified even when the result is 0.
    ScoreDocument::BeginUndoStep(document, view, kUndoKind, static_cast<std::uint8_t>(typeId),
                                 kUndoReset);
    const bool moved = ReplaceAndShiftGrips(grip, view, deltaOut);
    if (document)
        SetDocumentModified(document);
    ScoreDocument::EndUndoStep(document, view, kUndoKind, static_cast<std::uint8_t>(typeId),
                               kUndoReset);
    return moved ? 1 : 0;
}

SelectionGrip* AccidentalObject::MakeGrips(ScoreView* view)
{
    // The text-bearing handles, with the pointer left where it is while a
    // drag is held to one direction.
    SelectionGrip* head = TextBearingObject::MakeGrips(view);
    for (SelectionGrip* g = head; g; g = g->next)
        g->flags |= kGripPointerStays;
    return head;
}

void AccidentalObject::DragGrip(SelectionGrip* focus, SelectionGrip* active,
                                const win::POINT* offset)
{
    if (!offset)
        return;
    // Sideways only.
    const win::POINT sideways{offset->x, 0};
    TextBearingObject::DragGrip(focus, active, &sideways);
    // Set for any drag with an offset, even a zero one, so FollowNoteCode keeps the position from
    // here on.
    flags |= kPlacedByHand;
}

void AccidentalObject::ConstrainDrag(SelectionGrip* grip, win::POINT* point)
{
    ScoreView* view = grip ? grip->View() : nullptr;
    if (!view || !point)
        return;
    // The pointer and the insertion point follow the point's height.
    if (view->insertionPoint.y != point->y)
        MoveMouseAndLocate(view, view->insertionPoint.x, point->y);
}

int AccidentalObject::DropAt(SelectionGrip* grip, ObjectValue second)
{
    ScoreView* view = grip ? grip->View() : nullptr;
    ScoreObject* note = Note();
    // With the notes tool active and an accidental button selected, a drop edits the note instead
    // of moving the accidental. A button code of 0 also counts; only a negative one falls through
    // to the move.
    if (view && note && gNotesToolIsMain && AccidentalCodeOfButton(SelectedAccidentalButton()) >= 0)
    {
        ScoreDocument* document = view->document;
        ScoreDocument::BeginUndoStep(document, view, kUndoKind, ObjectType::Accidental, kUndoEdit);
        const int changed = ApplyAccidentalButton(note, view, SelectedAccidentalButton());
        if (changed && document)
            SetDocumentModified(document);
        ScoreDocument::EndUndoStep(document, view, kUndoKind, ObjectType::Accidental, kUndoEdit);
        return changed;
    }
    // The base class may rewrite the whole anchor, so the old one is kept. Afterwards only the new
    // dx survives: word0 and tick are put back and dy is zeroed. A drop that leaves dx unchanged
    // does not set the by-hand flag.
    const AnchoredPosition before = anchor;
    const int moved = TextBearingObject::DropAt(grip, second);
    anchor.dy = 0;
    anchor.word0 = before.word0;
    anchor.tick = before.tick;
    if (anchor.dx != before.dx)
        flags |= kPlacedByHand;
    return moved;
}

int AccidentalObject::DeleteSelected(ScoreView* view, ScoreObject*, ObjectValue, ObjectValue)
{
    // While objects are being discarded the note's code must stay, since this is not a user's
    // deletion.
    if (gDiscardingObjects)
        return 1;
    auto* note = static_cast<TimedObject*>(Note());
    if (!note || !note->accidentalCode)
        return 1;
    // Kept before clearing, because the propagation needs the old code and the note already holds
    // 0 by then.
    const int previous = note->accidentalCode;
    note->accidentalCode = 0;
    PropagateNoteAccidental(note, view, previous);
    if (view && view->document)
        SetDocumentModified(view->document);
    return 1;
}

ScoreObject* AccidentalObject::Clone(ScoreDocument* source, ScoreDocument* target)
{
    if (!target)
        return nullptr;
    // The copy is created by the target document so that it belongs there; CopyFrom takes the
    // target before the source.
    auto* copy = static_cast<AccidentalObject*>(target->CreateObject(ObjectType::Accidental));
    if (!copy)
        return nullptr;
    copy->CopyFrom(target, source, this);
    return copy;
}

ScoreObject* GetNoteAccidental(ScoreObject* note, ScoreDocument* document)
{
    if (!IsNoteOrRest(note))
        return nullptr;
    auto* timed = static_cast<TimedObject*>(note);
    if (ScoreObject* found = FindAttachedObject(note, ObjectType::Accidental, 0))
        return found;
    if (!document || !document->pool)
        return nullptr;
    // Creating the list and the object is kept out of undo. The former value is put back rather
    // than 0, so a suspension begun by the caller stays in force, and this happens before the
    // failure return.
    DocumentPool* pool = document->pool;
    const std::uint8_t suspended = pool->undoSuspended;
    pool->undoSuspended = 1;
    // The shared placeholder counts as no list and is replaced by a list of the note's own before
    // anything is linked in.
    if (!timed->attached || timed->attached == kPlaceholderList)
        timed->attached = NewObjectList(document, note);
    auto* accidental =
        timed->attached
            ? static_cast<AccidentalObject*>(document->CreateObject(ObjectType::Accidental))
            : nullptr;
    pool->undoSuspended = suspended;
    if (!accidental)
        return nullptr;
    timed->attached->previous = note;
    accidental->anchor.dx = static_cast<std::int16_t>(-AccidentalGap(document));
    accidental->anchor.dy = 0;
    InsertChainAfter(LastInChain(timed->attached), accidental);
    // Must follow the insertion: OffsetX finds the note through the attached list, and without it
    // would miss a flipped head or the note's parentheses.
    accidental->FollowNoteCode(document, timed->accidentalCode);
    return accidental;
}

std::uint16_t DefaultAccidentalWord(ScoreDocument* document)
{
    // Gives the same word as FileWord for an unflagged accidental at the plain gap: a gap of 10
    // becomes 80.
    const int gap = std::min<int>(std::abs(AccidentalGap(document)), kLargestWordOffset);
    return static_cast<std::uint16_t>(gap << AccidentalObject::kWordOffsetShift);
}
