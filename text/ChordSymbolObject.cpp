/*
 * Turns a chord symbol's root, type and bass into a chord code, a printed name and the keys it
 * sounds, and keeps the symbol placed above its staff. The code selects a diagram from the
 * program-wide chord set, so methods that need diagram data or its height call
 * LoadChordSetOfDocument first. Playback enters through ChordKeysAtNote, which searches for the
 * symbol in force at a note and hands over to its ChordKeys. Placement works on anchor.dy, counted
 * from the staff's top line: PlaceOverChord sets it for one symbol, while AlignAllAfterDrag
 * spreads one symbol's height over the others. Copying and file access share one byte layout
 * through ChordBytes and SetChordBytes.
 */
#include "text/ChordSymbolObject.h"

#include "model/DocumentPool.h"
#include "model/MeasureColumn.h"
#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/Positions.h"
#include "model/ScorePage.h"
#include "model/ScoreDocument.h"
#include "model/ScoreStream.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "model/ViewAccess.h"
#include "notes/ChordNavigation.h"
#include "notes/TimedObject.h"
#include "render/SelectionGrip.h"
#include "model/ScoreSystem.h"
#include "shell/Options.h"
#include "text/ChordDrawing.h"
#include "text/ChordSets.h"
#include "text/TextServices.h"
#include "view/ScoreView.h"
#include "view/ViewServices.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Insert copies this into the carriedOption of a new symbol.
std::uint8_t gChordCarriedOption = 0;

namespace
{
constexpr std::uint8_t kUndoEdit = 1;
constexpr std::uint8_t kUndoChordMove = 6;
constexpr std::uint8_t kUndoChordAlign = 7;
// Chord codes of the built-in types by root letter and {none, sharp, flat}.
constexpr std::uint16_t kCodeOfRoot[7][3] = {
    {60, 76, 236},  {92, 108, 76},   {124, 140, 108}, {140, 156, 124},
    {172, 188, 156}, {204, 220, 188}, {236, 60, 220},
};
// Indexed by root letter in the order of kLetters, like the rows of kCodeOfRoot; the three must
// stay in step.
constexpr int kSemitoneOfLetter[7] = {0, 2, 4, 5, 7, 9, 11};
constexpr char kLetters[] = "CDEFGAB";
constexpr char kSharpChar = '#';
constexpr char kFlatChar = '@';
// Open-string keys of the string-name letters.
constexpr char kStringLetters[] = "CDEFGABcdefgab";
// Index for index with kStringLetters; a lower-case letter lies an octave above its capital, so E
// is 40 and e is 52.
constexpr int kStringKeys[14] = {36, 38, 40, 41, 43, 45, 47, 48, 50, 52, 53, 55, 57, 59};
// The name sits five staff spaces above the top staff line.
constexpr int kNameAboveStaff = -640;
constexpr int kStemTipGap = 128;
// The natural size of a 6-string, 4-fret diagram.
constexpr int kNaturalExtentWidth = 496;
constexpr int kNaturalExtentHeight = 519;
constexpr int kFarDistance = 32767;

// Returns 0 both for no accidental and for an out-of-range value, so callers can use the result as
// a test as well as a character.
char AccidentalChar(std::uint8_t accidental)
{
    return accidental == ChordAccidental::Sharp ? kSharpChar
           : accidental == ChordAccidental::Flat ? kFlatChar
                                                 : 0;
}

// A letter index past B reads as C, the same fallback NormalizedCode uses.
char LetterChar(std::uint8_t letter)
{
    return kLetters[letter < 7 ? letter : 0];
}

// Drops the first bracketed part ("[...]", else "{...}") of the text.
void RemovePrintingBrackets(char* text)
{
    // Curly brackets are looked for only when the text has no square one. "C7[alt]" becomes "C7",
    // and a bracket that is never closed leaves the text as it is.
    char open = '[', close = ']';
    char* start = std::strchr(text, open);
    if (!start)
    {
        open = '{';
        close = '}';
        start = std::strchr(text, open);
    }
    if (!start)
        return;
    char* end = std::strchr(start + 1, close);
    if (!end)
        return;
    // Source and target overlap, hence memmove; the extra byte carries the terminator along.
    std::memmove(start, end + 1, std::strlen(end + 1) + 1);
}

ChordSymbolObject* FirstChordSymbolIn(ObjectList* list)
{
    for (ScoreObject* o = list ? list->First() : nullptr; o; o = o->next)
        if (o->typeId == ObjectType::ChordSymbol)
            return static_cast<ChordSymbolObject*>(o);
    return nullptr;
}

int MeasureLength(ScoreDocument* document, int measure)
{
    // A measure outside the table falls back to column 0, and a missing column to the default
    // length, so callers get a usable length either way.
    if (measure < 0 || measure >= document->measureCapacity)
        measure = 0;
    MeasureColumn* column = MeasureColumnAt(document, measure);
    return column ? column->length : MeasureColumn::kDefaultLength;
}

struct NearestChord
{
    ChordSymbolObject* symbol = nullptr;
    int distance = INT_MAX;

