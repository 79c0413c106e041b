/*
 * Keeps the player's queue of timed events in order of time and priority, so that the
 * user-interface thread can insert while the engine walks it. New nodes come from AllocEventNode,
 * are filled and go in through InsertEvent or InsertQueueEvent; the latter also mirrors tempo
 * events in a separate tempo list. Consumed nodes at the front are detached by RecycleConsumed,
 * parked in a retired chain and moved to the free list once the running passes have ended. For
 * that the engine must bracket its walks with BeginQueuePass and EndQueuePass.
 */
#include "midi/EventQueue.h"

#include "midi/MidiPlayer.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <new>

namespace {

// Passes of the engine over the queue that have begun and ended. A recycled
// prefix is kept aside with the number of passes begun when it was detached;
// once as many passes have ended, no pass can still hold one of its nodes.
std::atomic<std::uint64_t> gPassesBegun{0};
std::atomic<std::uint64_t> gPassesEnded{0};

// The node the user-interface thread inserted last: the sequencer inserts
// near it, so the search for a place starts there when it can.
EventNode* gInsertHint = nullptr;

EventNode* gRetiredHead = nullptr;
EventNode* gRetiredTail = nullptr;
// One mark covers the whole chain: a later batch overwrites it with a count at least as high, so
// older nodes wait along with the newest.
std::uint64_t gRetiredMark = 0;

void Retire(EventNode* first, EventNode* last)
{
    // The new head was stored in the same total order as the engine's pass
    // count and head reads: either a pass is counted here or it sees the new
    // head and never reaches the detached nodes.
    const std::uint64_t mark = gPassesBegun.load(std::memory_order_seq_cst);
    last->next = gRetiredHead;
    gRetiredHead = first;
    if (!gRetiredTail)
        gRetiredTail = last;
    gRetiredMark = mark;
}

void ReuseRetired()
{
    // If 5 passes had begun when the nodes were detached and 4 have ended, one may still hold a
    // node, so they wait. The acquire pairs with the release in EndQueuePass.
    if (!gRetiredHead || gPassesEnded.load(std::memory_order_acquire) < gRetiredMark)
        return;
    gRetiredTail->next = gPlayer.freeNodes;
    gPlayer.freeNodes = gRetiredHead;
    gRetiredHead = gRetiredTail = nullptr;
}

void InsertAfter(EventList& list, EventNode* at, EventNode* node)
{
    EventNode* after = at->next;
    node->previous = at;
    node->next = after;
    if (after)
        after->previous = node;
    else
        list.tail = node;
    at->next = node; // publishes the node to a walker
}

void InsertBefore(EventList& list, EventNode* at, EventNode* node)
{
    EventNode* before = at->previous;
    if (!before) {
        node->next = at;
        at->previous = node;
        // The head is stored last, when the node already leads to the old head; the tail stays as
        // it is because at follows.
        list.head = node;
        return;
    }
    InsertAfter(list, before, node);
}

void CopyEventFields(EventNode* to, const EventNode* from)
{
    to->time = from->time;
    to->value = from->value;
    to->longMessage = from->longMessage;
    to->nextStep = from->nextStep;
    to->remainingLength = from->remainingLength;
    to->shape = from->shape;
    to->startValue = from->startValue;
    to->endValue = from->endValue;
    to->lastValue = from->lastValue;
    to->beatUnit = from->beatUnit;
    to->step = from->step;
    to->priority = from->priority;
    to->kind = from->kind;
    to->staff = from->staff;
    to->voice = from->voice;
    to->port = from->port;
}

void InsertTempoCopy(EventNode* copy)
{
    EventList& list = gPlayer.tempoList;
    const std::int32_t t = copy->time;
    EventNode* head = list.head;
    EventNode* tail = list.tail;
    if (!head) {
        list.head = list.tail = copy;
        return;
    }
    // The walk starts from the nearer end. With copies at 0, 1000 and 4000, time 3500 is 3500 from
    // the head and 500 from the tail, so the walk goes back from 4000 and stops at 1000.
    const std::int64_t fromHead = std::abs(static_cast<std::int64_t>(t) - head->time);
    const std::int64_t fromTail = std::abs(static_cast<std::int64_t>(t) - tail->time);
    if (fromHead <= fromTail) {
        EventNode* at = nullptr;
        for (EventNode* n = head; n && n->time <= t; n = n->next)
            at = n;
        if (at)
            InsertAfter(list, at, copy);
        else
            InsertBefore(list, head, copy);
    } else {
        EventNode* at = tail;
        while (at && at->time > t)
            at = at->previous;
        if (at)
            InsertAfter(list, at, copy);
        else
            InsertBefore(list, head, copy);
    }
}

} // namespace

std::int32_t TempoToTicks(int beatsPerMinute, int beatUnit)
{
    // Code 1 at 120 beats gives 120 * 1024 = 122880 ticks per minute; 10 beats would be raised to
    // 20 first.
    const int beats = std::clamp(beatsPerMinute, kMinBeatsPerMinute, kMaxBeatsPerMinute);
    return beats * kBeatUnitTicks[beatUnit & 7];
}

void BeginQueuePass()
{
    // Must run before the pass reads the queue's head; otherwise Retire could miss a pass that
    // already holds nodes it is detaching.
    gPassesBegun.fetch_add(1, std::memory_order_seq_cst);
}

void ForgetRecycledNodes()
{
    gInsertHint = nullptr;
    gRetiredHead = gRetiredTail = nullptr;
    gRetiredMark = 0;
}

void EndQueuePass()
{
    gPassesEnded.fetch_add(1, std::memory_order_release);
}

