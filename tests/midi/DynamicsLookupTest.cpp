// The dynamics list as playback reads it: entries added out of order take
// their place (a ramp cut by a dynamic inside it), and the level in force
// at a place is the same whatever was asked before it.
#include "midi/SequencerFixture.h"
#include "midi/PerformanceMarks.h"
#include "midi/Sequencer.h"
#include "model/MeasureColumn.h"
#include "model/MeasureCount.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

class DynamicsLookupTest : public SequencerFixture
{
  protected:
    void TearDown() override
    {
        gSequencer.dynamics = nullptr;
        entries_.clear();
        SequencerFixture::TearDown();
    }

    // An entry of staff 1: a dynamic at a level, or a ramp of a change
    // over a length (relative until a dynamic after it gives its target).
    DynamicsEntry* Add(int measure, int tick, int level, std::int32_t rampLength = 0, int staff = 1)
    {
        entries_.push_back(std::make_unique<DynamicsEntry>());
        DynamicsEntry* e = entries_.back().get();
        e->position = ScorePosition(measure, tick);
        e->rangeCount = 1;
        e->ranges[0] = StaffRange{staff, staff, 0xF};
        e->levelCount = 1;
        if (rampLength > 0)
        {
            e->kind = 1;
            e->pending = 1;
            e->towardsNext = 1;
            e->length = rampLength;
            e->levels[0] = 0;
            e->targets[0] = static_cast<std::int8_t>(level);
        }
        else
        {
            e->levels[0] = e->targets[0] = static_cast<std::int8_t>(level);
        }
        AddDynamicsEntry(e);
        return e;
    }

    std::vector<const DynamicsEntry*> List() const
    {
        std::vector<const DynamicsEntry*> list;
        for (const DynamicsEntry* e = gSequencer.dynamics; e; e = e->next)
            list.push_back(e);
        return list;
    }

    std::vector<std::unique_ptr<DynamicsEntry>> entries_;
};

TEST_F(DynamicsLookupTest, EntriesTakeTheirPlaceAndCutTheRampTheyStartIn)
{
    ASSERT_NE(Make(2, 6), nullptr);
    PrepareSequencer(view_);
    gSequencer.dynamics = nullptr;
    // Staff by staff, each in measure order, as registration adds them.
    DynamicsEntry* p = Add(1, 0, -20);
    DynamicsEntry* ramp = Add(2, 100, 10, 3000);
    DynamicsEntry* inside = Add(2, 1500, 5);
    DynamicsEntry* later = Add(3, 0, 10);
    DynamicsEntry* lowerRamp = Add(2, 100, 10, 3000, 2);
    DynamicsEntry* lowerAt = Add(2, 100, -10, 0, 2);
    DynamicsEntry* lowerInside = Add(2, 2000, 0, 0, 2);
    DynamicsEntry* lowerLast = Add(5, 0, 0, 0, 2);
    // At one place a dynamic comes before the ramps that start there.
    const std::vector<const DynamicsEntry*> expected = {p,      lowerAt,     ramp,  lowerRamp,
                                                        inside, lowerInside, later, lowerLast};
    EXPECT_EQ(List(), expected);
    // A ramp ends one tick before a dynamic of its staff inside it.
    EXPECT_EQ(ramp->length, 1500 - 100 - 1);
    EXPECT_EQ(lowerRamp->length, 2000 - 100 - 1);
}

TEST_F(DynamicsLookupTest, LevelsDoNotDependOnWhatWasAskedBefore)
{
    ASSERT_NE(Make(1, 6), nullptr);
    PrepareSequencer(view_);
    gSequencer.dynamics = nullptr;
    MeasureColumn* column = ColumnAt(doc_, 1);
    ASSERT_NE(column, nullptr);
    const int length = column->PlayingLength();
    ASSERT_GT(length, 3000);
    // p, a ramp to the f in measure 3, then two ramps with no dynamic after
    // them: they change the level in force by their own amounts.
    Add(1, 0, -20);
    Add(1, 1024, 0, 2 * length - 1024);
    Add(3, 0, 10);
    Add(4, 0, -15, 1000);
    Add(4, 2000, 20, 3000);
    ResolveDynamicsTargets(doc_);

    struct Place
    {
        int measure;
        int tick;
        int level;
    };
    const std::vector<Place> places = {
        {1, 0, -20},
        {1, 1024, -20},
        {2, 0, -20 + 30 * (length - 1024) / (2 * length - 1024)},
        {3, 0, 10},
        {3, 2048, 10},
        {4, 500, 10 - 15 * 500 / 1000},
        {4, 1500, -5},
        {4, 3500, -5 + 20 * 1500 / 3000},
        {6, 0, 15},
    };
    const auto ask = [&](const Place& place)
    {
        bool found = false;
        const int level = DynamicLevelAt(doc_, place.measure, place.tick, 1, 1, 0, &found);
        EXPECT_TRUE(found);
        return level;
    };
    for (const Place& place : places)
    {
        SCOPED_TRACE(testing::Message() << "forward, measure " << place.measure << " tick " << place.tick);
        EXPECT_EQ(ask(place), place.level);
    }
    for (auto it = places.rbegin(); it != places.rend(); ++it)
    {
        SCOPED_TRACE(testing::Message() << "backward, measure " << it->measure << " tick " << it->tick);
        EXPECT_EQ(ask(*it), it->level);
    }
    // Asked in turn with a staff that has none, and with the same place twice.
    for (const Place& place : places)
    {
        SCOPED_TRACE(testing::Message() << "mixed, measure " << place.measure << " tick " << place.tick);
        bool found = true;
        DynamicLevelAt(doc_, place.measure, place.tick, 1, 2, 0, &found);
        EXPECT_FALSE(found);
        EXPECT_EQ(ask(place), place.level);
        EXPECT_EQ(ask(place), place.level);
    }
}

} // namespace
