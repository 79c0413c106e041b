/*
 * Checks how score objects are chained, owned, deleted, invalidated, saved and searched. Most
 * tests link loose objects from NewPlain or CreateObject with InsertChainAfter, run one operation,
 * then compare the whole chain through ChainOf, so a stray link shows as well as a missing one.
 * Asking the pool whether it still owns an object tells a freed object from one that was merely
 * unlinked. Several tests switch globals such as gDiscardingObjects, gShowHelpTopic or the
 * cursors, and set them back to zero or null so that the next test does not inherit them.
 */
#include "ModelFixture.h"

#include "model/Bounds.h"
#include "model/HelpTopics.h"
#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/Positions.h"
#include "model/PrototypeTable.h"
#include "model/SavedObjects.h"
#include "model/TextBearingObject.h"
#include "notes/AccentObject.h"
#include "notes/NoteObject.h"
#include "notes/RestObject.h"
#include "notes/SlurObject.h"
#include "render/SelectionGrip.h"
#include "text/TextObject.h"
#include "view/ViewServices.h"
#include "win/window.h"

#include <string>
#include <vector>

namespace
{

// A plain object that logs its deletion.
class Recorder : public TextBearingObject
{
  public:
    // The log is borrowed, not owned, and must still exist whenever Delete runs on this object.
    Recorder(std::vector<int>* log, int id)
        : TextBearingObject(ObjectType::PlainTextBearing), log_(log), id_(id)
    {
    }
    void Delete(ScoreView* view, ScoreObject** reference, int keepParts) override
    {
        // The id is logged before the base call, because that call can free this object and log_
        // and id_ cannot be read afterwards.
        log_->push_back(id_);
        TextBearingObject::Delete(view, reference, keepParts);
    }

  private:
    std::vector<int>* log_;
    int id_;
};

// Returns head and what follows it in link order; a null head gives an empty vector.
std::vector<ScoreObject*> ChainOf(ScoreObject* head)
{
    std::vector<ScoreObject*> out;
    // The limit of 32 ends the walk when a wrong insert has closed the chain into a ring, so the
    // test fails on the comparison and does not hang.
    for (ScoreObject* o = head; o && out.size() < 32; o = o->next)
        out.push_back(o);
    return out;
}

// Every neighbour's back link agrees with its forward link.
bool ChainIsConsistent(ScoreObject* head)
{
    // The head's own back link is not looked at, and an empty chain or a single object counts as
    // consistent. The walk needs a chain that ends in null.
    for (ScoreObject* o = head; o && o->next; o = o->next)
        if (o->next->previous != o)
            return false;
    return true;
}

// What RecordHelp saw last. It is a global because a free function has no test object in which to
// leave its findings.
struct HelpCall
{
    int topic = 0;
    int calls = 0;
} gHelpCall;

// Takes the place of the help display while a test runs; the window handle is ignored.
void RecordHelp(int topic, win::HWND)
{
    gHelpCall.topic = topic;
    ++gHelpCall.calls;
}

} // namespace

class ScoreObjectTest : public ModelFixture
{
  protected:
    // Returns an object that is not yet in any chain. The C++ class stays TextBearingObject
    // whatever type is passed, so table tests can try many type numbers without building the
    // matching classes.
    TextBearingObject* NewPlain(std::uint32_t type = ObjectType::PlainTextBearing)
    {
        auto* o = document->NewObject<TextBearingObject>(type);
        // EXPECT and not ASSERT, since a fatal assertion can only stand in a function that returns
        // void.
        EXPECT_NE(o, nullptr);
        return o;
    }

    // list, a, b, c, d
    void BuildChain()
    {
        // The list has no owner, so tests that need one build their own list.
        list = NewObjectList(document, nullptr);
        ASSERT_NE(list, nullptr);
        ScoreObject* last = list;
        // The loop variable is a reference to the pointer, which is how each new object ends up in
        // the array.
        for (auto*& o : objects)
        {
            o = NewPlain();
            InsertChainAfter(last, o);
            last = o;
        }
    }

