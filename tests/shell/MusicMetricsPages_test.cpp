#include "shell/MusicMetricsPages.h"

#include "model/BcdNumbers.h"
#include "model/DocumentPool.h"
#include "model/MeasureColumn.h"
#include "model/NewScore.h"
#include "model/OpenFile.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "model/UndoRecord.h"
#include "shell/AllSettings.h"
#include "shell/DialogRunners.h"
#include "shell/DialogUtilities.h"
#include "shell/Languages.h"
#include "tests/shell/DialogScript.h"
#include "tests/shell/SettingsFixture.h"
#include "view/NewScoreView.h"
#include "view/ScoreView.h"
#include "win/commctrl.h"
#include "win/gdi.h"
#include "win/controls.h"
#include "win/msgbox.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <map>

#include <string>
#include <vector>

namespace
{
using namespace dialog_script;
using M = DocumentSettings::Metric;

TEST(StepBcd3Text, StepsThousandthsAndWholeUnits)
{
    struct Case
    {
        int mode;
        const char* text;
        int step;
        int limit;
        const char* want;
    };
    const Case cases[] = {
        {0, ".000", -1, 0, ".000"},   {0, "0.999", 1, 0, "1.000"}, {0, "1.000", -1, 0, ".999"},
        {0, "0.469", 1, 0, ".470"},   {0, "2.5", 1, 0, "2.501"},   {0, ",25", -1, 0, ".249"},
        {0, "1.990", 1, 0, "1.991"},  {0, "3.100", -1, 0, "3.099"}, {0, "9.999", 1, 0, "10.000"},
        {1, "2.500", 1, 0, "3.500"},  {1, "0.250", -1, 0, "0.250"}, {1, "1.250", -1, 0, "0.250"},
        {1, ".5", 1, 0, "1.500"},     {0, "1.000", -1, 1, "1.000"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.text << " " << c.step);
        char text[16];
        std::snprintf(text, sizeof text, "%s", c.text);
        StepBcd3Text(c.mode, text, sizeof text, c.step, c.limit);
        EXPECT_STREQ(text, c.want);
    }
}

TEST(StaffSizeText, OnlyNumbersOfTheFieldsFormInRange)
{
    struct Case
    {
        const char* text;
        bool valid;
    };
    // "123" would read 23.00 without the form check.
    for (const Case c : {Case{"12.70", true}, Case{".25", true}, Case{"64.00", true}, Case{"64.01", false},
                         Case{".24", false}, Case{"123", false}, Case{"abc", false}, Case{"", false}})
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StaffSizeTextValid(c.text), c.valid);
    }
}

TEST(MusicMetricsFields, AccidentalSpaceSetsBothSlots)
{
    int slot = -2;
    int second = -2;
    ASSERT_TRUE(MusicMetricsSlots(1782, &slot, &second));
    EXPECT_EQ(slot, M::Accident);
    EXPECT_EQ(second, M::FirstAcci);
    ASSERT_TRUE(MusicMetricsSlots(1730, &slot, &second));
    EXPECT_EQ(slot, M::Beat0);
    EXPECT_EQ(second, -1);
    EXPECT_FALSE(MusicMetricsSlots(1731, &slot, &second));
}

