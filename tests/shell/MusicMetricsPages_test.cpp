/*
 * Drives the settings pages and the sheets that hold them through an emulated windowing layer,
 * then checks what reached the document, the defaults for new scores and the program's options. A
 * test queues steps with RunWhenTheDialogOpens and runs a page or sheet modally; the steps click,
 * type and look while it is open, and the expectations run after it has closed. Single pages run
 * through RunPage, whole sheets through the sheet functions of the shell. The fixtures build a
 * small score and put back the globals they save, because settings, step list and open-sheet state
 * are shared by the tests. Plain TEST cases cover the text stepping, range, slot and bit-mask
 * helpers without a window.
 */
#include "midi/MidiPlayer.h"
#include "midi/PlaySettings.h"
#include "model/BcdNumbers.h"
#include "model/DocumentPool.h"
#include "model/MeasureColumn.h"
#include "model/NewScore.h"
#include "model/ObjectChains.h"
#include "model/OpenFile.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "model/UndoRecord.h"
#include "notes/NoteServices.h"
#include "notes/TieObject.h"
#include "notes/TieServices.h"
#include "render/DocumentFonts.h"
#include "render/DrawingContextServices.h"
#include "render/PagePaint.h"
#include "render/ViewDeviceServices.h"
#include "resources/resource.h"
#include "shell/AllSettings.h"
#include "shell/DialogRunners.h"
#include "shell/DialogUtilities.h"
#include "shell/FormattingPage.h"
#include "shell/Languages.h"
#include "shell/MeasureNumberingPage.h"
#include "shell/MusicMetricsPages.h"
#include "shell/Options.h"
#include "shell/PageLayoutDialogs.h"
#include "shell/ScreenToolbarPages.h"
#include "tests/TestPaths.h"
#include "tests/model/VoiceBuilder.h"
#include "tests/shell/DialogScript.h"
#include "tests/shell/SettingsFixture.h"
#include "tests/shell/WindowPicture.h"
#include "view/NewScoreView.h"
#include "view/ScoreView.h"
#include "view/ViewServices.h"
#include "win/commctrl.h"
#include "win/commdlg.h"
#include "win/controls.h"
#include "win/gdi.h"
#include "win/gdi_test.h"
#include "win/msgbox.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace music_metrics_pages_test
{

namespace
{
using namespace dialog_script;
using M = DocumentSettings::Metric;

// Mode 0 moves the value by one thousandth with carry and borrow, so 9.999 becomes 10.000 and
// 1.000 becomes .999; mode 1 moves it by a whole unit and keeps the fraction. A step that would
// pass the limit leaves the text untouched.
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
    // The written form differs by mode: thousandths drop the zero before the point (0.469 gives
    // .470), while whole units keep it (1.250 gives 0.250). A comma is read as the decimal mark,
    // so ",25" stepped down gives .249, and missing digits count as zeros, so 2.5 gives 2.501.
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
        // The text is stepped in place, hence the copy into a writable buffer; 16 characters leave
        // room for a result longer than the input, as when 9.999 grows to 10.000.
        StepBcd3Text(c.mode, text, sizeof text, c.step, c.limit);
        EXPECT_STREQ(text, c.want);
    }
}

// Both ends of the range belong to it: .25 and 64.00 pass, .24 and 64.01 fail. Empty text and
// letters are refused as well, so a caller needs no check of its own for them.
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
    // Both slots start at -2, a value the lookup is not expected to give, so that -1 for "no
    // second slot" can be told from a variable that was not written.
    int slot = -2;
    int second = -2;
    ASSERT_TRUE(MusicMetricsSlots(1782, &slot, &second));
    EXPECT_EQ(slot, M::Accident);
    EXPECT_EQ(second, M::FirstAcci);
    ASSERT_TRUE(MusicMetricsSlots(1730, &slot, &second));
    EXPECT_EQ(slot, M::Beat0);
    EXPECT_EQ(second, -1);
    // 1731 belongs to no metric field, though it follows 1730, which does; the return value has to
    // be tested before the slots are used.
    EXPECT_FALSE(MusicMetricsSlots(1731, &slot, &second));
}

// Gives a test an open one-staff score of three measures with built-in defaults. SetUp builds it
// through NewScore, RunPage runs a single page against it, and TearDown closes it and rebuilds the
// defaults, since several tests write into them.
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
        // The order matters here: the edit block is prepared first, then the three counts are set
        // in it, and NewScore comes last. The tests rely on measures 1 and 2 being there.
        PrepareNewScoreSettings();
        gEditDocumentSettings.newStaffCount = 1;
        gEditDocumentSettings.measuresPerSystem = 3;
        gEditDocumentSettings.systemsPerPage = 1;
        view_ = NewScore(nullptr);
        // Cleared before the assertion, so a failed NewScore does not leave the program in its
        // defaults mode for the tests that follow.
        gEditingDefaults = 0;
        ASSERT_NE(view_, nullptr);
        document_ = view_->document;
        // The pages work with previousSettings as well as settings: the Staff Size page takes its
        // user size from there. Starting with both blocks equal keeps a difference between them
        // from looking like a change. Tests that alter settings by hand before running a page
        // often repeat this copy.
        document_->previousSettings = document_->settings;
    }
    void TearDown() override
    {
        CloseViewWindow(view_);
        // Steps left over from a test that stopped early would otherwise run in the next dialog
        // that opens.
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
        // The frame window is swapped for the holder while the page runs and put back afterwards.
        // The result is checked with EXPECT, not ASSERT, so that a wrong one still reaches the
        // line that restores the global.
        const win::HWND frame = gFrameWindow;
        gFrameWindow = sheet;
        // The expected result is 2 for pages that applied as well as for those that refused, so it
        // says nothing about Apply; the tests read that from the settings.
        EXPECT_EQ(RunModalDialog(view_, sheet, templateId, proc), 2);
        gFrameWindow = frame;
    }

    MeasureColumn* Column(int m) const
    {
        // Looks the column up through the first staff. A measure with no cell on that staff gives
        // null, which the tests assert against before they use the column.
        StaffMeasure* cell = document_->StaffAt(0)->MeasureAt(m);
        return cell ? cell->column : nullptr;
    }

    // The view is what TearDown closes; the document pointer is taken from the view and is not
    // released on its own.
    ScoreView* view_ = nullptr;
    ScoreDocument* document_ = nullptr;
};

// Raising the first-beat space moves every column's leading gap by the
// change and to at least the new space; the metrics reach the document.
TEST_F(DocumentPages, MusicMetricsApplyMovesTheBeatGaps)
{
    ASSERT_NE(Column(1), nullptr);
    ASSERT_NE(Column(2), nullptr);
    // Metrics are held in 1/128 units, so 256 is 2.0. The gaps of 200 and 400 are chosen to fall
    // on either side of the new space of 320, one for each branch of the rule.
    document_->settings.fixedMetrics[M::Beat0] = 256;
    Column(1)->SetLeadingGap(200);
    Column(2)->SetLeadingGap(400);
    const int trailing = Column(1)->trailingGap;

    // The edit block carries a metric twice, as BCD and as 1/128 fixed point, and starts as a full
    // copy of the document's values. Whoever changes one form has to change the other too: 0x2500
    // is 2.500, and 2.5 * 128 = 320.
    MusicMetricsEdit edit;
    std::copy(std::begin(document_->settings.bcdMetrics), std::end(document_->settings.bcdMetrics), edit.bcd);
    std::copy(std::begin(document_->settings.fixedMetrics), std::end(document_->settings.fixedMetrics), edit.fixed);
    // The changed flag is still unset here, and the apply then reports 0 without doing anything.
    EXPECT_EQ(ApplyMusicMetrics(view_, &edit, false), 0) << "nothing changed";
    edit.bcd[M::Beat0] = 0x2500;
    edit.fixed[M::Beat0] = 320;
    edit.changed = true;
    // Resets the change count, so that the nonzero count below can only come from the apply that
    // follows.
    ClearDocumentModified(document_);
    EXPECT_EQ(ApplyMusicMetrics(view_, &edit, false), 1);
    EXPECT_EQ(document_->settings.fixedMetrics[M::Beat0], 320);
    EXPECT_EQ(document_->settings.bcdMetrics[M::Beat0], 0x2500);
    EXPECT_EQ(Column(1)->leadingGap, 320) << "200 + 64 is raised to the new space";
    // The space grew by 320 - 256 = 64, so 400 becomes 464, which is above 320 and stays. For the
    // first column 200 + 64 = 264 is below 320 and is lifted to it.
    EXPECT_EQ(Column(2)->leadingGap, 464);
    EXPECT_EQ(Column(1)->trailingGap, trailing);
    EXPECT_NE(document_->pool->changeCount, 0u);
    // With false as the last argument the defaults for new scores keep their built-in value.
    EXPECT_EQ(gDefaultDocumentSettings.fixedMetrics[M::Beat0], DocumentSettings::NewBlock().fixedMetrics[M::Beat0]);
}

