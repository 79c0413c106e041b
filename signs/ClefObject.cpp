/*
 * Keeps a clef change as a text-bearing object that also carries a clef code, and handles its
 * creation, file record, drawing and editing. Write and Read share one field order, and Read also
 * converts records of older versions to the petite music font. Insert and EditProperties get a
 * choice from the Clef Selection dialog and hand it to the clef editing functions, while dragging,
 * dropping and anchor conversion go to the functions for sign changes. EditProperties sets
 * gEditedClef for the dialog to read and clears it afterwards.
 */
#include "signs/ClefObject.h"

#include "model/DocumentSettings.h"
#include "model/Positions.h"
#include "model/RecordBytes.h"
#include "model/ScoreDocument.h"
#include "model/ScoreFileStyles.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "model/StaffMeasure.h"
#include "notes/PitchModel.h"
#include "render/DocumentFonts.h"
#include "render/MusicFonts.h"
#include "render/SelectionGrip.h"
#include "signs/ClefCommands.h"
#include "signs/ClefDrawing.h"
#include "signs/ClefEditing.h"
#include "signs/ClefTable.h"
#include "signs/SignRange.h"
#include "view/ScoreView.h"
#include "view/ViewServices.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace
{
constexpr std::uint8_t kSymbolCharset = 2;
constexpr int kBoldWeight = 800;
constexpr int kNormalWeight = 400;
constexpr std::int16_t kKeptHeight = -512;
// The highest code that Read derives from a glyph: glyph 67 gives 67 - 58 = 9.
constexpr int kOldestCodeFromGlyph = 9;

// A record holds 1.25 times the font height, so this scales by 0.8 and makes the result negative,
// which Windows takes as character height instead of cell height. A stored 25 becomes -20, and
// -512 comes back unscaled.
int FontHeightOfRecord(std::int16_t stored)
{
    if (stored == kKeptHeight)
        return kKeptHeight;
    return -std::abs(static_cast<int>(std::lround(stored * 0.8)));
}

// Drops the sign and scales the other way: -20 is written as 25, which FontHeightOfRecord turns
// back into -20.
std::uint16_t RecordFontHeight(int logFontHeight)
{
    return static_cast<std::uint16_t>(std::lround(std::abs(logFontHeight) * 1.25));
}

// A text that an older writer left behind a clef is skipped: a clef
// change never owns one.
bool SkipText(ScoreStream* in)
{
    std::uint16_t length = 0;
    if (!ReadU16(in, &length))
        return false;
    char chunk[256];
    // The length word can reach 65535, so the text is read in pieces of at most 256 bytes: a
    // length of 300 takes reads of 256 and 44. A length of zero succeeds at once.
    while (length)
    {
        const std::size_t n = length < sizeof chunk ? length : sizeof chunk;
        if (in->ReadBytes(chunk, n) != n)
            return false;
        length = static_cast<std::uint16_t>(length - n);
    }
    return true;
}
} // namespace

win::LOGFONTA PetiteMusicLogFont()
{
    win::LOGFONTA font{};
    // kOwnMusicFontName stands in while gMusicFontName is empty. A name that is too long is cut,
    // still with its terminating zero.
    std::snprintf(font.lfFaceName, sizeof font.lfFaceName, "%s",
                  gMusicFontName[0] ? gMusicFontName : kOwnMusicFontName);
    font.lfHeight = kPetiteMusicFontHeight;
    font.lfWeight = kNormalWeight;
    font.lfCharSet = kSymbolCharset;
    return font;
}

ClefObject* ClefObject::Create(ScoreDocument* document)
{
    if (!document)
        return nullptr;
    const win::LOGFONTA petite = PetiteMusicLogFont();
    // The font is entered before the object is made, so running out of slots leaves no unfinished
    // clef behind.
    const int slot = AddDocumentFont(document, &petite, 0, 0);
    if (slot < 0)
        return nullptr;
    auto* clef = document->NewObject<ClefObject>(document);
    if (!clef)
        return nullptr;
    clef->flags = kNewFlags;
    clef->fontSlot = static_cast<std::uint8_t>(slot);
    clef->glyph = kFirstClefGlyph;
    clef->code = ClefCode::Treble;
    return clef;
}

