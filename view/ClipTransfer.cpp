/*
 * Turns the score clipboard into a flat run of bytes and back, so that another running instance
 * can paste what was copied here. Writing puts out a header, then an optional score block with its
 * range, then optional notes; reading walks the same order, so the two sides must change together.
 * What is read is first built as a loose score in a ReadClip, and the clipboard globals are
 * replaced once the whole copy has been accepted. The notes live in that loose score's pool, so a
 * copy without a block still gets a small empty score to hold them.
 */
#include "view/ClipTransfer.h"

#include "model/DocumentPool.h"
#include "model/FileIO.h"
#include "model/ObjectChains.h"
#include "model/RecordBytes.h"
#include "model/ScoreDocument.h"
#include "model/ScoreLoad.h"
#include "model/ScoreSave.h"
#include "model/StaffMeasure.h"
#include "model/StaffMeasureRecords.h"
#include "notes/AccidentalObject.h"
#include "notes/NoteObject.h"
#include "notes/RestObject.h"
#include "model/UserServices.h"
#include "view/NewScoreView.h"
#include "view/ScoreClipboard.h"
#include "view/ScoreView.h"
#include "view/ViewServices.h"
#include "win/clipboard.h"

#include <cstring>

namespace
{

constexpr char kMagic[6] = {'V', 'L', 'C', 'L', 'I', 'P'};
// Bits of the header's flags byte; a copy that holds both parts carries 3.
constexpr std::uint8_t kHasBlock = 1;
constexpr std::uint8_t kHasNotes = 2;
// The widest values of the count fields they guard: 16 bits for the chords of a voice, 8 bits for
// the notes of a chord.
constexpr std::size_t kMaxChords = 0xFFFF;
constexpr std::size_t kMaxNotesInChord = 0xFF;
constexpr int kHighestKey = 127;

// The last foreign copy taken in (or refused), so that it is read once, and
// the last copy this program offered, which is its own.
std::vector<std::uint8_t> gLastForeign;
std::vector<std::uint8_t> gLastOffered;

// Each list is preceded by its length, so a chain is walked once to count it and again to write
// it. A staff gives its kind and then one chord list per voice, an empty voice being a count of 0;
// ReadNotes relies on that fixed number of lists.
bool WriteNotes(ScoreFileWriter* out)
{
    std::uint8_t staves = 0;
    for (NoteClipStaff* s = gNoteClipboard; s; s = s->next)
        ++staves;
    if (!out->U8(staves))
        return false;
    for (NoteClipStaff* s = gNoteClipboard; s; s = s->next)
    {
        if (!out->U8(s->staffKind))
            return false;
        for (NoteClipNode* chain : s->first)
        {
            std::size_t chords = 0;
            for (NoteClipNode* c = chain; c; c = c->nextChord)
                ++chords;
            // Tested before the cast: 65536 chords would otherwise go out as 0, and the reader
            // would take the chord data for the next list.
            if (chords > kMaxChords || !out->U16(static_cast<std::uint16_t>(chords)))
                return false;
            for (NoteClipNode* c = chain; c; c = c->nextChord)
            {
                std::size_t notes = 0;
                for (NoteClipNode* n = c; n; n = n->nextInChord)
                    ++notes;
                if (notes > kMaxNotesInChord || !out->U8(static_cast<std::uint8_t>(notes)))
                    return false;
                // The chord's head node carries its first note itself, so the walk starts at c and
                // not at the node after it.
                for (NoteClipNode* n = c; n; n = n->nextInChord)
                {
                    std::uint8_t record[kNoteRecordSize];
                    PackNoteRecord(*n->note, n->note->typeId == ObjectType::Rest, {}, record);
                    if (!out->U8(n->midiKey) || !out->Bytes(record, sizeof record))
                        return false;
                }
            }
        }
    }
    return true;
}

// A clipboard score read from the bytes, with its notes, not yet in place.
struct ReadClip
{
    // Set as soon as a score exists, even if a later check fails, so that ReadClipData can find it
    // and destroy it.
    ScoreView* view = nullptr;
    NoteClipStaff* notes = nullptr;
    std::uint8_t staves = 0;
    std::uint16_t measures = 0;
    std::uint8_t voiceMask = 0;
    bool block = false;
};

// The document pointer is fetched first because the view that holds it is freed before the
// document; the document's pool goes last. A null view is accepted, since ReadAll can fail before
// it has made one.
void DestroyLoose(ScoreView* view)
{
    if (!view)
        return;
    ScoreDocument* document = view->document;
    DestroyView(view);
    FreeScoreView(view);
    if (document)
    {
        DestroyDocument(document);
        FreeDocumentPool(document);
    }
}

// The score is parsed straight from the reader's buffer: Here gives its start and Skip moves the
// reader past it, so that the notes can follow. A length larger than the bytes that remain is
// refused before anything is loaded.
ScoreView* ReadScore(ScoreFileReader* in)
{
    std::uint32_t length = 0;
    if (!in->U32(&length) || length > in->Remaining())
        return nullptr;
    const std::uint8_t* bytes = in->Here();
    if (!in->Skip(length))
        return nullptr;
    int error = 0;
    ScoreView* view = LoadScoreBytes(bytes, length, nullptr, &error);
    if (view && view->document && view->document->pool)
        view->document->pool->keepShadows = 0;
    return view;
}

// Stands in for the score of a notes-only copy, with one staff and one measure. The notes need a
// document pool to be allocated from, and WriteClipData gives nothing back while gClipboardView is
// null.
ScoreView* EmptyClipScore()
{
    DocumentSettings settings = gDefaultDocumentSettings;
    settings.staffCount = settings.newStaffCount = 1;
    settings.measureCount = 1;
    settings.measuresPerSystem = settings.systemsPerPage = 1;
    ScoreView* view = NewScoreView(settings, nullptr);
    if (view && view->document && view->document->pool)
        view->document->pool->keepShadows = 0;
    return view;
}

// Pool memory is overwritten with a fresh T, so the link fields start out null and the list code
// can test them. Null comes back when the pool has no memory to give; callers treat that like a
// corrupt copy.
template <typename T>
T* Alloc(ScoreDocument* document)
{
    auto* p = static_cast<T*>(document->pool->Alloc(sizeof(T)));
    if (p)
        *p = T{};
    return p;
}

// Builds a note or a rest from one key byte and one record; the record itself says which class it
// needs. Keys run from 0 to 127, so a byte of 128 refuses the copy. On failure the half-made
// object stays in the pool and goes when the loose score is destroyed.
TimedObject* ReadNote(ScoreFileReader* in, ScoreDocument* document, std::uint8_t* key)
{
    std::uint8_t record[kNoteRecordSize];
    if (!in->U8(key) || *key > kHighestKey || !in->Bytes(record, sizeof record))
        return nullptr;
    const bool isRest = NoteRecordIsRest(record, kCurrentFileVersion);
    TimedObject* note =
        isRest ? static_cast<TimedObject*>(
                     RestObject::ConstructForFactory(document->pool->Alloc(sizeof(RestObject))))
               : NoteObject::ConstructForFactory(document->pool->Alloc(sizeof(NoteObject)));
    if (!note)
        return nullptr;
    NoteRecordLinks links;
    UnpackNoteRecord(record, kCurrentFileVersion, note, &links);
    // A code that names no duration makes the copy corrupt.
    if (note->durationCode > TimedObject::kLongestCode)
        return nullptr;
    // The copy stands alone, outside any measure or beam, so the neighbour links are emptied. This
    // comes before GetNoteAccidental, so that nothing it hangs on the note is wiped.
    note->previous = note->next = nullptr;
    note->nextInBeam = note->previousInBeam = nullptr;
    note->attached = nullptr;
    if (isRest)
        note->accidentalCode = 0;
    else if (note->accidentalCode != 0)
    {
        // The record carries the accidental as a code, so its object has to be obtained again and
        // given that code.
        auto* accidental = static_cast<AccidentalObject*>(GetNoteAccidental(note, document));
        if (!accidental)
            return nullptr;
        accidental->SetCode(note->accidentalCode);
    }
    return note;
}

// Reads one voice. A count of 0 chords is an empty voice and succeeds, but a chord of 0 notes is
// refused, because a chord exists through its first node. With chords of 3 and 1 notes A, B, C and
// D, A leads to B and C by nextInChord and to D by nextChord, and tail ends at D.
bool ReadChain(ScoreFileReader* in, ScoreDocument* document, NoteClipStaff* staff, int voice)
{
    std::uint16_t chords = 0;
    if (!in->U16(&chords))
        return false;
    for (int c = 0; c < chords; ++c)
    {
        std::uint8_t notes = 0;
        if (!in->U8(&notes) || notes == 0)
            return false;
        NoteClipNode* chord = nullptr;
        for (int n = 0; n < notes; ++n)
        {
            auto* node = Alloc<NoteClipNode>(document);
            if (!node || !(node->note = ReadNote(in, document, &node->midiKey)))
                return false;
            if (!chord)
            {
                chord = node;
                // The tail spares a walk along the voice for each new chord; first is set by the
                // voice's first chord alone.
                if (staff->tail[voice])
                    staff->tail[voice]->nextChord = node;
                else
                    staff->first[voice] = node;
                staff->tail[voice] = node;
            }
            else
            {
                NoteClipNode* last = chord;
                while (last->nextInChord)
                    last = last->nextInChord;
                last->nextInChord = node;
            }
        }
    }
    return true;
}

bool ReadNotes(ScoreFileReader* in, ScoreDocument* document, NoteClipStaff** first)
{
    std::uint8_t staves = 0;
    if (!in->U8(&staves) || staves == 0)
        return false;
    NoteClipStaff** link = first;
    for (int s = 0; s < staves; ++s)
    {
        auto* staff = Alloc<NoteClipStaff>(document);
        if (!staff)
            return false;
        *link = staff;
        // The staff joins the list before it is filled, and link moves on to its own next field,
        // so the staves keep the order of the bytes.
        link = &staff->next;
        if (!in->U8(&staff->staffKind))
            return false;
        for (int voice = 0; voice < StaffMeasure::kVoices; ++voice)
            if (!ReadChain(in, document, staff, voice))
                return false;
    }
    return true;
}

// Fills the clip step by step and touches no clipboard global, so a false result leaves the
// current clipboard as it was.
bool ReadAll(ScoreFileReader* in, ReadClip* clip)
{
    char magic[sizeof kMagic];
    std::uint16_t version = 0;
    std::uint8_t flags = 0;
    // The tests run left to right, so each field is compared after it has been read. Flags of 1, 2
    // and 3 pass; 0 means an empty copy, and 4 or more sets a bit that has no meaning here. The
    // version must match exactly.
    if (!in->Bytes(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof magic) != 0 ||
        !in->U16(&version) || version != kClipDataVersion || !in->U8(&flags) || flags == 0 ||
        (flags & ~(kHasBlock | kHasNotes)))
        return false;
    clip->block = flags & kHasBlock;
    if (clip->block)
    {
        if (!in->U8(&clip->staves) || !in->U16(&clip->measures) || !in->U8(&clip->voiceMask))
            return false;
        clip->view = ReadScore(in);
        // The range has to fit the score that came with it, because PutInPlace builds the
        // selection from it unchecked. The staves must match in number, while the score may hold
        // more measures than the range names.
        if (!clip->view || clip->staves < 1 || clip->measures < 1 ||
            clip->view->document->staffCount != clip->staves ||
            clip->view->document->measureCount < clip->measures)
            return false;
    }
    else if (!(clip->view = EmptyClipScore()))
        return false;
    if ((flags & kHasNotes) && !ReadNotes(in, clip->view->document, &clip->notes))
        return false;
    return in->AtEnd();
}

void PutInPlace(const ReadClip& clip)
{
    // The old clipboard goes first, while the globals still lead to it; the assignments below
    // would lose those pointers.
    ForgetScoreClipboard();
    gClipboardView = clip.view;
    gNoteClipboard = clip.notes;
    gClipboardSelection = {};
    if (!clip.block)
        return;
    gClipboardSelection.valid = 1;
    // Staves and measures count from 1 with both ends included, so a count of 3 becomes the range
    // 1 to 3.
    gClipboardSelection.firstStaff = 1;
    gClipboardSelection.lastStaff = clip.staves;
    gClipboardSelection.firstMeasure = 1;
    gClipboardSelection.lastMeasure = clip.measures;
    gClipboardSelection.voiceMask = clip.voiceMask;
    gClipboardSelection.document = clip.view->document;
    gClipboardSelection.view = clip.view;
}

win::UINT ClipFormat()
{
    return win::RegisterClipboardFormat(kClipFormatName);
}

} // namespace