    void Offer(ScoreObject* o, int tick)
    {
        // The strict comparison lets the first symbol offered win a tie. The starting distance
        // also acts as a limit: symbols at or beyond it are not taken.
        const int d = std::abs(o->Tick() - tick);
        if (d < distance)
        {
            distance = d;
            symbol = static_cast<ChordSymbolObject*>(o);
        }
    }
};
} // namespace

ChordSymbolObject::ChordSymbolObject(ScoreDocument*) : TextBearingObject(ObjectType::ChordSymbol)
{
    glyph = kDefaultChordCode;
    fontSlot = kChordNameQuickFont;
    flags |= kFromStaffLine;
}

// Adds the shared name and diagram choices to the base setup. The factory path uses the other
// constructor and leaves both fields at their defaults, to be filled by reading or copying.
ChordSymbolObject::ChordSymbolObject() : ChordSymbolObject(nullptr)
{
    showName = gLastIsIncludeName;
    showDiagram = gLastIsIncludeFrame;
}

ChordSymbolObject* ChordSymbolObject::Construct(void* memory)
{
    return memory ? new (memory) ChordSymbolObject() : nullptr;
}

ChordSymbolObject* ChordSymbolObject::ConstructForFactory(void* memory, ScoreDocument* document)
{
    return memory ? new (memory) ChordSymbolObject(document) : nullptr;
}

// Works on clamped copies and leaves the symbol unchanged; UpdateChordCode is the counterpart that
// stores the result.
std::uint16_t ChordSymbolObject::NormalizedCode() const
{
    const int letter = rootLetter > 6 ? 0 : rootLetter;
    const int accidental = rootAccidental > ChordAccidental::Flat ? 0 : rootAccidental;
    // Types below 16 use the table, whose roots lie 16 apart from C at 60: type 5 on D gives 92 +
    // 5 = 97. The highest such code is 236 + 15 = 251, below the 256 where the other form starts,
    // so the two ranges can't collide.
    if (chordType < 16)
        return static_cast<std::uint16_t>(kCodeOfRoot[letter][accidental] + chordType);
    // Other types put the semitone in the low four bits: type 20 on F sharp gives 16 * 20 + 6 =
    // 326.
    int semitone = kSemitoneOfLetter[letter] + (accidental == ChordAccidental::Sharp  ? 1
                                                : accidental == ChordAccidental::Flat ? -1
                                                                                      : 0);
    // C flat comes out as -1 and B sharp as 12; both must wrap to stay within the octave.
    if (semitone < 0)
        semitone = 11;
    else if (semitone > 11)
        semitone = 0;
    return static_cast<std::uint16_t>(16 * chordType + semitone);
}

// Stores the code and then repairs the root fields with the same fallbacks NormalizedCode applied,
// so the fields and the code agree afterwards.
void ChordSymbolObject::UpdateChordCode()
{
    glyph = NormalizedCode();
    if (rootLetter > 6)
        rootLetter = 0;
    if (rootAccidental > ChordAccidental::Flat)
        rootAccidental = ChordAccidental::None;
}

