/*
 * Decides which measure a performance plays next when the score has repeats, endings and jumps.
 * The analysis reads barlines and attached marks into the measure columns and gRepeatMarks.
 * CheckRepeatMarks runs it, resets the pass counters, refills the repeats left and asks about
 * unpaired marks. ApplyRepeatsAndJumps then takes the measure about to be entered, tries a jump,
 * then a repeat, then steps over endings that do not belong to this pass. It uses up the counters
 * the check has set, so the check has to run before each performance.
 */
#include "midi/Repeats.h"

#include "midi/MidiPlayer.h"
#include "model/MeasureColumn.h"
#include "model/MeasureCount.h"
#include "model/ObjectList.h"
#include "model/ScoreDocument.h"
#include "model/StaffMeasure.h"
#include "model/UserServices.h"
#include "model/Staff.h"
#include "signs/RepeatEndingObject.h"
#include "text/TextLineObject.h"
#include "win/msgbox.h"
#include "win/messages.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

// Marks are held as measure numbers, with 0 for a mark that was not found.
RepeatMarks gRepeatMarks;

namespace {

constexpr int kSegnoGlyph = 37;
constexpr int kCodaGlyph = 226;
constexpr int kDalSegnoGlyph = 227;
constexpr int kDaCapoGlyph = 228;
// Forms of the coda glyph that draw the coda sign itself; others read "to Coda".
constexpr int kCodaSignForms[] = {4, 5};
constexpr int kStartRepeat = 5;
constexpr int kEndRepeat = 6;
constexpr int kEndStartRepeat = 7;
constexpr int kSectionHigh = 2;

// The repeat questions go to the user as message boxes.
int AskUser(const char* text, const char* caption, win::UINT flags)
{
    return User().Message(text, caption, flags);
}

RepeatQuestionBox gQuestionBox = &AskUser;

int Low(std::uint8_t b)
{
    return b & 0x0F;
}
int High(std::uint8_t b)
{
    return b >> 4;
}

bool EqualsIgnoringCase(const char* a, const char* b)
{
    if (!a || !b)
        return false;
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    // The loop stops at the shorter text, so equality needs both to end here; "Fine" and "Fine."
    // differ.
    return *a == *b;
}

bool InRightHalf(const TextBearingObject* mark, const MeasureColumn* column)
{
    const int x = column->TickToX(mark->anchor.tick) + mark->anchor.dx;
    // A mark exactly in the middle counts as left.
    return x > column->width / 2;
}

// The form of a text line's symbol, kept in its flag word's high nibble.
int SymbolForm(const TextBearingObject* mark)
{
    return mark->flags >> 12;
}

bool IsCodaSign(const TextBearingObject* mark)
{
    const int form = SymbolForm(mark);
    return std::find(std::begin(kCodaSignForms), std::end(kCodaSignForms), form) != std::end(kCodaSignForms);
}

void NoteTextMark(TextBearingObject* mark, MeasureColumn* column, int m, int& repeatStart)
{
    RepeatMarks& r = gRepeatMarks;
    // Fine is recognised by its text, before the glyph is looked at. It takes effect on reaching
    // the following measure, hence m + 1, as do Da Capo and Dal Segno below.
    if (EqualsIgnoringCase(mark->text, "Fine")) {
        r.fine = m + 1;
        return;
    }
    const bool right = InRightHalf(mark, column);
    switch (mark->glyph) {
    case kSegnoGlyph:
        // A sign in the right half of measure 8 stands at its end and so means measure 9; in the
        // left half it means 8 itself.
        r.segno = right ? m + 1 : m;
        break;
    case kCodaGlyph:
        if (IsCodaSign(mark)) {
            r.coda = right ? m + 1 : m;
            // The coda also becomes the fallback start for a later end-repeat that has no
            // start-repeat of its own.
            repeatStart = r.coda;
        } else {
            r.alCoda = right ? m + 1 : m;
        }
        break;
    case kDaCapoGlyph:
        r.daCapo = m + 1;
        break;
    case kDalSegnoGlyph:
        r.dalSegno = m + 1;
        break;
    default:
        break;
    }
}

struct EndingFound
{
    bool found = false;
    int last = 0;
    std::uint8_t passes[4] = {};
};

// The marks attached to one staff measure; true when it holds an ending.
bool WalkStaffMeasure(StaffMeasure* cell, MeasureColumn* column, int m, int measureCount, int& repeatStart,
                      EndingFound& ending)
{
    ObjectList* list = cell ? cell->AttachedField() : nullptr;
    bool here = false;
    for (ScoreObject* o = list ? list->First() : nullptr; o; o = o->next) {
        if (o->typeId == ObjectType::RepeatEnding) {
            auto* e = static_cast<RepeatEndingObject*>(o);
            ending.found = here = true;
            // A span reaching past the score ends with it.
            ending.last = e->LastMeasure(m, measureCount);
            std::copy(std::begin(e->passes), std::end(e->passes), ending.passes);
        } else if (o->typeId == ObjectType::TextLine) {
            NoteTextMark(static_cast<TextBearingObject*>(o), column, m, repeatStart);
        }
    }
    return here;
}

int Ask(const char* text)
{
    // With nobody to answer (a headless export or playback) the mark is
    // named and left out, and the performance goes on.
    if (gQuestionBox == &AskUser && !win::MessageBoxCanBeAnswered()) {
        // Only the first line of the question is kept, since the second asks for an answer.
        const char* end = std::strchr(text, '\n');
        const std::string named = std::string(text, end ? end - text : std::strlen(text)) + ": played through";
        User().Message(named.c_str(), nullptr, win::MB_OK | win::MB_ICONINFORMATION);
        return 1;
    }
    return gQuestionBox(text, nullptr, kYesNoButtons | win::MB_ICONEXCLAMATION) == kAnswerYes;
}

std::uint8_t& Remaining(int m)
{
    static std::uint8_t none = 0;
    auto& v = gRepeatMarks.remaining;
    if (m < 0 || static_cast<std::size_t>(m) >= v.size()) {
        // An index out of range gets a scratch byte reset to 0, so it reads as no repeats left and
        // a write to it is lost.
        none = 0;
        return none;
    }
    return v[static_cast<std::size_t>(m)];
}

// Step 3: an end-repeat with repeats left sends the performance back to
// the start of its section, re-arming the repeats nested inside it.
int TakeRepeat(ScoreDocument* document, int m)
{
    MeasureColumn* column = ColumnAt(document, m);
    // Column m carries the barline in front of measure m, so a repeat found here closes at m - 1.
    // At the first measure played there is nothing before it to go back to.
    if (!column || m == gPlayer.firstMeasure || !EndsRepeat(column->barlineByte) || Remaining(m) == 0)
        return m;
    --Remaining(m);
    const int start = std::clamp<int>(column->repeatStart, 1, m - 1 > 0 ? m - 1 : 1);
    // The loop stops short of start, because an end-repeat on that barline closes the section
    // before this one.
    for (int k = m - 1; k > start; --k) {
        MeasureColumn* inner = ColumnAt(document, k);
        if (inner && EndsRepeat(inner->barlineByte) && Remaining(k) == 0)
            Remaining(k) = inner->repeatCount;
    }
    // A repeat inside an ending plays on the ending's own pass: its measures
    // are entered again without counting another pass.
    const MeasureColumn* first = ColumnAt(document, start);
    const int group = first && first->repeatNumbers[0] != 0 ? first->endingGroup : 0;
    for (int k = start; group && k < m; ++k)
        if (MeasureColumn* inner = ColumnAt(document, k); inner && inner->endingGroup == group && inner->passCounter > 0)
            --inner->passCounter;
    return start;
}

bool PlayedOnPass(const MeasureColumn* column)
{
    if (column->repeatNumbers[0] == 0)
        return true;
    return std::find(std::begin(column->repeatNumbers), std::end(column->repeatNumbers), column->passCounter) !=
           std::end(column->repeatNumbers);
}

// Step 4: counts the entry and steps over endings not played on this pass.
int EnterMeasure(ScoreDocument* document, int m)
{
    const int last = gPlayer.lastMeasure;
    for (;;) {
        MeasureColumn* column = ColumnAt(document, m);
        if (!column)
            return m;
        ++column->passCounter;
        // Neighbouring endings share one pass count. With measure 4 for pass 1 and measure 5 for
        // pass 2, the second arrival at 4 raises its counter to 2 and sets that of 5 to 1. Measure
        // 4 is stepped over, entering 5 raises it to 2, and 5 plays. Without the handover, 5 would
        // count 1 on its first entry and be skipped.
        if (column->repeatNumbers[0] != 0) {
            MeasureColumn* next = ColumnAt(document, m + 1);
            if (next && next->repeatNumbers[0] != 0)
                next->passCounter = static_cast<std::uint8_t>(column->passCounter - 1);
        }
        if (PlayedOnPass(column))
            return m;
        ++m;
        // A result above last tells the caller that no measure is left to play.
        if (m > last)
            return m;
    }
}

} // namespace