    // Both stay null until BuildChain has run; tests that work on loose objects leave them so.
    ObjectList* list = nullptr;
    TextBearingObject* objects[4] = {};
};

TEST_F(ScoreObjectTest, InsertChainAfterSkipsTheNoOpCases)
{
    BuildChain();
    auto& [a, b, c, d] = objects;
    // One snapshot serves all cases, because none of them may change the chain.
    const std::vector<ScoreObject*> before = ChainOf(list);
    struct Case
    {
        const char* name;
        ScoreObject* object;
        ScoreObject* chain;
    };
    // Each of these inserts would damage list, a, b, c, d if it were carried out. Putting c
    // straight after a would drop b, and the chain that starts at a runs on to d, so hanging it
    // behind d would close a ring.
    const Case cases[] = {{"chain is the object", b, b},
                          {"chain already next", a, b},
                          {"chain one object later", a, c},
                          {"chain reaches the object", d, a}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        InsertChainAfter(c.object, c.chain);
        EXPECT_EQ(ChainOf(list), before);
        EXPECT_TRUE(ChainIsConsistent(list));
    }

    // An object that is its own next would make a walk to the end of the inserted chain run
    // forever.
    TextBearingObject* loop = NewPlain();
    loop->next = loop;
    InsertChainAfter(a, loop);
    EXPECT_EQ(loop->next, nullptr) << "the self link is cut";
    EXPECT_EQ(ChainOf(list), before) << "and nothing is inserted";
}

TEST_F(ScoreObjectTest, ChainsAreInsertedAndUnlinkedWhole)
{
    BuildChain();
    auto& [a, b, c, d] = objects;
    TextBearingObject* x = NewPlain();
    TextBearingObject* y = NewPlain();
    // x and y form a chain of two without a list; inserting x below must carry y along.
    InsertChainAfter(x, y);

    InsertChainAfter(list, x);
    EXPECT_EQ(ChainOf(list), (std::vector<ScoreObject*>{list, x, y, a, b, c, d}));
    EXPECT_EQ(ListHeadOf(y), list);

    // UnlinkObject takes out a single object, so x and y need a call each. Afterwards x goes in
    // before c alone, which shows that its old link to y is gone.
    UnlinkObject(x);
    UnlinkObject(y);
    InsertChainBefore(c, x);
    EXPECT_EQ(ChainOf(list), (std::vector<ScoreObject*>{list, a, b, x, c, d}));
    EXPECT_TRUE(ChainIsConsistent(list));

    // Before an ObjectList, or before an object without a previous: nothing.
    InsertChainBefore(list, y);
    InsertChainBefore(NewPlain(), y);
    EXPECT_EQ(y->previous, nullptr);
    EXPECT_EQ(y->next, nullptr);

    UnlinkObject(x);
    EXPECT_EQ(x->previous, nullptr);
    EXPECT_EQ(x->next, nullptr);
    EXPECT_EQ(ChainOf(list), (std::vector<ScoreObject*>{list, a, b, c, d}));

    UnlinkObject(list);
    EXPECT_EQ(list->next, a) << "a list is never unlinked";

    // Links that disagree with their neighbours are left alone.
    b->previous = d;
    // b names d as previous, but d's next is not b. Closing the gap from such links would write
    // into the wrong neighbour, so a, b and c must stay joined as they were.
    UnlinkObject(b);
    EXPECT_EQ(a->next, b);
    EXPECT_EQ(b->next, c);
    // The correct back link is restored before the chain is used again.
    b->previous = a;
    EXPECT_EQ(LastInChain(a), d);
    EXPECT_EQ(LastInChain(nullptr), nullptr);
}