// Joins root, accidental, type name and, where it differs from the root, the bass: C sharp, type
// "m7" and bass G give "C#m7/G". In compact form blanks replace the signs, two after the root and
// one after the bass. The local buffer is ample, since a type name is at most 15 characters.
void ChordSymbolObject::BuildChordName(ScoreView* view, char* out, std::size_t size, int compact)
{
    if (!out || size == 0)
        return;
    ScoreDocument* document = view ? Views().Document(view) : nullptr;
    char type[sizeof ChordTypeRecord::name] = "";
    GetChordTypeName(document, NormalizedCode(), type, sizeof type);
    char text[64];
    int n = 0;
    text[n++] = LetterChar(rootLetter);
    if (const char c = AccidentalChar(rootAccidental))
    {
        if (compact)
        {
            text[n++] = ' ';
            text[n++] = ' ';
        }
        else
            text[n++] = c;
    }
    text[n] = '\0';
    std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), "%s", type);
    n = static_cast<int>(std::strlen(text));
    // Out-of-range accidentals count as none, so a damaged value doesn't make an equal bass look
    // different from the root.
    const std::uint8_t rootSign = AccidentalChar(rootAccidental) ? rootAccidental : 0;
    const std::uint8_t bassSign = AccidentalChar(bassAccidental) ? bassAccidental : 0;
    if (LetterChar(bassLetter) != LetterChar(rootLetter) || bassSign != rootSign)
    {
        text[n++] = '/';
        text[n++] = LetterChar(bassLetter);
        if (const char c = AccidentalChar(bassAccidental))
            text[n++] = compact ? ' ' : c;
        text[n] = '\0';
    }
    // Bracketed text is dropped only while drawing to a target; elsewhere the name keeps it.
    if (Views().DrawingToTarget())
        RemovePrintingBrackets(text);
    std::snprintf(out, size, "%s", text);
}

// Depends on the loaded set's fret count, so the right set must be loaded before the call: 4 frets
// give 482 and 5 give 594.
int ChordSymbolObject::NaturalDiagramHeight()
{
    return gChordSetHeader.fretCount * 112 + 34;
}

// Writes at most max keys, from the first sounding string on, and returns their count. Each key is
// the open string's key plus the diagram's position and the fret or barre, whichever is higher.
// The call also changes shared state: the current diagram and possibly the set's header.
int ChordSymbolObject::ChordKeys(ScoreView* view, int* keys, int max)
{
    if (!keys || max <= 0)
        return 0;
    ScoreDocument* document = view ? Views().Document(view) : nullptr;
    LoadChordSetOfDocument(document);
    SelectChordDiagram(this, document);
    UpdateChordCode();
    if (!gChordDiagrams)
        return 0;
    const ChordDiagram& diagram = *gCurrentChordDiagram;
    // String numbers count from 1, so a zero would make the loop start at index -1. The correction
    // stays in the shared header.
    if (gChordSetHeader.firstSoundingString == 0)
        gChordSetHeader.firstSoundingString = 1;
    // The count from the header is capped because frets and stringNames have room for six strings.
    const int strings = std::min<int>(gChordSetHeader.stringCount, kMaxChordStrings);
    const int barres = std::min<int>(diagram.barreCount & kBarreCountMask, kMaxChordBarres);
    int count = 0;
    for (int s = gChordSetHeader.firstSoundingString - 1; s < strings && count < max; ++s)
    {
        const int fret = diagram.frets[s];
        // Muted, not played, or a fret byte no diagram holds.
        if (fret > 5)
            continue;
        const char* name = gChordSetHeader.stringNames[s];
        const char* letter = name[0] ? std::strchr(kStringLetters, name[0]) : nullptr;
        // One string with an unknown name silences the whole chord: the result is 0 even if keys
        // were already stored.
        if (!letter)
            return 0;
        int key = kStringKeys[letter - kStringLetters];
        // A quote mark after the letter raises the string an octave: e is 52 and e' is 64.
        if (name[1] == '\'' || name[1] == '"')
            key += 12;
        // A firstFret of 0 or 1 means the diagram starts at the nut and adds nothing. On string e'
        // with firstFret 3 and fret 2, the key is 64 + 2 + 2 = 68.
        if (diagram.firstFret > 0)
            key += diagram.firstFret - 1;
        // Barre string numbers count from 1, hence s + 1. If two barres cover the string, the
        // later one in the record counts.
        int barre = 0;
        for (int b = 0; b < barres; ++b)
            if (diagram.barreFirstString[b] <= s + 1 && diagram.barreLastString[b] >= s + 1)
                barre = diagram.barreFret[b] - 1;
        key += fret > barre ? fret : barre;
        // Keys outside the MIDI range are left out without ending the chord.
        if (key >= 0 && key <= 127)
            keys[count++] = key;
    }
    return count;
}

