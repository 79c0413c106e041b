// The right-click menus (which sub-menu for which object, their items
// enabled by the object, the view and the clipboard, where they open) and
// the commands on the focused item: properties rolled back on Cancel,
// duplicates, deleting and the visibility check.
#include "model/DocumentPool.h"
#include "model/MeasureTrim.h"
#include "model/ObjectChains.h"
#include "model/PrototypeTable.h"
#include "model/ScoreDocument.h"
#include "model/StaffMeasure.h"
#include "model/UndoRecord.h"
#include "notes/NoteObject.h"
#include "notes/SlurObject.h"
#include "render/SelectionGrip.h"
#include "shell/DialogUtilities.h"
#include "shell/Languages.h"
#include "shell/Options.h"
#include "tests/model/PoolBytes.h"
#include "tests/view/ViewFixture.h"
#include "text/LineObject.h"
#include "view/ContextMenu.h"
#include "view/EditMouseHandler.h"
#include "view/MarqueeObject.h"
#include "view/ScoreViewCommands.h"
#include "signs/ClefCommands.h"
#include "win/clipboard.h"
#include "win/menu.h"
#include "win/messages.h"
#include "win/window.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <map>
#include <string>
#include <vector>

namespace
{

// An object of any type with one grip; it records what the item commands
// ask of it.
class ItemProbe final : public ScoreObject
{
  public:
    ItemProbe(std::uint32_t type, win::POINT point) : ScoreObject(type), at(point) {}
    int IsHidden() override { return 0; }
    int Assign(ScoreObject*) override { return 0; }
    AnchoredPosition* Anchor() override { return nullptr; }
    int OwnerKind() override { return OwnerKindOf::StaffMeasure; }
    SelectionGrip* MakeGrips(ScoreView* view) override
    {
        return ConstructGripQuiet(view, kGripSquare, this, &at);
    }
    // Runs edit first, so a test can write into the document as a dialog would, and then returns
    // answer: 0 plays Cancel, 1 plays OK.
    int EditProperties(ObjectValue, ObjectValue) override
    {
        // An empty std::function throws when called, so a probe without an edit goes straight to
        // its answer.
        if (edit)
            edit();
        return answer;
    }
    int DropAt(SelectionGrip* grip, ObjectValue) override
    {
        // Keeps where the grip stood and leaves the probe's own position alone, so a test can
        // compare the drop with an unchanged at.
        dropped.push_back(grip->point);
        return 0;
    }
    int OnCommand(SelectionGrip* grip, SelectionGrip* second, std::uint32_t command,
                  ObjectValue parameter) override
    {
        // Logged before the answer is chosen, so a command the probe declines with 0 is counted as
        // well.
        commands.push_back(command);
        return commandAnswer < 0 ? ScoreObject::OnCommand(grip, second, command, parameter)
                                 : commandAnswer;
    }
    ScoreObject* Clone(ScoreDocument*, ScoreDocument*) override
    {
        // The copy starts at the source's point, which lets a test measure the drop distance from
        // the source. The source owns it through copies; the caller gets a plain pointer that
        // holds until the source is destroyed.
        copies.push_back(std::make_unique<ItemProbe>(typeId, at));
        return copies.back().get();
    }
    int DeleteSelected(ScoreView*, ScoreObject* object, ObjectValue, ObjectValue) override
    {
        // Only takes the object out of its chain and frees nothing. The memory stays with the test
        // fixture, so deletions can still be read after the command.
        ++deletions;
        UnlinkObject(object);
        return 1;
    }