// The field order must match Read. The chain of writes stops at the first failure and gives 0, but
// earlier fields may then already be in the stream. kOwnsText is cleared on the object itself,
// because a reader that found it set would expect a text after the record.
int ClefObject::Write(ScoreStream* out)
{
    flags = static_cast<std::uint16_t>(flags & ~kOwnsText);
    const win::LOGFONTA* font = FontChoice(gRecordDocument);
    if (!font)
        return 0;
    std::uint8_t fontByte = fontSlot;
    if (!(flags & kWinFont))
        MarkStyleSlotUsed(fontSlot);
    // The font byte has two meanings: for a WinFont it is the usage index of the face in the
    // document, otherwise it is the style slot.
    if (flags & kWinFont)
    {
        const int face = DocumentFaceUsageIndex(gRecordDocument, font->lfFaceName);
        if (face >= 0)
            fontByte = static_cast<std::uint8_t>(face);
    }
    const bool written = WriteU16(out, anchor.word0) && WriteU16(out, anchor.tick) &&
                         WriteU16(out, static_cast<std::uint16_t>(anchor.dx)) &&
                         WriteU16(out, static_cast<std::uint16_t>(anchor.dy)) &&
                         WriteU16(out, StoredTextFlags(flags, *font)) &&
                         WriteU16(out, RecordFontHeight(font->lfHeight)) &&
                         WriteU8(out, fontByte) && WriteU8(out, code) &&
                         WriteU16(out, static_cast<std::uint16_t>(imageWidth)) &&
                         WriteU16(out, static_cast<std::uint16_t>(imageHeight)) &&
                         WriteU16(out, 0) && WriteU16(out, language) && WriteU16(out, glyph);
    return written ? kRecordBytes : 0;
}

// The whole record is read into locals and checked first, so a short or corrupt one leaves the
// object unchanged. The later failures, a missing font slot or a cut-off text, return 0 with
// fields already overwritten.
int ClefObject::Read(ScoreView* view, ScoreStream* in)
{
    ScoreDocument* document = view ? view->document : nullptr;
    const int version = gReadingFileVersion;
    std::uint16_t w[4];
    std::uint16_t stored = 0, height = 0, width = 0, tall = 0, zero = 0, attribute = 0;
    std::uint16_t glyphWord = 0;
    std::uint8_t fontByte = 0, codeByte = 0;
    if (!document || !ReadU16(in, &w[0]) || !ReadU16(in, &w[1]) || !ReadU16(in, &w[2]) ||
        !ReadU16(in, &w[3]) || !ReadU16(in, &stored) || !ReadU16(in, &height) ||
        !ReadU8(in, &fontByte) || !ReadU8(in, &codeByte) || !ReadU16(in, &width) ||
        !ReadU16(in, &tall) || !ReadU16(in, &zero) || !ReadU16(in, &attribute) ||
        !ReadU16(in, &glyphWord))
        return 0;
    // The code indexes the clef tables: anything past them is corrupt.
    if (fontByte >= kDocumentFontSlots || codeByte >= ClefCode::Count)
        return 0;
    anchor = AnchoredPosition{w[0], w[1], static_cast<std::int16_t>(w[2]),
                              static_cast<std::int16_t>(w[3])};
    flags = TextFlagsOfStored(stored, flags, version);
    imageWidth = static_cast<std::int16_t>(width);
    imageHeight = static_cast<std::int16_t>(tall);
    // The word is read in every version to keep the stream in step, but its value counts only from
    // version 30 on.
    language = version < 30 ? 0 : attribute;
    glyph = glyphWord;
    code = codeByte;
    // Provisional for a WinFont, where the byte is a face index; the slot of the rebuilt font
    // replaces it below.
    fontSlot = fontByte;
    if (flags & kWinFont)
    {
        // The font is rebuilt from the record: bit 3 of the stored word means bold, bit 4 italic
        // and bit 5 underline. The structure starts zeroed and at most LF_FACESIZE - 1 characters
        // are copied, so the face name stays terminated.
        win::LOGFONTA font{};
        font.lfHeight = FontHeightOfRecord(static_cast<std::int16_t>(height));
        font.lfWeight = (stored & 0x0008) ? kBoldWeight : kNormalWeight;
        font.lfItalic = (stored >> 4) & 1;
        font.lfUnderline = (stored >> 5) & 1;
        font.lfCharSet = kSymbolCharset;
        if (const char* face = DocumentFaceUsageName(document, fontByte))
            std::strncpy(font.lfFaceName, face, win::LF_FACESIZE - 1);
        const int slot = AddDocumentFont(document, &font, 0, 0);
        if (slot < 0)
            return 0;
        fontSlot = static_cast<std::uint8_t>(slot);
    }
    const win::LOGFONTA* font = FontChoice(document);
    if (font && ::strcasecmp(font->lfFaceName, kOwnMusicFontName) == 0)
        flags |= kMusicFontSubstitution;
    if (version < 11)
        flags = RearrangeOldTextFlags(flags);
    // The text is dropped but must still be consumed, or the next record would be read from the
    // middle of it.
    if (flags & kOwnsText)
    {
        if (!SkipText(in))
            return 0;
        flags = static_cast<std::uint16_t>(flags & ~kOwnsText);
    }
    text = nullptr;
    if (version < kPetiteFontVersion)
    {
        const win::LOGFONTA petite = PetiteMusicLogFont();
        const int slot = AddDocumentFont(document, &petite, 0, 0);
        if (slot < 0)
            return 0;
        flags |= kWinFont;
        fontSlot = static_cast<std::uint8_t>(slot);
        // Where the two disagree in these old records, the glyph decides the code: glyph 61 gives
        // code 3, while 57 and 70 fall outside 0 to 9 and give code 0.
        if (glyph != kFirstClefGlyph + code)
        {
            const int fromGlyph = glyph - kFirstClefGlyph;
            code = static_cast<std::uint8_t>(
                fromGlyph < 0 || fromGlyph > kOldestCodeFromGlyph ? 0 : fromGlyph);
        }
    }
    return 1;
}