// A symbol on the note itself wins. Otherwise the search starts at the note's staff and goes
// towards staff 1, trying this measure and then the one before on each staff, and ends at the
// first staff that yields a symbol. The result is 0 when none is found.
int ChordKeysAtNote(TimedObject* note, ScoreView* view, int staff, int measure, int* keys, int max)
{
    ScoreDocument* document = view ? Views().Document(view) : nullptr;
    if (!note || !document || !keys || max <= 0)
        return 0;
    if (ChordSymbolObject* own = FirstChordSymbolIn(note->attached))
        return own->ChordKeys(view, keys, max);
    ScoreObject* after = NextAfterChord(note);
    // Symbols at or after the next note's tick belong to later music. For a note at 480 followed
    // by one at 960, a symbol at 600 can still be chosen, at distance 120, but one at 960 can't.
    const int limit = IsNoteOrRest(after) ? after->Tick() : MeasureLength(document, measure);
    for (int s = std::min(staff, document->staffCount); s >= 1; --s)
    {
        NearestChord nearest;
        StaffMeasure* cell = StaffMeasureAt(document, s, measure);
        if (cell)
        {
            for (ScoreObject* o = cell->FirstAttached(); o; o = o->next)
                if (o->typeId == ObjectType::ChordSymbol && o->Tick() < limit)
                    nearest.Offer(o, note->tick);
            // Symbols hanging on notes compete with those attached to the measure by the same
            // distance, but only voice 0 is searched here.
            for (ScoreObject* n = cell->FirstInVoice(0); n; n = n->next)
            {
                if (!IsNoteOrRest(n))
                    continue;
                for (ScoreObject* o = FirstChordSymbolIn(static_cast<TimedObject*>(n)->attached); o;
                     o = o->next)
                {
                    if (o->typeId != ObjectType::ChordSymbol)
                        continue;
                    if (o->Tick() >= limit)
                        break;
                    nearest.Offer(o, note->tick);
                }
            }
        }
        if (nearest.symbol)
            return nearest.symbol->ChordKeys(view, keys, max);
        // Measures count from 1, so the first has no predecessor to look in.
        if (measure - 1 >= 1)
        {
            NearestChord previous;
            previous.distance = kFarDistance;
            StaffMeasure* before = StaffMeasureAt(document, s, measure - 1);
            // Distance is taken from the end of the earlier measure, so its last symbol wins,
            // being the one still in force at the barline.
            const int length = MeasureLength(document, measure - 1);
            for (ScoreObject* o = before ? before->FirstAttached() : nullptr; o; o = o->next)
                if (o->typeId == ObjectType::ChordSymbol)
                    previous.Offer(o, length);
            if (previous.symbol)
                return previous.symbol->ChordKeys(view, keys, max);
        }
    }
    return 0;
}

// This order is also the file layout. SetChordBytes must mirror it index by index, or saved
// symbols and copies would have their fields swapped.
void ChordSymbolObject::ChordBytes(std::uint8_t out[kChordBytes]) const
{
    const std::uint8_t bytes[kChordBytes] = {chordType,      rootLetter,    bassLetter,
                                             rootAccidental, bassAccidental, carriedOption,
                                             showName,       showDiagram,   reserved,
                                             alignedOption};
    std::memcpy(out, bytes, kChordBytes);
}