// A tie made before the metrics change takes the new tie thickness and
// vertical offset; an Undo of the metrics step gives it back its shape.
TEST_F(DocumentPages, MusicMetricsApplyReshapesTheTies)
{
    // The two quarter notes stand in neighbouring measures and share their last value, -2, which
    // gives the first note something to be tied to.
    NoteObject* first = AppendNote(document_, document_->StaffAt(1)->MeasureAt(1), 0, {3072, kQuarter, false, false, -2});
    ASSERT_NE(first, nullptr);
    ASSERT_NE(AppendNote(document_, document_->StaffAt(1)->MeasureAt(2), 0, {0, kQuarter, false, false, -2}), nullptr);
    SetViewLocation(view_, 1, 1);
    ASSERT_NE(ToggleNoteTie(view_, first, 0), 0);
    TieObject* tie = nullptr;
    // Ties hang in the note's list of attached objects among other types, so the type is tested
    // before the cast. The loop does not stop at a match; with several ties it would end with the
    // last one.
    for (ScoreObject* a = FirstAttachedObject(first); a; a = a->next)
        if (a->typeId == ObjectType::Tie)
            tie = static_cast<TieObject*>(a);
    ASSERT_NE(tie, nullptr);
    const int thickness = tie->Thickness();
    const int dy = tie->startDy;

    MusicMetricsEdit edit;
    std::copy(std::begin(document_->settings.bcdMetrics), std::end(document_->settings.bcdMetrics), edit.bcd);
    std::copy(std::begin(document_->settings.fixedMetrics), std::end(document_->settings.fixedMetrics), edit.fixed);
    // The sum is computed as int and has to be narrowed back to the 16-bit slot. Raising the width
    // by 6 is expected to raise the tie's thickness by exactly 6.
    edit.fixed[M::TieWid] = static_cast<std::int16_t>(edit.fixed[M::TieWid] + 6);
    edit.fixed[M::TieOffY] = static_cast<std::int16_t>(document_->settings.fixedMetrics[M::TieOffY] + 32);
    edit.changed = true;
    ASSERT_EQ(ApplyMusicMetrics(view_, &edit, false), 1);
    EXPECT_EQ(tie->Thickness(), thickness + 6);
    const int offset = edit.fixed[M::TieOffY];
    // The tie's start lies offset/16 + offset/2 from its note, each division dropping its
    // remainder by itself. An offset of 96 gives 6 + 48 = 54. The sign tells the side of the note,
    // so the size is compared without it.
    EXPECT_EQ(std::abs(tie->startDy), offset / 16 + offset / 2);
    EXPECT_EQ(tie->startDy < 0, dy < 0) << "the tie keeps its side";

    // The same tie pointer is read after the Undo, so Undo has to restore the object in place and
    // not replace it with another one.
    Undo(document_, view_, false);
    EXPECT_EQ(tie->Thickness(), thickness);
    EXPECT_EQ(tie->startDy, dy);
}

// Code 10 stands for the user's own size, for which the text counts; the other codes are presets.
// The return value tells whether something was stored.
TEST_F(DocumentPages, StaffSizeApplyStoresOnlyAChange)
{
    document_->settings.staffSizeCode = 4;
    document_->previousSettings = document_->settings;
    ClearDocumentModified(document_);
    // The document already has code 4, so the call returns 0 and leaves the change count at zero.
    EXPECT_EQ(ApplyStaffSize(document_, view_, 4, "14.98", false), 0);
    EXPECT_EQ(document_->pool->changeCount, 0u);

    EXPECT_EQ(ApplyStaffSize(document_, view_, 10, "20.00", false), 1);
    EXPECT_EQ(document_->previousSettings.staffSizeCode, 10);
    // The text is kept in two forms: "20.00" as BCD 0x2000, two digits before and two after the
    // point, and the same number converted to 1/128 units.
    EXPECT_EQ(document_->previousSettings.userStaffSizeBcd, 0x2000);
    EXPECT_EQ(document_->previousSettings.userStaffSizeFixed, BcdToFixed128(0x2000));
    EXPECT_NE(document_->pool->changeCount, 0u);
    EXPECT_NE(gDefaultDocumentSettings.staffSizeCode, 10);

    // The code is 10 already, but the size goes from 20.00 to 12.50, and that alone counts as a
    // change. The last argument now also sends the size to the defaults and to the edit block used
    // for new scores.
    EXPECT_EQ(ApplyStaffSize(document_, view_, 10, "12.50", true), 1);
    EXPECT_EQ(gDefaultDocumentSettings.staffSizeCode, 10);
    EXPECT_EQ(gDefaultDocumentSettings.userStaffSizeBcd, 0x1250);
    EXPECT_EQ(gEditDocumentSettings.userStaffSizeBcd, 0x1250);
}

// The page shows a preset's size per inch and per centimetre, locked;
// "User specified:" opens the fields.
TEST_F(DocumentPages, StaffSizePageShowsThePresetsAndTheUserSize)
{
    // What one look at the page found. Enabled is true only when both the inch and the centimetre
    // field accept input, so one field left open is not noticed where false is expected.
    struct Seen
    {
        std::string inch, cm;
        bool enabled = false;
    };
    // Builds a step that writes into the given record when it runs, not when it is made. The
    // record has to outlive the dialog, which is why giant and user are locals of the test.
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
    // The user size is planted in previousSettings, and the page shows it as 20.00 once the user
    // choice is clicked.
    document_->previousSettings.userStaffSizeBcd = 0x2000;
    // A sheet enables the page it shows.
    auto enable = [](win::HWND sheet) { win::EnableWindow(win::GetWindow(sheet, win::GW_CHILD), 1); };
    // The steps run in this order: the page is enabled, the preset is clicked and read, then the
    // user choice is clicked and read. The preset has to be read first, because clicking 1310
    // replaces its numbers.
    RunWhenTheDialogOpens({enable, click(1302), look(&giant), click(1310), look(&user)});
    RunPage(628, StaffSizePageProc);
    EXPECT_EQ(giant.inch, "12.70");
    // Both fields show one size: 12.70 per inch divided by 2.54 is 5.00 per centimetre.
    EXPECT_EQ(giant.cm, "5.00");
    EXPECT_FALSE(giant.enabled);
    EXPECT_EQ(user.inch, "20.00");
    EXPECT_TRUE(user.enabled);
    // No Apply is sent in this test, so the choice is in previousSettings by the time the page
    // closes.
    EXPECT_EQ(document_->previousSettings.staffSizeCode, 10);
}

// For pages run by RunPage, where the page is the first child of the holder window. Pages in a
// real sheet are found with CurrentPage instead.
win::HWND PageOf(win::HWND sheet)
{
    return win::GetWindow(sheet, win::GW_CHILD);
}

// The arrows step a field by a thousandth, the accidental space sets both
// of its slots, and the sheet's Apply stores the page into the document.
TEST_F(DocumentPages, MusicMetricsPageStepsTypesAndApplies)
{
    // A full copy from before the run. The expected step is worked out from it, and an untouched
    // metric is compared with it.
    const DocumentSettings before = document_->settings;
    std::string stepped;
    RunWhenTheDialogOpens({
        [](win::HWND sheet) { win::EnableWindow(PageOf(sheet), 1); },
        [&](win::HWND sheet) {
            const win::HWND page = PageOf(sheet);
            // Sends what a scroll arrow sends to its dialog: WM_VSCROLL with the arrow's own
            // window in lParam, which is how the page tells which field to step. Arrow 1729
            // belongs to field 1730.
            win::SendMessage(page, win::WM_VSCROLL, win::SB_LINEUP,
                             reinterpret_cast<win::LPARAM>(win::GetDlgItem(page, 1729)));
            char text[16] = {};
            win::GetDlgItemText(page, 1730, text, sizeof text);
            stepped = text;
            win::SetDlgItemText(page, 1782, "0.500");
        },
        [](win::HWND sheet) {
            // The page is told to apply the way a property sheet does it, by WM_NOTIFY with
            // PSN_APPLY, since the holder window sends no such message by itself.
            win::NMHDR apply;
            apply.code = win::PSN_APPLY;
            win::SendMessage(PageOf(sheet), win::WM_NOTIFY, 0, reinterpret_cast<win::LPARAM>(&apply));
        },
    });
    ClearDocumentModified(document_);
    RunPage(627, MusicMetricsPageProc);
    char want[16];
    const std::uint16_t beat0 = before.bcdMetrics[M::Beat0];
    // The top four bits are the whole digit and the lower twelve the three decimals. Printing BCD
    // as hex gives the decimal digits directly, so 0x2500 becomes "2.500".
    std::snprintf(want, sizeof want, "%x.%03x", beat0 >> 12, beat0 & 0xFFF);
    // The expected text goes through the same stepping function as the page's field, because that
    // also settles the written form, such as the dropped zero below 1.
    StepBcd3Text(0, want, sizeof want, 1, 0);
    EXPECT_EQ(stepped, want);
    EXPECT_EQ(document_->settings.bcdMetrics[M::Beat0], ParseBcd3(want));
    EXPECT_EQ(document_->settings.bcdMetrics[M::Accident], 0x0500);
    EXPECT_EQ(document_->settings.bcdMetrics[M::FirstAcci], 0x0500);
    // 0.500 * 128 = 64, so the fixed-point form follows the typed text together with the BCD form.
    EXPECT_EQ(document_->settings.fixedMetrics[M::Accident], 64);
    // A metric nobody touched has to come back unchanged after its trip through the page's text
    // field.
    EXPECT_EQ(document_->settings.bcdMetrics[M::SlurWid], before.bcdMetrics[M::SlurWid]);
    EXPECT_NE(document_->pool->changeCount, 0u);
}