void ClearEventNode(EventNode* node)
{
    node->next = nullptr;
    node->previous = nullptr;
    node->time = 0;
    node->value = 0;
    node->longMessage = nullptr;
    node->nextStep = 0;
    node->remainingLength = 0;
    node->shape = nullptr;
    node->startValue = 0;
    node->endValue = 0;
    node->lastValue = 0;
    node->step = 0;
    node->priority = 0;
    node->kind = 0;
    node->staff = 0;
    node->voice = 0;
    node->port = 0;
}

EventNode* AllocEventNode(int priority)
{
    RecycleConsumed();
    ReuseRetired();
    EventNode* node = gPlayer.freeNodes;
    // The node leaves for a new use and is unlinked, so a search must not start from it.
    if (node == gInsertHint)
        gInsertHint = nullptr;
    if (node) {
        gPlayer.freeNodes = node->next;
        ClearEventNode(node);
    } else {
        void* chunk = gPlayer.playPool.Alloc(sizeof(EventNode), false);
        if (!chunk)
            return nullptr;
        node = new (chunk) EventNode;
    }
    node->priority = static_cast<std::uint8_t>(priority);
    return node;
}

void InsertEvent(EventNode* node)
{
    EventList& queue = gPlayer.queue;
    const std::int32_t t = node->time;
    const std::uint8_t p = node->priority;
    node->next = nullptr;
    node->previous = nullptr;
    if (t > gPlayer.lastQueuedTime)
        gPlayer.lastQueuedTime = t;

    EventNode* head = queue.head;
    if (!head) {
        // The tail is set before the head, because the head makes the node visible to the engine.
        queue.tail = node;
        queue.head = node;
        gInsertHint = node;
        return;
    }
    if (t < head->time || (t == head->time && p < head->priority)) {
        InsertBefore(queue, head, node);
        gInsertHint = node;
        return;
    }
    EventNode* tail = queue.tail;
    if (t > tail->time || (t == tail->time && p >= tail->priority)) {
        InsertAfter(queue, tail, node);
        gInsertHint = node;
        return;
    }
    // Equal priorities count as before, so events of one tick and priority keep their order of
    // insertion. At tick 1024 a note-off (2) lands after a measure start (1) and ahead of a
    // note-on (7).
    auto before = [t, p](const EventNode* n) { return n->time < t || (n->time == t && n->priority <= p); };
    EventNode* at = nullptr;
    // A consumed hint may have been recycled; a live one is still linked.
    EventNode* hint = gInsertHint;
    if (hint && hint != node && hint->kind != kEventConsumed && before(hint)) {
        at = hint;
        while (at->next && before(at->next))
            at = at->next;
    } else {
        at = tail;
        while (at->previous && !before(at))
            at = at->previous;
    }
    InsertAfter(queue, at, node);
    gInsertHint = node;
}

void InsertQueueEvent(EventNode* node)
{
    if (node->kind != kEventTempo) {
        InsertEvent(node);
        return;
    }
    // A tempo is held once per tick in the tempo list: an entry at the same tick takes the new
    // value instead of being doubled. Without memory for the copy, the queue still gets its event.
    const std::int32_t t = node->time;
    EventNode* copy = nullptr;
    for (EventNode* n = gPlayer.tempoList.head; n; n = n->next) {
        if (n->time >= t) {
            if (n->time == t)
                copy = n;
            break;
        }
    }
    if (copy) {
        copy->value = node->value;
    } else if (EventNode* fresh = AllocEventNode(kPriorityTempo)) {
        CopyEventFields(fresh, node);
        InsertTempoCopy(fresh);
    }
    for (EventNode* n = gPlayer.queue.head; n; n = n->next) {
        if (n->kind == kEventTempo && n->time >= t) {
            if (n->time == t)
                n->value = node->value;
            break;
        }
    }
    InsertEvent(node);
}

void RecycleConsumed()
{
    EventList& queue = gPlayer.queue;
    EventNode* head = queue.head;
    EventNode* last = nullptr;
    EventNode* n = head;
    // Only an unbroken run at the front is detached; a consumed node behind a live one stays
    // linked until the nodes before it are consumed.
    while (n && n->kind == kEventConsumed) {
        last = n;
        n = n->next;
    }
    if (!last)
        return;
    if (!n) {
        queue.head.StoreSeqCst(nullptr);
        queue.tail = nullptr;
        Retire(head, last);
        return;
    }
    // The head moves on before Retire reads the pass count; in the other order a pass could begin
    // uncounted and still reach the old nodes.
    queue.head.StoreSeqCst(n);
    n->previous = nullptr;
    Retire(head, last);
}

int FillShortEvent(EventNode* node, ScoreDocument* document, std::int32_t time, std::uint8_t status,
                   int staff, int voice, int channelSlot, std::uint8_t data1, std::uint8_t data2)
{
    if (!node || !document || staff < 1 || staff > document->staffCount || staff >= ScoreDocument::kStaffSlots)
        return 0;
    const Staff* owner = document->staves[staff];
    if (!owner || channelSlot < 0 || channelSlot > 3)
        return 0;
    const std::uint8_t* slot = owner->timbres[channelSlot];
    // A channel byte above 15 must not spill into the message type.
    const std::uint32_t channel = slot[Staff::kTimbreChannel] & 0x0Fu;
    const std::uint8_t port = slot[Staff::kTimbrePort];
    node->time = time;
    node->kind = kEventShortMessage;
    node->staff = static_cast<std::uint8_t>(staff);
    node->voice = static_cast<std::uint8_t>(voice);
    // Status 0x90 on channel 2 with data 60 and 100 packs to 0x643C92: status in the low byte,
    // then the two data bytes.
    node->value = ((status & 0xF0u) | channel) | (std::uint32_t{data1} << 8) | (std::uint32_t{data2} << 16);
    node->port = port >= 8 ? 0 : port;
    return 1;
}