std::vector<std::uint8_t> WriteClipData()
{
    const bool block = ScoreClipboardHasSelection();
    const bool notes = NoteClipboardHasNotes();
    if (!gClipboardView || (!block && !notes))
        return {};
    ScoreFileWriter out;
    bool ok = out.Bytes(kMagic, sizeof kMagic) && out.U16(kClipDataVersion) &&
              out.U8(static_cast<std::uint8_t>((block ? kHasBlock : 0) | (notes ? kHasNotes : 0)));
    if (ok && block)
    {
        // The score goes into a writer of its own because its length has to stand in front of its
        // bytes.
        ScoreFileWriter score;
        // Both ends belong to the selection, hence the 1: staves 1 to 3 give 3.
        const int staves = gClipboardSelection.lastStaff - gClipboardSelection.firstStaff + 1;
        const int measures = gClipboardSelection.lastMeasure - gClipboardSelection.firstMeasure + 1;
        ok = WriteScore(&score, gClipboardView->document, gClipboardView->ownSystem) == 0 &&
             out.U8(static_cast<std::uint8_t>(staves)) &&
             out.U16(static_cast<std::uint16_t>(measures)) &&
             out.U8(gClipboardSelection.voiceMask) &&
             out.U32(static_cast<std::uint32_t>(score.bytes.size())) &&
             out.Bytes(score.bytes.data(), score.bytes.size());
    }
    if (ok && notes)
        ok = WriteNotes(&out);
    // A failure part way drops everything written so far, so callers can take an empty vector as
    // the sign of having nothing.
    return ok ? out.bytes : std::vector<std::uint8_t>{};
}

