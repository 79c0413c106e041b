// What a document's notices mean for its views: the main view and the open
// views whose pages overlap it lay out again or rebuild their grips; a
// repaint reaches the views sharing a page with the view it came through.
#include "model/DocumentObserver.h"
#include "model/ObjectTypes.h"
#include "model/PrototypeTable.h"
#include "model/UndoRecord.h"
#include "tests/view/ViewFixture.h"

#include <vector>

namespace
{

class DocumentNoticeTest : public ViewFixture
{
  protected:
    void SetUp() override
    {
        // Three pages of two systems of two measures: 1-4, 5-8, 9-12.
        ASSERT_NE(MakeScore(2, 2, 2, 12), nullptr);
        pages = Pages();
        ASSERT_GE(pages.size(), 3u);
        ASSERT_EQ(pages[0]->firstMeasure, 1);
        ASSERT_EQ(pages[1]->firstMeasure, 5);
        ASSERT_EQ(document->mainView, view);
        view->location.page = pages[0];
    }

    void TearDown() override
    {
        DropOthers();
        ViewFixture::TearDown();
    }

    void DropOthers()
    {
        for (ScoreView* v : others)
        {
            DestroyView(v);
            FreeScoreView(v);
        }
        others.clear();
        gViewList = nullptr;
    }

    // Another view of the document on the page; an open view has a place
    // in the open views' list.
    ScoreView* Another(ScorePage* page, bool open)
    {
        ScoreView* v = ConstructViewCopy(AllocScoreView(), view);
        EXPECT_NE(v, nullptr);
        if (!v)
            return nullptr;
        v->location.page = page;
        if (open)
        {
            v->nextView = gViewList;
            gViewList = v;
        }
        others.push_back(v);
        return v;
    }

    void ClearFlags()
    {
        for (ScoreView* v : All())
        {
            v->gripsStale = 0;
            v->systemsStale = 0;
            v->pendingInvalid = {};
        }
    }

    std::vector<ScoreView*> All()
    {
        std::vector<ScoreView*> all{view};
        all.insert(all.end(), others.begin(), others.end());
        return all;
    }

    static bool Repainted(const ScoreView* v)
    {
        return v->gripsStale && v->systemsStale && ScoreView::WholeWindowInvalid(v);
    }

