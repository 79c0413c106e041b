// Two instances of the program under one Xvfb display: a marquee copy in
// the first is pasted into the second, through the display's clipboard.
#include "tests/shell/SettingsFixture.h"
#include "tests/HeadlessProgramView.h"
#include "tests/XvfbScreen.h"

#include "model/ObjectChains.h"
#include "model/OpenFile.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "model/ScoreDocument.h"
#include "notes/TimedObject.h"
#include "render/Fonts.h"
#include "render/HorizontalLayout.h"
#include "render/MusicFontTable.h"
#include "render/MusicFonts.h"
#include "render/PrintSettings.h"
#include "render/StaffMetrics.h"
#include "render/ViewDevice.h"
#include "render/ViewDeviceServices.h"
#include "shell/AllSettings.h"
#include "shell/ColorSchemes.h"
#include "shell/Options.h"
#include "view/MarqueeSelection.h"
#include "view/NewScoreView.h"
#include "view/Rulers.h"
#include "view/ScoreView.h"
#include "view/ViewCanvas.h"
#include "view/Zoom.h"
#include "win/gdi_test.h"

#include "model/ScoreCommands.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{

using namespace xvfb_test;

// The score opened in this process as the program opens it, placed and
// painted at the program's client size with the grips of its page built.
class HeadlessScore : public HeadlessProgramView
{
  public:
    using HeadlessProgramView::HeadlessProgramView;

    bool Place(int width, int height)
    {
        HeadlessProgramView::Place(width, height);
        if (Paint(width, height).width == 0)
            return false;
        ScoreView::BuildPageGrips(view(), 0);
        return true;
    }

    win::POINT ToScreen(const ClientArea& area, win::POINT page) const
    {
        ViewLPtoDP(view(), &page, 1);
        return {area.left + page.x, area.top + page.y};
    }
    // True when nothing of the score lies under the client point.
    bool FreeAt(int x, int y)
    {
        win::POINT p{x, y};
        ViewDPtoLP(view(), &p, 1);
        view()->insertionPoint = p;
        return ScoreView::HitTestGrips(view()) == 0;
    }
    int MeasureX(ScoreSystem* system, int measure) const
    {
        return ScoreView::MeasureStartX(view(), system, SystemSlotOfMeasure(system, measure));
    }
};

// The notes and rests of a staff's measure, voice by voice, as text.
std::string CellMusic(ScoreDocument* document, int staff, int measure)
{
    std::string text;
    StaffMeasure* cell = StaffMeasureAt(document, staff, measure);
    if (!cell)
        return "missing";
    for (int voice = 0; voice < 4; ++voice)
    {
        text += "|";
        for (ScoreObject* o = cell->FirstInVoice(voice); o; o = o->next)
            if (IsNoteOrRest(o))
            {
                const auto* t = static_cast<const TimedObject*>(o);
                text += (o->typeId == ObjectType::Rest ? " r" : " n") + std::to_string(t->tick) +
                        ":" + std::to_string(t->durationCode) + "@" +
                        std::to_string(t->staffPosition);
            }
    }
    return text;
}

// The top-level window that has the keyboard: the process that shows it
// (as it tells the display) and its size; pid 0 when nobody's has it.
struct KeyboardWindow
{
    long pid = 0;
    int width = 0;
    int height = 0;
};

KeyboardWindow WindowWithKeyboard(const std::string& display)
{
    KeyboardWindow found;
    Display* x = XOpenDisplay(display.c_str());
    if (!x)
        return found;
    Window focus = None;
    int revert = 0;
    XGetInputFocus(x, &focus, &revert);
    XWindowAttributes a;
    const Atom pidAtom = XInternAtom(x, "_NET_WM_PID", True);
    if (focus != None && focus != PointerRoot && pidAtom != None && XGetWindowAttributes(x, focus, &a))
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(x, focus, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                               &after, &data) == Success &&
            data != nullptr && format == 32 && count == 1)
        {
            found.pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
            found.width = a.width;
            found.height = a.height;
        }
        if (data != nullptr)
            XFree(data);
    }
    XCloseDisplay(x);
    return found;
}

// Smaller windows with the keyboard are the splash or a dialog.
constexpr int kFrameLeast = 600;

class ClipboardTwoInstancesTest : public SettingsTest
{
  protected:
    void SetUp() override
    {
        if (!HasTool("Xvfb") || !HasTool("xdotool"))
            GTEST_SKIP() << "Xvfb or xdotool is missing (install the packages of deps/apt.txt)";
        SettingsTest::SetUp();
    }