// Either half of the byte can hold a repeat form, so both are tested.
bool EndsRepeat(std::uint8_t barline)
{
    const int lo = Low(barline), hi = High(barline);
    return lo == kEndRepeat || lo == kEndStartRepeat || hi == kEndRepeat || hi == kEndStartRepeat;
}

// The section form counts in the high half only.
bool OpensSection(std::uint8_t barline)
{
    const int lo = Low(barline), hi = High(barline);
    return lo == kStartRepeat || lo == kEndStartRepeat || hi == kStartRepeat || hi == kEndStartRepeat ||
           hi == kSectionHigh;
}

// Null restores the message box, and with it the unattended path in Ask.
void SetRepeatQuestionBox(RepeatQuestionBox box)
{
    gQuestionBox = box ? box : &AskUser;
}

void AnalyzeRepeatsAndJumps(ScoreDocument* document)
{
    if (!document)
        return;
    RepeatMarks& r = gRepeatMarks;
    // The marks are shared by all documents, so the document's own flag is not enough: analysing
    // another score in between replaces them.
    if (document->repeatsAnalysed && r.analysedFor == document)
        return;
    r.segno = r.daCapo = r.dalSegno = r.alCoda = r.coda = r.fine = 0;
    // Stays null if a missing column ends the loop early, so the next call analyses again.
    r.analysedFor = nullptr;
    // An end-repeat goes back to its own start-repeat (the last one not yet
    // closed), else to the measure after the previous end-repeat outside
    // an ending, else to the last section start or measure 1.
    int repeatStart = 1;
    std::vector<int> starts;
    int group = 0;
    int lastVoltaEnd = 0;
    const int count = document->measureCount;
    // Goes one past the last measure because the score's closing barline sits on column count + 1.
    for (int m = 1; m <= count + 1; ++m) {
        MeasureColumn* column = ColumnAt(document, m);
        if (!column)
            return;
        column->repeatStart = 0;
        const std::uint8_t bar = column->barlineByte;
        if (EndsRepeat(bar)) {
            int from = repeatStart;
            if (!starts.empty()) {
                from = starts.back();
                starts.pop_back();
            }
            column->repeatStart = static_cast<std::uint16_t>(from);
            // With an ending on measure 4, the end-repeat at 5 leaves repeatStart alone, so the
            // following ending goes back to the same start.
            if (m - 1 > lastVoltaEnd)
                repeatStart = m;
        }
        // An end-start barline has to close the old section before it opens the new one; pushed
        // first, its own measure would be popped as the start.
        const int lo = Low(bar), hi = High(bar);
        if (lo == kStartRepeat || lo == kEndStartRepeat || hi == kStartRepeat || hi == kEndStartRepeat) {
            if (starts.size() < 64)
                starts.push_back(m);
        } else if (hi == kSectionHigh) {
            repeatStart = m;
            starts.clear();
        }
        // Columns inside an ending were filled ahead when its first measure was read, and clearing
        // them would lose that.
        if (m > lastVoltaEnd) {
            column->endingGroup = 0;
            std::fill(std::begin(column->repeatNumbers), std::end(column->repeatNumbers), std::uint8_t{0});
        }
        EndingFound ending;
        for (int s = 1; s <= document->staffCount; ++s)
            if (WalkStaffMeasure(StaffMeasureAt(document, s, m), column, m, count, repeatStart, ending))
                break;
        if (!ending.found)
            continue;
        // Runs from 1 to 255 and round again, since the group is stored in a byte and 0 means no
        // ending.
        group = group >= 255 ? 1 : group + 1;
        lastVoltaEnd = ending.last;
        for (int k = m; k <= ending.last; ++k) {
            MeasureColumn* spanned = ColumnAt(document, k);
            if (!spanned)
                break;
            spanned->endingGroup = static_cast<std::uint8_t>(group);
            std::copy(std::begin(ending.passes), std::end(ending.passes), spanned->repeatNumbers);
        }
    }
    document->repeatsAnalysed = 1;
    r.analysedFor = document;
}