    std::vector<ScorePage*> pages;
    std::vector<ScoreView*> others;
};

// The second view stands on a page of its own or on its scroll page, whose
// measures may overlap those of the main view's page (1 to 4).
struct PlaceCase
{
    const char* name;
    int page;        // index into pages, or -1 for the view's scroll page
    int scrollFirst; // the scroll page's measures
    int scrollLast;
    bool overlaps;
};

constexpr PlaceCase kPlaces[] = {
    {"the main view's page", 0, 0, 0, true},
    {"a later page", 1, 0, 0, false},
    {"a scroll page over the main page's end", -1, 3, 6, true},
    {"a scroll page past the main page", -1, 5, 8, false},
};

TEST_F(DocumentNoticeTest, StaleLayoutAndGripsReachTheMainViewAndOverlappingOpenViews)
{
    for (const PlaceCase& c : kPlaces)
        for (const DocumentChange change :
             {DocumentChange::LayoutStale, DocumentChange::GripsStale})
        {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(change == DocumentChange::LayoutStale ? "layout" : "grips");
            ScoreView* open = Another(c.page >= 0 ? pages[c.page] : nullptr, true);
            ASSERT_NE(open, nullptr);
            if (c.page < 0)
            {
                open->scrollPage.firstMeasure =
                    static_cast<decltype(open->scrollPage.firstMeasure)>(c.scrollFirst);
                open->scrollPage.lastMeasure =
                    static_cast<decltype(open->scrollPage.lastMeasure)>(c.scrollLast);
                open->location.page = &open->scrollPage;
            }
            // A view outside the open views' list takes no part.
            ScoreView* closed = Another(pages[0], false);
            ASSERT_NE(closed, nullptr);
            ClearFlags();

            document->Notify(change);

            const auto flag = [change](const ScoreView* v)
            { return change == DocumentChange::LayoutStale ? v->systemsStale : v->gripsStale; };
            const auto other = [change](const ScoreView* v)
            { return change == DocumentChange::LayoutStale ? v->gripsStale : v->systemsStale; };
            EXPECT_EQ(flag(view), 1);
            EXPECT_EQ(flag(open), c.overlaps ? 1 : 0);
            EXPECT_EQ(flag(closed), 0);
            for (ScoreView* v : All())
            {
                EXPECT_EQ(other(v), 0);
                EXPECT_FALSE(ScoreView::WholeWindowInvalid(v));
            }
            DropOthers();
        }
}

TEST_F(DocumentNoticeTest, WithoutAMainViewNoViewLaysOutAgain)
{
    ScoreView* open = Another(pages[0], true);
    ASSERT_NE(open, nullptr);
    document->mainView = nullptr;
    ClearFlags();
    MarkViewsLayoutStale(document);
    MarkViewsGripsStale(document);
    EXPECT_EQ(open->systemsStale, 0);
    EXPECT_EQ(open->gripsStale, 0);
    document->mainView = view;
}

TEST_F(DocumentNoticeTest, ARepaintReachesTheViewsSharingAPageWithItsOrigin)
{
    ScoreView* onSecond = Another(pages[1], true);
    ScoreView* alsoOnSecond = Another(pages[1], true);
    ScoreView* closed = Another(pages[1], false);
    ASSERT_TRUE(onSecond && alsoOnSecond && closed);
    ClearFlags();

    RepaintViewsSharingPages(onSecond);

    EXPECT_TRUE(Repainted(onSecond));
    EXPECT_TRUE(Repainted(alsoOnSecond));
    EXPECT_FALSE(Repainted(view)) << "the main view shows another page";
    EXPECT_EQ(view->gripsStale, 0);
    EXPECT_FALSE(Repainted(closed)) << "not an open view";

    // The view a repaint comes through repaints even when it is not open.
    ClearFlags();
    RepaintViewsSharingPages(closed);
    EXPECT_TRUE(Repainted(closed));
    EXPECT_TRUE(Repainted(onSecond));
    EXPECT_TRUE(Repainted(alsoOnSecond));
    EXPECT_FALSE(Repainted(view));

    // From the main view's page only the main view.
    ClearFlags();
    RepaintViewsSharingPages(view);
    EXPECT_TRUE(Repainted(view));
    EXPECT_FALSE(Repainted(onSecond));
}

TEST_F(DocumentNoticeTest, ARestoredPoolStalesTheGripsOfEveryOpenView)
{
    ScoreView* far = Another(pages[2], true);
    ScoreView* closed = Another(pages[0], false);
    ASSERT_TRUE(far && closed);
    ClearFlags();
    document->Notify(DocumentChange::Restored, far);
    EXPECT_EQ(view->gripsStale, 1);
    EXPECT_EQ(far->gripsStale, 1);
    EXPECT_EQ(closed->gripsStale, 0);
    EXPECT_EQ(view->systemsStale, 0);
}

TEST_F(DocumentNoticeTest, AnUndoMovesOnlyTheViewItWasMadeThrough)
{
    ScoreView* second = Another(pages[0], true);
    ASSERT_NE(second, nullptr);
    ViewState state;
    state.view = second;
    state.page = pages[1];
    state.system = pages[1]->firstSystem;
    state.measure = 6;
    state.staff = 2;
    state.zoom = 12;
    state.scrollX = 100;
    state.scrollY = 200;
    DocumentNotice notice;
    notice.change = DocumentChange::Undone;
    notice.origin = second;
    notice.state = &state;
    const int mainZoom = view->zoom;
    ClearFlags();

    document->Notify(notice);

    EXPECT_EQ(second->location.page, pages[1]);
    EXPECT_EQ(second->location.system, pages[1]->firstSystem);
    EXPECT_EQ(second->location.measureIndex, 6);
    EXPECT_EQ(second->location.staffIndex, 2);
    EXPECT_EQ(second->zoom, 12);
    EXPECT_EQ(second->scrollOrigin.x, 100);
    EXPECT_EQ(second->scrollOrigin.y, 200);
    EXPECT_EQ(second->gripsStale, 1);
    EXPECT_EQ(view->location.page, pages[0]);
    EXPECT_EQ(view->zoom, mainZoom);

    // A state recorded for another view moves nobody.
    state.view = view;
    notice.origin = second;
    state.page = pages[2];
    document->Notify(notice);
    EXPECT_EQ(second->location.page, pages[1]);
    EXPECT_EQ(view->location.page, pages[0]);
}

TEST_F(DocumentNoticeTest, ViewsLeaveTheDocumentsListWhenDestroyed)
{
    ScoreView* second = Another(pages[0], true);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->Observed(), document);
    DestroyView(second);
    EXPECT_EQ(second->Observed(), nullptr);
    second->systemsStale = 0;
    document->Notify(DocumentChange::LayoutStale);
    EXPECT_EQ(second->systemsStale, 0);
    // A view made by its constructor joins too, and leaves when deleted.
    auto* made = new ScoreView(document);
    EXPECT_EQ(made->Observed(), document);
    delete made;
    document->Notify(DocumentChange::GripsStale);
}

TEST(ViewPrototypes, TheViewsObjectTypesJoinThePrototypeTable)
{
    BuildPrototypeTable();
    for (const std::uint32_t type :
         {ObjectType::Marquee, ObjectType::ZoomMarquee, ObjectType::StaffFocus})
    {
        SCOPED_TRACE(type);
        ScoreObject* prototype = PrototypeOfType(type);
        ASSERT_NE(prototype, nullptr);
        EXPECT_EQ(prototype->typeId, type);
        EXPECT_TRUE(IsPrototype(prototype));
        EXPECT_EQ(gPrototypeTable[type], prototype);
    }
}

} // namespace