    // Starts the program on the score with a runtime folder of its own and
    // waits until its frame, past the splash, has the keyboard and has
    // settled on the screen. Another instance's window may be showing all
    // the while, so the screen alone does not tell that this one is there.
    void StartInstance(std::unique_ptr<Process>* app, const std::string& score,
                       const std::string& runtime, Shot* shot)
    {
        std::filesystem::create_directories(runtime);
        *app = std::make_unique<Process>(
            std::vector<std::string>{std::string(VELMORA_BINARY_DIR) + "/bin/Velmorax", score},
            EnvironmentWith({{"DISPLAY", display_},
                             {"XDG_RUNTIME_DIR", runtime},
                             {"WAYLAND_DISPLAY", ""},
                             {"VELMORA_TEST", ""},
                             {"VELMORA_HEADLESS", ""}}));
        ASSERT_TRUE((*app)->Started());
        ASSERT_TRUE((*app)->WaitFor("3 staves, 17 measures, 2 page(s)", 30000)) << (*app)->Output();
        const long pid = (*app)->Pid();
        ASSERT_TRUE(Eventually([&] {
            const KeyboardWindow k = WindowWithKeyboard(display_);
            return k.pid == pid && k.width >= kFrameLeast && k.height >= kFrameLeast;
        })) << "the frame of process " << pid << " never took the keyboard";
        *shot = SettledShot(display_, *shot);
    }

    std::unique_ptr<Process> server_;
    std::string display_;
};