class DocumentPages : public SettingsTest
{
  protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        win::test::ResetWindowing();
        BuildDefaultDocumentSettings(&gDefaultDocumentSettings);
        gTemplateChosen = 0;
        gEditingDefaults = 1; // no key and time set-up
        PrepareNewScoreSettings();
        gEditDocumentSettings.newStaffCount = 1;
        gEditDocumentSettings.measuresPerSystem = 3;
        gEditDocumentSettings.systemsPerPage = 1;
        view_ = NewScore(nullptr);
        gEditingDefaults = 0;
        ASSERT_NE(view_, nullptr);
        document_ = view_->document;
        document_->previousSettings = document_->settings;
    }
    void TearDown() override
    {
        CloseViewWindow(view_);
        gSteps.clear();
        win::test::ResetWindowing();
        BuildDefaultDocumentSettings(&gDefaultDocumentSettings);
        SettingsTest::TearDown();
    }

    // Runs the page in a window of its own, as in its sheet; the window
    // stands in for the frame that owns the dialogs.
    void RunPage(int templateId, win::DLGPROC proc)
    {
        win::WNDCLASS holder;
        holder.lpfnWndProc = win::DefWindowProc;
        holder.lpszClassName = "PageHolder";
        win::RegisterClass(&holder);
        const win::HWND sheet = win::CreateWindow("PageHolder", "", win::WS_POPUP | win::WS_VISIBLE, 0, 0,
                                                  600, 400, nullptr, nullptr, nullptr, nullptr);
        const win::HWND frame = gFrameWindow;
        gFrameWindow = sheet;
        EXPECT_EQ(RunModalDialog(view_, sheet, templateId, proc), 2);
        gFrameWindow = frame;
    }

    MeasureColumn* Column(int m) const
    {
        StaffMeasure* cell = document_->StaffAt(0)->MeasureAt(m);
        return cell ? cell->column : nullptr;
    }

    ScoreView* view_ = nullptr;
    ScoreDocument* document_ = nullptr;
};

// Raising the first-beat space moves every column's leading gap by the
// change and to at least the new space; the metrics reach the document.
TEST_F(DocumentPages, MusicMetricsApplyMovesTheBeatGaps)
{
    ASSERT_NE(Column(1), nullptr);
    ASSERT_NE(Column(2), nullptr);
    document_->settings.fixedMetrics[M::Beat0] = 256;
    Column(1)->SetLeadingGap(200);
    Column(2)->SetLeadingGap(400);
    const int trailing = Column(1)->trailingGap;

    MusicMetricsEdit edit;
    std::copy(std::begin(document_->settings.bcdMetrics), std::end(document_->settings.bcdMetrics), edit.bcd);
    std::copy(std::begin(document_->settings.fixedMetrics), std::end(document_->settings.fixedMetrics), edit.fixed);
    EXPECT_EQ(ApplyMusicMetrics(view_, &edit, false), 0) << "nothing changed";
    edit.bcd[M::Beat0] = 0x2500;
    edit.fixed[M::Beat0] = 320;
    edit.changed = true;
    ClearDocumentModified(document_);
    EXPECT_EQ(ApplyMusicMetrics(view_, &edit, false), 1);
    EXPECT_EQ(document_->settings.fixedMetrics[M::Beat0], 320);
    EXPECT_EQ(document_->settings.bcdMetrics[M::Beat0], 0x2500);
    EXPECT_EQ(Column(1)->leadingGap, 320) << "200 + 64 is raised to the new space";
    EXPECT_EQ(Column(2)->leadingGap, 464);
    EXPECT_EQ(Column(1)->trailingGap, trailing);
    EXPECT_NE(document_->pool->changeCount, 0u);
    EXPECT_EQ(gDefaultDocumentSettings.fixedMetrics[M::Beat0], DocumentSettings::NewBlock().fixedMetrics[M::Beat0]);
}

TEST_F(DocumentPages, StaffSizeApplyStoresOnlyAChange)
{
    document_->settings.staffSizeCode = 4;
    document_->previousSettings = document_->settings;
    ClearDocumentModified(document_);
    EXPECT_EQ(ApplyStaffSize(document_, view_, 4, "14.98", false), 0);
    EXPECT_EQ(document_->pool->changeCount, 0u);

    EXPECT_EQ(ApplyStaffSize(document_, view_, 10, "20.00", false), 1);
    EXPECT_EQ(document_->previousSettings.staffSizeCode, 10);
    EXPECT_EQ(document_->previousSettings.userStaffSizeBcd, 0x2000);
    EXPECT_EQ(document_->previousSettings.userStaffSizeFixed, BcdToFixed128(0x2000));
    EXPECT_NE(document_->pool->changeCount, 0u);
    EXPECT_NE(gDefaultDocumentSettings.staffSizeCode, 10);

    EXPECT_EQ(ApplyStaffSize(document_, view_, 10, "12.50", true), 1);
    EXPECT_EQ(gDefaultDocumentSettings.staffSizeCode, 10);
    EXPECT_EQ(gDefaultDocumentSettings.userStaffSizeBcd, 0x1250);
    EXPECT_EQ(gEditDocumentSettings.userStaffSizeBcd, 0x1250);
}

