// A score file whose tuplet, slur or chord-symbol fields hold values no
// edit would write: it loads with the rest of its music, its pages paint,
// and the damaged object can be selected, dragged and dropped.
#include "model/FileIO.h"
#include "model/ObjectChains.h"
#include "model/OpenFile.h"
#include "model/ScoreDocument.h"
#include "model/ScoreLoad.h"
#include "model/ScoreSave.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/SlurObject.h"
#include "notes/TimedObject.h"
#include "notes/TupletObject.h"
#include "render/MusicFonts.h"
#include "render/SelectionGrip.h"
#include "text/ChordSymbolObject.h"
#include "view/NewScoreView.h"
#include "view/PageImage.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace damaged_fields_test
{

const std::string kSample = std::string(VELMORA_SOURCE_DIR) + "/samples/Prelude.vl";

// When the search finds nothing, the object stays null and both numbers stay 0.
struct Found
{
    ScoreObject* object = nullptr;
    int staff = 0;
    int measure = 0;
};

// The first object of the type hanging on a note, with where it stands.
Found FindAttached(ScoreDocument* document, std::uint32_t type)
{
    for (int staff = 1; staff <= document->staffCount; ++staff)
        for (int measure = 1; measure <= document->measureCount; ++measure)
        {
            // Staves and measures count from 1; a null cell ends the voice loop before it starts.
            StaffMeasure* cell = StaffMeasureAt(document, staff, measure);
            for (int v = 0; cell && v < StaffMeasure::kVoices; ++v)
                for (ScoreObject* n = cell->FirstInVoice(v); n; n = n->next)
                    if (ScoreObject* o = FindAttachedObject(n, type, 0))
                        return {o, staff, measure};
        }
    return {};
}

// Counts rests as well as notes, on the same walk as FindAttached; the test compares the result
// before saving, after loading and after the drags.
int CountNotes(ScoreDocument* document)
{
    int count = 0;
    for (int staff = 1; staff <= document->staffCount; ++staff)
        for (int measure = 1; measure <= document->measureCount; ++measure)
        {
            StaffMeasure* cell = StaffMeasureAt(document, staff, measure);
            for (int v = 0; cell && v < StaffMeasure::kVoices; ++v)
                for (ScoreObject* n = cell->FirstInVoice(v); n; n = n->next)
                    count += IsNoteOrRest(n);
        }
    return count;
}

// The two settings of high give opposite corners of the 16-bit range. Between a high and a low
// position dx differs by 32767 + 32768 = 65535, which a signed 16-bit difference cannot hold.
void WildPosition(AnchoredPosition* p, bool high)
{
    p->tick = 0xFFFF;
    p->dx = high ? 32767 : -32768;
    p->dy = high ? -32768 : 32767;
}

class DamagedFields : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The two calls report success differently, the first with 0 and the second with 1.
        ASSERT_EQ(InstallMusicFonts(), 0);
        ASSERT_EQ(InitFonts(), 1);
    }
    void TearDown() override
    {
        // Closes the views opened by Open and also those the test adds after loading from memory.
        for (ScoreView* v : views)
            CloseViewWindow(v);
    }
    ScoreView* Open()
    {
        // A copy each: an open score keeps its file locked.
        const std::string copy = ::testing::TempDir() + "velmora_damaged_fields_" +
                                 std::to_string(views.size()) + ".vl";
        // The number in the name is the count of views so far. A case adds two views, so the
        // copies are numbered 0, 2, 4 and so on, and a copy left from an earlier run is
        // overwritten.
        std::filesystem::copy_file(kSample, copy,
                                   std::filesystem::copy_options::overwrite_existing);
        ScoreView* view = OpenFileByName(copy.c_str());
        if (view)
            views.push_back(view);
        return view;
    }
    std::vector<ScoreView*> views;
};

// The type says which object of the sample is looked up, and apply casts it to the matching class,
// so the two must agree.
struct Damage
{
    const char* name;
    std::uint32_t type;
    std::function<void(ScoreObject*)> apply;
};

