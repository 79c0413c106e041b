// The sequencer filling the queue in file-export mode over a large score
// (128 staves x 500 measures of quarter notes), staff by staff, the queue
// drained after each refill as the export does. Baseline in the same run: inserting as many
// nodes with InsertEvent. Reported: events per second of both, their
// ratio, and the longest single refill.
#include "midi/EventQueue.h"
#include "midi/MidiPlayer.h"
#include "midi/Repeats.h"
#include "midi/Sequencer.h"
#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/NoteObject.h"
#include "view/NewScoreView.h"
#include "view/ScoreView.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace
{

// Measures how fast the sequencer fills the event queue against plain insertion of the same number
// of nodes. BuildScore makes the score once; in each iteration RunSequencer generates and counts
// its events, and that count tells InsertNodes how many nodes to insert. Both work on the global
// gPlayer queue, so each resets it first and empties it through Drain as it goes.
constexpr int kStaves = 128;
constexpr int kMeasures = 500;

ScoreView* BuildScore()
{
    DocumentSettings settings = DocumentSettings::NewBlock();
    settings.staffCount = kStaves;
    settings.measureCount = kMeasures;
    ScoreView* view = NewScoreView(settings, "bench");
    if (!view)
        return nullptr;
    ScoreDocument* document = view->document;
    // Staves and measures are numbered from 1, up to the counts the document itself holds.
    for (int s = 1; s <= document->staffCount; ++s)
        for (int m = 1; m <= document->measureCount; ++m)
        {
            StaffMeasure* cell = StaffMeasureAt(document, s, m);
            ObjectList* list = cell ? cell->VoiceList(0) : nullptr;
            for (int beat = 0; list && beat < 4; ++beat)
                if (NoteObject* note = document->NewObject<NoteObject>())
                {
                    // A beat is 1024 ticks, so the four notes of a measure stand at 0, 1024, 2048
                    // and 3072.
                    note->tick = static_cast<std::uint16_t>(beat * 1024);
                    note->durationCode = 10;
                    note->staffPosition = static_cast<std::int8_t>(beat);
                    // Appending after the last object keeps the chain in rising tick order.
                    InsertChainAfter(LastInChain(list), note);
                }
        }
    return view;
}

// Marks every queued node as consumed, then recycles them in one go, so nothing is unlinked while
// the list is being walked.
void Drain()
{
    for (EventNode* n = gPlayer.queue.head; n; n = n->next)
        n->kind = kEventConsumed;
    RecycleConsumed();
}

// Events the sequencer queued; the longest refill in seconds. As the export
// does: the lists prepared once, then each staff generated on its own.
std::int64_t RunSequencer(ScoreView* view, double* longest)
{
    gPlayer.ResetQueues(false);
    gPlayer.firstMeasure = gPlayer.firstMeasureCopy = 1;
    gPlayer.lastMeasure = view->document->measureCount;
    gSequencer.fileExport = 1;
    PrepareSequencer(view);
    std::int64_t events = 0;
    *longest = 0;
    // The sequencer state is global and outlives a staff, so the last queued time, staff range,
    // cursors and exhausted flag are set anew before each staff's first refill.
    for (int staff = 1; staff <= view->document->staffCount; ++staff)
    {
        CheckRepeatMarks(view->document);
        gPlayer.lastQueuedTime = 0;
        gSequencer.firstStaff = gSequencer.lastStaff = staff;
        ResetSequencerCursors(1);
        gSequencer.exhausted = 0;
        bool more = true;
        // The refill that returns 0 is still timed, counted and drained, since the test comes only
        // after the whole body.
        while (more)
        {
            const auto start = std::chrono::steady_clock::now();
            more = FillEventQueue(view) != 0;
            const double took =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            *longest = std::max(*longest, took);
            // Counting has to come before Drain, which marks every node consumed and would leave
            // nothing to count. It also stays outside the refill's own timing.
            for (EventNode* n = gPlayer.queue.head; n; n = n->next)
                events += n->kind != kEventConsumed;
            Drain();
        }
    }
    gSequencer.fileExport = 0;
    return events;
}

void InsertNodes(std::int64_t count)
{
    gPlayer.ResetQueues(false);
    gPlayer.lastQueuedTime = 0;
    for (std::int64_t i = 0; i < count; ++i)
    {
        EventNode* node = AllocEventNode(static_cast<int>(kPriorityNoteOn - (i & 1) * 5));
        if (!node)
            break;
        // Integer division gives eight nodes in a row the same time: 0 to 7 get 0, 8 to 15 get 16.
        // Within such a group the priority alternates between kPriorityNoteOn and five less.
        node->time = static_cast<std::int32_t>(i / 8 * 16);
        node->kind = kEventShortMessage;
        InsertEvent(node);
        // Drains after every 1024th node, first at i = 1023, which bounds the queue's length; the
        // call after the loop takes the remainder.
        if ((i & 1023) == 1023)
            Drain();
    }
    Drain();
}

void BM_SequencerExport(benchmark::State& state)
{
    ScoreView* view = BuildScore();
    if (!view)
    {
        state.SkipWithError("no score");
        return;
    }
    double sequencerSeconds = 0, baselineSeconds = 0, longest = 0;
    std::int64_t events = 0;
    for (auto _ : state)
    {
        auto t0 = std::chrono::steady_clock::now();
        // Both events and longest are set afresh by each run, so the counters below show the last
        // run's values, while the seconds add up over all runs.
        events = RunSequencer(view, &longest);
        auto t1 = std::chrono::steady_clock::now();
        InsertNodes(events);
        auto t2 = std::chrono::steady_clock::now();
        sequencerSeconds += std::chrono::duration<double>(t1 - t0).count();
        baselineSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["events"] = static_cast<double>(events);
    state.counters["sequencer_events_per_s"] = events * runs / sequencerSeconds;
    state.counters["insert_events_per_s"] = events * runs / baselineSeconds;
    // A ratio of times, not of rates: 2 means the sequencer took twice as long as the plain
    // insertion.
    state.counters["ratio_to_insert"] = sequencerSeconds / baselineSeconds;
    state.counters["longest_refill_ms"] = longest * 1000.0;
    CloseViewWindow(view);
    gPlayer.ResetQueues(true);
}

} // namespace

BENCHMARK(BM_SequencerExport)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