TEST_F(ClipboardTwoInstancesTest, AMarqueeCopyInOneInstancePastesIntoAnother)
{
    // Each instance on a copy of its own: an open score is locked.
    const std::string first = root_ / "First.vl", second = root_ / "Second.vl";
    for (const std::string& copy : {first, second})
    {
        std::error_code error;
        std::filesystem::copy_file(::velmora::test::SampleCopy(), copy, error);
        ASSERT_FALSE(error) << copy;
    }
    server_ = std::make_unique<Process>(std::vector<std::string>{"Xvfb", "-displayfd", "1",
                                                                 "-screen", "0", "1280x1024x24",
                                                                 "-nolisten", "tcp", "-noreset"},
                                        EnvironmentWith({}));
    ASSERT_TRUE(server_->Started());
    display_ = DisplayOf(*server_);
    ASSERT_FALSE(display_.empty()) << server_->Output();

    std::unique_ptr<Process> source;
    Shot shot;
    ASSERT_NO_FATAL_FAILURE(StartInstance(&source, first, root_ / "runtime-first", &shot));
    const ClientArea area = FindClientArea(shot);
    ASSERT_GT(area.right - area.left, 600);
    ASSERT_GT(area.bottom - area.top, 600);

    // The same score here: where its measures and empty paper are.
    const std::string original = root_ / "Original.vl";
    std::filesystem::copy_file(first, original);
    HeadlessScore headless(original);
    ScoreView* view = headless.view();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(headless.Place(area.right - area.left, area.bottom - area.top));
    ScoreSystem* system = view->location.page->firstSystem;
    ASSERT_NE(system, nullptr);
    const int from = system->firstMeasure + 1;
    ASSERT_GE(system->lastMeasure, from + 2) << "a system of four measures or more";
    auto* next = static_cast<ScoreSystem*>(system->next);
    ASSERT_TRUE(next && next->page == system->page) << "two systems on the first page";
    const int target = next->firstMeasure;

    // A marquee from just before measure `from` above the first staff to
    // just past the start of measure from + 2 below the last: two measures
    // of both staves.
    const win::POINT topLeft = headless.ToScreen(
        area, {headless.MeasureX(system, from), system->y + system->staffOffsets[1] - 3 * 128 * 4});
    const win::POINT bottomRight = headless.ToScreen(
        area, {headless.MeasureX(system, from + 2), system->y + system->staffOffsets[2] + 2 * 128});
    int startY = 0;
    for (int y = topLeft.y; y > area.top + 8 && !startY; y -= 4)
        if (headless.FreeAt(topLeft.x - 6 - area.left, y - area.top))
            startY = y;
    ASSERT_GT(startY, 0) << "no empty paper above the first staff";
    const win::POINT start{topLeft.x - 6, startY};
    const win::POINT end{bottomRight.x + 6, bottomRight.y};
    win::POINT pageStart{start.x - area.left, start.y - area.top};
    win::POINT pageEnd{end.x - area.left, end.y - area.top};
    ViewDPtoLP(view, &pageStart, 1);
    ViewDPtoLP(view, &pageEnd, 1);
    SelectionRange range;
    ASSERT_TRUE(CollectObjectsInRect(view, &range, pageStart.x, pageStart.y, pageEnd.x, pageEnd.y));
    ASSERT_EQ(range.firstStaff, 1);
    ASSERT_EQ(range.lastStaff, 2);
    ASSERT_EQ(range.firstMeasure, from);
    ASSERT_EQ(range.lastMeasure, from + 1);
    // The second score has its target measures emptied (a paste fills only
    // empty measures), so the check below can fail.
    {
        HeadlessScore emptied(second);
        ScoreView* v = emptied.view();
        ASSERT_NE(v, nullptr);
        for (int staff = 1; staff <= 2; ++staff)
            for (int i = 0; i < 2; ++i)
            {
                Staff* s = v->document->StaffAt(staff);
                StaffMeasure* cell = s ? s->MeasureAt(target + i) : nullptr;
                ASSERT_NE(cell, nullptr);
                cell->DeleteVoices(v);
                ASSERT_NE(CellMusic(v->document, staff, target + i),
                          CellMusic(view->document, staff, from + i));
            }
        // Saving writes only a changed document.
        SetDocumentModified(v->document);
        ASSERT_EQ(SaveScoreAs(v->document, v, second.c_str()), 1);
    }
    {
        HeadlessScore check(second);
        ASSERT_NE(check.view(), nullptr);
        for (int staff = 1; staff <= 2; ++staff)
            for (int i = 0; i < 2; ++i)
                EXPECT_EQ(CellMusic(check.view()->document, staff, target + i), "||||") << "emptied";
    }

    RunXdotool(display_, {"mousemove", std::to_string(start.x), std::to_string(start.y)});
    RunXdotool(display_, {"mousedown", "1"});
    RunXdotool(display_, {"mousemove", std::to_string((start.x + end.x) / 2),
                          std::to_string((start.y + end.y) / 2)});
    RunXdotool(display_, {"mousemove", std::to_string(end.x), std::to_string(end.y)});
    RunXdotool(display_, {"mouseup", "1"});
    shot = SettledShot(display_, shot);
    KeepScreen(shot, "two-instances-marquee");
    RunXdotool(display_, {"key", "ctrl+c"});

    // The second instance, with a runtime folder of its own, shows its own
    // score instead of handing it to the first.
    std::unique_ptr<Process> paste;
    ASSERT_NO_FATAL_FAILURE(StartInstance(&paste, second, root_ / "runtime-second", &shot));
    EXPECT_EQ(source->Output().find("Second.vl"), std::string::npos) << source->Output();
    KeepScreen(shot, "two-instances-second");

    // A click on the first staff of the target measure, on empty paper.
    const win::POINT left = headless.ToScreen(area, {headless.MeasureX(next, target),
                                                     next->y + next->staffOffsets[1] - 128 * 2});
    const win::POINT right = headless.ToScreen(area, {headless.MeasureX(next, target + 1), 0});
    int clickX = 0;
    for (int x = (left.x + right.x) / 2; x < right.x - 4 && !clickX; x += 2)
        if (headless.FreeAt(x - area.left, left.y - area.top))
            clickX = x;
    ASSERT_GT(clickX, 0) << "no empty place on the target measure's staff";
    RunXdotool(display_, {"mousemove", std::to_string(clickX), std::to_string(left.y), "click",
                          "--repeat", "2", "1"});
    shot = SettledShot(display_, shot);
    KeepScreen(shot, "two-instances-clicked");
    EXPECT_EQ(WindowWithKeyboard(display_).pid, paste->Pid()) << "the click went to another window";
    RunXdotool(display_, {"key", "ctrl+v"});
    const Shot pasted = SettledShot(display_, shot);
    KeepScreen(pasted, "two-instances-pasted");
    EXPECT_NE(pasted.pixels, shot.pixels) << "the paste changed nothing on the screen";

    // Saved and read back: the target measures hold the copied music.
    const auto saved = std::filesystem::last_write_time(second);
    RunXdotool(display_, {"key", "ctrl+s"});
    Eventually([&] { return std::filesystem::last_write_time(second) != saved; });
    ASSERT_NE(std::filesystem::last_write_time(second), saved) << paste->Output();
    paste.reset();
    HeadlessScore result(second);
    ASSERT_NE(result.view(), nullptr);
    ScoreDocument* document = result.view()->document;
    for (int staff = 1; staff <= 2; ++staff)
        for (int i = 0; i < 2; ++i)
        {
            SCOPED_TRACE("staff " + std::to_string(staff) + ", measure " + std::to_string(target + i));
            EXPECT_EQ(CellMusic(document, staff, target + i),
                      CellMusic(view->document, staff, from + i));
        }
    // And the measure after them is left as it was.
    EXPECT_EQ(CellMusic(document, 1, target + 2), CellMusic(view->document, 1, target + 2));
}

} // namespace

#include "tests/XMacrosEnd.h"