// Each case damages an object in memory, writes the score to bytes and loads those bytes as a
// second document. The checks then run on the second one, so the values have passed through both
// the writer and the loader.
TEST_F(DamagedFields, LoadPaintAndDragWithoutLosingTheScore)
{
    const Damage cases[] = {
        {"tuplet style no form has, wild curve points", ObjectType::Tuplet,
         [](ScoreObject* o)
         {
             auto* t = static_cast<TupletObject*>(o);
             t->flags = static_cast<std::uint16_t>(t->flags | TupletObject::kStyleMask);
             for (int i = 0; i < 4; ++i)
             {
                 t->points.ticks[i] = 0xFFFF;
                 t->points.y[i] = static_cast<std::int16_t>(i % 2 ? 32767 : -32768);
             }
             t->points.depth = -128;
         }},
        {"tuplet curve with wild points", ObjectType::Tuplet,
         [](ScoreObject* o)
         {
             auto* t = static_cast<TupletObject*>(o);
             // The points are written after the style, so that these are the values saved,
             // whatever SetStyle does to them.
             t->SetStyle(TupletObject::kCurvedBracket);
             for (int i = 0; i < 4; ++i)
             {
                 // Runs backwards from 65535 to 65532, so each point lies one tick before the
                 // previous one.
                 t->points.ticks[i] = static_cast<std::uint16_t>(0xFFFF - i);
                 t->points.y[i] = static_cast<std::int16_t>(i % 2 ? -32768 : 32767);
             }
             t->points.depth = 127;
         }},
        {"tuplet bracket with wild corners and width", ObjectType::Tuplet,
         [](ScoreObject* o)
         {
             auto* t = static_cast<TupletObject*>(o);
             t->SetStyle(TupletObject::kSquareBracket);
             WildPosition(&t->bracket.start, true);
             WildPosition(&t->bracket.end, false);
             t->bracket.startHook = -32768;
             t->bracket.endHook = 32767;
             t->bracket.lineWidth = -128;
             t->bracket.style = 0xFF;
         }},
        {"slur with wild control points and flags", ObjectType::Slur,
         [](ScoreObject* o)
         {
             auto* s = static_cast<SlurObject*>(o);
             for (int i = 0; i < 4; ++i)
             {
                 WildPosition(&s->points[i], i % 2 == 0);
                 s->inner[i] = static_cast<std::int8_t>(i % 2 ? 127 : -128);
             }
             s->flags = 0xFFFF;
         }},
        {"chord symbol letters, accidentals and type out of range", ObjectType::ChordSymbol,
         [](ScoreObject* o)
         {
             auto* c = static_cast<ChordSymbolObject*>(o);
             c->rootLetter = 0xFF;
             c->bassLetter = 0xC8;
             c->rootAccidental = 0xFF;
             c->bassAccidental = 0x7F;
             c->chordType = 0xFF;
             c->glyph = 0xFFFF;
             c->showName = 1;
             c->showDiagram = 1;
             c->SetNameOffset(-128);
         }},
    };
    for (const Damage& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScoreView* view = Open();
        ASSERT_NE(view, nullptr);
        ScoreDocument* document = view->document;
        const int notes = CountNotes(document);
        // With no notes the later comparisons would hold without proving anything.
        ASSERT_GT(notes, 0);
        const Found target = FindAttached(document, c.type);
        ASSERT_NE(target.object, nullptr) << "the sample holds one";
        c.apply(target.object);

        ScoreFileWriter out;
        ASSERT_EQ(WriteScore(&out, document, view->ownSystem), 0);
        int error = 0;
        int version = 0;
        ScoreView* back =
            LoadScoreBytes(out.bytes.data(), out.bytes.size(), "Damaged", &error, &version);
        ASSERT_NE(back, nullptr) << error;
        // Listed once it is known not to be null, so that TearDown closes it.
        views.push_back(back);
        EXPECT_EQ(CountNotes(back->document), notes) << "the rest of the music stays";
        // Searched for again, because target points into the first document.
        const Found loaded = FindAttached(back->document, c.type);
        ASSERT_NE(loaded.object, nullptr) << "the damaged object is kept";

        for (int page = 1; page <= back->document->settings.pageCount; ++page)
        {
            win::test::Image image;
            std::string why;
            EXPECT_TRUE(RenderPageImage(back->document, page, 4, &image, &why)) << why;
        }

        // Selected, every handle dragged and dropped.
        SetViewLocationInSystem(back, SystemOfMeasure(back, loaded.measure), loaded.staff,
                                loaded.measure);
        SelectionGrip* head = loaded.object->MakeGrips(back);
        ASSERT_NE(head, nullptr);
        int handles = 0;
        // The bound of 16 also ends the count on a list that has no end.
        for (SelectionGrip* g = head; g && handles < 16; g = g->next)
            ++handles;
        const win::POINT delta{96, -64};
        // A drop can change the object, so the grips are made anew after each round; the loop
        // stops if none come back.
        for (int i = 0; i < handles && head; ++i)
        {
            SCOPED_TRACE(i);
            SelectionGrip* g = head;
            // Stops at the last grip if the new list is shorter than the first one was.
            for (int k = 0; k < i && g->next; ++k)
                g = g->next;
            back->focusGrip = head;
            back->activeGrip = g;
            loaded.object->BeginDrag(g);
            loaded.object->DragGrip(head, g, &delta);
            loaded.object->DrawDragImage(reinterpret_cast<ObjectValue>(head), 0);
            loaded.object->DropAt(head, reinterpret_cast<ObjectValue>(g));
            // Cleared before MakeGrips builds the next list, so that the view keeps no pointers
            // into the old one.
            back->focusGrip = back->activeGrip = nullptr;
            SetViewLocationInSystem(back, SystemOfMeasure(back, loaded.measure), loaded.staff,
                                    loaded.measure);
            head = loaded.object->MakeGrips(back);
        }
        // Painted once more with whatever positions the drops have left in the object.
        win::test::Image image;
        std::string why;
        EXPECT_TRUE(RenderPageImage(back->document, 1, 4, &image, &why)) << why;
        EXPECT_EQ(CountNotes(back->document), notes);
    }
}

} // namespace damaged_fields_test