ScoreObject* ClefObject::Clone(ScoreDocument* source, ScoreDocument* target)
{
    auto* copy = target ? target->NewObject<ClefObject>(target) : nullptr;
    if (!copy || !copy->CopyFrom(target, source, this))
        return nullptr;
    // Set here because code is a field of ClefObject and not of the text-bearing base.
    copy->code = code;
    return copy;
}

const char* ClefObject::DisplayText(ScoreView*)
{
    // The buffer is shared by all clefs, so the next call overwrites the text and a caller must
    // copy what it wants to keep.
    static char shown[2];
    shown[0] = code == ClefCode::Tablature ? 0 : static_cast<char>(ClefGlyph(code));
    shown[1] = 0;
    return shown;
}

int ClefObject::OnCommand(SelectionGrip* grip, SelectionGrip* second, std::uint32_t command,
                          ObjectValue parameter)
{
    const int step = ClefCommandStep(command);
    if (step == 0)
        return TextBearingObject::OnCommand(grip, second, command, parameter);
    // A range kept from another staff or measure must not be reused.
    gSignRange.endMeasure = 0;
    return ToggleClef(grip ? grip->View() : nullptr, step);
}

void ClefObject::SetKindOffset()
{
    anchor.dy = static_cast<std::int16_t>(ClefObjectDy(code));
}

void ClefObject::Draw(ScoreView* view, int)
{
    ScoreSystem* system = view ? view->location.system : nullptr;
    if (!system || ((flags & kHidden) && !gShowHidden))
        return;
    // Odd ticks sit between entry positions: the clef goes to the next.
    AnchoredPosition at = anchor;
    // Adding 1 and clearing the lowest bit leaves 4 at 4 and turns 5 into 6. Only the local copy
    // changes, not the stored anchor.
    at.tick = static_cast<std::uint16_t>((at.tick + 1) & ~1);
    win::POINT point{};
    if (!AnchorToPoint(view, &point, &at))
        return;
    int x = point.x;
    // A clef not placed by hand goes midway between the neighbouring ticks, plus the ClefChange
    // metric: neighbours at 100 and 140 with a metric of 4 give 124. If either neighbour yields no
    // point, the x of the anchor stays.
    if (!(flags & kPlacedByHand))
    {
        const SignDragLimits limits = ComputeSignDragLimits(view, anchor.tick);
        AnchoredPosition previous{anchor.word0, static_cast<std::uint16_t>(limits.previousTick), 0,
                                  0};
        AnchoredPosition next{anchor.word0, static_cast<std::uint16_t>(limits.nextTick), 0, 0};
        win::POINT a{}, b{};
        if (AnchorToPoint(view, &a, &previous) && AnchorToPoint(view, &b, &next))
            x = (a.x + b.x) / 2 +
                view->document->settings.fixedMetrics[DocumentSettings::ClefChange];
    }
    const int staff = view->location.staffIndex;
    // The height comes from the staff; the y of the converted anchor point is not used.
    const int y0 = system->y + (system->staffOffsets ? system->staffOffsets[staff] : 0);
    DrawSmallClefAt(view, code, x, y0, nullptr);
}