// The page shows a preset's size per inch and per centimetre, locked;
// "User specified:" opens the fields.
TEST_F(DocumentPages, StaffSizePageShowsThePresetsAndTheUserSize)
{
    struct Seen
    {
        std::string inch, cm;
        bool enabled = false;
    };
    auto look = [](Seen* seen) {
        return [seen](win::HWND sheet) {
            const win::HWND page = win::GetWindow(sheet, win::GW_CHILD);
            char text[16] = {};
            win::GetDlgItemText(page, 1312, text, sizeof text);
            seen->inch = text;
            win::GetDlgItemText(page, 3161, text, sizeof text);
            seen->cm = text;
            seen->enabled = win::IsWindowEnabled(win::GetDlgItem(page, 1312)) != 0 &&
                            win::IsWindowEnabled(win::GetDlgItem(page, 3161)) != 0;
        };
    };
    auto click = [](int id) {
        return [id](win::HWND sheet) {
            const win::HWND page = win::GetWindow(sheet, win::GW_CHILD);
            // The page's owner is disabled while it runs, so the click
            // comes as the button's own message.
            win::SendMessage(win::GetDlgItem(page, id), win::BM_CLICK, 0, 0);
        };
    };
    Seen giant;
    Seen user;
    document_->previousSettings.userStaffSizeBcd = 0x2000;
    // A sheet enables the page it shows.
    auto enable = [](win::HWND sheet) { win::EnableWindow(win::GetWindow(sheet, win::GW_CHILD), 1); };
    RunWhenTheDialogOpens({enable, click(1302), look(&giant), click(1310), look(&user)});
    RunPage(628, StaffSizePageProc);
    EXPECT_EQ(giant.inch, "12.70");
    EXPECT_EQ(giant.cm, "5.00");
    EXPECT_FALSE(giant.enabled);
    EXPECT_EQ(user.inch, "20.00");
    EXPECT_TRUE(user.enabled);
    EXPECT_EQ(document_->previousSettings.staffSizeCode, 10);
}

win::HWND PageOf(win::HWND sheet)
{
    return win::GetWindow(sheet, win::GW_CHILD);
}

// The arrows step a field by a thousandth, the accidental space sets both
// of its slots, and the sheet's Apply stores the page into the document.
TEST_F(DocumentPages, MusicMetricsPageStepsTypesAndApplies)
{
    const DocumentSettings before = document_->settings;
    std::string stepped;
    RunWhenTheDialogOpens({
        [](win::HWND sheet) { win::EnableWindow(PageOf(sheet), 1); },
        [&](win::HWND sheet) {
            const win::HWND page = PageOf(sheet);
            win::SendMessage(page, win::WM_VSCROLL, win::SB_LINEUP,
                             reinterpret_cast<win::LPARAM>(win::GetDlgItem(page, 1729)));
            char text[16] = {};
            win::GetDlgItemText(page, 1730, text, sizeof text);
            stepped = text;
            win::SetDlgItemText(page, 1782, "0.500");
        },
        [](win::HWND sheet) {
            win::NMHDR apply;
            apply.code = win::PSN_APPLY;
            win::SendMessage(PageOf(sheet), win::WM_NOTIFY, 0, reinterpret_cast<win::LPARAM>(&apply));
        },
    });
    ClearDocumentModified(document_);
    RunPage(627, MusicMetricsPageProc);
    char want[16];
    const std::uint16_t beat0 = before.bcdMetrics[M::Beat0];
    std::snprintf(want, sizeof want, "%x.%03x", beat0 >> 12, beat0 & 0xFFF);
    StepBcd3Text(0, want, sizeof want, 1, 0);
    EXPECT_EQ(stepped, want);
    EXPECT_EQ(document_->settings.bcdMetrics[M::Beat0], ParseBcd3(want));
    EXPECT_EQ(document_->settings.bcdMetrics[M::Accident], 0x0500);
    EXPECT_EQ(document_->settings.bcdMetrics[M::FirstAcci], 0x0500);
    EXPECT_EQ(document_->settings.fixedMetrics[M::Accident], 64);
    EXPECT_EQ(document_->settings.bcdMetrics[M::SlurWid], before.bcdMetrics[M::SlurWid]);
    EXPECT_NE(document_->pool->changeCount, 0u);
}

