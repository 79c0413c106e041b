/*
 * Keeps a repeat ending's bracket, its label and the passes it is played on. The pass numbers come
 * from the label, either from its own text or from a single digit glyph, and are stored with the
 * measure count in a fixed trailer block. Insert builds the bracket above the staff, fits it
 * between barlines, places the label and attaches the ending last. Inserting or deleting an ending
 * clears the document's repeatsAnalysed.
 */
#include "signs/RepeatEndingObject.h"

#include "model/RecordBytes.h"
#include "model/ScoreDocument.h"
#include "model/ScoreStream.h"
#include "model/ScoreSystem.h"
#include "model/StaffMeasure.h"
#include "model/ViewAccess.h"
#include "render/DocumentFonts.h"
#include "render/SelectionGrip.h"
#include "signs/BracketSignDialogs.h"
#include "view/ScoreView.h"
#include "view/ViewServices.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace
{

// Placement of a new ending, layout units.
constexpr int kAboveStaff = 640;
constexpr int kRepeatEndingObjectNewWidth = 2048;
constexpr int kRepeatEndingObjectNewHeight = 256;
constexpr int kLabelRight = 192;
constexpr int kInsideBarline = 128;
constexpr int kRepeatEndingObjectLabelHeight = 320;
constexpr int kLabelWeight = 800;
constexpr std::uint16_t kFirstPassGlyph = '1';
constexpr std::size_t kShortLabel = 3;

// Writes the low byte first, the order in which ReadTrailer joins the two bytes again.
void Put16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

// Each run of digits fills one slot and anything else merely separates: "1, 3-5" gives 1, 3 and 5,
// since a dash does not expand into a range. Unused slots stay 0, and runs beyond the last slot
// are ignored.
void ParseRepeatPassText(const char* text, std::uint8_t passes[RepeatEndingObject::kPasses])
{
    std::fill(passes, passes + RepeatEndingObject::kPasses, 0);
    if (!text)
        return;
    // The bounded length also covers a text that fills its array without a terminator.
    const std::size_t length = ::strnlen(text, RepeatEndingObject::kPassTextLength);
    std::size_t i = 0;
    for (int n = 0; n < RepeatEndingObject::kPasses; ++n)
    {
        while (i < length && !IsDigit(text[i]))
            ++i;
        if (i >= length)
            return;
        // Saturates past the largest pass, so that a long run cannot overflow.
        int value = 0;
        for (; i < length && IsDigit(text[i]); ++i)
            value = std::min(value * 10 + (text[i] - '0'), RepeatEndingObject::kLargestPass + 1);
        // A number above the largest pass is stored as 0 but still uses up its slot, so later
        // numbers keep their places.
        passes[n] = static_cast<std::uint8_t>(value > RepeatEndingObject::kLargestPass ? 0 : value);
    }
}

void ParseRepeatPasses(RepeatEndingObject* ending)
{
    if (!ending)
        return;
    std::fill(std::begin(ending->passes), std::end(ending->passes), 0);
    // Without its own text the label is one character: glyph '2' gives pass 2, and a character
    // that is no digit leaves all passes at 0.
    if (!(ending->flags & TextBearingObject::kOwnsText))
    {
        const int c = ending->glyph & 0xFF;
        if (c >= '0' && c <= '9')
            ending->passes[0] = static_cast<std::uint8_t>(c - '0');
        return;
    }
    ParseRepeatPassText(ending->text, ending->passes);
}

// Adds a point to labels of one or two characters: "1" becomes "1." and "12" becomes "12.", while
// "1,2" stays. The buffer needs room for the point and a new terminator, otherwise the text is
// left alone.
void AppendRepeatPoint(char* text, std::size_t size)
{
    if (!text)
        return;
    const std::size_t length = ::strnlen(text, size);
    if (length >= kShortLabel || length + 1 >= size)
        return;
    // Empty text is caught here too, as its terminator is below a space. The unsigned cast keeps
    // characters above 127 from counting as control characters.
    if (static_cast<unsigned char>(text[0]) <= ' ' || std::strchr(text, '.'))
        return;
    text[length] = '.';
    text[length + 1] = '\0';
}

int RepeatEndingObject::Assign(ScoreObject* other)
{
    // The base part goes first; when it refuses, this class's own fields stay untouched.
    if (!BracketTextObject::Assign(other))
        return 0;
    const auto* source = static_cast<RepeatEndingObject*>(other);
    measureCount = source->measureCount;
    std::copy(std::begin(source->passes), std::end(source->passes), passes);
    std::copy(std::begin(source->extra), std::end(source->extra), extra);
    return 1;
}

void RepeatEndingObject::Delete(ScoreView* view, ScoreObject** reference, int keepParts)
{
    if (ScoreDocument* document = view ? Views().Document(view) : nullptr)
        document->repeatsAnalysed = 0;
    BracketTextObject::Delete(view, reference, keepParts);
}

int RepeatEndingObject::ReadTrailer(ScoreStream* in)
{
    // Cleared before anything is read, so an older file or a short read leaves zeros. An older
    // file still counts as success.
    measureCount = 0;
    std::fill(std::begin(passes), std::end(passes), 0);
    std::fill(std::begin(extra), std::end(extra), 0);
    if (gReadingFileVersion < kTrailerVersion)
        return 1;
    std::uint8_t block[kTrailerBytes];
    if (!in || in->ReadBytes(block, kTrailerBytes) != kTrailerBytes)
        return 0;
    measureCount = static_cast<std::uint16_t>(block[0] | block[1] << 8);
    std::copy(block + 2, block + 6, passes);
    std::copy(block + 6, block + 8, extra);
    return 1;
}

int RepeatEndingObject::WriteTrailer(ScoreStream* out)
{
    // Bytes 0-1 hold the measure count, 2-5 the passes and 6-7 extra; ReadTrailer depends on this
    // layout.
    std::uint8_t block[kTrailerBytes];
    Put16(block, measureCount);
    std::copy(std::begin(passes), std::end(passes), block + 2);
    std::copy(std::begin(extra), std::end(extra), block + 6);
    return out && out->WriteBytes(block, kTrailerBytes) == kTrailerBytes ? kTrailerBytes : -1;
}

int RepeatEndingObject::LastMeasure(int m, int count) const
{
    // A count past the score, or above the most an ending covers, ends
    // with the score; 0 (old files) is the ending's own measure.
    const int covered = std::min<int>(measureCount, kMostMeasures);
    // The upper bound is never below m, which std::clamp requires. With m 5 and a count of 0 the
    // sum is 4, which is raised to 5.
    return std::clamp(m + covered - 1, m, std::max(m, count));
}

void RepeatEndingObject::MoveBracketHandle(SelectionGrip* head, SelectionGrip* dragged,
                                           const win::POINT* delta)
{
    extra[1] = 0;
    BracketTextObject::MoveBracketHandle(head, dragged, delta);
}

int RepeatEndingObject::DropAt(SelectionGrip* grip, ObjectValue second)
{
    return StoreDroppedChain(grip, second);
}

const char* RepeatEndingObject::DisplayText(ScoreView* view)
{
    auto* text = const_cast<char*>(TextBearingObject::DisplayText(view));
    // The point is written into the buffer returned by the base class. Repeated calls are
    // harmless, because a text that already has a point is skipped.
    AppendRepeatPoint(text, kDisplayTextSize);
    return text;
}

bool RepeatEndingObject::SameAs(const BracketTextObject& other) const
{
    // The type has to match before the cast below may read this class's fields.
    if (!BracketTextObject::SameAs(other) || other.typeId != typeId)
        return false;
    const auto& o = static_cast<const RepeatEndingObject&>(other);
    return measureCount == o.measureCount && std::equal(passes, passes + kPasses, o.passes) &&
           extra[0] == o.extra[0] && extra[1] == o.extra[1];
}

ScoreObject* RepeatEndingObject::Insert(ScoreView* view, ObjectValue, ObjectValue,
                                        ObjectValue voiceValue)
{
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document || !view->location.system || !view->location.staff)
        return nullptr;
    const int voice = static_cast<int>(voiceValue);
    ScoreSystem* system = view->location.system;
    const int reference =
        system->y + (system->staffOffsets ? system->staffOffsets[view->location.staffIndex] : 0);
    // This is a reference, so the shifts below also move the view's own insertion point.
    win::POINT& at = view->insertionPoint;
    // Smaller y is higher up. With the staff at 2000 the limit is 1360: a click at 1800 is raised
    // to it, one at 1000 stays.
    if (at.y > reference - kAboveStaff)
        at.y = reference - kAboveStaff;
    document->repeatsAnalysed = 0;
    auto* ending = static_cast<RepeatEndingObject*>(AllocRepeatEndingObject(document));
    if (!ending)
        return nullptr;
    BracketCorners c;
    // The corners start from the clicked point, so this must come before the label shift of at.x.
    BracketLine::ConstructNew(&ending->bracket, &at, &c, kRepeatEndingObjectNewWidth,
                              kRepeatEndingObjectNewHeight, DefaultBracketLineWidth(document));
    ending->measureCount = 1;
    ending->flags = kWinFont;
    ending->glyph = kFirstPassGlyph;
    // Matches the glyph '1', as ParseRepeatPasses would derive it.
    ending->passes[0] = 1;
    const win::LOGFONTA font = BracketLabelFont(kRepeatEndingObjectLabelHeight, kLabelWeight);
    const int slot = AddDocumentFont(document, &font, 0, 0);
    if (slot < 0)
    {
        // The ending is not attached yet, so it has to be deleted here when no font slot is
        // available.
        ending->Delete(view, nullptr, 0);
        return nullptr;
    }
    ending->fontSlot = static_cast<std::uint8_t>(slot);
    at.x += kLabelRight;
    // The measure clicked over, not the one whose barline is nearest.
    const ObjectLocator place = LocateBracketStart(ending, view, &c, voice, true);
    // Fitted between the barlines of the located measure.
    if (ScoreSystem* located = place.system)
    {
        const int m = place.measureIndex;
        // The system's first measure starts at the end of its opening signs, moved left by 128;
        // other measures start 128 right of their barline.
        const int startX = m == located->firstMeasure
                               ? BracketSignsEndX(view, located) - kInsideBarline
                               : BracketMeasureX(view, located, m) + kInsideBarline;
        const int endX = BracketMeasureX(view, located, m + 1) - kInsideBarline;
        c.p0.x = c.p1.x = startX;
        // Barlines at 1000 and 3000 give 1128 to 2872. In a narrow measure, 1000 to 1300, the
        // right end would be 1172 and is pushed out to 1256, keeping a width of 128.
        c.p2.x = c.p3.x = std::max(endX, startX + kInsideBarline);
    }
    // Fitting may have moved the left edge, so the label's x is taken anew from the corners.
    at = {c.p0.x + kLabelRight, at.y};
    StorePinnedCorners(&ending->bracket, view, ending, &c, voice);
    ending->PlaceLabel(view, at);
    AttachToCurrent(view, ending, OwnerKindOf::StaffMeasure);
    // Cleared again now that the ending is attached, so that no analysis made during the steps
    // above counts as current.
    document->repeatsAnalysed = 0;
    return ending;
}

int RepeatEndingObject::EditProperties(ObjectValue viewValue, ObjectValue)
{
    return RunRepeatEndingDialog(this, reinterpret_cast<ScoreView*>(viewValue));
}
