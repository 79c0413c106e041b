/*
 * Checks which object types the document and the view can create, which pool each object lands in,
 * and what place it is given. Two id sets hold the expectation: the document makes the first set,
 * while the view makes the second in its own pool and passes the first on to the document. The
 * loops run over the whole id range, so an id in neither set must give null. Later tests reject or
 * release the pools and check the shared prototypes.
 */
#include "ModelFixture.h"

#include "model/ObjectTypes.h"
#include "model/PrototypeTable.h"
#include "model/ScoreSystem.h"
#include "model/TextBearingObject.h"
#include "notes/BeamGroupObject.h"
#include "text/ArrowMarkerObject.h"
#include "text/LineObject.h"
#include "view/StaffFocusObject.h"

#include <set>
#include <typeinfo>

namespace
{

// Every id with a document factory case, and the four made in a view's pool.
const std::set<std::uint32_t> kDocumentIds = {4,  5,  6,  7,  8,  9,  10, 12, 14, 15, 18, 20,
                                              21, 22, 24, 25, 26, 28, 33, 38, 39, 44, 45, 46,
                                              47, 48, 49, 50, 51, 52, 53, 56, 59, 62};
const std::set<std::uint32_t> kViewIds = {13, 19, 29, 54};

bool Contains(const std::set<std::uint32_t>& ids, std::uint32_t id)
{
    return ids.count(id) != 0;
}

} // namespace

using ObjectFactory = ModelFixture;

TEST_F(ObjectFactory, DocumentMakesEveryFactoryTypeInItsPool)
{
    for (std::uint32_t id = 0; id <= ObjectType::Last; ++id)
    {
        SCOPED_TRACE(id);
        ScoreObject* object = document->CreateObject(id);
        // The view's four ids fall in here as well: the document refuses them although they are
        // valid types.
        if (!Contains(kDocumentIds, id))
        {
            EXPECT_EQ(object, nullptr);
            continue;
        }
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->typeId, id);
        EXPECT_TRUE(pool->Owns(object));
        EXPECT_EQ(object->previous, nullptr);
        EXPECT_EQ(object->next, nullptr);
        EXPECT_NE(object, PrototypeOfType(id));
        const ScoreObject& prototype = *PrototypeOfType(id);
        // typeid on a dereferenced object gives its real class, so an object built as a plain
        // ScoreObject with the right id would still fail.
        EXPECT_EQ(typeid(*object), typeid(prototype)) << "same class as its prototype";
    }
}

TEST_F(ObjectFactory, ViewMakesItsOwnTypesInItsPoolAndPassesTheRestOn)
{
    for (std::uint32_t id = 0; id <= ObjectType::Last; ++id)
    {
        SCOPED_TRACE(id);
        ScoreObject* object = view->CreateObject(id);
        if (Contains(kViewIds, id))
        {
            ASSERT_NE(object, nullptr);
            // Owned by exactly one of the two pools, so releasing the view's pool cannot touch the
            // document's objects.
            EXPECT_TRUE(view->pool.Owns(object));
            EXPECT_FALSE(pool->Owns(object));
        }
        else if (Contains(kDocumentIds, id))
        {
            ASSERT_NE(object, nullptr);
            EXPECT_TRUE(pool->Owns(object));
        }
        else
        {
            EXPECT_EQ(object, nullptr);
            continue;
        }
        EXPECT_EQ(object->typeId, id);
    }
    EXPECT_STREQ(view->pool.name, "CSO TEMP");
    EXPECT_STREQ(pool->name, "DOCUMENT");
}

TEST_F(ObjectFactory, ViewObjectsTakeTheViewsPlace)
{
    // The fixture leaves the view without a measure; the rest of the test depends on this, because
    // creating the beam is what fills it in.
    ASSERT_EQ(view->location.staffMeasure, nullptr);
    auto* beam = static_cast<BeamGroupObject*>(view->CreateObject(ObjectType::BeamGroup));
    ASSERT_NE(beam, nullptr);
    EXPECT_EQ(view->location.staffMeasure, MeasureOf(1, 1))
        << "staff 1's measure 1 becomes current";
    EXPECT_EQ(beam->staffMeasure, MeasureOf(1, 1));
    EXPECT_EQ(beam->system, &view->ownSystem);

    // Cleared again to show that the staff focus also falls back to staff 1 and stores it in the
    // view.
    view->location.staff = nullptr;
    auto* focus = static_cast<StaffFocusObject*>(view->CreateObject(ObjectType::StaffFocus));
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(view->location.staff, document->StaffAt(1));
    EXPECT_EQ(focus->staff, document->StaffAt(1));
}