int CheckRepeatMarks(ScoreDocument* document)
{
    if (!document)
        return 0;
    AnalyzeRepeatsAndJumps(document);
    RepeatMarks& r = gRepeatMarks;
    r.jumpDone = r.afterJump = 0;
    // Two extra entries make indices 0 to measureCount + 1 valid.
    r.remaining.assign(static_cast<std::size_t>(document->measureCount) + 2, 0);
    for (int m = 1; m <= document->measureCount + 1; ++m) {
        MeasureColumn* column = ColumnAt(document, m);
        if (!column)
            return 0;
        column->passCounter = 0;
        Remaining(m) = column->repeatCount;
    }
    // The unpaired mark is cleared before asking, so a yes plays on without that jump.
    if (r.dalSegno && !r.segno) {
        r.dalSegno = 0;
        if (!Ask("Found 'Dal Segno' without corresponding 'Segno'\nDo you want to continue?"))
            return 0;
    }
    if (r.segno && !r.dalSegno && !Ask("Found 'Segno' without corresponding 'Dal Segno'\nDo you want to continue?"))
        return 0;
    if (r.coda && !r.alCoda) {
        r.coda = 0;
        if (!Ask("Found 'Coda' without corresponding 'Al Coda'\nDo you want to continue?"))
            return 0;
    }
    if (r.alCoda && !r.coda) {
        r.alCoda = 0;
        if (!Ask("Found 'al Coda' without corresponding 'Coda'\nDo you want to continue?"))
            return 0;
    }
    // A Fine ends the performance only after a jump back to it.
    if (r.fine && !r.daCapo && !r.dalSegno)
        r.fine = 0;
    // A start in mid-score needs the counters as they would stand after playing from measure 1, or
    // the wrong ending would be chosen.
    if (!gPlayer.recording && gPlayer.firstMeasure >= 2)
        PrimeRepeatsToStart(document);
    return 1;
}