void ChordSymbolObject::SetChordBytes(const std::uint8_t in[kChordBytes])
{
    chordType = in[0];
    rootLetter = in[1];
    bassLetter = in[2];
    rootAccidental = in[3];
    bassAccidental = in[4];
    carriedOption = in[5];
    showName = in[6];
    showDiagram = in[7];
    reserved = in[8];
    alignedOption = in[9];
}

// The base part is assigned first and a failure there leaves the chord fields untouched; an object
// of another type is refused.
int ChordSymbolObject::Assign(ScoreObject* other)
{
    if (!other || other->typeId != ObjectType::ChordSymbol || !TextBearingObject::Assign(other))
        return 0;
    std::uint8_t bytes[kChordBytes];
    static_cast<ChordSymbolObject*>(other)->ChordBytes(bytes);
    SetChordBytes(bytes);
    return 1;
}

int ChordSymbolObject::CopyFrom(ScoreDocument* target, ScoreDocument* source,
                                TextBearingObject* from)
{
    if (!from || from->typeId != ObjectType::ChordSymbol ||
        !TextBearingObject::CopyFrom(target, source, from))
        return 0;
    std::uint8_t bytes[kChordBytes];
    static_cast<ChordSymbolObject*>(from)->ChordBytes(bytes);
    SetChordBytes(bytes);
    return 1;
}

// The copy is created by the target document, which may differ from the source, and is null when
// there is no target or creation fails.
ScoreObject* ChordSymbolObject::Clone(ScoreDocument* source, ScoreDocument* target)
{
    auto* copy = target ? static_cast<ChordSymbolObject*>(target->CreateObject(ObjectType::ChordSymbol))
                        : nullptr;
    if (copy)
        copy->CopyFrom(target, source, this);
    return copy;
}

// The base part comes first in the stream, then the chord bytes, matching Write. A short read
// returns 0 before the chord fields are touched.
int ChordSymbolObject::Read(ScoreView* view, ScoreStream* in)
{
    if (!TextBearingObject::Read(view, in))
        return 0;
    // A chord symbol never owns a text.
    if ((flags & kOwnsText) && text)
        ReleaseText(view ? Views().Document(view) : nullptr);
    std::uint8_t bytes[kChordBytes];
    if (in->ReadBytes(bytes, kChordBytes) != kChordBytes)
        return 0;
    SetChordBytes(bytes);
    // The slot is fixed for symbols without a font of their own, whatever the base read into it.
    if (!(flags & kWinFont))
        fontSlot = kChordNameQuickFont;
    return 1;
}

// Success returns kChordBytes, not the total including the base part.
int ChordSymbolObject::Write(ScoreStream* out)
{
    if (!TextBearingObject::Write(out))
        return 0;
    std::uint8_t bytes[kChordBytes];
    ChordBytes(bytes);
    return out->WriteBytes(bytes, kChordBytes) == kChordBytes ? kChordBytes : 0;
}

// A zero in either dimension replaces both with the natural size. The defaults are stored in the
// symbol, so this happens even when size is null.
win::SIZE* ChordSymbolObject::Extent(win::SIZE* size, ScoreView*)
{
    if (imageWidth == 0 || imageHeight == 0)
    {
        imageWidth = kNaturalExtentWidth;
        imageHeight = kNaturalExtentHeight;
    }
    if (size)
        *size = {imageWidth, imageHeight};
    return size;
}

void ChordSymbolObject::Draw(ScoreView* view, int)
{
    DrawWithBounds(view, nullptr);
}

void ChordSymbolObject::DrawWithBounds(ScoreView* view, win::RECT* bounds)
{
    DrawChordSymbol(this, view, bounds);
}

