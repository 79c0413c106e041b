// A dynamic's values as playback reads them: with the document's Zuvi ZURA
// option the rules give the played values, and the marks themselves stay
// as they are (playing is no edit).
#include "midi/PlaySettings.h"
#include "midi/PlayerServices.h"
#include "midi/SequencerFixture.h"
#include "model/DocumentPool.h"
#include "signs/DynamicMarkingObject.h"
#include "signs/PerformanceMarkServices.h"

namespace
{

using DynamicPlayback = SequencerFixture;

// Attaches a dynamic to staff 1 of the measure. The second value and the transition kind go in
// through MarkMessage's setters, while the first value is set directly. Returns null when the mark
// cannot be created.
DynamicMarkingObject* AddDynamic(ScoreDocument* document, int measure, int glyph, int kind,
                                 int value, int second)
{
    auto* mark = document->NewObject<DynamicMarkingObject>(document);
    if (!mark)
        return nullptr;
    mark->glyph = static_cast<std::uint16_t>(glyph);
    mark->message.value = static_cast<std::int16_t>(value);
    MarkMessage::SetSecondValue(mark->message, second);
    MarkMessage::SetTransition(mark->message, kind);
    StaffMeasureAt(document, 1, measure)->Attach(mark);
    return mark;
}

TEST_F(DynamicPlayback, ZuviZuraPlaysTheRulesAndLeavesTheMarksAlone)
{
    ASSERT_NE(Make(1, 3), nullptr);
    for (int m = 1; m <= 3; ++m)
        ASSERT_NE(Note(1, m, 0, 0, 12, 2), nullptr);
    // One mark for each transition kind, 1, 0 and 2. Their stored values differ from what the
    // rules give, such as 5 and 20 against 0 and 15, so rules written back into the marks would
    // show.
    DynamicMarkingObject* cresc = AddDynamic(doc_, 1, 173, 1, 5, 20);
    DynamicMarkingObject* level = AddDynamic(doc_, 2, 170, 0, 3, 0);
    DynamicMarkingObject* envelope = AddDynamic(doc_, 3, 161, 2, 40, 0);
    ASSERT_TRUE(cresc && level && envelope);
    doc_->settings.playbackFlags |= PlayFlag::kZuviZura;
    // Taken after the notes, marks and option are in place, so that a later difference can come
    // from playing alone.
    const std::int32_t changes = doc_->pool->changeCount;
    // gPlayer is global; these lines set the session's start and switch off countdown and
    // metronome, whatever ran before.
    gPlayer.sessionRange[0] = 0;
    gPlayer.savedRange[0] = 0;
    gPlayer.transportStartMeasure = 0;
    gPlayer.playCountdown = 0;
    gPlayer.playMetronome = 0;
    ASSERT_EQ(HandlePlayerMessage(view_, WM_PLAYER_START, 400, 0), 0);
    RunSession(20000);
    // Shows that the session did play. Without events, the unchanged marks below would prove
    // nothing.
    EXPECT_FALSE(EventLines().empty());

    EXPECT_EQ(cresc->message.value, 5);
    EXPECT_EQ(MarkMessage::SecondValue(cresc->message), 20);
    EXPECT_EQ(level->message.value, 3);
    EXPECT_EQ(envelope->message.value, 40);
    EXPECT_EQ(doc_->pool->changeCount, changes) << "playing marks nothing changed";

    // What playback reads instead.
    EXPECT_EQ(PlayedDynamicMessage(*cresc, doc_).value, 0);
    // The crescendo is read as 0 to 15 although 5 and 20 are stored.
    EXPECT_EQ(MarkMessage::SecondValue(PlayedDynamicMessage(*cresc, doc_)), 15);
    EXPECT_EQ(PlayedDynamicMessage(*level, doc_).value, DynamicLevelValue(doc_, kLevelFF));
    EXPECT_EQ(PlayedDynamicMessage(*envelope, doc_).value, 0);
}

} // namespace