// Walks repeats and endings from measure 1, without jumps, to the first arrival at the start
// measure. With measures 1 to 4 repeated once and a start at 6, it passes 1 to 4 twice, then 5.
// Gives 0 if the start measure is not reached.
int PrimeRepeatsToStart(ScoreDocument* document)
{
    const int first = gPlayer.firstMeasure;
    const int last = gPlayer.lastMeasure;
    int m = 1;
    while (m <= last) {
        m = TakeRepeat(document, m);
        m = EnterMeasure(document, m);
        if (m > last)
            return 0;
        if (m == first) {
            // Takes back this entry, because playback enters the measure again and counts it then.
            if (MeasureColumn* column = ColumnAt(document, m))
                --column->passCounter;
            return 1;
        }
        ++m;
    }
    return 0;
}

// Takes the measure about to be entered and returns the one to play instead. jumpDone limits the
// performance to one Da Capo or Dal Segno, and opens the way to the coda, which is skipped if it
// lies past the last measure.
int ApplyRepeatsAndJumps(ScoreDocument* document, int m, std::int32_t t)
{
    RepeatMarks& r = gRepeatMarks;
    if (r.dalSegno && m == r.dalSegno && t > 0 && r.segno && !r.jumpDone) {
        m = r.segno;
        r.jumpDone = r.afterJump = 1;
    } else if (r.daCapo && m == r.daCapo && t > 0 && !r.jumpDone) {
        m = 1;
        r.jumpDone = r.afterJump = 1;
    } else if (r.alCoda && m == r.alCoda && r.coda && r.jumpDone && r.coda <= gPlayer.lastMeasure) {
        m = r.coda;
    }
    // A Fine in measure 8 is stored as 9; arriving there after the jump sets the player's last
    // measure to 8, so 9 lies past the end.
    if (r.fine && m == r.fine && (r.jumpDone || (!r.daCapo && !r.dalSegno)))
        gPlayer.lastMeasure = m - 1;
    // Works on the measure after any jump, so the barline at the jump's target is the one tested.
    m = TakeRepeat(document, m);
    return EnterMeasure(document, m);
}