// Answers a message box without showing it and keeps its text. The context must point to a vector
// of strings that lives until the handler is removed.
int RecordBox(const win::MessageBoxRequest& request, void* context)
{
    static_cast<std::vector<std::string>*>(context)->push_back(request.text);
    return win::IDOK;
}

// A metric typed as no d.ddd number is not stored: Apply refuses the page
// with "Invalid value", keeps the sheet open and changes nothing; the
// field typed again as a number applies.
TEST_F(DocumentPages, MusicMetricsPageRefusesAWrongEntry)
{
    // The entries break the form in different ways: no number, nothing at all, two whole digits,
    // four decimals, a second point, and leading blanks before a number that would be valid alone.
    for (const char* wrong : {"abc", "", "12.5", "1.2345", "1.2.3", "      1.25"})
    {
        SCOPED_TRACE(std::string("\"") + wrong + "\"");
        const DocumentSettings before = document_->settings;
        ClearDocumentModified(document_);
        std::vector<std::string> boxes;
        win::SetMessageBoxHandler(RecordBox, &boxes);
        // Starts at 0, which in a property sheet means that the page accepts, so a page that sets
        // no answer fails the check below.
        win::LONG_PTR refusal = 0;
        RunWhenTheDialogOpens({
            [](win::HWND sheet) { win::EnableWindow(PageOf(sheet), 1); },
            [&](win::HWND sheet) {
                const win::HWND page = PageOf(sheet);
                win::SetDlgItemText(page, 1730, wrong);
                // A valid entry in a second field. It must not be stored either: one wrong field
                // holds back the whole page.
                win::SetDlgItemText(page, 1782, "0.500");
                win::NMHDR apply;
                apply.code = win::PSN_APPLY;
                win::SendMessage(page, win::WM_NOTIFY, 0, reinterpret_cast<win::LPARAM>(&apply));
                // A dialog procedure answers a notification through DWLP_MSGRESULT, not through
                // its return value. It is read right after the send, before another message can
                // overwrite it.
                refusal = win::GetWindowLongPtr(page, win::DWLP_MSGRESULT);
            },
        });
        RunPage(627, MusicMetricsPageProc);
        // The handler holds the address of boxes, which ends with this pass of the loop, so it is
        // removed before that.
        win::SetMessageBoxHandler(nullptr, nullptr);
        // Comparing the whole list also checks that the message came once, not once for each
        // field.
        EXPECT_EQ(boxes, std::vector<std::string>{"Invalid value"});
        EXPECT_EQ(refusal, win::PSNRET_INVALID);
        EXPECT_EQ(std::memcmp(document_->settings.bcdMetrics, before.bcdMetrics, sizeof before.bcdMetrics), 0);
        EXPECT_EQ(std::memcmp(document_->settings.fixedMetrics, before.fixedMetrics,
                              sizeof before.fixedMetrics),
                  0);
        EXPECT_EQ(document_->pool->changeCount, 0u);
    }

    std::vector<std::string> boxes;
    win::SetMessageBoxHandler(RecordBox, &boxes);
    RunWhenTheDialogOpens({
        [](win::HWND sheet) { win::EnableWindow(PageOf(sheet), 1); },
        [](win::HWND sheet) {
            const win::HWND page = PageOf(sheet);
            // The wrong text is replaced before Apply. No box may appear for it, so the check
            // belongs to Apply and not to the change of the text.
            win::SetDlgItemText(page, 1730, "abc");
            win::SetDlgItemText(page, 1730, "2.5");
            win::NMHDR apply;
            apply.code = win::PSN_APPLY;
            win::SendMessage(page, win::WM_NOTIFY, 0, reinterpret_cast<win::LPARAM>(&apply));
        },
    });
    RunPage(627, MusicMetricsPageProc);
    win::SetMessageBoxHandler(nullptr, nullptr);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(document_->settings.bcdMetrics[M::Beat0], 0x2500);
    EXPECT_EQ(document_->settings.fixedMetrics[M::Beat0], 320);
}

