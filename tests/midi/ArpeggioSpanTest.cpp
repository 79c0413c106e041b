// The arpeggio span an edited chord line reaches, with the direction signs
// of the span and of the roll, and a chord line dragged from the lower
// staff into the upper one: it moves to the upper chord, spans both and
// plays both chords rolled.
#include "midi/NoteRendering.h"
#include "midi/SequencerFixture.h"
#include "model/ObjectChains.h"
#include "model/ObjectLocator.h"
#include "model/ScoreSystem.h"
#include "render/MeasureSpacing.h"
#include "render/SelectionGrip.h"
#include "text/ChordLines.h"
#include "text/LineObject.h"
#include "view/ViewLocation.h"

#include <algorithm>
#include <set>
#include <tuple>

namespace
{

class ArpeggioSpanTest : public SequencerFixture
{
  protected:
    // Two staves of one measure: a half-note chord in each, upper first.
    void MakeChords()
    {
        ASSERT_NE(Make(2, 1), nullptr);
        doc_->settings.playbackFlags2 |= PlayFlag2::kOrnaments;
        upper_ = {Note(1, 1, 0, 0, 11, -4), Note(1, 1, 0, 0, 11, -2)};
        lower_ = {Note(2, 1, 0, 0, 11, -6), Note(2, 1, 0, 0, 11, -3)};
        for (NoteObject* n : {upper_[0], upper_[1], lower_[0], lower_[1]})
            ASSERT_NE(n, nullptr);
        system_ = doc_->firstPage.firstSystem;
        ASSERT_TRUE(system_ && system_->staffOffsets);
    }

    void StandAt(int staff)
    {
        SetViewLocationInSystem(view_, system_, staff, 1);
        LayoutSystemMeasures(view_);
    }

    int NoteY(int staff, NoteObject* note)
    {
        StandAt(staff);
        win::POINT p{};
        EXPECT_EQ(note->AnchorPoint(view_, &p), 1);
        return p.y;
    }

    std::vector<NoteObject*> upper_;
    std::vector<NoteObject*> lower_;
    ScoreSystem* system_ = nullptr;
};

// The span names its direction the other way round from the roll: a line
// drawn downwards with an arrow points down (the span's +1) and rolls from
// the top (the roll's -1).
TEST_F(ArpeggioSpanTest, SpanAndRollNameTheirDirections)
{
    struct Case
    {
        const char* name;
        int dy;
        bool arrow;
        int span;
        int roll;
    };
    const Case cases[] = {
        {"down with an arrow", 300, true, kSpanDownwards, kRollFromTop},
        {"down without an arrow", 300, false, kSpanNotDownwards, kRollFromTop},
        {"up with an arrow", -300, true, kSpanNotDownwards, kRollFromBottom},
        {"up without an arrow", -300, false, kSpanNotDownwards, kRollFromBottom},
    };
    MakeChords();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LineObject line;
        line.style = static_cast<std::uint8_t>(0x80 | 0x10 | (c.arrow ? LineObject::kArrowBit : 0));
        line.dy = c.dy;
        ObjectLocator at{};
        at.system = system_;
        ArpeggioSpan span;
        ASSERT_EQ(FindArpeggioSpan(&line, view_, &at, upper_[0], 1, 1, 0, &span), 1);
        EXPECT_EQ(span.direction, c.span);
        EXPECT_EQ(span.first, upper_[0]);
        EXPECT_EQ(span.last, upper_[1]);
        EXPECT_EQ(span.noteCount, 2);
        ArpeggioRoll roll;
        PlanArpeggio(&line, doc_, system_, upper_[0], 1, 1, 0, &roll);
        EXPECT_EQ(roll.direction, c.roll);
    }
    LineObject line;
    ArpeggioSpan span;
    EXPECT_EQ(FindArpeggioSpan(&line, view_, nullptr, upper_[0], 1, 1, 0, &span), 0)
        << "no locator";
    ObjectLocator at{};
    span.noteCount = 7;
    EXPECT_EQ(FindArpeggioSpan(&line, view_, &at, upper_[0], 5, 1, 0, &span), 1) << "no such staff";
    EXPECT_EQ(FindArpeggioSpan(&line, view_, &at, upper_[0], 1, 9, 0, &span), 1)
        << "no such measure";
    EXPECT_EQ(span.noteCount, 7) << "nothing filled in";
}

TEST_F(ArpeggioSpanTest, ALineDraggedIntoTheStaffAbovePlaysBothChords)
{
    MakeChords();
    StandAt(2);
    auto* line = static_cast<LineObject*>(AttachLineToChord(view_, lower_[0], kArpeggioGlyph, 10));
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(OwningNoteOrRest(line), lower_[0]);

    SelectionGrip* head = line->MakeGrips(view_);
    ASSERT_NE(head, nullptr);
    SelectionGrip* end = head;
    while (end && end->part != LineObject::kEndHandle)
        end = end->next;
    ASSERT_NE(end, nullptr);
    line->BeginDrag(head);
    // The end handle goes up by the distance between the staves, to the
    // upper chord.
    const win::POINT up{0, system_->staffOffsets[1] - system_->staffOffsets[2]};
    line->DragGrip(head, end, &up);
    EXPECT_EQ(line->DropAt(head, 0), 1);

    EXPECT_EQ(OwningNoteOrRest(line), upper_[0]) << "the line went to the upper chord";
    EXPECT_EQ(line->anchor.dy, -64);
    const int top = NoteY(1, upper_[0]);
    const int bottom = NoteY(2, lower_[1]);
    EXPECT_EQ(line->dy, bottom - top + 128) << "from above the upper chord to below the lower";

    Order(1, 1);
    std::vector<std::tuple<int, int, std::int32_t>> ons;
    std::set<std::int32_t> ends;
    for (EventNode* e : Nodes(kEventShortMessage))
    {
        if ((e->value & 0xF0) == 0x90)
            ons.push_back(
                {static_cast<int>(e->staff), -static_cast<int>((e->value >> 8) & 0x7F), e->time});
        else
            ends.insert(e->time);
    }
    std::sort(ons.begin(), ons.end());
    std::vector<std::int32_t> times;
    for (const auto& on : ons)
        times.push_back(std::get<2>(on));
    // Four notes from the top: 3 x 256 would leave less than three quarters
    // of the half note, so the step halves to 128.
    EXPECT_EQ(times, (std::vector<std::int32_t>{0, 128, 256, 384}));
    EXPECT_EQ(ends.size(), 1u) << "rolled notes end together";
}

} // namespace