int RecordBox(const win::MessageBoxRequest& request, void* context)
{
    static_cast<std::vector<std::string>*>(context)->push_back(request.text);
    return win::IDOK;
}

// A user size that is no number of the field's form ("123" would read as
// 23.00) or out of range is refused with the range message.
TEST_F(DocumentPages, StaffSizePageRefusesABadUserSize)
{
    struct Case
    {
        const char* text;
        bool refused;
        int code;
    };
    for (const Case c : {Case{"123", true, 4}, Case{"70.00", true, 4}, Case{"20.00", false, 10}})
    {
        SCOPED_TRACE(c.text);
        document_->settings.staffSizeCode = 4;
        document_->previousSettings = document_->settings;
        std::vector<std::string> boxes;
        win::SetMessageBoxHandler(RecordBox, &boxes);
        RunWhenTheDialogOpens({
            [](win::HWND sheet) { win::EnableWindow(PageOf(sheet), 1); },
            [&](win::HWND sheet) {
                const win::HWND page = PageOf(sheet);
                win::SendMessage(win::GetDlgItem(page, 1310), win::BM_CLICK, 0, 0);
                win::SetDlgItemText(page, 1312, c.text);
                win::NMHDR apply;
                apply.code = win::PSN_APPLY;
                win::SendMessage(page, win::WM_NOTIFY, 0, reinterpret_cast<win::LPARAM>(&apply));
            },
        });
        RunPage(628, StaffSizePageProc);
        win::SetMessageBoxHandler(nullptr, nullptr);
        EXPECT_EQ(boxes.size(), c.refused ? 1u : 0u);
        if (c.refused && !boxes.empty())
        {
            EXPECT_EQ(boxes[0], "Degrees must be in range .25 - 64.0 per inch (.1 - 25.0 per cm)");
        }
        EXPECT_EQ(document_->settings.staffSizeCode, c.code);
    }
}

// ---- the preference sheet over the sheet control ----

win::HWND CurrentPage(win::HWND sheet)
{
    return reinterpret_cast<win::HWND>(win::SendMessage(sheet, win::PSM_GETCURRENTPAGEHWND, 0, 0));
}

// Mouse input queued by a click reaches its window before the next step.
void DeliverMouse(win::HWND sheet)
{
    win::MSG msg;
    while (win::PeekMessage(&msg, nullptr, win::WM_MOUSEFIRST, win::WM_MOUSELAST, win::PM_REMOVE))
        if (!win::IsDialogMessage(sheet, &msg))
        {
            win::TranslateMessage(&msg);
            win::DispatchMessage(&msg);
        }
}

void ClickAtCentre(win::HWND sheet, win::HWND control)
{
    ASSERT_NE(control, nullptr);
    win::RECT box{};
    win::GetWindowRect(control, &box);
    win::test::Click((box.left + box.right) / 2, (box.top + box.bottom) / 2);
    DeliverMouse(sheet);
}

// A button of the sheet itself (OK, Cancel, Apply).
Step ClickSheetButton(int id)
{
    return [id](win::HWND sheet) { ClickAtCentre(sheet, win::GetDlgItem(sheet, id)); };
}

// A control of the page on show.
Step ClickOnPage(int id)
{
    return [id](win::HWND sheet) { ClickAtCentre(sheet, win::GetDlgItem(CurrentPage(sheet), id)); };
}

Step TypeOnPage(int id, const char* text)
{
    return [id, text](win::HWND sheet) {
        const win::HWND edit = win::GetDlgItem(CurrentPage(sheet), id);
        ASSERT_NE(edit, nullptr);
        win::SetFocus(edit);
        win::SendMessage(edit, win::EM_SETSEL, 0, -1);
        for (const char* c = text; *c; ++c)
            win::test::TypeChar(*c);
    };
}

struct Tab
{
    const char* title;
    bool icon;
};

