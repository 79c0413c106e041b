/*
 * Exercises the time-ordered event queue held in the global gPlayer, the tempo conversion, and the
 * separate list of tempo copies. The tests insert through Queue, walk the lists by their links,
 * and mark nodes kEventConsumed by hand where playback would do it. RecycleConsumed then detaches
 * such nodes, and the next AllocEventNode calls show whether and when they are handed out again.
 */
#include "midi/PlayerFixture.h"

#include <string>

namespace {

class EventQueueTest : public PlayerFixture
{
protected:
    // Values of the queue from head to tail.
    static std::vector<win::DWORD> QueueValues()
    {
        std::vector<win::DWORD> values;
        for (EventNode* n = gPlayer.queue.head; n; n = n->next)
            values.push_back(n->value);
        return values;
    }

    // The previous links must mirror the next links.
    static void ExpectConsistentLinks()
    {
        // After the walk this holds the last node, or null for an empty queue, so the tail check
        // covers both.
        EventNode* previous = nullptr;
        for (EventNode* n = gPlayer.queue.head; n; n = n->next) {
            EXPECT_EQ(n->previous, previous);
            previous = n;
        }
        EXPECT_EQ(gPlayer.queue.tail, previous);
    }
};

struct Event
{
    std::int32_t time;
    int priority;
    win::DWORD value;
};

TEST_F(EventQueueTest, OrdersByTimeThenPriorityThenInsertion)
{
    struct Case
    {
        const char* name;
        std::vector<Event> inserted;
        std::vector<win::DWORD> expected;
    };
    // In the long middle case, event 5 ties with event 2 at time 100 and priority 1, so it lands
    // behind 2 but ahead of 4, whose priority is 7.
    const Case cases[] = {
        {"priority beats insertion order", {{0, 5, 1}, {0, 1, 2}}, {2, 1}},
        {"same priority keeps insertion order", {{0, 3, 1}, {0, 3, 2}, {0, 3, 3}}, {1, 2, 3}},
        {"same time as the tail, lower priority goes before it", {{0, 1, 1}, {10, 7, 2}, {10, 2, 3}}, {1, 3, 2}},
        {"earlier than the head", {{100, 1, 1}, {50, 7, 2}}, {2, 1}},
        {"walk back into the middle", {{0, 1, 1}, {100, 1, 2}, {200, 1, 3}, {100, 7, 4}, {100, 1, 5}, {50, 4, 6}},
         {1, 6, 2, 5, 4, 3}},
        {"count-in times are negative", {{0, 2, 1}, {-4096, 1, 2}, {-2048, 8, 3}}, {2, 3, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one global queue, so leftovers from the previous case would show up in
        // the expected values.
        gPlayer.ResetQueues(false);
        gPlayer.lastQueuedTime = 0;
        // Starts at 0 like lastQueuedTime, so the count-in case, with times 0, -4096 and -2048,
        // expects 0.
        std::int32_t latest = 0;
        for (const Event& e : c.inserted) {
            Queue(e.time, e.value, e.priority);
            latest = std::max(latest, e.time);
        }
        EXPECT_EQ(QueueValues(), c.expected);
        EXPECT_EQ(gPlayer.lastQueuedTime, latest);
        ExpectConsistentLinks();
    }
}

TEST_F(EventQueueTest, TempoToTicksClampsBeatsAndScalesByBeatUnit)
{
    struct Case
    {
        int beats;
        int unit;
        std::int32_t ticks;
    };
    // Beats are held to 20 through 480: 10 beats give 20 * 1024 = 20480, and 600 in unit 0 give
    // 480 * 512 = 245760. Units 0 to 3 are 512, 1024, 2048 and 4096 ticks; 4 to 7 are one and a
    // half times those, so 90 in unit 5 is 90 * 1536 = 138240. Unit 9 masks to 1.
    const Case cases[] = {
        {120, 1, 122880}, {10, 1, 20480}, {600, 0, 245760}, {90, 5, 138240}, {100, 0, 51200},
        {100, 2, 204800}, {100, 3, 409600}, {100, 4, 76800}, {100, 6, 307200}, {100, 7, 614400},
        {60, 9, 61440}, // only the low three bits choose the unit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.beats) + " beats, unit " + std::to_string(c.unit));
        EXPECT_EQ(TempoToTicks(c.beats, c.unit), c.ticks);
    }
}

TEST_F(EventQueueTest, RecyclingDetachesOnlyTheConsumedPrefix)
{
    EventNode* a = Queue(0, 1);
    EventNode* b = Queue(10, 2);
    EventNode* c = Queue(20, 3);

    RecycleConsumed();
    EXPECT_EQ(QueueValues(), (std::vector<win::DWORD>{1, 2, 3})) << "nothing consumed at the head";

    // Recycling stops at the first unconsumed node, so b stays linked behind a.
    b->kind = kEventConsumed; // consumed, but not at the head
    RecycleConsumed();
    EXPECT_EQ(gPlayer.queue.head, a);

    // Now a and b form one consumed prefix, and a single call must drop both and clear the
    // previous link of c.
    a->kind = kEventConsumed;
    RecycleConsumed();
    EXPECT_EQ(gPlayer.queue.head, c);
    EXPECT_EQ(c->previous, nullptr);
    ExpectConsistentLinks();

    // With no engine pass running the recycled nodes are reused at once,
    // before the pool is asked.
    EventNode* first = AllocEventNode(kPriorityNoteOn);
    EventNode* second = AllocEventNode(kPriorityNoteOn);
    EXPECT_TRUE((first == a && second == b) || (first == b && second == a));
    EXPECT_EQ(first->priority, kPriorityNoteOn);
    EXPECT_EQ(first->next, nullptr);
    EXPECT_EQ(first->kind, kEventShortMessage);
    EXPECT_EQ(first->value, 0u);

    // Emptying the queue must clear the tail as well as the head, or the tail would still point at
    // a recycled node.
    c->kind = kEventConsumed;
    RecycleConsumed();
    EXPECT_EQ(gPlayer.queue.head, nullptr);
    EXPECT_EQ(gPlayer.queue.tail, nullptr);
    EXPECT_EQ(AllocEventNode(1), c);
}

TEST_F(EventQueueTest, RecycledNodesWaitForARunningEnginePass)
{
    EventNode* a = Queue(0, 1);
    Queue(10, 2);
    a->kind = kEventConsumed;
    // The pass opens before the recycling, so a leaves the queue but is held back until
    // EndQueuePass.
    BeginQueuePass(); // a pass that may still hold a
    RecycleConsumed();
    EventNode* fresh = AllocEventNode(1);
    EXPECT_NE(fresh, a) << "reused while a pass could still read it";
    EndQueuePass();
    EXPECT_EQ(AllocEventNode(1), a);
}

TEST_F(EventQueueTest, AllocationClearsEverythingButTheBeatUnit)
{
    EventNode* n = Queue(0, 0x7F4090);
    n->beatUnit = 5;
    n->step = 9;
    n->startValue = 3;
    n->remainingLength = 77;
    n->kind = kEventConsumed;
    RecycleConsumed();
    EventNode* again = AllocEventNode(4);
    // The field checks below prove clearing only if this is the very node that was dirtied above.
    ASSERT_EQ(again, n);
    // Since beatUnit survives reuse, code that depends on it has to set it after allocating.
    EXPECT_EQ(again->beatUnit, 5);
    EXPECT_EQ(again->step, 0);
    EXPECT_EQ(again->startValue, 0);
    EXPECT_EQ(again->remainingLength, 0);
    EXPECT_EQ(again->time, 0);
    EXPECT_EQ(again->priority, 4);
}

TEST_F(EventQueueTest, TempoEventsKeepTheTempoList)
{
    // The value is already in ticks per minute: 102400 is 100 beats of 1024 ticks.
    auto tempo = [](std::int32_t time, win::DWORD ticksPerMinute) {
        return Queue(time, ticksPerMinute, kPriorityTempo, 1, 0, kEventTempo);
    };
    auto tempoList = [] {
        std::vector<std::pair<std::int32_t, win::DWORD>> copies;
        for (EventNode* n = gPlayer.tempoList.head; n; n = n->next)
            copies.emplace_back(n->time, n->value);
        return copies;
    };

    EventNode* first = tempo(1000, 102400);
    tempo(5000, 61440);
    tempo(3000, 81920); // nearer the tail
    tempo(0, 20480);    // nearer the head
    EXPECT_EQ(tempoList(), (std::vector<std::pair<std::int32_t, win::DWORD>>{
                               {0, 20480}, {1000, 102400}, {3000, 81920}, {5000, 61440}}));

    // A second tempo at an existing time updates the copy and the queued
    // event, and is queued itself.
    EventNode* second = tempo(1000, 122880);
    // The list keeps one copy per time, so it stays at four entries while the queue grows to five.
    EXPECT_EQ(tempoList().size(), 4u);
    EXPECT_EQ(tempoList()[1], (std::pair<std::int32_t, win::DWORD>{1000, 122880}));
    EXPECT_EQ(first->value, 122880u);
    // Equal time and priority put the second tempo directly behind the first, and both now carry
    // 122880.
    EXPECT_EQ(first->next, second);
    EXPECT_EQ(QueueValues(), (std::vector<win::DWORD>{20480, 122880, 122880, 81920, 61440}));
}

} // namespace