bool ReadClipData(const std::uint8_t* data, std::size_t size)
{
    if (!data)
        return false;
    ScoreFileReader in(data, size);
    ReadClip clip;
    if (!ReadAll(&in, &clip))
    {
        // The notes live in the loose score's pool and go with it.
        DestroyLoose(clip.view);
        return false;
    }
    PutInPlace(clip);
    return true;
}

void OfferClipData()
{
    // The bytes are made before the clipboard is opened, since no other program can open it in the
    // meantime.
    const std::vector<std::uint8_t> bytes = WriteClipData();
    if (bytes.empty() || !win::OpenClipboard(User().Frame()))
        return;
    // SetClipboardData asks for movable memory. Once it succeeds the system owns the block, so it
    // is freed here on failure alone.
    if (win::HGLOBAL memory = win::GlobalAlloc(win::GMEM_MOVEABLE, bytes.size()))
    {
        std::memcpy(win::GlobalLock(memory), bytes.data(), bytes.size());
        win::GlobalUnlock(memory);
        if (!win::SetClipboardData(ClipFormat(), memory))
            win::GlobalFree(memory);
    }
    win::CloseClipboard();
    gLastOffered = bytes;
}

bool TakeForeignClipData()
{
    const win::UINT format = ClipFormat();
    if (!win::OpenClipboard(User().Frame()))
        return false;
    std::vector<std::uint8_t> bytes;
    // A clipboard owned by the frame holds this instance's own data and is not read. Without a
    // frame window there is nothing to compare with, and the data counts as foreign.
    const bool foreign = !User().Frame() || win::GetClipboardOwner() != User().Frame();
    if (win::HGLOBAL memory = foreign ? win::GetClipboardData(format) : nullptr)
    {
        const auto* p = static_cast<const std::uint8_t*>(win::GlobalLock(memory));
        bytes.assign(p, p + win::GlobalSize(memory));
        win::GlobalUnlock(memory);
    }
    // The block belongs to the clipboard and may be used only while that is open, so the parsing
    // below works on the copy in bytes.
    win::CloseClipboard();
    if (bytes.empty() || bytes == gLastForeign || bytes == gLastOffered)
        return false;
    // Remembered before it is read, so a corrupt copy beeps once and not each time the page menu
    // opens.
    gLastForeign = bytes;
    if (ReadClipData(bytes.data(), bytes.size()))
        return true;
    char text[64] = {};
    User().String(kNoSelectionString, text, sizeof text);
    User().HintBeep(text);
    return false;
}
