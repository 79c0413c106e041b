#include "shell/MusicMetricsPages.h"

#include "model/BcdNumbers.h"
#include "model/DocumentPool.h"
#include "model/MeasureColumn.h"
#include "model/NewScore.h"
#include "model/OpenFile.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "shell/AllSettings.h"
#include "shell/DialogRunners.h"
#include "tests/shell/DialogScript.h"
#include "tests/shell/SettingsFixture.h"
#include "view/NewScoreView.h"
#include "view/ScoreView.h"
#include "win/commctrl.h"
#include "win/controls.h"
#include "win/msgbox.h"

#include <gtest/gtest.h>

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

} // namespace