TEST_F(ObjectFactory, ConstructionFollowsTheTypesCase)
{
    auto* line = static_cast<LineObject*>(document->CreateObject(ObjectType::Line));
    ASSERT_NE(line, nullptr);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&line->anchor);
    // One byte past the start of width, so the check runs from the first byte of the anchor
    // through the first byte of width, with any padding between them.
    const auto* end = reinterpret_cast<const unsigned char*>(&line->width) + 1;
    for (const unsigned char* b = bytes; b != end; ++b)
        EXPECT_EQ(*b, 0) << "offset " << (b - bytes);

    auto* system = static_cast<ScoreSystem*>(document->CreateObject(ObjectType::System));
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->page, &document->firstPage);

    auto* marker = static_cast<ArrowMarkerObject*>(document->CreateObject(ObjectType::ArrowMarker));
    ASSERT_NE(marker, nullptr);
    // A marker made by the document, with no view to ask, takes the column of staff 1's measure 1.
    EXPECT_EQ(marker->column, MeasureOf(1, 1)->column);

    auto* plain =
        static_cast<TextBearingObject*>(document->CreateObject(ObjectType::PlainTextBearing));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->Anchor(), &plain->anchor);
    EXPECT_EQ(plain->text, nullptr);
}

TEST_F(ObjectFactory, ExhaustedPoolGivesNull)
{
    pool->self = nullptr; // a rejected pool allocates nothing
    for (std::uint32_t id : kDocumentIds)
    {
        SCOPED_TRACE(id);
        EXPECT_EQ(document->CreateObject(id), nullptr);
    }
    // A pool is accepted only while self holds its own address. It is restored before the view's
    // turn, so the nulls below come from the view's pool alone.
    pool->self = pool.get();
    view->pool.self = nullptr;
    for (std::uint32_t id : kViewIds)
    {
        SCOPED_TRACE(id);
        EXPECT_EQ(view->CreateObject(id), nullptr);
    }
    view->pool.self = &view->pool;
}

TEST_F(ObjectFactory, ObjectsGoWithTheirPools)
{
    // Asking the view for every id fills both pools at once; three rounds leave several objects of
    // each type to release.
    for (int round = 0; round < 3; ++round)
    {
        for (std::uint32_t id = 0; id <= ObjectType::Last; ++id)
            view->CreateObject(id);
    }
    ASSERT_NE(pool->firstBlock, nullptr);
    view->pool.ReleaseAll();
    EXPECT_EQ(view->pool.firstBlock, nullptr);
    EXPECT_EQ(view->pool.freeList, nullptr);
    // The document pool still serves after the view's went.
    EXPECT_NE(document->CreateObject(ObjectType::Note), nullptr);
}

// Needs no document, so it runs without the fixture and builds the table itself.
TEST(PrototypeTable, HoldsOnePrototypePerClassForTheWholeRun)
{
    BuildPrototypeTable();
    const std::set<std::uint32_t> withPrototype = []
    {
        // The union of both sets: 34 document ids and 4 view ids give 38 prototypes.
        std::set<std::uint32_t> ids = kDocumentIds;
        ids.insert(kViewIds.begin(), kViewIds.end());
        return ids;
    }();
    for (std::uint32_t id = 0; id <= ObjectType::Last; ++id)
    {
        SCOPED_TRACE(id);
        ScoreObject* entry = gPrototypeTable[id];
        EXPECT_EQ(entry, PrototypeOfType(id)) << "one address for the run";
        if (!Contains(withPrototype, id))
        {
            EXPECT_EQ(entry, nullptr);
            continue;
        }
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->typeId, id);
        EXPECT_TRUE(IsPrototype(entry));
        EXPECT_EQ(entry->previous, nullptr);
        EXPECT_EQ(entry->next, nullptr);
    }
    EXPECT_EQ(PrototypeOfType(ObjectType::MeasureColumn)->typeId, ObjectType::MeasureColumn);
    // Some of these ids lie between valid ones, and 1000 is far above all of them; a lookup must
    // give null in both cases.
    for (std::uint32_t id : {2u, 55u, 58u, 60u, 61u, 63u, 64u, 65u, 1000u})
        EXPECT_EQ(PrototypeOfType(id), nullptr) << id;
}