// Clicks the tab that follows the given ones, above the page: each tab is
// its title, the icon's room and a margin wide.
void ClickTabAfter(win::HWND sheet, std::initializer_list<Tab> before)
{
    win::UpdateWindow(sheet);
    const win::HWND page = CurrentPage(sheet);
    ASSERT_NE(page, nullptr);
    win::RECT box{};
    win::GetWindowRect(page, &box);
    const win::HDC dc = win::GetDC(sheet);
    const auto font = reinterpret_cast<win::HFONT>(win::SendMessage(sheet, win::WM_GETFONT, 0, 0));
    const win::HGDIOBJ old = win::SelectObject(dc, font);
    int x = 0;
    for (const Tab& tab : before)
    {
        win::SIZE title{};
        win::GetTextExtentPoint32(dc, tab.title, static_cast<int>(std::strlen(tab.title)), &title);
        x += title.cx + (tab.icon ? 18 : 0) + 12;
    }
    win::SelectObject(dc, old);
    win::ReleaseDC(sheet, dc);
    win::test::Click(box.left - 1 + x + 10, box.top - 12);
    DeliverMouse(sheet);
}

// The document sheets: Page Setup, Staff Size (with its icon), Music Metrics.
void StaffSizeTab(win::HWND sheet)
{
    ClickTabAfter(sheet, {{"Page Setup", false}});
}

void NextPage(win::HWND sheet)
{
    ClickTabAfter(sheet, {{"Page Setup", false}, {"Staff Size", true}});
}

// The second tab of a sheet that starts with Staff Size.
void SecondTab(win::HWND sheet)
{
    ClickTabAfter(sheet, {{"Staff Size", true}});
}

// Both pages in one sheet: a size chosen on Staff Size and a space typed on
// Music Metrics reach the document at Apply, OK ends the sheet with 1 and
// the sheet is one undo step.
TEST_F(DocumentPages, PreferenceSheetAppliesBothPages)
{
    document_->settings.staffSizeCode = 4;
    ClearDocumentModified(document_);
    const int steps = UndoChainLength(document_->pool->undoChain);
    int firstPage = 0;
    int secondPage = 0;
    win::HWND sizePage = nullptr;
    bool sizeHidden = false;
    std::uint8_t placed = 0;
    int codeAtApply = -1;
    std::uint16_t accidentalAtApply = 0;
    RunWhenTheDialogOpens({
        [&](win::HWND sheet) {
            firstPage = win::GetDlgItem(CurrentPage(sheet), 1310) ? 628 : 627;
            sizePage = CurrentPage(sheet);
            placed = gSheetOpenState;
        },
        ClickOnPage(1302),
        NextPage,
        [&](win::HWND sheet) {
            secondPage = win::GetDlgItem(CurrentPage(sheet), 1782) ? 627 : 628;
            sizeHidden = sizePage && !win::IsWindowVisible(sizePage) && win::IsWindowVisible(CurrentPage(sheet));
        },
        TypeOnPage(1782, "0.500"),
        ClickSheetButton(win::IDC_PS_APPLYNOW),
        [&](win::HWND) {
            codeAtApply = document_->settings.staffSizeCode;
            accidentalAtApply = document_->settings.bcdMetrics[M::Accident];
        },
        ClickSheetButton(win::IDOK),
    });
    EXPECT_EQ(DocumentPropertiesSheet(view_, "Properties for test", &gStaffSizeSheetPage), 1);
    EXPECT_EQ(firstPage, 628) << "the sheet opens at the page asked for";
    EXPECT_EQ(secondPage, 627);
    EXPECT_TRUE(sizeHidden) << "only the page of the chosen tab shows";
    EXPECT_EQ(placed, 2) << "the first page placed the sheet";
    EXPECT_EQ(codeAtApply, 2) << "Apply stores the Staff Size page";
    EXPECT_EQ(accidentalAtApply, 0x0500) << "Apply stores the Music Metrics page";
    EXPECT_EQ(document_->settings.staffSizeCode, 2);
    EXPECT_EQ(document_->settings.bcdMetrics[M::Accident], 0x0500);
    EXPECT_EQ(document_->settings.bcdMetrics[M::FirstAcci], 0x0500);
    EXPECT_NE(document_->pool->changeCount, 0u);
    EXPECT_EQ(UndoChainLength(document_->pool->undoChain), steps + 1);
    EXPECT_EQ(gSheetOpenState, 0);
    EXPECT_EQ(gNextStep, gSteps.size()) << "every step ran inside the sheet";
}