// A user size that is no number of the field's form ("123" would read as
// 23.00) or out of range is refused with the range message.
TEST_F(DocumentPages, StaffSizePageRefusesABadUserSize)
{
    // One entry, whether the page refuses it, and the staff size code the document holds
    // afterwards: 4 when nothing was stored, 10 for a stored user size.
    struct Case
    {
        const char* text;
        bool refused;
        int code;
    };
    for (const Case c : {Case{"123", true, 4}, Case{"70.00", true, 4}, Case{"20.00", false, 10}})
    {
        SCOPED_TRACE(c.text);
        // Both blocks go back to the preset before each entry, so every case starts from code 4
        // and the last one has a real change to store.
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
        // The count was checked with EXPECT, which does not stop the test, so the list is tested
        // again before its first element is read.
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
    // Asks the sheet each time, because the window changes whenever another tab is chosen. A page
    // handle kept from an earlier step would still point at the page that is now hidden.
    return reinterpret_cast<win::HWND>(win::SendMessage(sheet, win::PSM_GETCURRENTPAGEHWND, 0, 0));
}

// Mouse input queued by a click reaches its window before the next step.
void DeliverMouse(win::HWND sheet)
{
    // Takes only the mouse messages out of the queue and leaves others, such as posted commands,
    // for the sheet's own loop. IsDialogMessage gets the first chance, as in a modal dialog loop,
    // and what it handled must not be dispatched again.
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
    // In a helper an ASSERT leaves only the helper. A missing control is reported and not clicked,
    // and the steps after this one still run.
    ASSERT_NE(control, nullptr);
    win::RECT box{};
    win::GetWindowRect(control, &box);
    // GetWindowRect gives screen coordinates, so the click is made in screen coordinates too. It
    // goes through the mouse input path, so a covered or disabled control does not react as it
    // would to a direct BM_CLICK.
    win::test::Click((box.left + box.right) / 2, (box.top + box.bottom) / 2);
    DeliverMouse(sheet);
}

// A button of the sheet itself (OK, Cancel, Apply).
Step ClickSheetButton(int id)
{
    // The control is looked up when the step runs; at the time the step list is built the sheet
    // does not exist yet.
    return [id](win::HWND sheet) { ClickAtCentre(sheet, win::GetDlgItem(sheet, id)); };
}

// A control of the page on show.
Step ClickOnPage(int id)
{
    return [id](win::HWND sheet) { ClickAtCentre(sheet, win::GetDlgItem(CurrentPage(sheet), id)); };
}

Step TypeOnPage(int id, const char* text)
{
    // The step keeps the pointer, not a copy of the text, so the text has to live until the dialog
    // has run; string literals do.
    return [id, text](win::HWND sheet) {
        const win::HWND edit = win::GetDlgItem(CurrentPage(sheet), id);
        ASSERT_NE(edit, nullptr);
        win::SetFocus(edit);
        // Selects the old contents, so the first typed character replaces them. With an empty text
        // nothing would be typed and the field would keep its value.
        win::SendMessage(edit, win::EM_SETSEL, 0, -1);
        for (const char* c = text; *c; ++c)
            win::test::TypeChar(*c);
    };
}

// Clicks the tab after the named ones (each with its icon), above the page.
void ClickTabAfter(win::HWND sheet, std::initializer_list<const char*> before, int iconWidth = 18)
{
    // Finds the tab by measuring instead of asking the control. The titles before it have to be
    // given as shown and in order, since each one moves the click to the right.
    win::UpdateWindow(sheet);
    const win::HWND page = CurrentPage(sheet);
    ASSERT_NE(page, nullptr);
    win::RECT box{};
    win::GetWindowRect(page, &box);
    const win::HDC dc = win::GetDC(sheet);
    const auto font = reinterpret_cast<win::HFONT>(win::SendMessage(sheet, win::WM_GETFONT, 0, 0));
    const win::HGDIOBJ old = win::SelectObject(dc, font);
    int x = 0;
    for (const char* title : before)
    {
        win::SIZE size{};
        win::GetTextExtentPoint32(dc, title, static_cast<int>(std::strlen(title)), &size);
        // A tab is taken as its title's width plus the icon plus 12 pixels. A title 60 wide with
        // an 18-pixel icon takes 90, so the click lands 90 + 10 - 1 = 99 pixels right of the
        // page's left edge and 12 above its top.
        x += size.cx + iconWidth + 12;
    }
    // The old font goes back before the device context is released, as GDI asks of a borrowed one.
    win::SelectObject(dc, old);
    win::ReleaseDC(sheet, dc);
    win::test::Click(box.left - 1 + x + 10, box.top - 12);
    DeliverMouse(sheet);
}

// The second tab.
void NextPage(win::HWND sheet)
{
    ClickTabAfter(sheet, {"Staff Size"});
}

// The pages of the document's sheet by their place: with every page the
// tabs no longer fit one row, so the sheet is asked to turn to the page.
void TurnTo(win::HWND sheet, int index)
{
    // The index counts from 0 in the order that the SheetPageOrder test fixes: 2 is template 629,
    // 3 is 631, 4 is 626, 5 is 632 and 6 is 627. A page added in between means changing the tab
    // helpers below.
    win::SendMessage(sheet, win::PSM_SETCURSEL, static_cast<win::WPARAM>(index), 0);
    DeliverMouse(sheet);
}

void NumberingTab(win::HWND sheet)
{
    TurnTo(sheet, 2);
}

void PlaybackTab(win::HWND sheet)
{
    TurnTo(sheet, 3);
}

void FontsTab(win::HWND sheet)
{
    TurnTo(sheet, 4);
}

void FormattingTab(win::HWND sheet)
{
    TurnTo(sheet, 5);
}

void MetricsTab(win::HWND sheet)
{
    TurnTo(sheet, 6);
}

// Both pages in one sheet: a size chosen on Staff Size and a space typed on
// Music Metrics reach the document at Apply, OK ends the sheet with 1 and
// the sheet is one undo step.
TEST_F(DocumentPages, PreferenceSheetAppliesBothPages)
{
    document_->settings.staffSizeCode = 4;
    ClearDocumentModified(document_);
    // The chain length before the sheet, so the test can ask for exactly one more step after Apply
    // and OK, although two pages were stored.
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
            // The pages are told apart by a control that only one of the two has: 1310 on Staff
            // Size, 1782 on Music Metrics.
            firstPage = win::GetDlgItem(CurrentPage(sheet), 1310) ? 628 : 627;
            sizePage = CurrentPage(sheet);
            placed = gSheetOpenState;
        },
        ClickOnPage(1302),
        MetricsTab,
        [&](win::HWND sheet) {
            secondPage = win::GetDlgItem(CurrentPage(sheet), 1782) ? 627 : 628;
            // Holds only if the first page was found and is hidden while the new one shows, so a
            // missing page does not pass as a hidden one.
            sizeHidden = sizePage && !win::IsWindowVisible(sizePage) && win::IsWindowVisible(CurrentPage(sheet));
        },
        TypeOnPage(1782, "0.500"),
        ClickSheetButton(win::IDC_PS_APPLYNOW),
        [&](win::HWND) {
            // Read between Apply and OK; otherwise the values could have been stored by OK and the
            // test would not notice an Apply that did nothing.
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
    // Steps run only while a dialog is open, so equal numbers show that the sheet did not close
    // before the list was done.
    EXPECT_EQ(gNextStep, gSteps.size()) << "every step ran inside the sheet";
}

// Cancel without Apply leaves the document, its change count and its undo
// chain as they were; a sheet while one is open is refused.
TEST_F(DocumentPages, PreferenceSheetCancelChangesNothing)
{
    ClearDocumentModified(document_);
    const DocumentSettings before = document_->settings;
    const int steps = UndoChainLength(document_->pool->undoChain);
    // Both pages are edited before Cancel, so each of them would have something to store.
    RunWhenTheDialogOpens({ClickOnPage(1310), MetricsTab, TypeOnPage(1782, "0.500"), ClickSheetButton(win::IDCANCEL)});
    EXPECT_EQ(DocumentPropertiesSheet(view_, "Properties for test", &gStaffSizeSheetPage), 0);
    EXPECT_EQ(gNextStep, gSteps.size());
    EXPECT_EQ(std::memcmp(&document_->settings, &before, sizeof before), 0);
    EXPECT_EQ(document_->pool->changeCount, 0u);
    EXPECT_EQ(UndoChainLength(document_->pool->undoChain), steps);

    gSteps.clear();
    // Acts as if a sheet were open. The call has to return 0 without opening one, as there is no
    // step left that could close it. The state is cleared afterwards, or later sheets would be
    // refused too.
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
    // The OK case proves itself by the code changing to 2, which would show nothing if the
    // defaults held 2 from the start.
    ASSERT_NE(before, 2);
    // Cancel runs first, while the defaults still hold the old code; after the OK case that value
    // would be gone.
    for (const Case c : {Case{"cancel", win::IDCANCEL, 0, before}, Case{"ok", win::IDOK, 1, 2}})
    {
        SCOPED_TRACE(c.name);
        bool saveHidden = false;
        bool layoutFirst = false;
        RunWhenTheDialogOpens({
            [&](win::HWND sheet) {
                // The sheet opens at Page Layout, its own Save as Default hidden.
                const win::HWND box = win::GetDlgItem(CurrentPage(sheet), 1126);
                // Page Layout is known by its field 1118. The box must exist and be hidden; a
                // missing box does not count.
                layoutFirst = win::GetDlgItem(CurrentPage(sheet), 1118) && box && !win::IsWindowVisible(box);
            },
            [](win::HWND sheet) { ClickTabAfter(sheet, {"Page Layout"}); },
            [&](win::HWND sheet) {
                const win::HWND box = win::GetDlgItem(CurrentPage(sheet), 3451);
                saveHidden = box && !win::IsWindowVisible(box);
            },
            [](win::HWND sheet) { ClickTabAfter(sheet, {"Page Layout", "Page Setup"}); },
            ClickOnPage(1302),
            ClickSheetButton(c.button),
        });
        // The defaults mode is switched on just for the call and off right after it, since it is a
        // global that NewScore and the pages share.
        gEditingDefaults = 1;
        EXPECT_EQ(NewDocumentDefaultsSheet(view_, "New Documents"), c.result);
        gEditingDefaults = 0;
        EXPECT_EQ(gNextStep, gSteps.size());
        EXPECT_TRUE(layoutFirst);
        EXPECT_TRUE(saveHidden);
        EXPECT_EQ(gDefaultDocumentSettings.staffSizeCode, c.code);
    }
}

// The notifications each page hears, in the order the program sees them.
std::vector<std::string> gHeard;

// Notes the page's name and the notification as one line of text, so a whole run can be compared
// as a list. Codes without a name become "other" and break the comparison instead of slipping by.
void Hear(const char* page, win::UINT msg, win::LPARAM lParam)
{
    if (msg != win::WM_NOTIFY)
        return;
    // Read as the sheet's longer notification, which starts with the common header. Its extra
    // field is used for PSN_APPLY alone, where nonzero means that OK is closing the sheet and zero
    // means Apply.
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

// Records first and then passes the message on, so the list shows the order of arrival whatever
// the real page does with it. A dialog procedure gets no context of its own, hence one wrapper per
// page.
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
    // Apply first takes the focus from the shown page (killactive), then goes to both pages in
    // sheet order, and then activates the shown page again. OK does the same without the last
    // part. In the cancel case the metrics page was not visited and hears nothing.
    const Case cases[] = {
        {"switch, apply, ok",
         {NextPage, TypeOnPage(1782, "0.400"), ClickSheetButton(win::IDC_PS_APPLYNOW), ClickSheetButton(win::IDOK)},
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
        // This test runs the sheet directly and so marks it as open by hand, and as closed again
        // after the run.
        gSheetOpenState = 1;
        EXPECT_EQ(RunPropertySheet(view_, &header), c.result);
        // Releases the page copies made for this header before the next case builds a new one from
        // the same two pages.
        header.FreeTranslatedPages();
        gSheetOpenState = 0;
        EXPECT_EQ(gHeard, c.heard);
    }
}

// A tiny dictionary for language 0. Null means that there is no translation. The returned text
// stays valid because the map is static and does not change.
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
    // The language settings are globals and the fixture does not save them, so the test keeps the
    // old values and puts them back itself.
    const auto savedModule = gDictModule;
    const auto savedLookup = gDictEntryByIndex;
    const auto savedCount = gLanguageCount;
    const auto savedCurrent = gCurrentLanguage;
    gDictModule = reinterpret_cast<win::HMODULE>(&gHeard);
    gDictEntryByIndex = &PageDictionary;
    gLanguageCount = 2;
    gCurrentLanguage = 0;
    // Two runs, because the second has to make a new copy after the first one was freed; a pointer
    // left behind would show up here.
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
                // Looked at while the sheet is open, since the copy is gone after it closes. The
                // page must have the copy and both flags, the in-memory template and the icon
                // given by its number.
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
        // The Music Metrics page was not shown in this run, yet it may not keep a translated copy
        // either.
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

// ---- Measure Numbering and Page Layout ----

TEST(StepFixed2Text, StepsHundredthsAndWholeUnits)
{
    // Here the zero before the point is written in mode 0 as well: .5 stepped up gives 0.51. A
    // text without decimals counts as whole (3 gives 3.01), a step of 0 changes nothing, and 0.00
    // stays at a limit of 0.
    struct Case
    {
        int mode;
        const char* text;
        int step;
        int limit;
        const char* want;
    };
    const Case cases[] = {
        {0, "0.50", 1, 0, "0.51"},  {0, "0.99", 1, 0, "1.00"},   {0, "1.00", -1, 0, "0.99"},
        {0, "0.00", -1, 0, "0.00"}, {0, ".5", 1, 0, "0.51"},     {0, "2.10", -1, 0, "2.09"},
        {0, "0.50", 0, 0, "0.50"},  {1, "1.25", 1, 0, "2.25"},   {1, "0.25", -1, 0, "0.25"},
        {1, "0.25", -1, -5, "-1.25"}, {0, "-1.00", -1, -5, "-2.99"}, {0, "3", 1, 0, "3.01"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.text << " " << c.step);
        char text[16];
        std::snprintf(text, sizeof text, "%s", c.text);
        StepFixed2Text(c.mode, text, sizeof text, c.step, c.limit);
        EXPECT_STREQ(text, c.want);
    }
}

Step OnPage(std::function<void(win::HWND)> f)
{
    // Turns a function of a page into a step of the sheet. The page is looked up when the step
    // runs, so it is the one that the steps before it have turned to.
    return [f](win::HWND sheet) { f(CurrentPage(sheet)); };
}

// The Measure Numbering page: the location radios and the numbering decide
// the offsets and what is enabled; Apply carries the block into the live
// settings, a typed 1.5 becoming 192.
TEST_F(DocumentPages, MeasureNumberingPageSetsTheBlock)
{
    // The defaults get offsets that differ from the document's zeros, 64 / 128 = 0.50 and -128 /
    // 128 = -1.00, so the test can tell which of the two the page put into its fields.
    gDefaultDocumentSettings.numberOffsetX = 64;
    gDefaultDocumentSettings.numberOffsetY = -128;
    document_->settings.measureNumbering = 0;
    document_->settings.numberingPlace = 0;
    document_->settings.numberOffsetX = 0;
    document_->settings.numberOffsetY = 0;
    ClearDocumentModified(document_);
    struct Seen
    {
        // The flags start as true, so a look that did not run fails the checks that expect a
        // disabled control.
        bool fontEnabled = true, everyEnabled = true, frameEnabled = true;
        std::string x, y;
    };
    Seen none, leftOfStaff, centered;
    auto look = [](Seen* seen) {
        return OnPage([seen](win::HWND page) {
            seen->fontEnabled = win::IsWindowEnabled(win::GetDlgItem(page, 1119)) != 0;
            seen->everyEnabled = win::IsWindowEnabled(win::GetDlgItem(page, 1121)) != 0;
            seen->frameEnabled = win::IsWindowEnabled(win::GetDlgItem(page, 3338)) != 0;
            char text[16] = {};
            win::GetDlgItemText(page, 1206, text, sizeof text);
            seen->x = text;
            win::GetDlgItemText(page, 1222, text, sizeof text);
            seen->y = text;
        });
    };
    // The order carries the test: 3.00 is typed before 1113 is clicked, so the click has to
    // overwrite it, while 1.5 is typed after that click and has to survive until OK.
    RunWhenTheDialogOpens({
        NumberingTab,
        look(&none),
        ClickOnPage(1112),
        ClickOnPage(3336),
        look(&leftOfStaff),
        TypeOnPage(1206, "3.00"),
        ClickOnPage(1113),
        look(&centered),
        TypeOnPage(1222, "1.5"),
        ClickOnPage(3339),
        ClickSheetButton(win::IDOK),
    });
    EXPECT_EQ(DocumentPropertiesSheet(view_, "Properties", nullptr), 1);
    EXPECT_EQ(gNextStep, gSteps.size());
    EXPECT_FALSE(none.fontEnabled) << "numbering None disables the rest";
    EXPECT_FALSE(none.frameEnabled);
    EXPECT_FALSE(none.everyEnabled);
    EXPECT_TRUE(leftOfStaff.fontEnabled) << "Left of staff numbers each system";
    EXPECT_TRUE(leftOfStaff.frameEnabled);
    EXPECT_FALSE(leftOfStaff.everyEnabled) << "the interval is for Every only";
    EXPECT_EQ(leftOfStaff.x, "0.00");
    EXPECT_EQ(leftOfStaff.y, "0.00");
    EXPECT_EQ(centered.x, "0.50") << "the program's offsets, not the typed ones";
    EXPECT_EQ(centered.y, "-1.00");
    char shown[16];
    const DocumentSettings& s = document_->settings;
    EXPECT_EQ(s.measureNumbering, 1);
    EXPECT_EQ(s.numberingPlace, 0);
    // The offset can be negative, so it is read as a signed 16-bit value before it is formatted.
    EXPECT_STREQ(FormatFixed128(static_cast<std::int16_t>(s.numberOffsetX), shown, sizeof shown), "0.50");
    EXPECT_EQ(s.numberOffsetY, 192) << "1.5 typed";
    // The frame choice takes bits 1 and 2 of the style, so the value is shifted down by one before
    // it is compared.
    EXPECT_EQ((s.numberingStyle >> 1) & 3, 2) << "Circle";
    EXPECT_NE(document_->pool->changeCount, 0u);
    // The page on show when the sheet closed is remembered by its template number, here that of
    // Measure Numbering.
    EXPECT_EQ(gLastPrefsPage, 629);
}

// OK without changing anything, after visiting every page, marks nothing
// and leaves the settings as they were.
TEST_F(DocumentPages, SheetOkWithoutAChangeMarksNothing)
{
    ClearDocumentModified(document_);
    const DocumentSettings before = document_->settings;
    // Turning the pages fills their fields from the settings and reads them again. Text such as
    // 0.50 has to come back as the same number, or a plain look around would count as a change.
    RunWhenTheDialogOpens({NumberingTab, MetricsTab, ClickSheetButton(win::IDOK)});
    EXPECT_EQ(DocumentPropertiesSheet(view_, "Properties", nullptr), 1);
    EXPECT_EQ(gNextStep, gSteps.size());
    EXPECT_EQ(document_->pool->changeCount, 0u);
    EXPECT_EQ(std::memcmp(&document_->settings, &before, sizeof before), 0);
}

// The document's sheet has its pages in their order; the defaults sheet
// puts Page Layout before them.
TEST(SheetPageOrder, DefaultsSheetStartsWithPageLayout)
{
    SheetPage* const* document = nullptr;
    SheetPage* const* defaults = nullptr;
    const int n = DocumentSheetPages(&document);
    // Asserted, not just expected, because the loops below index the defaults list up to n.
    ASSERT_EQ(DefaultsSheetPageList(&defaults), n + 1);
    std::vector<int> ids;
    for (int i = 0; i < n; ++i)
        ids.push_back(document[i]->saved.templateId);
    EXPECT_EQ(ids, (std::vector<int>{633, 628, 629, 631, 626, 632, 627, 630}));
    EXPECT_EQ(defaults[0]->saved.templateId, 657);
    EXPECT_EQ(defaults[0]->saved.iconId, 658);
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(defaults[i + 1], document[i]);
}

// The Page Layout page in the defaults sheet: an arrow steps its field and
// checks its box; typed systems per page of 0 reach the defaults as 1.
TEST_F(DocumentPages, PageLayoutPageStoresTheDefaults)
{
    gDefaultDocumentSettings.measuresPerSystem = 4;
    std::string stepped;
    bool boxChecked = false;
    RunWhenTheDialogOpens({
        OnPage([&](win::HWND page) {
            // The arrow's message is sent directly: 1115 is the arrow, 1116 its field and 1123 the
            // box that stepping the field has to check.
            win::SendMessage(page, win::WM_VSCROLL, win::SB_LINEUP,
                             reinterpret_cast<win::LPARAM>(win::GetDlgItem(page, 1115)));
            char text[16] = {};
            win::GetDlgItemText(page, 1116, text, sizeof text);
            stepped = text;
            boxChecked = win::IsDlgButtonChecked(page, 1123) == win::BST_CHECKED;
        }),
        TypeOnPage(1118, "0"),
        ClickSheetButton(win::IDOK),
    });
    gEditingDefaults = 1;
    const int result = NewDocumentDefaultsSheet(view_, "New Documents");
    gEditingDefaults = 0;
    EXPECT_EQ(result, 1);
    EXPECT_EQ(gNextStep, gSteps.size());
    EXPECT_EQ(stepped, "4");
    EXPECT_TRUE(boxChecked);
    // The typed 0 is raised to 1 when it is stored; the page does not refuse it, and OK still
    // closes the sheet with 1.
    EXPECT_EQ(gDefaultDocumentSettings.systemsPerPage, 1) << "no page without a system";
    EXPECT_EQ(gLastPrefsPage, 657);
}

// ---- Screen, Toolbar, and Palettes ----

// Records the commands posted to the frame while a sheet runs.
std::vector<win::WPARAM> gFrameCommands;

// Notes each command and does nothing else with it. An option that the real frame would switch
// therefore keeps its value, which lets a test tell a posted command from an option stored by the
// page.
win::LRESULT RecordingFrame(win::HWND hwnd, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    if (msg == win::WM_COMMAND)
        gFrameCommands.push_back(wParam);
    return win::DefWindowProc(hwnd, msg, wParam, lParam);
}

// Adds a recording frame window to the score fixture and saves the screen options, which are
// globals shared by the whole program.
class ScreenSheet : public DocumentPages
{
  protected:
    void SetUp() override
    {
        // The base part goes first because it resets the windowing, and the frame window must be
        // created after that.
        DocumentPages::SetUp();
        win::WNDCLASS frame;
        frame.lpfnWndProc = RecordingFrame;
        frame.lpszClassName = "RecordingFrame";
        win::RegisterClass(&frame);
        frame_ = win::CreateWindow("RecordingFrame", "", win::WS_POPUP | win::WS_VISIBLE, 0, 0, 640, 480, nullptr,
                                   nullptr, nullptr, nullptr);
        savedFrame_ = gFrameWindow;
        gFrameWindow = frame_;
        gFrameCommands.clear();
        // TearDown restores these by position, so the order here and the indexes there have to
        // change together. The tool size is kept apart because it is a 16-bit value.
        saved_ = {gFontSmoothing, gSmoothScreen, gSystemColors, gStatusBar, gUseToolTips,
                  gUsePopupMenus, gSyncPalettes, gFlatButtons};
        savedToolSize_ = gToolSize;
    }
    void TearDown() override
    {
        gFrameWindow = savedFrame_;
        gFontSmoothing = saved_[0];
        gSmoothScreen = saved_[1];
        gSystemColors = saved_[2];
        gStatusBar = saved_[3];
        gUseToolTips = saved_[4];
        gUsePopupMenus = saved_[5];
        gSyncPalettes = saved_[6];
        gFlatButtons = saved_[7];
        gToolSize = savedToolSize_;
        DocumentPages::TearDown();
    }
    // Runs the sheet and hands the frame what was posted to it.
    int Run(std::vector<Step> steps)
    {
        RunWhenTheDialogOpens(std::move(steps));
        const int result = ScreenToolbarPalettesSheet(view_);
        // The pages post their commands, so they may still be queued when the sheet returns. The
        // loop hands them to the recording frame; without it the list could be empty although
        // something was posted.
        win::MSG msg;
        while (win::PeekMessage(&msg, nullptr, 0, 0, win::PM_REMOVE))
            win::DispatchMessage(&msg);
        EXPECT_EQ(gNextStep, gSteps.size()) << "every step ran inside the sheet";
        return result;
    }

    win::HWND frame_ = nullptr;
    win::HWND savedFrame_ = nullptr;
    std::vector<std::uint8_t> saved_;
    std::int16_t savedToolSize_ = 0;
};

void ToolbarsTab(win::HWND sheet)
{
    // These tabs have no icons, so the width of one is left out of the measuring; the usual 18
    // pixels would put the click too far right.
    ClickTabAfter(sheet, {"Screen Display"}, 0);
}

void PalettesTab(win::HWND sheet)
{
    ClickTabAfter(sheet, {"Screen Display", "Toolbars"}, 0);
}

// Apply and OK with nothing changed post nothing to the frame, whichever
// pages were shown; Apply leaves the options as they were.
TEST_F(ScreenSheet, ApplyWithoutAChangePostsNothing)
{
    // Both tool sizes are run, so a page that reads its size choice back wrongly would post a
    // change for at least one of them.
    for (const std::int16_t toolSize : {std::int16_t{24}, std::int16_t{36}})
    {
        SCOPED_TRACE(toolSize);
        gToolSize = toolSize;
        gSmoothScreen = 1; // DirectX is unavailable, its box disabled
        gFrameCommands.clear();
        int firstPage = 0;
        const int result = Run({
            [&](win::HWND sheet) { firstPage = win::GetDlgItem(CurrentPage(sheet), 3440) ? 635 : 0; },
            ClickSheetButton(win::IDC_PS_APPLYNOW),
            ToolbarsTab,
            PalettesTab,
            ClickSheetButton(win::IDC_PS_APPLYNOW),
            ClickSheetButton(win::IDOK),
        });
        EXPECT_EQ(result, 1);
        EXPECT_EQ(firstPage, 635) << "the sheet opens at Screen Display";
        EXPECT_TRUE(gFrameCommands.empty()) << gFrameCommands.size() << " commands, first " << (gFrameCommands.empty() ? 0 : gFrameCommands[0]);
        EXPECT_EQ(gToolSize, toolSize);
        // Palettes, the last page turned to, is the one remembered.
        EXPECT_EQ(gLastPrefsPage, 636);
    }
}

// Changes that the frame must act on are posted as its toggles, each once;
// the others are stored at Apply; Cancel stores nothing.
TEST_F(ScreenSheet, ChangesArePostedAsTheFramesToggles)
{
    gToolSize = 24;
    gStatusBar = 1;
    gUseToolTips = 1;
    gUsePopupMenus = 1;
    gSyncPalettes = 0;
    // Starts as true, so the check for a disabled box fails if the step did not run.
    bool directXEnabled = true;
    const int result = Run({
        [&](win::HWND sheet) { directXEnabled = win::IsWindowEnabled(win::GetDlgItem(CurrentPage(sheet), 3439)); },
        ClickOnPage(3443),
        ClickOnPage(3442),
        PalettesTab,
        ClickOnPage(3446),
        ClickOnPage(3445),
        ClickSheetButton(win::IDOK),
    });
    EXPECT_EQ(result, 1);
    EXPECT_FALSE(directXEnabled) << "Use DirectX stays disabled";
    // Four options are clicked, but just two commands arrive; the other two are stored by the
    // sheet itself. The list is compared in order, so a command posted twice or out of turn fails
    // too.
    EXPECT_EQ(gFrameCommands, (std::vector<win::WPARAM>{59393, 42095}));
    EXPECT_EQ(gUsePopupMenus, 0) << "stored, not posted";
    EXPECT_EQ(gSyncPalettes, 1);
    EXPECT_EQ(gStatusBar, 1) << "the frame's toggle switches it";

    // The commands of the first run are dropped, so an empty list after Cancel speaks for the
    // second run alone.
    gFrameCommands.clear();
    EXPECT_EQ(Run({ClickOnPage(3444), ClickOnPage(3442), ClickSheetButton(win::IDCANCEL)}), 0);
    EXPECT_TRUE(gFrameCommands.empty());
    EXPECT_EQ(gUsePopupMenus, 0);
}

// The Toolbars page: Reset to VL defaults checks the default bands; Apply
// stores each band's option.
TEST_F(ScreenSheet, ToolbarsResetToDefaults)
{
    // The file band starts off and the LR band on, the reverse of what the reset gives, so both
    // have to move. The small-bar switch has to stay as it is.
    gFileToolbar = 0;
    gLRToolbar = 1;
    gSmallToolBars = 1;
    gToolBarText = 0;
    const int result = Run({ToolbarsTab, ClickOnPage(4295), ClickSheetButton(win::IDOK)});
    EXPECT_EQ(result, 1);
    EXPECT_EQ(gFileToolbar, 1);
    EXPECT_EQ(gLRToolbar, 0);
    EXPECT_EQ(gNoteToolbar, 0);
    EXPECT_EQ(gVoxToolbar, 1);
    EXPECT_EQ(gSmallToolBars, 1);
    EXPECT_TRUE(gFrameCommands.empty());
}

// Pictures of the sheet's pages, as a user sees them.
TEST_F(ScreenSheet, PagesDrawTheirControls)
{
    std::vector<win::test::Image> pictures;
    auto shoot = [&](win::HWND sheet) { pictures.push_back(window_picture::Picture(sheet)); };
    Run({shoot, ToolbarsTab, shoot, PalettesTab, shoot, ClickSheetButton(win::IDCANCEL)});
    // Asserted, because the comparison below reads the first two pictures directly.
    ASSERT_EQ(pictures.size(), 3u);
    for (std::size_t i = 0; i < pictures.size(); ++i)
    {
        SCOPED_TRACE(i);
        // More than 500 inked pixels rule out an empty page; they say nothing about the layout,
        // for which the pictures are kept to be looked at.
        EXPECT_GT(win::test::InkPixels(pictures[i]), 500u);
        window_picture::Keep(pictures[i], "screen-sheet-" + std::to_string(i));
    }
    // If the tab click had missed, the first two pictures would show the same page and be equal.
    EXPECT_NE(win::test::UnlikePixels(pictures[0], pictures[1]), 0u);
}

// Pictures of the Page Layout and Measure Numbering pages in their sheets.
TEST_F(DocumentPages, LayoutAndNumberingPagesDrawTheirControls)
{
    std::vector<win::test::Image> pictures;
    auto shoot = [&](win::HWND sheet) { pictures.push_back(window_picture::Picture(sheet)); };
    RunWhenTheDialogOpens({shoot, ClickSheetButton(win::IDCANCEL)});
    gEditingDefaults = 1;
    NewDocumentDefaultsSheet(view_, "New Documents");
    gEditingDefaults = 0;
    // Numbering None disables the rest of the page, so numbering is switched on before its picture
    // is taken.
    document_->settings.measureNumbering = 2;
    RunWhenTheDialogOpens({NumberingTab, shoot, ClickSheetButton(win::IDCANCEL)});
    DocumentPropertiesSheet(view_, "Properties for test", nullptr);
    ASSERT_EQ(pictures.size(), 2u);
    for (std::size_t i = 0; i < pictures.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_GT(win::test::InkPixels(pictures[i]), 500u);
        window_picture::Keep(pictures[i], "document-sheet-" + std::to_string(i));
    }
}

// A 2 by 2, 24-bit bitmap file.
void WriteSmallBmp(const std::string& path)
{
    // 54 bytes of headers (14 + 40) and 16 of pixels. A row of two pixels takes 6 bytes and is
    // padded to 8, and there are two rows. The pixels stay zero, which is black.
    std::vector<unsigned char> b(54 + 16, 0);
    // Writes a 32-bit number with its lowest byte first, as the format wants it, whatever the byte
    // order of the machine.
    auto le32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    le32(2, static_cast<std::uint32_t>(b.size()));
    // The pixels start at byte 54, directly after the 40-byte info header whose size comes next;
    // then follow width and height.
    le32(10, 54);
    le32(14, 40);
    le32(18, 2);
    le32(22, 2);
    // One colour plane and 24 bits per pixel. Both are 16-bit fields, but the values fit the low
    // byte and the high one is already zero.
    b[26] = 1;
    b[28] = 24;
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // when the function returns.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// "Load Background Pattern...": a file that is no picture is refused with
// the message and changes nothing; a bitmap becomes the pattern at once and
// checks "Use Pattern Background".
TEST_F(ScreenSheet, LoadBackgroundPatternChecksTheFile)
{
    // The version, the path and the switch are outside what the fixture saves, so they are kept
    // here and put back at the end.
    const std::uint16_t savedVersion = gWindowsVersion;
    char savedPath[sizeof gPatternPath];
    std::memcpy(savedPath, gPatternPath, sizeof savedPath);
    const std::uint8_t savedUse = gUsePattern;
    gWindowsVersion = 0x40A;
    gPatternPath[0] = '\0';
    gUsePattern = 0;
    const std::string folder = root_ / "patterns";
    std::filesystem::create_directories(folder);
    const std::string bad = folder + "/notes.bmp";
    std::ofstream(bad) << "not a picture";
    const std::string good = folder + "/paper.bmp";
    WriteSmallBmp(good);

    struct Case
    {
        std::string file;
        std::vector<std::string> boxes;
        std::uint8_t use;
        std::string path;
    };
    // The refused file runs first, while the path is still empty and the switch off, so "changes
    // nothing" can be read from those values.
    const Case cases[] = {{bad, {"Unable to load bitmap from file."}, 0, ""}, {good, {}, 1, good}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        std::vector<std::string> boxes;
        win::SetMessageBoxHandler(RecordBox, &boxes);
        bool boxChecked = false;
        // Later steps are handed the window that is active then, which may be the file dialog, so
        // the first step keeps the sheet for them.
        win::HWND sheet = nullptr;
        const int result = Run({
            // The button's click, as the page hears it.
            [&](win::HWND active) {
                sheet = active;
                // Posted, not sent: the click opens a modal file dialog, and a send would not
                // return until that closed, holding up the steps meant to fill it in. The high
                // word carries the notification and the low word the button's number.
                win::PostMessage(CurrentPage(sheet), win::WM_COMMAND, static_cast<win::WPARAM>(win::BN_CLICKED << 16 | 4249),
                                 reinterpret_cast<win::LPARAM>(win::GetDlgItem(CurrentPage(sheet), 4249)));
            },
            // The file dialog.
            [&](win::HWND dialog) {
                // The name goes into the dialog's file name field, and Return presses its default
                // button.
                win::SetDlgItemText(dialog, edt1, c.file.c_str());
                win::test::KeyPress(win::VK_RETURN);
            },
            // The file dialog closes.
            [](win::HWND) {},
            [&](win::HWND) {
                boxChecked = win::IsDlgButtonChecked(CurrentPage(sheet), 4255) == win::BST_CHECKED;
            },
            [&](win::HWND) { ClickAtCentre(sheet, win::GetDlgItem(sheet, win::IDCANCEL)); },
        });
        win::SetMessageBoxHandler(nullptr, nullptr);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(boxes, c.boxes);
        EXPECT_EQ(gUsePattern, c.use) << "kept even though the sheet was cancelled";
        EXPECT_EQ(std::string(gPatternPath), c.path);
        EXPECT_EQ(boxChecked, c.use != 0);
    }
    gWindowsVersion = savedVersion;
    std::memcpy(gPatternPath, savedPath, sizeof savedPath);
    gUsePattern = savedUse;
}

} // namespace

// The Fonts page: the QuickFonts, the music font and the chord file; its
// Reset gives slots 0-18 the built-in QuickFonts and leaves the others.
TEST_F(DocumentPages, FontsPageResetsTheBuiltInQuickFontsAndApplies)
{
    win::LOGFONTA sans{};
    std::strcpy(sans.lfFaceName, "Liberation Sans");
    sans.lfHeight = -300;
    sans.lfWeight = 400;
    // Slots 18 and 19 lie on the two sides of the border of the reset, 0 and 12 inside it and 40
    // well beyond. They all start with the same face, so a changed name shows which ones were
    // reset.
    for (int slot : {0, 12, 18, 19, 40})
        ASSERT_EQ(SetDocumentFontLogFont(document_, kQuickFontTable, slot, &sans), 1);
    // The document keeps the full path, while the page shows the bare name without folder and
    // ending. OK must not write that short name back over the path.
    std::strcpy(document_->chordFileName, "/chords/VL Default.CHD");
    bool onFonts = false;
    std::string chordShown;
    RunWhenTheDialogOpens({
        FontsTab,
        OnPage([&](win::HWND page) {
            onFonts = win::GetDlgItem(page, IDC_FONTS_RESET_TO_VL_DEFAULT_QUICK) != nullptr;
            char text[64] = {};
            win::GetDlgItemText(page, IDC_FONTS_EDIT3257, text, sizeof text);
            chordShown = text;
        }),
        ClickOnPage(IDC_FONTS_RESET_TO_VL_DEFAULT_QUICK),
        ClickSheetButton(win::IDOK),
    });
    EXPECT_EQ(DocumentPropertiesSheet(view_, "Properties", nullptr), 1);
    EXPECT_EQ(gNextStep, gSteps.size());
    EXPECT_TRUE(onFonts);
    EXPECT_EQ(chordShown, "VL Default");
    for (int slot : {0, 12, 18})
    {
        SCOPED_TRACE(slot);
        EXPECT_STRNE(DocumentFontLogFont(document_, kQuickFontTable, slot)->lfFaceName, "Liberation Sans");
    }
    for (int slot : {19, 40})
    {
        SCOPED_TRACE(slot);
        EXPECT_STREQ(DocumentFontLogFont(document_, kQuickFontTable, slot)->lfFaceName, "Liberation Sans");
    }
    EXPECT_STREQ(document_->chordFileName, "/chords/VL Default.CHD") << "only a chosen file replaces it";
}

namespace
{
// ---- Formatting ----

bool PageChecked(win::HWND page, int id)
{
    return win::IsDlgButtonChecked(page, id) == win::BST_CHECKED;
}

// The page shows the two flag fields and Apply sets them from its controls;
// the hidden Slash Grace Notes bit and the bits the page does not edit stay.
TEST_F(DocumentPages, FormattingPageShowsAndStoresTheFlags)
{
    // Each case gives the two flag fields before the sheet, the controls to click, and the fields
    // after OK. Bits 4 and 5 of the spacing hold the cancel choice: 0 is none, 1 left and 2 right
    // of the barline, so 0x100 with a click on 3450 gives 0x120.
    struct Case
    {
        const char* name;
        std::uint8_t formatting;
        std::uint16_t spacing;
        std::vector<int> clicks;
        std::uint8_t wantFormatting;
        std::uint16_t wantSpacing;
    };
    // 0x100 and bit 0 of the formatting flags are not the page's.
    const std::vector<Case> cases = {
        {"right of barline", 0x11, 0x100, {3450}, 0x11, 0x120},
        {"none clears both cancel bits", 0x10, 0x130, {3448}, 0x10, 0x100},
        {"left of barline", 0x00, 0x000, {3449}, 0x00, 0x010},
        {"every box on", 0x01, 0x000, {3428, 3429, 3430, 3432, 3433, 3453, 3435, 3436, 3437, 3438, 3439}, 0xEF, 0x4F},
        {"every box off, slash grace kept", 0xFE, 0x17F,
         {3428, 3429, 3430, 3432, 3433, 3453, 3434, 3436, 3437, 3438, 3439, 3448}, 0x10, 0x100},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        document_->settings.engravingFlags = c.formatting;
        document_->settings.layoutFlags = c.spacing;
        bool beaming = false, engraver = false, left = false, right = false, slashHidden = false;
        // The look comes before the clicks, so it shows how the page read the stored flags and not
        // what the test did to them.
        std::vector<Step> steps = {FormattingTab, OnPage([&](win::HWND page) {
                                       beaming = PageChecked(page, 3429);
                                       engraver = PageChecked(page, 3435);
                                       left = PageChecked(page, 3449);
                                       right = PageChecked(page, 3450);
                                       const win::HWND slash = win::GetDlgItem(page, 3431);
                                       // The control may be absent or just hidden; both count,
                                       // since the user cannot see it either way.
                                       slashHidden = !slash || !win::IsWindowVisible(slash);
                                   })};
        for (int id : c.clicks)
            steps.push_back(ClickOnPage(id));
        steps.push_back(ClickSheetButton(win::IDOK));
        RunWhenTheDialogOpens(steps);
        EXPECT_EQ(DocumentPropertiesSheet(view_, "Properties", nullptr), 1);
        EXPECT_EQ(gNextStep, gSteps.size());
        EXPECT_EQ(beaming, (c.formatting & 0x04) != 0);
        EXPECT_EQ(engraver, (c.spacing & 1) != 0);
        EXPECT_EQ(left, ((c.spacing >> 4) & 3) == 1);
        // The field can hold 3, which the page does not write itself; the second case starts with
        // 0x130 and expects it to read as right.
        EXPECT_EQ(right, ((c.spacing >> 4) & 3) >= 2) << "both bits read as Right of Barline";
        EXPECT_TRUE(slashHidden);
        EXPECT_EQ(document_->settings.engravingFlags, c.wantFormatting);
        EXPECT_EQ(document_->settings.layoutFlags, c.wantSpacing);
        EXPECT_EQ(gLastPrefsPage, 632);
    }
}

// Save as Default copies the switches but not Lyrics into the defaults.
TEST_F(DocumentPages, FormattingSaveAsDefaultKeepsTheDefaultLyricsSwitch)
{
    for (const std::uint8_t lyrics : {std::uint8_t{0x00}, std::uint8_t{0x80}})
    {
        SCOPED_TRACE(lyrics);
        gDefaultDocumentSettings.engravingFlags = static_cast<std::uint8_t>(lyrics);
        gDefaultDocumentSettings.layoutFlags = 0;
        // The document starts with the opposite Lyrics bit, 0x80 - lyrics, and the click on 3453
        // turns it over, so the document ends with the value of lyrics.
        document_->settings.engravingFlags = static_cast<std::uint8_t>(0x80 - lyrics);
        document_->settings.layoutFlags = 0;
        RunWhenTheDialogOpens({FormattingTab, ClickOnPage(3429), ClickOnPage(3453), ClickOnPage(3450),
                               ClickOnPage(3451), ClickSheetButton(win::IDOK)});
        EXPECT_EQ(DocumentPropertiesSheet(view_, "Properties", nullptr), 1);
        EXPECT_EQ(gNextStep, gSteps.size());
        EXPECT_EQ(document_->settings.engravingFlags, static_cast<std::uint8_t>(0x04 | lyrics));
        EXPECT_EQ(gDefaultDocumentSettings.engravingFlags, static_cast<std::uint8_t>(0x04 | lyrics))
            << "Beaming copied, Lyrics kept";
        // Right of Barline, 2 << 4 = 0x20, is copied into the defaults along with the switches.
        EXPECT_EQ(gDefaultDocumentSettings.layoutFlags, 0x20);
    }
}

TEST(FormattingChoice, StoresOnlyThePagesBits)
{
    DocumentSettings block;
    block.engravingFlags = 0x91;
    block.layoutFlags = 0xFF80;
    StoreFormattingChoice(FormattingChoice{0x2E, 0x3F}, &block, true);
    // 0x91 keeps 0x80 and 0x01, loses 0x10, which belongs to the page, and takes 0x2E from the
    // choice: 0x81 | 0x2E = 0xAF.
    EXPECT_EQ(block.engravingFlags, 0xAF) << "bit 0 and (for defaults) Lyrics kept";
    EXPECT_EQ(block.layoutFlags, 0xFFBF);
    StoreFormattingChoice(FormattingChoice{0x2E, 0x00}, &block, false);
    // With false the Lyrics bit follows the choice as well. The choice has it off, so 0xAF becomes
    // 0x2E | 0x01 = 0x2F and just bit 0 is kept.
    EXPECT_EQ(block.engravingFlags, 0x2F);
    // An empty choice clears the 0x3F set above, and the bits of 0xFF80 come through both calls.
    EXPECT_EQ(block.layoutFlags, 0xFF80);
}
} // namespace

namespace
{
// ---- Playback ----

struct AskedBox
{
    std::string text;
    std::string caption;
};

// Answers No to a question and keeps its text and caption. The caption may be null, from which a
// string cannot be built, so it is replaced by an empty one.
int AnswerNo(const win::MessageBoxRequest& request, void* context)
{
    static_cast<std::vector<AskedBox>*>(context)->push_back({request.text, request.caption ? request.caption : ""});
    return win::IDNO;
}

std::string PageText(win::HWND page, int id)
{
    char text[32] = {};
    win::GetDlgItemText(page, id, text, sizeof text);
    return text;
}

// The page shows a file's out-of-range tempo and style clamped; OK stores
// the fields and the player's options, Save as Default copies all but the
// style into the defaults.
TEST_F(DocumentPages, PlaybackPageStoresTheSettings)
{
    // A tempo of 0 and style 7 lie outside what the page offers. It shows 10 and the 3501 choice
    // instead, and the look comes before anything is typed.
    document_->settings.tempo = 0;
    document_->settings.playbackFlags2 = 0xE0 | PlayFlag2::kFixedVelocity; // style 7
    document_->previousSettings = document_->settings;
    gDefaultDocumentSettings.playbackFlags2 = 0;
    gPlayCountdown = 0;
    std::string tempo;
    bool baroque = false;
    RunWhenTheDialogOpens({
        PlaybackTab,
        OnPage([&](win::HWND page) {
            tempo = PageText(page, 1112);
            baroque = PageChecked(page, 3501);
        }),
        TypeOnPage(1112, "96"),
        TypeOnPage(1114, "-5"),
        ClickOnPage(3391),
        ClickOnPage(3368),
        ClickOnPage(3374),
        ClickOnPage(3499),
        ClickOnPage(3451),
        ClickSheetButton(win::IDOK),
    });
    EXPECT_EQ(DocumentPropertiesSheet(view_, "Properties", nullptr), 1);
    EXPECT_EQ(gNextStep, gSteps.size());
    EXPECT_EQ(tempo, "10");
    EXPECT_TRUE(baroque);
    const DocumentSettings& s = document_->settings;
    EXPECT_EQ(s.tempo, 96);
    EXPECT_TRUE(PlayFlag2Set(document_, PlayFlag2::kOrnaments));
    EXPECT_TRUE(PlayFlagSet(document_, PlayFlag::kSwingEighths));
    EXPECT_TRUE(PlayFlag2Set(document_, PlayFlag2::kFixedVelocity)) << "not the page's bit";
    // The style sits in the top three bits, so shifting by 5 leaves its number; the 7 planted
    // above has become 1 through the click on 3499.
    EXPECT_EQ(s.playbackFlags2 >> 5, 1) << "Romantic";
    EXPECT_EQ(AdditionalVelocity(document_), -5);
    // OK also hands the value to the running player, not just to the document.
    EXPECT_EQ(gPlayer.additionalVelocity, -5);
    EXPECT_EQ(gPlayCountdown, 1);
    EXPECT_EQ(gDefaultDocumentSettings.tempo, 96);
    // Compared as a whole byte: the ornaments bit was copied, while the style bits and the fixed
    // velocity bit that the document holds stayed out.
    EXPECT_EQ(gDefaultDocumentSettings.playbackFlags2, PlayFlag2::kOrnaments) << "no style, no fixed velocity";
    EXPECT_NE(document_->pool->changeCount, 0);
    EXPECT_EQ(gLastPrefsPage, 631);
    // The countdown is a global option that the fixture does not restore.
    gPlayCountdown = 0;
}

// An RTC frequency of 0: the message, the sheet stays open and nothing the
// page shows is stored, not even the boxes read before the check.
TEST_F(DocumentPages, PlaybackPageRefusesRtcZeroAndStoresNothing)
{
    document_->settings.tempo = 120;
    document_->settings.bytes218[2] = 8;
    document_->previousSettings = document_->settings;
    const DocumentSettings before = document_->settings;
    // Set before the sheet, so it can show whether the refused OK stored the player's options: it
    // has to be 1 still.
    gFollowMusic = 1;
    std::vector<std::string> boxes;
    win::SetMessageBoxHandler(RecordBox, &boxes);
    // The refused OK leaves the sheet open, so Cancel is needed to close it, and that is why the
    // sheet returns 0. If OK had closed it, the last step would not have run and the step count
    // below would differ.
    RunWhenTheDialogOpens({
        PlaybackTab,
        TypeOnPage(1203, "0"),
        TypeOnPage(1112, "100"),
        ClickOnPage(3368),
        ClickOnPage(3371),
        ClickSheetButton(win::IDOK),
        ClickSheetButton(win::IDCANCEL),
    });
    EXPECT_EQ(DocumentPropertiesSheet(view_, "Properties", nullptr), 0);
    win::SetMessageBoxHandler(nullptr, nullptr);
    EXPECT_EQ(gNextStep, gSteps.size());
    EXPECT_EQ(boxes, (std::vector<std::string>{"RTC frequency must be in range 1-255."}));
    // The tempo and the swing box were valid changes, but the refusal holds them back together
    // with the wrong frequency.
    EXPECT_EQ(std::memcmp(&document_->settings, &before, sizeof before), 0);
    EXPECT_EQ(gFollowMusic, 1) << "the options are not read before the check";
}

// Turning Zuvi ZURA off asks with the page's text; No checks it again.
TEST_F(DocumentPages, PlaybackPageAsksBeforeTurningZuviZuraOff)
{
    document_->settings.playbackFlags = PlayFlag::kZuviZura;
    document_->previousSettings = document_->settings;
    std::vector<AskedBox> asked;
    win::SetMessageBoxHandler(AnswerNo, &asked);
    bool checkedAgain = false;
    // The click on the checked box brings up the question, which the handler answers at once. The
    // next step already sees the box checked again, and OK then stores the flag as it was.
    RunWhenTheDialogOpens({
        PlaybackTab,
        ClickOnPage(3408),
        OnPage([&](win::HWND page) { checkedAgain = PageChecked(page, 3408); }),
        ClickSheetButton(win::IDOK),
    });
    EXPECT_EQ(DocumentPropertiesSheet(view_, "Properties", nullptr), 1);
    win::SetMessageBoxHandler(nullptr, nullptr);
    // Asserted, because the text and caption of the first question are read next; exactly one also
    // means that OK did not ask again.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, "You will have to manually check and assign channels for all staves, voices, and "
                             "instrument patches.\nDo you want to continue?");
    EXPECT_EQ(asked[0].caption, "Turn OFF the Zuvi ZURA Interface Option?");
    EXPECT_TRUE(checkedAgain);
    EXPECT_TRUE(PlayFlagSet(document_, PlayFlag::kZuviZura));
}
} // namespace

} // namespace music_metrics_pages_test