SelectionGrip* ClefObject::MakeGrips(ScoreView* view)
{
    return MarkSignGrips(TextBearingObject::MakeGrips(view), this);
}

ScoreObject* ClefObject::Insert(ScoreView* view, ObjectValue, ObjectValue, ObjectValue)
{
    // Only a page with systems has measures to put the change in.
    if (!view || !view->document || !view->location.staffMeasure || !view->location.page ||
        !view->location.page->firstSystem)
        return nullptr;
    // The tick is fixed before the dialog runs and the view location is restored after it, so the
    // insertion uses the place of the click. The dialog starts from the clef in force at that
    // tick. Cancelling still reaches InsertClefChange, with a null choice.
    const int tick = TickAtX(view, view->insertionPoint.x);
    ClefSelection choice;
    choice.code = view->location.staffMeasure->ClefAt(tick);
    PushViewLocation(view);
    const int answer = RunClefSelectionDialog(view, &choice);
    PopViewLocation(view);
    return InsertClefChange(view, tick, answer == 1 ? &choice : nullptr);
}

int ClefObject::EditProperties(ObjectValue viewValue, ObjectValue)
{
    auto* view = reinterpret_cast<ScoreView*>(viewValue);
    if (!view || !view->document)
        return 0;
    // Taken before the edit, because afterwards the measure is asked whether it still holds this
    // change.
    StaffMeasure* cell = view->location.staffMeasure;
    // Must be set before the dialog runs, which reads the tick of this change to decide whether
    // the TAB clef may be chosen.
    gEditedClef = this;
    ClefSelection choice = OpenClefSelection(this, 1);
    const int answer = RunClefSelectionDialog(view, &choice);
    // The undo step opens only once the dialog has closed. It is opened and ended for either
    // answer, so the two calls stay paired on cancel.
    ScoreDocument::BeginUndoStep(view->document, view, 1, ObjectType::Clef, 5);
    if (answer == 1)
    {
        ApplyClefSelection(view, this, choice);
        SetDocumentModified(view->document);
        // A change that now repeats the clef in force is gone already.
        if (SignChangeIsAttached(cell, this))
            SetKindOffset();
    }
    gEditedClef = nullptr;
    ScoreDocument::EndUndoStep(view->document, view, 1, ObjectType::Clef, 5);
    return answer == 1 ? 1 : 0;
}

void ClefObject::BeginDrag(SelectionGrip* grip)
{
    BeginSignDrag(grip ? grip->View() : nullptr, this);
    TextBearingObject::BeginDrag(grip);
}

int ClefObject::DropAt(SelectionGrip* grip, ObjectValue second)
{
    return DropSignChange(this, grip, second);
}

int ClefObject::DeleteSelected(ScoreView* view, ScoreObject* object, ObjectValue, ObjectValue)
{
    // Refuses while objects are being discarded, and when the call is meant for another object.
    if (gDiscardingObjects || object != this)
        return 0;
    return DeleteClefChange(view, this);
}

int ClefObject::AnchorToPoint(ScoreView* view, win::POINT* out, const AnchoredPosition* position)
{
    return SignChangeAnchorToPoint(view, out, position);
}

void ClefObject::PointToAnchor(ScoreView* view, const win::POINT* point, AnchoredPosition* out)
{
    SignChangePointToAnchor(view, point, out);
}