// Cancel without Apply leaves the document, its change count and its undo
// chain as they were; a sheet while one is open is refused.
TEST_F(DocumentPages, PreferenceSheetCancelChangesNothing)
{
    ClearDocumentModified(document_);
    const DocumentSettings before = document_->settings;
    const int steps = UndoChainLength(document_->pool->undoChain);
    RunWhenTheDialogOpens(
        {StaffSizeTab, ClickOnPage(1310), NextPage, TypeOnPage(1782, "0.500"), ClickSheetButton(win::IDCANCEL)});
    EXPECT_EQ(DocumentPropertiesSheet(view_, "Properties for test", nullptr), 0);
    EXPECT_EQ(gNextStep, gSteps.size());
    EXPECT_EQ(std::memcmp(&document_->settings, &before, sizeof before), 0);
    EXPECT_EQ(document_->pool->changeCount, 0u);
    EXPECT_EQ(UndoChainLength(document_->pool->undoChain), steps);

    gSteps.clear();
    gSheetOpenState = 1;
    EXPECT_EQ(DocumentPropertiesSheet(view_, "Properties for test", nullptr), 0);
    gSheetOpenState = 0;
}

// The defaults sheet: Save as Default is hidden and always applied, so OK
// leaves the chosen size in the defaults for new scores; Cancel leaves them.
TEST_F(DocumentPages, DefaultsSheetStoresTheDefaults)
{
    struct Case
    {
        const char* name;
        int button;
        int result;
        int code;
    };
    const int before = gDefaultDocumentSettings.staffSizeCode;
    ASSERT_NE(before, 2);
    for (const Case c : {Case{"cancel", win::IDCANCEL, 0, before}, Case{"ok", win::IDOK, 1, 2}})
    {
        SCOPED_TRACE(c.name);
        bool saveHidden = false;
        RunWhenTheDialogOpens({
            [&](win::HWND sheet) {
                const win::HWND box = win::GetDlgItem(CurrentPage(sheet), 3451);
                saveHidden = box && !win::IsWindowVisible(box);
            },
            StaffSizeTab,
            ClickOnPage(1302),
            ClickSheetButton(c.button),
        });
        gEditingDefaults = 1;
        EXPECT_EQ(NewDocumentDefaultsSheet(view_, "New Documents"), c.result);
        gEditingDefaults = 0;
        EXPECT_EQ(gNextStep, gSteps.size());
        EXPECT_TRUE(saveHidden);
        EXPECT_EQ(gDefaultDocumentSettings.staffSizeCode, c.code);
    }
}

// The notifications each page hears, in the order the program sees them.
std::vector<std::string> gHeard;

void Hear(const char* page, win::UINT msg, win::LPARAM lParam)
{
    if (msg != win::WM_NOTIFY)
        return;
    const auto* n = reinterpret_cast<const win::PSHNOTIFY*>(lParam);
    static const std::map<win::UINT, std::string> names = {
        {win::PSN_SETACTIVE, "setactive"}, {win::PSN_KILLACTIVE, "killactive"}, {win::PSN_APPLY, "apply"},
        {win::PSN_RESET, "reset"},         {win::PSN_QUERYCANCEL, "querycancel"}};
    const auto name = names.find(n->hdr.code);
    std::string seen = std::string(page) + " " + (name == names.end() ? "other" : name->second);
    if (n->hdr.code == win::PSN_APPLY)
        seen += n->lParam ? " closing" : " staying";
    gHeard.push_back(seen);
}

win::INT_PTR HearingSizePage(win::HWND page, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    Hear("size", msg, lParam);
    return StaffSizePageProc(page, msg, wParam, lParam);
}

win::INT_PTR HearingMetricsPage(win::HWND page, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    Hear("metrics", msg, lParam);
    return MusicMetricsPageProc(page, msg, wParam, lParam);
}