    win::POINT at;
    // Result of EditProperties. It starts at 0, so a probe cancels its dialog unless the test says
    // otherwise.
    int answer = 0;
    std::function<void()> edit;
    std::vector<win::POINT> dropped;
    // What OnCommand answers; below 0 the root class's answer.
    int commandAnswer = -1;
    std::vector<std::uint32_t> commands;
    // Held by pointer, so the address Clone returned stays good when the vector grows.
    std::vector<std::unique_ptr<ItemProbe>> copies;
    int deletions = 0;
};

// Gives each test a view on the first page with a known grip size, a very wide client rectangle
// and an empty clipboard. It owns the probes; the document's chains only point at them, so they
// must be unlinked before they are destroyed.
class ContextMenuTest : public ViewFixture
{
  protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        // The grip size is a global that outlives the test, so the old value is kept for TearDown.
        gripSize_ = gGripSize;
        gGripSize = 4;
        // A fatal assertion inside a helper returns from that helper only; the wrapper makes SetUp
        // stop too.
        ASSERT_NO_FATAL_FAILURE(MakeViewOnFirstPage());
        // Wide enough to hold the points the tests use, so no item is refused for being out of
        // sight until a test narrows the rectangle.
        view->logicalClientRect = {-30000, -30000, 30000, 30000};
        ScoreView::BuildPageGrips(view, 0);
        ASSERT_NE(view->ownMarqueeGrip, nullptr);
        EmptyTheClipboard();
    }
    void TearDown() override
    {
        // Copies and probes leave the document's chains before their memory goes and before the
        // base class takes the document down. The loop also meets probes that were never attached
        // and ones a delete command has already unlinked.
        for (auto& probe : probes_)
        {
            for (auto& copy : probe->copies)
                UnlinkObject(copy.get());
            UnlinkObject(probe.get());
        }
        // Destroys the copies as well, since each probe owns its own.
        probes_.clear();
        EmptyTheClipboard();
        gGripSize = gripSize_;
        ViewFixture::TearDown();
    }

    static void EmptyTheClipboard()
    {
        ASSERT_TRUE(win::OpenClipboard(nullptr));
        win::EmptyClipboard();
        win::CloseClipboard();
    }

    // The probe in the first measure of staff 1 with the ring built and the
    // mouse on its grip, hovered.
    void Hover(ItemProbe* probe)
    {
        ScoreSystem* system = document->firstPage.firstSystem;
        document->StaffAt(1)->MeasureAt(system->firstMeasure)->Attach(probe);
        // The ring has to be built after the probe is attached, so that its grip is there when the
        // hit test looks under insertionPoint.
        ScoreView::BuildPageGrips(view, 0);
        view->insertionPoint = probe->at;
        ASSERT_TRUE(ScoreView::HitTestGrips(view));
        view->hoverShown = 1;
    }
    // A grip of the object under the mouse, outside the ring (objects of
    // some types are read as their own classes there).
    SelectionGrip* HoverGrip(ScoreObject* object)
    {
        // The object is not attached to a measure here; the hover state is set by hand in place of
        // a hit test. Both hover pointers get the same grip, so a test that changes hoverHandle
        // changes hoverGrip's object too.
        const win::POINT at = At();
        SelectionGrip* grip = ConstructGripQuiet(view, kGripSquare, object, &at);
        view->hoverGrip = view->hoverHandle = grip;
        view->hoverShown = 1;
        return grip;
    }
    // The probe focused by a click and its release, its undo step open.
    void Focus(ItemProbe* probe)
    {
        Hover(probe);
        // Press and release come with no movement between them. The release does not end the drag:
        // dragging is still 1 afterwards, and the commands under test start from that state.
        EditMouseHandler(view, nullptr, kViewClickMessage, win::MK_LBUTTON, 0);
        EditMouseHandler(view, nullptr, win::WM_LBUTTONUP, 0, 0);
        ASSERT_EQ(view->dragging, 1);
        ASSERT_EQ(view->focusGrip->object, probe);
    }
    // Goes straight to the handler and not through the message queue, so the handler's answer
    // comes back as the result.
    int Command(int id) { return EditMouseHandler(view, nullptr, win::WM_COMMAND, id, 0); }
    void KeepUndo()
    {
        // Shadows are switched on before the snapshot, so the snapshot is already taken with them
        // kept.
        document->pool->keepShadows = 1;
        ScoreDocument::TakeUndoSnapshot(document);
    }
    // Read from the document on each call, so it needs the page that SetUp makes. The y is the
    // first system's own.
    win::POINT At() const { return {600, document->firstPage.firstSystem->y}; }
    // A probe that lives until the test ends.
    ItemProbe& Probe(std::uint32_t type, win::POINT at)
    {
        // Each probe has its own allocation, so references handed out earlier survive when the
        // vector grows.
        probes_.push_back(std::make_unique<ItemProbe>(type, at));
        return *probes_.back();
    }