TEST_F(ScoreObjectTest, OwnerKindFollowsTheListOwner)
{
    auto* note = static_cast<NoteObject*>(document->CreateObject(ObjectType::Note));
    auto* rest = static_cast<RestObject*>(document->CreateObject(ObjectType::Rest));
    ASSERT_TRUE(note && rest);
    struct Case
    {
        const char* name;
        ScoreObject* owner;
        int kind;
        bool noteOrRest;
    };
    // 60 is the answer for a staff measure but also for the document, for a null owner and for a
    // chain without a list. The kind alone therefore does not identify a staff measure, and
    // OwnerOf is checked beside it.
    const Case cases[] = {
        {"note", note, 56, true},
        {"rest", rest, 56, true},
        {"page", &document->firstPage, 58, false},
        {"staff measure", MeasureOf(1, 1), 60, false},
        {"staff", document->StaffAt(1), 61, false},
        {"column", columns[1], 62, false},
        {"document", document, 60, false},
        {"no owner", nullptr, 60, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ObjectList* head = NewObjectList(document, c.owner);
        ASSERT_NE(head, nullptr);
        // Two objects are linked so that the one asked is not directly behind the list; the
        // answers need a walk back over first.
        TextBearingObject* first = NewPlain();
        TextBearingObject* second = NewPlain();
        InsertChainAfter(head, first);
        InsertChainAfter(first, second);
        EXPECT_EQ(second->OwnerKind(), c.kind);
        EXPECT_EQ(OwnerOf(second), c.owner);
        // An owner that is neither a note nor a rest gives null here, although OwnerOf does find
        // it.
        EXPECT_EQ(OwningNoteOrRest(second), c.noteOrRest ? c.owner : nullptr);
    }

    TextBearingObject* loose = NewPlain();
    TextBearingObject* after = NewPlain();
    InsertChainAfter(loose, after);
    EXPECT_EQ(ListHeadOf(after), nullptr);
    EXPECT_EQ(after->OwnerKind(), 60);

    // A previous chain that loops without a list ends the walk.
    loose->previous = after;
    // after and loose now name each other as previous, a ring of two with no list in it.
    EXPECT_EQ(ListHeadOf(after), nullptr);
}

TEST_F(ScoreObjectTest, DeleteFollowingDeletesFromTheEndBackwards)
{
    std::vector<int> log;
    Recorder* chain[4];
    for (int i = 0; i < 4; ++i)
    {
        chain[i] = document->NewObject<Recorder>(&log, i + 1);
        ASSERT_NE(chain[i], nullptr);
        if (i > 0)
            InsertChainAfter(chain[i - 1], chain[i]);
    }
    // The ids run from 1 to 4 along the chain, so 4, 3, 2 in the log means last object first. The
    // object the call is made on is neither logged nor freed.
    chain[0]->DeleteFollowing(view.get(), 0);
    EXPECT_EQ(log, (std::vector<int>{4, 3, 2}));
    EXPECT_EQ(chain[0]->next, nullptr);
    EXPECT_TRUE(pool->Owns(chain[0]));
    for (int i = 1; i < 4; ++i)
        EXPECT_FALSE(pool->Owns(chain[i])) << i;
}

TEST_F(ScoreObjectTest, DiscardingAndPrototypesFreeNothing)
{
    BuildChain();
    auto& [a, b, c, d] = objects;
    // Delete, DeleteFollowing and DeleteSelected are all tried while the flag is set. The links
    // and the ownership checked afterwards must be as before, and DeleteSelected answers 0 where a
    // real deletion answers 1.
    gDiscardingObjects = 1;
    b->Delete(view.get(), nullptr, 0);
    a->DeleteFollowing(view.get(), 0);
    EXPECT_EQ(b->DeleteSelected(view.get(), b, 0, 0), 0);
    gDiscardingObjects = 0;
    EXPECT_EQ(ChainOf(list), (std::vector<ScoreObject*>{list, a, b, c, d}));
    EXPECT_TRUE(pool->Owns(b));

    ScoreObject* prototype = PrototypeOfType(ObjectType::Text);
    ASSERT_NE(prototype, nullptr);
    // The prototype is linked between b and c on purpose. Delete must still take it out of the
    // chain and join b to c, although it neither frees it nor clears the reference.
    InsertChainAfter(b, prototype);
    ScoreObject* reference = prototype;
    prototype->Delete(view.get(), &reference, 0);
    EXPECT_EQ(reference, prototype) << "Detach answers 0 for a prototype";
    EXPECT_EQ(prototype->previous, nullptr);
    EXPECT_EQ(prototype->next, nullptr);
    EXPECT_EQ(b->next, c);
    EXPECT_EQ(prototype->typeId, ObjectType::Text) << "not freed";

    // An ordinary object for contrast: the caller's pointer is set to null and b is joined to d.
    ScoreObject* target = c;
    c->Delete(view.get(), &target, 0);
    EXPECT_EQ(target, nullptr);
    EXPECT_EQ(b->next, d);
}

TEST_F(ScoreObjectTest, DetachReleasesTextAndGrips)
{
    BuildChain();
    TextBearingObject* text = objects[1];
    // Allegro has 7 letters; the result 8 includes the terminating zero.
    ASSERT_EQ(text->SetText(document, "Allegro"), 8);
    // The pointer is kept here because the object that holds it is gone by the time the pool is
    // asked about it.
    char* stored = text->text;
    ASSERT_TRUE(pool->Owns(stored));

    const win::RECT area{100, 200, 300, 400};
    SelectionGrip* grip = ConstructRectGripQuiet(view.get(), 1, text, &area);
    ASSERT_NE(grip, nullptr);
    AddGripChain(view.get(), grip);
    // The focus is put on the grip so that the test can see it dropped; a pointer left behind
    // would refer to a freed grip.
    view->focusGrip = grip;

    // The handle only has to be recognisable, since it is just compared with what GetCursor
    // returns.
    gToolCursor = reinterpret_cast<win::HCURSOR>(std::uintptr_t{0x40});
    // The call goes to the prototype of the type and names the object to delete as an argument, so
    // the object executing the method is not the one being freed.
    EXPECT_EQ(PrototypeOfType(text->typeId)->DeleteSelected(view.get(), text, 0, 0), 1);
    EXPECT_EQ(win::GetCursor(), gToolCursor);
    EXPECT_EQ(view->focusGrip, nullptr);
    EXPECT_FALSE(view->pool.Owns(grip));
    EXPECT_FALSE(pool->Owns(stored));
    EXPECT_FALSE(pool->Owns(text));
    EXPECT_EQ(list->next->next, objects[2]);
    // The area grows by 128 on each side, from 100, 200, 300, 400 to -28, 72, 428, 528. The
    // deleted text must leave this much to be redrawn.
    const win::RECT grown{100 - 128, 200 - 128, 300 + 128, 400 + 128};
    EXPECT_EQ(std::vector<int>({view->pendingInvalid.left, view->pendingInvalid.top,
                                view->pendingInvalid.right, view->pendingInvalid.bottom}),
              std::vector<int>({grown.left, grown.top, grown.right, grown.bottom}));
    gToolCursor = nullptr;

    gPointCursor = reinterpret_cast<win::HCURSOR>(std::uintptr_t{0x80});
    objects[0]->SetCursor(0, 0);
    EXPECT_EQ(win::GetCursor(), gPointCursor) << "the root class shows the pointing hand";
    gPointCursor = nullptr;
}

TEST_F(ScoreObjectTest, InvalidateAreaGrowsTheRectangleUnlessSuspended)
{
    TextBearingObject* o = NewPlain();
    const win::RECT r{10, 20, 30, 40};
    // The two calls that must do nothing come first, while pendingInvalid is still empty, so that
    // any effect of theirs would show.
    gInvalidationSuspended = 1;
    o->InvalidateArea(view.get(), &r);
    gInvalidationSuspended = 0;
    EXPECT_TRUE(IsEmptyBounds(view->pendingInvalid));
    o->InvalidateArea(view.get(), nullptr);
    EXPECT_TRUE(IsEmptyBounds(view->pendingInvalid));
    o->InvalidateArea(view.get(), &r);
    // 10 - 128 is -118 on the left, and 40 + 128 is 168 at the bottom.
    EXPECT_EQ(view->pendingInvalid.left, -118);
    EXPECT_EQ(view->pendingInvalid.bottom, 168);
    EXPECT_TRUE(IsEmptyBounds(view->pendingTwin)) << "a text in a measure is not twinned";

    // Called on the view itself, the same small rectangle makes the whole window invalid.
    view->InvalidateArea(view.get(), &r);
    EXPECT_TRUE(ScoreView::WholeWindowInvalid(view.get()));
}

TEST(Bounds, UnionKeepsEmptyRectanglesAside)
{
    struct Case
    {
        const char* name;
        win::RECT start;
        win::RECT other;
        win::RECT expected;
    };
    // A rectangle of four zeros counts as empty. In the first case left 10 exceeds right 5 and top
    // 20 exceeds bottom 8, and the result comes out sorted. In the third, top stays 0 because 3
    // lies inside, while the other three sides move outwards.
    const Case cases[] = {
        {"empty takes the other in order", {0, 0, 0, 0}, {10, 20, 5, 8}, {5, 8, 10, 20}},
        {"empty other changes nothing", {1, 2, 3, 4}, {0, 0, 0, 0}, {1, 2, 3, 4}},
        {"grows on every side", {0, 0, 10, 10}, {-5, 3, 20, 30}, {-5, 0, 20, 30}},
        {"inside changes nothing", {0, 0, 10, 10}, {2, 2, 3, 3}, {0, 0, 10, 10}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        win::RECT r = c.start;
        UnionBounds(&r, &c.other);
        EXPECT_EQ(std::vector<int>({r.left, r.top, r.right, r.bottom}),
                  std::vector<int>(
                      {c.expected.left, c.expected.top, c.expected.right, c.expected.bottom}));
    }
    win::RECT r{0, 0, 10, 10};
    const win::POINT origin{0, 0};
    const win::POINT far{-4, 25};
    // The point 0, 0 lies on the corner and changes nothing. The point -4, 25 then moves left to
    // -4 and bottom to 25, while top and right stay.
    UnionBoundsPoint(&r, &origin);
    UnionBoundsPoint(&r, &far);
    EXPECT_EQ(std::vector<int>({r.left, r.top, r.right, r.bottom}),
              std::vector<int>({-4, 0, 10, 25}));
}

TEST_F(ScoreObjectTest, IsObjectSavedClassifiesByTheLowByte)
{
    struct Case
    {
        std::uint32_t type;
        int saved;
    };
    // MIDI symbols (20) and plain text-bearing objects (44) are saved, so
    // that a score read with one keeps it on the next save.
    const Case cases[] = {{25, 1}, {14, 1},    {53, 1},    {6, 1},    {4, 1},  {3, 0},
                          {0, 0},  {44, 1},    {20, 1},    {38, 0},   {54, 0}, {57, 0},
                          {65, 0}, {64, 0},    {0x135, 1}, {0x12C, 1}, {0x126, 0},
                          {0x119, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        TextBearingObject* o = NewPlain(c.type);
        EXPECT_EQ(IsObjectSaved(o), c.saved);
    }
    EXPECT_EQ(IsObjectSaved(nullptr), 0);

    auto* note = static_cast<NoteObject*>(document->CreateObject(ObjectType::Note));
    ASSERT_NE(note, nullptr);
    note->attached = NewObjectList(document, note);
    // A uid of 0 makes a difference only once the slur is attached to the note: both slurs are
    // saved while loose, but afterwards just the one with uid 7.
    for (std::uint16_t uid : {0, 7})
    {
        SCOPED_TRACE(uid);
        auto* slur = static_cast<SlurObject*>(document->CreateObject(ObjectType::Slur));
        ASSERT_NE(slur, nullptr);
        slur->SetUid(uid);
        EXPECT_EQ(IsObjectSaved(slur), 1) << "a loose slur is saved";
        InsertChainAfter(note->attached, slur);
        EXPECT_EQ(IsObjectSaved(slur), uid != 0 ? 1 : 0);
    }
    // The count starts behind the list head and meets both slurs from the loop, of which the one
    // with uid 0 is left out.
    EXPECT_EQ(CountSavedObjects(note->attached->next), 1);
}

TEST_F(ScoreObjectTest, HelpCommandOpensTheTypesTopic)
{
    gShowHelpTopic = &RecordHelp;
    struct Case
    {
        std::uint32_t type;
        std::uint32_t command;
        int handled;
        int topic;
    };
    // A handled value of 1 with topic 0 means that the command is consumed although no topic is
    // opened. The last row sets a bit above the low 16, which must not hide the help command.
    const Case cases[] = {
        {6, kCommandHelp, 1, 1124},
        {53, kCommandHelp, 1, 0},
        {19, kCommandHelp, 1, 0},
        {25, kCommandHelp, 1, 0},
        {33, kCommandHelp, 1, 1150},
        {44, kCommandHelp, 1, 0},
        {6, kCommandOwnership, 0, 0},
        {6, 40001, 0, 0},
        {10, 0x10000 | kCommandHelp, 1, 1025},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        // Cleared for each case, so that the number of calls belongs to this case alone.
        gHelpCall = {};
        TextBearingObject* o = NewPlain(c.type);
        EXPECT_EQ(o->OnCommand(nullptr, nullptr, c.command, 0), c.handled);
        EXPECT_EQ(gHelpCall.calls, c.topic ? 1 : 0);
        EXPECT_EQ(gHelpCall.topic, c.topic);
    }
    gShowHelpTopic = nullptr;
    // Pins the size of the table; adding or removing a topic means changing this number too.
    EXPECT_EQ(ObjectHelpTopics().size(), 37u);
}

TEST_F(ScoreObjectTest, InsertUniqueMarkRefusesASecondEqualAccent)
{
    auto* note = static_cast<NoteObject*>(document->CreateObject(ObjectType::Note));
    ASSERT_NE(note, nullptr);
    // The test creates no accidental object itself. With this code set, one is found in the note's
    // list after the inserts, and its glyph is 220.
    note->accidentalCode = 3;
    struct Case
    {
        std::uint16_t glyph;
        int second;
    };
    // Of these three glyphs, 65 is the one that may not occur twice on a note; 192 and 207 accept
    // an equal second mark.
    for (const Case& c : {Case{192, 1}, Case{65, 0}, Case{207, 1}})
    {
        SCOPED_TRACE(c.glyph);
        auto* first = static_cast<AccentObject*>(document->CreateObject(ObjectType::Accent));
        auto* second = static_cast<AccentObject*>(document->CreateObject(ObjectType::Accent));
        ASSERT_TRUE(first && second);
        first->glyph = c.glyph;
        second->glyph = c.glyph;
        // Read before both inserts, so the count rises through the first one even where the second
        // is refused.
        const int changes = pool->changeCount;
        EXPECT_EQ(InsertUniqueMark(note, document, first), 1);
        EXPECT_EQ(InsertUniqueMark(note, document, second), c.second);
        EXPECT_GT(pool->changeCount, changes);
        EXPECT_EQ(OwningNoteOrRest(first), note);
    }
    ScoreObject* accidental = FindAttachedObject(note, ObjectType::Accidental, 0);
    ASSERT_NE(accidental, nullptr);
    EXPECT_EQ(note->attached->next, accidental) << "marks go after the accidental";
    EXPECT_EQ(accidental->GlyphChar(), 220);
    EXPECT_EQ(FindChordAttachmentByGlyph(note, 65)->typeId, ObjectType::Accent);
}

TEST_F(ScoreObjectTest, ChordSearchesFollowEqualTicksOfOneList)
{
    StaffMeasure* sm = MeasureOf(1, 1);
    ObjectList* voice = sm->VoiceList(0);
    ASSERT_NE(voice, nullptr);
    NoteObject* notes[3];
    // Notes with equal ticks in one list form a chord: the first two belong together and the third
    // stands alone.
    const std::uint16_t ticks[3] = {1024, 1024, 2048};
    ScoreObject* last = voice;
    for (int i = 0; i < 3; ++i)
    {
        notes[i] = static_cast<NoteObject*>(document->CreateObject(ObjectType::Note));
        ASSERT_NE(notes[i], nullptr);
        notes[i]->tick = ticks[i];
        notes[i]->attached = NewObjectList(document, notes[i]);
        InsertChainAfter(last, notes[i]);
        last = notes[i];
    }
    auto* onSecond = static_cast<TextObject*>(document->CreateObject(ObjectType::Text));
    auto* onThird = static_cast<SlurObject*>(document->CreateObject(ObjectType::Slur));
    InsertChainAfter(notes[1]->attached, onSecond);
    InsertChainAfter(notes[2]->attached, onThird);

    // The last argument widens the search from the note to its whole chord. The text hangs on the
    // second note, so the first note finds it with 1 but not with 0. The slur at tick 2048 stays
    // out of reach either way.
    EXPECT_EQ(FindAttachedObject(notes[0], ObjectType::Text, 0), nullptr);
    EXPECT_EQ(FindAttachedObject(notes[0], ObjectType::Text, 1), onSecond);
    EXPECT_EQ(FindAttachedObject(notes[1], ObjectType::Text, 1), onSecond);
    EXPECT_EQ(FindAttachedObject(notes[0], ObjectType::Slur, 1), nullptr) << "another chord";
    EXPECT_EQ(FindAttachedObject(notes[0], ObjectType::List, 0), notes[0]->attached)
        << "the list header is compared first";

    // Bit 2 is set, which makes voice 2 the current one. This must be checked before the view gets
    // a staff measure, because from then on the voice comes from the list that holds the note.
    view->voiceMask = 0b0100;
    EXPECT_EQ(notes[1]->Voice(view.get()), 2) << "without a staff measure: the current voice";
    // The attached text does not take over the current voice; it answers 0 both before and after
    // the staff measure is set.
    EXPECT_EQ(onSecond->Voice(view.get()), 0);
    view->location.staffMeasure = sm;
    EXPECT_EQ(notes[1]->Voice(view.get()), 0);
    EXPECT_EQ(onSecond->Voice(view.get()), 0);
    ObjectList* voice3 = sm->VoiceList(3);
    ASSERT_NE(voice3, nullptr);
    NoteObject* lone = static_cast<NoteObject*>(document->CreateObject(ObjectType::Note));
    ASSERT_NE(lone, nullptr);
    InsertChainAfter(voice3, lone);
    EXPECT_EQ(lone->Voice(view.get()), 3);
    // Bit 1 shows voice 1 only, so the text on a note of voice 0 is greyed; with bit 0 set it is
    // drawn normally.
    view->visibleVoiceMask = 0b0010;
    EXPECT_EQ(ShouldDrawGreyed(onSecond, view.get()), 1) << "voice 0 is not shown";
    view->visibleVoiceMask = 0b0001;
    EXPECT_EQ(ShouldDrawGreyed(onSecond, view.get()), 0);
    // The voice is visible now, so the grey comes from the note: a hidden note, drawn because
    // gShowHidden is on, greys what is attached to it.
    notes[1]->hidden = 1;
    gShowHidden = 1;
    EXPECT_EQ(ShouldDrawGreyed(onSecond, view.get()), 1);
    gShowHidden = 0;
}