TEST_F(DocumentPages, SheetNotificationsComeInOrder)
{
    SheetPage size(628, HearingSizePage);
    SheetPage metrics(627, HearingMetricsPage);
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        int result;
        std::vector<std::string> heard;
    };
    const Case cases[] = {
        {"switch, apply, ok",
         {SecondTab, TypeOnPage(1782, "0.400"), ClickSheetButton(win::IDC_PS_APPLYNOW), ClickSheetButton(win::IDOK)},
         1,
         {"size setactive", "size killactive", "metrics setactive", "metrics killactive", "size apply staying",
          "metrics apply staying", "metrics setactive", "metrics killactive", "size apply closing",
          "metrics apply closing"}},
        {"cancel", {ClickSheetButton(win::IDCANCEL)}, 0, {"size setactive", "size querycancel", "size reset"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        gHeard.clear();
        RunWhenTheDialogOpens(c.steps);
        SheetHeader header;
        BuildPropertySheet(&header, 0, "Heard", nullptr, {&size, &metrics});
        ASSERT_EQ(header.pageCount, 2);
        gSheetOpenState = 1;
        EXPECT_EQ(RunPropertySheet(view_, &header), c.result);
        header.FreeTranslatedPages();
        gSheetOpenState = 0;
        EXPECT_EQ(gHeard, c.heard);
    }
}

const char* PageDictionary(int language, const char* english, int)
{
    static const std::map<std::string, std::string> entries = {
        {"User specified:", "Au choix:"}, {"Degrees per inch", "Degres par pouce"}};
    if (language != 0 || !english)
        return nullptr;
    const auto found = entries.find(english);
    return found == entries.end() ? nullptr : found->second.c_str();
}

// With a dictionary language active every page runs from a translated copy
// of its template, made for each run and freed after it.
TEST_F(DocumentPages, SheetPagesRunTranslated)
{
    const auto savedModule = gDictModule;
    const auto savedLookup = gDictEntryByIndex;
    const auto savedCount = gLanguageCount;
    const auto savedCurrent = gCurrentLanguage;
    gDictModule = reinterpret_cast<win::HMODULE>(&gHeard);
    gDictEntryByIndex = &PageDictionary;
    gLanguageCount = 2;
    gCurrentLanguage = 0;
    for (int run = 0; run < 2; ++run)
    {
        SCOPED_TRACE(run);
        std::string label;
        bool inMemory = false;
        RunWhenTheDialogOpens({
            [&](win::HWND sheet) {
                char text[64] = {};
                win::GetDlgItemText(CurrentPage(sheet), 1310, text, sizeof text);
                label = text;
                inMemory = gStaffSizeSheetPage.working.translatedTemplate != nullptr &&
                           (gStaffSizeSheetPage.working.flags & kPageTemplateInMemory) &&
                           (gStaffSizeSheetPage.working.flags & kPageUseIconId);
            },
            ClickSheetButton(win::IDCANCEL),
        });
        EXPECT_EQ(DocumentPropertiesSheet(view_, "Properties", &gStaffSizeSheetPage), 0);
        EXPECT_EQ(label, "Au choix:");
        EXPECT_TRUE(inMemory);
        EXPECT_EQ(gStaffSizeSheetPage.working.translatedTemplate, nullptr);
        EXPECT_EQ(gMusicMetricsSheetPage.working.translatedTemplate, nullptr);
    }
    gDictModule = savedModule;
    gDictEntryByIndex = savedLookup;
    gLanguageCount = savedCount;
    gCurrentLanguage = savedCurrent;

    // Without a language the English template runs again.
    std::string label;
    RunWhenTheDialogOpens({
        [&](win::HWND sheet) {
            char text[64] = {};
            win::GetDlgItemText(CurrentPage(sheet), 1310, text, sizeof text);
            label = text;
        },
        ClickSheetButton(win::IDCANCEL),
    });
    EXPECT_EQ(DocumentPropertiesSheet(view_, "Properties", &gStaffSizeSheetPage), 0);
    EXPECT_EQ(label, "User specified:");
}

} // namespace