// The command is in the low 16 bits. Reset aligns the other symbols to this one, the two move
// commands shift the name within the symbol, and the rest goes to the base class.
int ChordSymbolObject::OnCommand(SelectionGrip* grip, SelectionGrip* second,
                                 std::uint32_t command, ObjectValue parameter)
{
    const std::uint32_t id = command & 0xFFFF;
    if (id == TextCommand::ResetItemPosition)
        return AlignAllAfterDrag(grip ? grip->View() : nullptr);
    if (id != kChordMoveUpCommand && id != kChordMoveDownCommand)
        return TextBearingObject::OnCommand(grip, second, command, parameter);
    // The command counts as handled here, but the name offset of a symbol with its own font isn't
    // changed.
    if (flags & kWinFont)
        return 1;
    ScoreView* view = grip ? grip->View() : nullptr;
    ScoreDocument* document = view ? view->document : nullptr;
    // The step opens before the offset changes and closes after it, with the same codes at both
    // ends. Without a document the offset still changes, but outside any undo step.
    if (document)
        ScoreDocument::BeginUndoStep(document, view, kUndoEdit, ObjectType::ChordSymbol,
                                     kUndoChordMove);
    if (grip && view)
        InvalidateArea(view, &grip->bounds);
    SetNameOffset(NameOffset() + (id == kChordMoveUpCommand ? kChordNameStep : -kChordNameStep));
    if (document)
    {
        SetDocumentModified(document);
        ScoreDocument::EndUndoStep(document, view, kUndoEdit, ObjectType::ChordSymbol,
                                   kUndoChordMove);
    }
    return 1;
}

namespace
{
// Set while a drop runs: its FollowOwner is the guide-line snapping.
bool gChordDropping = false;
} // namespace

int ChordSymbolObject::DropAt(SelectionGrip* grip, ObjectValue second)
{
    // The base DropAt may call FollowOwner, which must then do the base snapping instead of
    // aligning the score. Leaving the flag set would disable alignment for later calls too.
    gChordDropping = true;
    const int moved = TextBearingObject::DropAt(grip, second);
    gChordDropping = false;
    return moved;
}

int ChordSymbolObject::FollowOwner(ObjectValue grip, ObjectValue second, ObjectValue deltaOut,
                                   ObjectValue reset)
{
    if (gChordDropping)
        return TextBearingObject::FollowOwner(grip, second, deltaOut, reset);
    auto* g = reinterpret_cast<SelectionGrip*>(grip);
    ScoreView* view = g ? g->View() : nullptr;
    if (!view)
        return 0;
    // The offset counts from the symbol's own staff, wherever the view
    // stands.
    PushViewLocation(view);
    // AlignAllAfterDrag reads system, staff and page from the view's location, so that is set to
    // the grip's place first and restored whatever the result.
    SetViewLocationFromLocator(view, &g->locator);
    const int aligned = AlignAllAfterDrag(view);
    PopViewLocation(view);
    return aligned;
}