    // Looks the item up by command id unless told otherwise; an item that opens a sub-menu is
    // asked for by its position.
    static bool Grey(win::HMENU menu, win::UINT id, win::UINT by = win::MF_BYCOMMAND)
    {
        return (win::GetMenuState(menu, id, by) & win::MF_GRAYED) != 0;
    }
    static bool Checked(win::HMENU menu, win::UINT id)
    {
        return (win::GetMenuState(menu, id, win::MF_BYCOMMAND) & win::MF_CHECKED) != 0;
    }

  private:
    int gripSize_ = 0;
    std::vector<std::unique_ptr<ItemProbe>> probes_;
};

TEST_F(ContextMenuTest, TheHoveredObjectsTypeChoosesTheSubMenu)
{
    // Has to come before the first HoverGrip, which leaves a hovered object behind.
    EXPECT_STREQ(ContextMenuName(view), "PAGEMENU") << "nothing hovered";
    struct Case
    {
        std::uint32_t type;
        const char* menu;
    };
    // Types that share a menu still get a row each, so the trace of a failure names the exact
    // type.
    const Case cases[] = {
        {4, "SLURMENU"},      {5, "SLURMENU"},      {6, "TEXTBOXMENU"}, {28, "TEXTBOXMENU"},
        {7, "HAIRPINMENU"},   {39, "HAIRPINMENU"},  {8, "LINEMENU"},    {9, "GRAPHICMENU"},
        {10, "GRAPHICMENU"},  {13, "STAFFMENU"},    {14, "MIDIMSGMENU"}, {21, "MIDIMSGMENU"},
        {22, "MIDIMSGMENU"},  {24, "MIDIMSGMENU"},  {25, "MIDIMSGMENU"}, {34, "MIDIMSGMENU"},
        {48, "MIDIMSGMENU"},  {49, "MIDIMSGMENU"},  {53, "MIDIMSGMENU"}, {18, "TEXTMENU"},
        {50, "TEXTMENU"},     {26, "ACCIMENU"},     {38, "ACCIMENU"},   {45, "RESTMENU"},
        {51, "TUPLETMENU"},   {52, "GUIDEMENU"},    {59, "BARLINEMENU"}, {62, "BARLINEMENU"},
        {2, "IMAGEMENU"},     {3, "IMAGEMENU"},     {20, "IMAGEMENU"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        ItemProbe& probe = Probe(c.type, At());
        ASSERT_NE(HoverGrip(&probe), nullptr);
        ASSERT_NE(ContextMenuName(view), nullptr);
        EXPECT_STREQ(ContextMenuName(view), c.menu);
        // Loading the menu as well proves that the name is found in the resource and not merely
        // returned.
        ContextMenu menu = LoadContextMenu(c.menu);
        EXPECT_NE(menu.menu, nullptr) << "every name is a sub-menu of POPUPMENUS";
        FreeContextMenu(&menu);
    }
}

// A beam group's menu needs a handle that stands for a note; a visible
// marquee keeps every other object's menu away.
TEST_F(ContextMenuTest, NotesAndTheMarqueeLimitTheMenus)
{
    NoteObject note;
    ItemProbe& beam = Probe(ObjectType::BeamGroup, At());
    ASSERT_NE(HoverGrip(&beam), nullptr);
    struct Case
    {
        int part;
        ScoreObject* note;
        const char* menu;
    };
    // Both halves are needed. Part 2 with a note and part 3 without one each give no menu; part 3
    // with a note gives NOTEMENU.
    const Case cases[] = {{2, &note, nullptr}, {3, nullptr, nullptr}, {3, &note, "NOTEMENU"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.part);
        view->hoverHandle->part = static_cast<std::int8_t>(c.part);
        view->hoverHandle->referencedNote = c.note;
        const char* name = ContextMenuName(view);
        // Compares presence first, so the text is looked at only when a name is both expected and
        // returned.
        EXPECT_EQ(name == nullptr, c.menu == nullptr);
        if (name && c.menu)
        {
            EXPECT_STREQ(name, c.menu);
        }
    }
    // The handle still holds the last case, part 3 with a note, which has just given NOTEMENU. The
    // null answer can therefore come only from the marquee.
    view->ownMarquee.wholePage = 1;
    EXPECT_EQ(ContextMenuName(view), nullptr) << "a marquee is shown";
    // With the same marquee still shown, hovering its own grip is what brings a menu back.
    view->hoverGrip = view->hoverHandle = view->ownMarqueeGrip;
    ASSERT_NE(view->ownMarqueeGrip, nullptr);
    EXPECT_STREQ(ContextMenuName(view), "MARQUEEMENU");
    view->ownMarquee.wholePage = 0;
}

// The paste items follow what the clipboards hold; the scroll view has no
// page to lay out.
TEST_F(ContextMenuTest, ThePageMenuFollowsTheClipboardAndTheScrollView)
{
    // The handle is the marquee's, but hoverShown is 0 and no marquee is visible, so the name
    // comes out as PAGEMENU.
    view->hoverGrip = view->hoverHandle = view->ownMarqueeGrip;
    view->hoverShown = 0;
    ASSERT_NE(view->hoverHandle, nullptr);
    struct Case
    {
        const char* what;
        win::UINT format;
        bool paste;
        bool text;
        bool picture;
    };
    const Case cases[] = {
        {"empty", 0, false, false, false},
        {"text", win::CF_TEXT, true, true, false},
        {"picture", win::CF_DIB, true, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(win::OpenClipboard(nullptr));
        win::EmptyClipboard();
        // Format 0 puts nothing on the clipboard after it was emptied; that is the first case.
        if (c.format)
        {
            win::HGLOBAL block = win::GlobalAlloc(win::GMEM_MOVEABLE, 64);
            // Three bytes take in the terminating zero. The picture case gets the same bytes, so
            // its items are enabled by the presence of the format and not by what the block holds.
            std::memcpy(win::GlobalLock(block), "ab", 3);
            win::GlobalUnlock(block);
            // On success the clipboard owns the block, so it is not freed here.
            win::SetClipboardData(c.format, block);
        }
        win::CloseClipboard();
        const char* name = ContextMenuName(view);
        ASSERT_STREQ(name, "PAGEMENU");
        // A fresh menu for each case, so no greying is carried over from the case before.
        ContextMenu menu = LoadContextMenu(name);
        ASSERT_NE(menu.menu, nullptr);
        AdjustContextMenu(view, menu.menu, name);
        EXPECT_EQ(Grey(menu.menu, 57637), !c.paste);
        EXPECT_EQ(Grey(menu.menu, 1, win::MF_BYPOSITION), !c.paste) << "Paste Special";
        // The inner items are checked only when the sub-menu itself can be opened. With text on
        // the clipboard 40119 is enabled and 40120 grey; with a picture it is the other way round.
        if (c.paste)
        {
            const win::HMENU special = win::GetSubMenu(menu.menu, 1);
            EXPECT_TRUE(Grey(special, 40117)) << "no notes";
            EXPECT_TRUE(Grey(special, 40118)) << "no measures";
            EXPECT_EQ(Grey(special, 40119), !c.text);
            EXPECT_EQ(Grey(special, 40120), !c.picture);
        }
        FreeContextMenu(&menu);
    }
    // The round with 0 shows that these items start enabled, so the grey of the round with 1 is
    // owed to the scroll view.
    for (int scroll : {0, 1})
    {
        SCOPED_TRACE(scroll);
        view->scrollView = static_cast<std::uint8_t>(scroll);
        ContextMenu menu = LoadContextMenu("PAGEMENU");
        ASSERT_NE(menu.menu, nullptr);
        AdjustContextMenu(view, menu.menu, "PAGEMENU");
        for (win::UINT id : {42085u, 42117u, 42118u, 42119u, 40116u, 40178u, 42252u})
            EXPECT_EQ(Grey(menu.menu, id), scroll == 1) << id;
        FreeContextMenu(&menu);
    }
    view->scrollView = 0;
}

TEST_F(ContextMenuTest, ObjectMenusAreAdjustedToTheObject)
{
    // A slur names the playback state it would change to.
    SlurObject slur;
    ASSERT_NE(HoverGrip(&slur), nullptr);
    for (bool off : {false, true})
    {
        SCOPED_TRACE(off);
        // The text names the action and not the state: with kMidiOff set the item reads Enable,
        // with the flag clear it reads Disable.
        slur.flags = off ? SlurObject::kMidiOff : 0;
        ContextMenu menu = LoadContextMenu("SLURMENU");
        ASSERT_NE(menu.menu, nullptr);
        AdjustContextMenu(view, menu.menu, "SLURMENU");
        char text[64] = {};
        win::GetMenuStringA(menu.menu, 42109, text, sizeof text, win::MF_BYCOMMAND);
        EXPECT_STREQ(text, off ? "Enable MIDI Playback" : "Disable MIDI Playback");
        FreeContextMenu(&menu);
    }
    // A line flips its arrow only when it has one.
    LineObject line;
    // The slur's grip is kept and only its object replaced, which is enough to make the line the
    // hovered object.
    view->hoverHandle->object = &line;
    // Bit 0x08 of style is the arrow: style 0 leaves item 40352 grey, style 8 enables it.
    for (std::uint8_t style : {std::uint8_t{0}, std::uint8_t{0x08}})
    {
        SCOPED_TRACE(style);
        line.style = style;
        ContextMenu menu = LoadContextMenu("LINEMENU");
        AdjustContextMenu(view, menu.menu, "LINEMENU");
        EXPECT_EQ(Grey(menu.menu, 40352), style == 0);
        FreeContextMenu(&menu);
    }
    // The guide line menu shows the snap option.
    ItemProbe& guide = Probe(ObjectType::GuideLine, At());
    view->hoverHandle->object = &guide;
    // A global option, put back after the loop so later tests see the value they expect.
    const std::uint8_t snap = gSnapGuidelines;
    for (std::uint8_t on : {std::uint8_t{0}, std::uint8_t{1}})
    {
        gSnapGuidelines = on;
        ContextMenu menu = LoadContextMenu("GUIDEMENU");
        AdjustContextMenu(view, menu.menu, "GUIDEMENU");
        EXPECT_EQ(Checked(menu.menu, 42234), on == 1);
        FreeContextMenu(&menu);
    }
    gSnapGuidelines = snap;
    // The slur and the line are locals of this test, so the hover pointers are cleared before
    // those objects go out of scope and TearDown runs.
    view->hoverGrip = view->hoverHandle = nullptr;
    view->hoverShown = 0;
}

// A translation renames the sub-menus' top-level items; they are still
// found by their untranslated names, at the same positions.
TEST_F(ContextMenuTest, ATranslationNeverLosesTheMenus)
{
    // Static, so the lambda below can use the map without capturing it. A lambda without captures
    // converts to the plain function pointer that gDictEntryByIndex needs.
    static std::map<std::string, std::string> entries = {{"SLURMENU", "MENUCOURBE"},
                                                         {"PAGEMENU", "MENUPAGE"},
                                                         {"&Delete Slur/Tie\tDel", "&Effacer\tDel"}};
    const auto lookup = [](int language, const char* english, int) -> const char*
    {
        // Translates for language 0 only and answers null for a text that is not in the map, such
        // as the other items of these menus.
        const auto found = english && language == 0 ? entries.find(english) : entries.end();
        return found == entries.end() ? nullptr : found->second.c_str();
    };
    const win::HMODULE module = gDictModule;
    const DictEntryByIndexFunction function = gDictEntryByIndex;
    const std::uint8_t count = gLanguageCount;
    const std::uint8_t current = gCurrentLanguage;
    // The lambda never reads the module handle. The map's address merely gives it a value that is
    // not null.
    gDictModule = reinterpret_cast<win::HMODULE>(&entries);
    gDictEntryByIndex = lookup;
    gLanguageCount = 2;
    gCurrentLanguage = 0;
    for (const char* name : {"SLURMENU", "PAGEMENU"})
    {
        SCOPED_TRACE(name);
        ContextMenu menu = LoadContextMenu(name);
        ASSERT_NE(menu.menu, nullptr);
        char top[64] = {};
        // The position is found by the untranslated name, then the text at that position is read
        // from the whole menu. A text different from the name shows that the search worked
        // although the item had been renamed.
        win::GetMenuStringA(menu.all, static_cast<win::UINT>(ContextMenuPosition(name)), top,
                            sizeof top, win::MF_BYPOSITION);
        EXPECT_STRNE(top, name) << "the item text is translated";
        FreeContextMenu(&menu);
    }
    ContextMenu slur = LoadContextMenu("SLURMENU");
    char first[64] = {};
    win::GetMenuStringA(slur.menu, 0, first, sizeof first, win::MF_BYPOSITION);
    EXPECT_STREQ(first, "&Effacer\tDel") << "the sub-menu comes translated";
    FreeContextMenu(&slur);
    // The dictionary globals are put back by hand, since TearDown does not touch them.
    gDictModule = module;
    gDictEntryByIndex = function;
    gLanguageCount = count;
    gCurrentLanguage = current;
    EXPECT_EQ(ContextMenuPosition("NOSUCHMENU"), -1);
}

// The chosen command is posted to the frame as from an accelerator;
// Properties and the items no list names run Edit...; the lowest beam
// toggle is posted as itself.
TEST_F(ContextMenuTest, ChosenCommandsArePostedToTheFrame)
{
    win::MSG drained;
    // Commands left in the queue by earlier steps would be read in place of the one each case
    // posts, so they are removed first.
    while (win::PeekMessage(&drained, nullptr, win::WM_COMMAND, win::WM_COMMAND, win::PM_REMOVE))
    {
    }
    struct Case
    {
        int chosen;
        int posted;
    };
    // Each row gives the chosen id and the id that must arrive. 42100 and 42138 both become 42101,
    // the Edit... command; 57632 arrives unchanged; 40211 becomes 42252 and brings a page with it.
    const Case cases[] = {
        {57632, 57632}, {42100, 42101}, {42138, 42101}, {42055, 42055}, {40351, 40351},
        {57637, 57637}, {40211, 42252},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.chosen);
        DispatchContextCommand(view, c.chosen);
        win::MSG msg;
        // Takes the message out of the queue, so the next case cannot read it again.
        ASSERT_TRUE(win::PeekMessage(&msg, nullptr, win::WM_COMMAND, win::WM_COMMAND, win::PM_REMOVE));
        EXPECT_EQ(win::LOWORD(msg.wParam), c.posted);
        EXPECT_EQ(win::HIWORD(msg.wParam), 1);
        // Here lParam, which is 0 for a real accelerator, carries a pointer to the sheet page that
        // is to be shown.
        if (c.chosen == 40211)
        {
            ASSERT_NE(msg.lParam, 0) << "the Measure Numbering page";
            EXPECT_EQ(reinterpret_cast<SheetPage*>(msg.lParam)->working.templateId, 629);
        }
    }
}

TEST_F(ContextMenuTest, TheMenuOpensAwayFromTheScreensRightEdge)
{
    const int half = win::GetSystemMetrics(win::SM_CXFULLSCREEN) / 2;
    struct Case
    {
        int x;
        int expectedX;
        bool rightAligned;
    };
    // The pointer's x moves 16 pixels away from the mouse. At 100 the menu starts at 116. At
    // exactly half the width it still opens to the right; one pixel further it is right-aligned at
    // half + 1 - 16, which is half - 15.
    const Case cases[] = {{100, 116, false}, {half, half + 16, false}, {half + 1, half - 15, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.x);
        win::POINT p{c.x, 50};
        // The point is changed in place, so p holds the moved position afterwards.
        const win::UINT flags = ContextMenuPlacement(&p);
        EXPECT_EQ(p.x, c.expectedX);
        EXPECT_EQ((flags & win::TPM_RIGHTALIGN) != 0, c.rightAligned);
        // With this flag the menu call returns the chosen id, the form in which
        // DispatchContextCommand takes it.
        EXPECT_NE(flags & win::TPM_RETURNCMD, 0u);
        EXPECT_NE(flags & win::TPM_VCENTERALIGN, 0u);
    }
}

// Properties: OK keeps the dialog's change as one undo step; Cancel leaves
// the document byte for byte as it was, its change mark included.
TEST_F(ContextMenuTest, CancelledPropertiesLeaveTheDocumentUnchanged)
{
    // The bytes the dialogs change lie in the document's pool, so undo covers them and PoolBytes
    // sees them. The probe itself lives outside the pool, and its fields are not rolled back.
    auto* data = static_cast<std::uint8_t*>(document->pool->Alloc(16, true));
    ASSERT_NE(data, nullptr);
    ItemProbe& probe = Probe(ObjectType::Box, At());
    // The order matters: focusing attaches the probe, the snapshot is then taken with the probe in
    // place, and the change mark is cleared last so that it counts from 0.
    Focus(&probe);
    KeepUndo();
    ClearDocumentModified(document);
    // A first cancelled dialog: the undo it ends with leaves the page to
    // be laid out again by the next step, as every undo does.
    probe.edit = [&] { std::memset(data, 0x11, 16); };
    EXPECT_EQ(Command(42101), 0);
    // Only sets the next edit, which does not run yet. Its pattern differs from the first one, so
    // bytes left over from either dialog can be told apart.
    probe.edit = [&] { std::memset(data, 0x5A, 16); };
    EXPECT_EQ(document->pool->changeCount, 0);
    // Taken after the first cancelled dialog, so the comparison below is between two states that
    // both follow an undo.
    const std::vector<std::uint8_t> before = PoolBytes(*document->pool);
    const int steps = UndoChainLength(document->pool->undoChain);

    probe.answer = 0;
    EXPECT_EQ(Command(42101), 0);
    // FirstDifference gives -1 when the two byte vectors agree throughout.
    EXPECT_EQ(FirstDifference(PoolBytes(*document->pool), before), -1);
    EXPECT_EQ(document->pool->changeCount, 0);
    EXPECT_EQ(UndoChainLength(document->pool->undoChain), steps);

    // The same edit runs again with the other answer, so the kept bytes and the one added step are
    // owed to OK alone.
    probe.answer = 1;
    EXPECT_EQ(Command(42101), 1);
    EXPECT_EQ(data[0], 0x5A);
    EXPECT_NE(document->pool->changeCount, 0);
    EXPECT_EQ(UndoChainLength(document->pool->undoChain), steps + 1);
}

TEST_F(ContextMenuTest, DuplicateDropsTheCopyOneStaffSpaceAway)
{
    ItemProbe& probe = Probe(ObjectType::Box, At());
    Focus(&probe);
    EXPECT_EQ(Command(42104), 1);
    ASSERT_EQ(probe.copies.size(), 1u);
    ItemProbe* copy = probe.copies[0].get();
    EXPECT_EQ(probe.next, copy) << "inserted after its source";
    // The copy gets exactly one drop, made by the command itself, since no mouse message was sent
    // after it.
    ASSERT_EQ(copy->dropped.size(), 1u);
    // One staff space is 128 units: the source stands at x 600, so the copy is dropped at 728, and
    // as far down.
    EXPECT_EQ(copy->dropped[0].x, probe.at.x + 128);
    EXPECT_EQ(copy->dropped[0].y, probe.at.y + 128);
    EXPECT_EQ(view->focusGrip, view->ownMarqueeGrip) << "the drag of the copy is finished";
}

// Help over an object goes to the hovered object's command operation,
// then to the focused one's; without a hovered grip to neither.
TEST_F(ContextMenuTest, HelpGoesToTheHoveredObjectThenToTheFocusedOne)
{
    struct Case
    {
        const char* name;
        bool hover;
        int hoveredAnswer;
        int focusedAnswer;
        int result;
        std::size_t hoveredAsked;
        std::size_t focusedAsked;
    };
    // The last two numbers count how often each object is asked. An answer of 1 from the hovered
    // object leaves the focused one unasked; 0 passes the command on. In the last row both would
    // answer 1, yet neither is asked.
    const Case cases[] = {
        {"the hovered object answers", true, 1, 1, 1, 1, 0},
        {"the focused one answers", true, 0, 1, 1, 1, 1},
        {"neither answers", true, 0, 0, 0, 1, 1},
        {"nothing hovered", false, 1, 1, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ItemProbe& focused = Probe(ObjectType::Box, At());
        Focus(&focused);
        ItemProbe& hovered = Probe(ObjectType::Line, {At().x + 600, At().y});
        hovered.commandAnswer = c.hoveredAnswer;
        focused.commandAnswer = c.focusedAnswer;
        // Commands that reached the probe while it was being focused must not count.
        focused.commands.clear();
        if (c.hover)
            HoverGrip(&hovered);
        else
            view->hoverGrip = nullptr;
        EXPECT_EQ(ObjectHelpCommand(view, kCmdHelp), c.result);
        EXPECT_EQ(hovered.commands.size(), c.hoveredAsked);
        EXPECT_EQ(focused.commands.size(), c.focusedAsked);
        for (std::uint32_t command : hovered.commands)
            EXPECT_EQ(command, kCmdHelp);
        // Closes the drag that Focus left open, so the next case starts without one.
        ScoreView::EndDragAndFinish(view);
    }
}

// Ending the score at a measure first applies a drag in progress where
// its object stands.
TEST_F(ContextMenuTest, TrimmingTheScoreFinishesADragInProgress)
{
    ItemProbe& probe = Probe(ObjectType::Box, At());
    Focus(&probe);
    // Shows that focusing dropped nothing, so the single drop below comes from the trimming.
    ASSERT_TRUE(probe.dropped.empty());
    // The measure named here lies behind the last one of the score.
    TrimScoreFromMeasure(view, document->firstPage.firstSystem, document->measureCount + 1);
    ASSERT_EQ(probe.dropped.size(), 1u);
    EXPECT_EQ(probe.dropped[0].x, probe.at.x);
    EXPECT_EQ(view->dragging, 0);
    EXPECT_EQ(view->focusGrip, view->ownMarqueeGrip);
}

TEST_F(ContextMenuTest, DeleteSparesPrototypesAndNeedsAVisibleItem)
{
    // A type of no class of the model, whose prototype the probe is.
    constexpr std::uint32_t kJoinedType = 36;
    ItemProbe& prototype = Probe(kJoinedType, At());
    // The probe is entered as its type's prototype before it is focused, so the delete command
    // finds it in the table.
    JoinPrototypeTable(kJoinedType, &prototype);
    Focus(&prototype);
    EXPECT_EQ(Command(57632), 0) << "a prototype is never deleted";
    EXPECT_EQ(prototype.deletions, 0);
    // The table would otherwise keep a pointer to a probe that dies with the test. The probe is
    // also unlinked below, because the next one is hovered at the same point.
    JoinPrototypeTable(kJoinedType, nullptr);
    ScoreView::EndDragAndFinish(view);
    UnlinkObject(&prototype);

    // Scrolled out of sight: refused, the focus back on the marquee.
    ItemProbe& probe = Probe(ObjectType::Box, At());
    Focus(&probe);
    // Moved only after the probe has the focus. Its x of 600 is now far left of the rectangle's
    // 20000, so the command has an item but cannot see it.
    view->logicalClientRect = {20000, 20000, 25000, 25000};
    EXPECT_EQ(Command(57632), 0);
    EXPECT_EQ(probe.deletions, 0);
    EXPECT_EQ(view->focusGrip, view->ownMarqueeGrip);

    view->logicalClientRect = {-30000, -30000, 30000, 30000};
    // Placed 600 units to the right because the spared probe is still attached at the first point.
    ItemProbe& other = Probe(ObjectType::Box, {At().x + 600, At().y});
    Focus(&other);
    EXPECT_EQ(Command(57632), 1);
    EXPECT_EQ(other.deletions, 1);
    EXPECT_EQ(view->focusGrip, view->ownMarqueeGrip);
}

// With pop-up menus off a right click deletes the object under the mouse.
TEST_F(ContextMenuTest, WithoutPopUpMenusARightClickDeletes)
{
    const std::uint8_t popups = gUsePopupMenus;
    gUsePopupMenus = 0;
    ItemProbe& probe = Probe(ObjectType::Box, At());
    Hover(&probe);
    // Takes back only the shown state. The probe stays attached with its grip in the ring, and the
    // right click has to delete it all the same.
    view->hoverShown = 0;
    EXPECT_EQ(EditMouseHandler(view, nullptr, win::WM_RBUTTONDOWN, win::MK_RBUTTON, 0), 1);
    EXPECT_EQ(probe.deletions, 1);
    gUsePopupMenus = popups;
}

} // namespace