// Takes this symbol's height above its staff line and gives it to the chord symbols on all staves
// from the view's page onwards. Only the vertical offset and the aligned option are passed on;
// ticks stay, so nothing moves sideways. Returns 0 without changes if the view has no document or
// system, or a note anchor can't be resolved.
int ChordSymbolObject::AlignAllAfterDrag(ScoreView* view)
{
    ScoreDocument* document = view ? view->document : nullptr;
    const ScoreSystem* system = view ? view->location.system : nullptr;
    if (!document || !system)
        return 0;
    LoadChordSetOfDocument(document);
    win::POINT point{};
    if (OwnerKind() == OwnerKindOf::NoteOrRest)
    {
        if (!AnchorToPoint(view, &point, &anchor))
            return 0;
    }
    else
        AnchoredPositionsToPoints(view, OwnerKind(), &point, &anchor, 1);
    const int staffIndex = view->location.staffIndex;
    const int staffLine =
        system->y + (system->staffOffsets && staffIndex >= 0 ? system->staffOffsets[staffIndex] : 0);
    // Relative to the staff line, so the same value fits staves at other heights on the page.
    const int offset = point.y - staffLine;
    const int diagram = NaturalDiagramHeight();
    // Inside an open step (a Reset or a note drag) the edit is part of it.
    const bool ownStep = !document->pool || !document->pool->stepOpen;
    // Opening a second step inside one already open would split a single user action; the matching
    // end below is skipped for the same reason.
    if (ownStep)
        ScoreDocument::BeginUndoStep(document, view, kUndoEdit, ObjectType::ChordSymbol,
                                     kUndoChordAlign);
    auto align = [&](ScoreObject* first) {
        for (ScoreObject* o = first; o; o = o->next)
        {
            if (o->typeId != ObjectType::ChordSymbol)
                continue;
            auto* other = static_cast<ChordSymbolObject*>(o);
            other->flags |= kFromStaffLine;
            other->alignedOption = alignedOption;
            int dy = offset;
            // Names are to line up, not tops, so a symbol with a diagram starts higher by the
            // diagram's height. With 4 frets and an offset of -158 for a bare name, one with a
            // diagram gets -158 - 482 = -640.
            if (!showDiagram && other->showDiagram)
                dy -= diagram;
            else if (showDiagram && !other->showDiagram)
                dy += diagram;
            other->anchor.dy = static_cast<std::int16_t>(dy);
            SetDocumentModified(document);
        }
    };
    // From the view's page on: its first measure to the last.
    const ScorePage* page = view->location.page;
    // Without a page the walk starts at measure 1, and it never starts below that.
    const int firstMeasure = std::max<int>(page ? page->firstMeasure : 1, 1);
    for (int s = 1; s <= document->staffCount; ++s)
        for (int m = firstMeasure; m <= document->measureCount; ++m)
        {
            StaffMeasure* cell = StaffMeasureAt(document, s, m);
            if (!cell)
                continue;
            // Symbols can hang on the measure itself or on notes and rests, so both kinds of list
            // are walked, the latter in every voice.
            align(cell->FirstAttached());
            for (int v = 0; v < StaffMeasure::kVoices; ++v)
                for (ScoreObject* n = cell->FirstInVoice(v); n; n = n->next)
                    if (IsNoteOrRest(n) && static_cast<TimedObject*>(n)->attached)
                        align(static_cast<TimedObject*>(n)->attached->First());
        }
    if (ownStep)
        ScoreDocument::EndUndoStep(document, view, kUndoEdit, ObjectType::ChordSymbol,
                                   kUndoChordAlign);
    RepaintViewsSharingPages(view);
    return 1;
}

void ChordSymbolObject::OnChanged(ObjectValue view)
{
    PlaceOverChord(reinterpret_cast<ScoreView*>(view));
}

// Sets the default height, raised where needed to clear the stem of the owning chord. The
// staff-line flag is set even when the view is incomplete and the offset can't be worked out.
void ChordSymbolObject::PlaceOverChord(ScoreView* view)
{
    flags |= kFromStaffLine;
    if (!view || !view->document || !view->location.system)
        return;
    LoadChordSetOfDocument(view->document);
    // The staff's place in the system: the line the anchor's dy counts from.
    const ScoreSystem* system = view->location.system;
    const int staffIndex = view->location.staffIndex;
    const int staffTop =
        system->y + (system->staffOffsets && staffIndex >= 0 ? system->staffOffsets[staffIndex] : 0);
    int offset = kNameAboveStaff;
    if (auto* note = static_cast<TimedObject*>(OwningNoteOrRest(this)))
    {
        auto* first = static_cast<TimedObject*>(FirstChordNote(note));
        win::POINT head{};
        if (first && first->AnchorPoint(view, &head))
        {
            // The stem tip relative to the staff top, less the gap: staff top 2000, head at 1700
            // and stemLength -448 give -448 + 1700 - 2000 - 128 = -876. Being above -640, it
            // replaces the default; a lower tip leaves the default in force.
            const int tip = first->stemLength + head.y - staffTop - kStemTipGap;
            if (tip < kNameAboveStaff + 1)
                offset = tip;
        }
        // Keeps the symbol at its note's time even when no head position was found.
        anchor.tick = note->tick;
    }
    // dy is the symbol's top, so a bare name goes lower by the diagram's height: with 4 frets,
    // -640 + 482 = -158. This is the same relation AlignAllAfterDrag keeps between the two forms.
    anchor.dy = static_cast<std::int16_t>(showDiagram == 1 ? offset
                                                           : offset + NaturalDiagramHeight());
}
