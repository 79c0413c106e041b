/*
 * Checks the note head, backup and pick-list dialogs by playing scripted keyboard input into them.
 * A test sets the program-wide settings, queues its steps with RunWhenTheDialogOpens and then
 * calls the function that runs the dialog; the steps play during that call, so they have to be
 * queued first. Reading steps write into locals of the test, which are compared afterwards
 * together with the result and the settings. One test instead sends a draw message straight to the
 * dialog procedure.
 */
#include "shell/NoteHeadDialogs.h"

#include "model/AutoSave.h"
#include "model/DocumentPool.h"
#include "model/NewScore.h"
#include "model/OpenFile.h"
#include "model/ScoreCommands.h"
#include "model/ScoreDocument.h"
#include "resources/resource.h"
#include "shell/AllSettings.h"
#include "shell/DialogResource.h"
#include "shell/Options.h"
#include "shell/SettingsStore.h"
#include "tests/shell/DialogScript.h"
#include "tests/shell/SettingsFixture.h"
#include "view/NewScoreView.h"
#include "view/ScoreView.h"
#include "win/gdi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace note_head_dialogs_test
{

namespace
{
using namespace dialog_script;

// Space on a focused button clicks it. The id is captured by value because the step runs later,
// once the dialog exists.
Step Click(int id)
{
    return [id](win::HWND dialog) {
        win::SetFocus(win::GetDlgItem(dialog, id));
        win::test::KeyPress(win::VK_SPACE);
    };
}

// Selects the field's text and types the text, or erases it when empty.
Step Enter(int id, const char* text)
{
    // Typing nothing would leave the old text in place, so for empty text TypeInto serves to
    // select it and Backspace then removes the selection.
    if (*text)
        return TypeInto(id, text);
    return [id](win::HWND dialog) {
        TypeInto(id, "")(dialog);
        win::test::KeyPress(win::VK_BACK);
    };
}

Step PressOk()
{
    return [](win::HWND dialog) {
        win::SetFocus(win::GetDlgItem(dialog, win::IDOK));
        win::test::KeyPress(win::VK_RETURN);
    };
}

std::string Text(win::HWND dialog, int id)
{
    char text[64] = {};
    win::GetDlgItemText(dialog, id, text, sizeof text);
    return text;
}

// Gives a test a new score whose document counts as unmodified. The base class is set up first and
// torn down last, so its settings are in place for the whole life of the view.
class SmallDialogs : public SettingsTest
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
        view_ = NewScore(nullptr);
        ASSERT_NE(view_, nullptr);
        ClearDocumentModified(view_->document);
    }
    void TearDown() override
    {
        CloseViewWindow(view_);
        gEditingDefaults = 0;
        // Steps left over from a dialog that did not open hold references to locals of the
        // finished test, so they must not reach the next one.
        gSteps.clear();
        win::test::ResetWindowing();
        BuildDefaultDocumentSettings(&gDefaultDocumentSettings);
        SettingsTest::TearDown();
    }
    ScoreView* view_ = nullptr;
};

TEST_F(SmallDialogs, NoteHeadPicksAShapeAndEndsWithTheChoice)
{
    struct Case
    {
        const char* name;
        std::uint8_t stored;
        std::vector<Step> steps;
        int result;
        std::uint8_t after;
        const char* shownFirst;
        const char* shownLast;
        bool modified;
    };
    // The button ids run on from IDC_NOTE_HEAD_CTL1107, so adding 5 clicks kind 5. A stored 30 is
    // brought down to 17, and OK then counts as a change. A click takes effect at once: in the
    // Cancel row kind 2 becomes 0 and stays 0 after Escape, with the document unmodified.
    const std::vector<Case> cases = {
        {"a shape, then OK", 3, {Click(IDC_NOTE_HEAD_CTL1107 + 5), PressOk()}, 1, 5, "Triangle-dn", "Diamond",
         true},
        {"a stored kind past the last", 30, {PressOk()}, 1, 17, "Measure repeat", "Measure repeat", true},
        {"Reset keeps the kind", 4, {Click(IDC_NOTE_HEAD_RESET)}, kNoteHeadReset, 4, "Square", "Square", false},
        {"Cancel", 2, {Click(IDC_NOTE_HEAD_CTL1107), Press(win::VK_ESCAPE)}, 2, 0, "Triangle-up", "Slash",
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClearDocumentModified(view_->document);
        gNoteHeadKind = c.stored;
        std::string first, last;
        // The row's closing step is split off and played last, because no dialog is left to read
        // after it. The first row thus runs as read, click, read, OK.
        std::vector<Step> steps = {[&](win::HWND dialog) { first = Text(dialog, IDC_NOTE_HEAD_TEXT1125); }};
        steps.insert(steps.end(), c.steps.begin(), c.steps.end() - 1);
        steps.push_back([&](win::HWND dialog) { last = Text(dialog, IDC_NOTE_HEAD_TEXT1125); });
        steps.push_back(c.steps.back());
        RunWhenTheDialogOpens(steps);
        EXPECT_EQ(RunNoteHeadDialog(view_), c.result);
        EXPECT_EQ(gNoteHeadKind, c.after);
        EXPECT_EQ(first, c.shownFirst);
        EXPECT_EQ(last, c.shownLast);
        EXPECT_EQ(view_->document->pool->changeCount != 0, c.modified);
    }
    gNoteHeadKind = 0;
}

// A shape button shows its cell of the strip; selected, the overlay's
// frame is merged over it.
TEST_F(SmallDialogs, NoteHeadButtonsDrawTheirCellOfTheStrip)
{
    const win::HBITMAP strip = LoadProgramBitmap(IDB_NOTE_HEADS);
    ASSERT_NE(strip, nullptr);
    const win::HDC screen = win::GetDC(nullptr);
    const win::HDC stripDC = win::CreateCompatibleDC(screen);
    const win::HGDIOBJ oldStrip = win::SelectObject(stripDC, strip);
    const win::HDC target = win::CreateCompatibleDC(screen);
    // Made from the screen DC, because a new memory DC holds a one-pixel monochrome bitmap, and a
    // bitmap compatible with that would have no colours.
    const win::HBITMAP canvas = win::CreateCompatibleBitmap(screen, 50, 50);
    const win::HGDIOBJ oldCanvas = win::SelectObject(target, canvas);

    // Cells are 36 pixels wide, so kind 8 starts at x = 288 in the strip.
    const int kind = 8;
    for (const win::UINT action : {win::ODA_DRAWENTIRE, win::ODA_SELECT})
    {
        SCOPED_TRACE(action);
        win::RECT all{0, 0, 50, 50};
        win::FillRect(target, &all, static_cast<win::HBRUSH>(win::GetStockObject(win::BLACK_BRUSH)));
        win::DRAWITEMSTRUCT item{};
        item.CtlType = win::ODT_BUTTON;
        item.CtlID = static_cast<win::UINT>(IDC_NOTE_HEAD_CTL1107 + kind);
        item.itemAction = action;
        item.hDC = target;
        item.rcItem = {4, 6, 40, 42};
        EXPECT_EQ(NoteHeadDlgProc(nullptr, win::WM_DRAWITEM, 0, reinterpret_cast<win::LPARAM>(&item)), 1);
        // Compares the inner 28 by 28 pixels; the 4-pixel border is left out, since the selected
        // state draws its frame there.
        int differ = 0;
        for (int y = 4; y < 32; ++y)
            for (int x = 4; x < 32; ++x)
                differ += win::GetPixel(target, 4 + x, 6 + y) != win::GetPixel(stripDC, kind * 36 + x, y);
        EXPECT_EQ(differ, 0);
        // One pixel in from the corner lies on the frame. The OR with blue raises the blue part
        // alone: a grey of 192, 192, 192 would become 192, 192, 255.
        const win::COLORREF corner = win::GetPixel(target, 4 + 1, 6 + 1);
        const win::COLORREF stripCorner = win::GetPixel(stripDC, kind * 36 + 1, 1);
        if (action == win::ODA_SELECT)
            EXPECT_EQ(corner, stripCorner | win::RGB(0, 0, 255));
        else
            EXPECT_EQ(corner, stripCorner);
        // Nothing outside the cell.
        EXPECT_EQ(win::GetPixel(target, 2, 2), win::RGB(0, 0, 0));
        EXPECT_EQ(win::GetPixel(target, 45, 45), win::RGB(0, 0, 0));
    }
    // A bitmap can't be deleted while a DC has it selected, so the old one goes back first.
    // Created DCs are deleted; the one from GetDC is released.
    win::SelectObject(target, oldCanvas);
    win::DeleteObject(canvas);
    win::DeleteDC(target);
    win::SelectObject(stripDC, oldStrip);
    win::DeleteDC(stripDC);
    win::ReleaseDC(nullptr, screen);
}

TEST_F(SmallDialogs, BackupAndSaveLimitsTheTypedValues)
{
    struct Case
    {
        const char *backups, *changes;
        std::uint8_t wantBackups;
        std::int16_t wantChanges;
    };
    // Backup copies are held to 1 through 9. The change count stops at 999, but 0 or an empty
    // field gives 100 instead of a lowest number: 0/0 is stored as 1/100 and 12/1200 as 9/999.
    for (const Case c : {Case{"4", "250", 4, 250}, Case{"0", "0", 1, 100}, Case{"12", "1200", 9, 999},
                         Case{"", "", 1, 100}})
    {
        SCOPED_TRACE(std::string(c.backups) + "/" + c.changes);
        // The starting 3 and 50 match none of the expected results, so a value that OK failed to
        // store would show.
        gBackupCopies = 3;
        gAutoSaveCount = 50;
        std::string shownBackups, shownChanges;
        RunWhenTheDialogOpens({[&](win::HWND dialog) {
                                   shownBackups = Text(dialog, IDC_BACKUP_SAVE_NUMBER_OF_BACKUPS);
                                   shownChanges = Text(dialog, IDC_BACKUP_SAVE_SAVE_FILE_AUTOMATICALLY);
                               },
                               Enter(IDC_BACKUP_SAVE_NUMBER_OF_BACKUPS, c.backups),
                               Enter(IDC_BACKUP_SAVE_SAVE_FILE_AUTOMATICALLY, c.changes), PressOk()});
        EXPECT_EQ(RunBackupSaveDialog(view_), 1);
        EXPECT_EQ(shownBackups, "3");
        EXPECT_EQ(shownChanges, "50");
        EXPECT_EQ(gBackupCopies, c.wantBackups);
        EXPECT_EQ(gAutoSaveCount, c.wantChanges);
    }
    // Cancel keeps both.
    gBackupCopies = 3;
    gAutoSaveCount = 50;
    RunWhenTheDialogOpens({TypeInto(IDC_BACKUP_SAVE_NUMBER_OF_BACKUPS, "7"), Press(win::VK_ESCAPE)});
    EXPECT_EQ(RunBackupSaveDialog(view_), 2);
    EXPECT_EQ(gBackupCopies, 3);
    EXPECT_EQ(gAutoSaveCount, 50);
    gBackupCopies = 1;
    gAutoSaveCount = 100;
}

TEST_F(SmallDialogs, PickListOptionsStoresTheLimitedLengthAndKeepsTheDrives)
{
    struct Case
    {
        std::uint8_t stored;
        const char* typed;
        bool toggleLoadLast;
        const char* shown;
        std::uint8_t wantEntries;
        std::uint8_t wantLoadLast;
    };
    // The length is held to 3 through 16 both when shown and when stored: 1 opens as 3 and 40 as
    // 16, while a typed 2 becomes 3 and 20 becomes 16.
    for (const Case c : {Case{9, "7", false, "9", 7, 1}, Case{1, "2", true, "3", 3, 0},
                         Case{40, "20", false, "16", 16, 1}})
    {
        SCOPED_TRACE(c.typed);
        gPickListEntries = c.stored;
        gLoadLastFile = 1;
        std::strcpy(gPickListDrives, "C");
        std::string shown;
        // These starting values fail the checks below if the reading step does not run.
        int drives = -1;
        bool listEnabled = true;
        std::vector<Step> steps = {[&](win::HWND dialog) {
            shown = Text(dialog, IDC_PICK_LIST_RETAIN);
            const win::HWND list = win::GetDlgItem(dialog, IDC_PICK_LIST_LIST3098);
            drives = static_cast<int>(win::SendMessage(list, win::LB_GETCOUNT, 0, 0));
            listEnabled = win::IsWindowEnabled(list);
        }};
        steps.push_back(TypeInto(IDC_PICK_LIST_RETAIN, c.typed));
        if (c.toggleLoadLast)
            steps.push_back(Click(IDC_PICK_LIST_LOAD_LAST_FILE_ON_STARTUP));
        steps.push_back(PressOk());
        RunWhenTheDialogOpens(steps);
        EXPECT_EQ(RunPickListOptionsDialog(), 1);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(drives, 0);
        EXPECT_FALSE(listEnabled);
        EXPECT_EQ(gPickListEntries, c.wantEntries);
        EXPECT_EQ(gLoadLastFile, c.wantLoadLast);
        EXPECT_STREQ(gPickListDrives, "C");
        // Written at once, not only at exit.
        EXPECT_EQ(ReadSettingDword(kOptionsSection, "PickListEntries", 0), c.wantEntries);
        // The 9 here, like the 0 above, is not an expected value, so getting it back would fail
        // the check.
        EXPECT_EQ(ReadSettingDword(kOptionsSection, "LoadLastFile", 9), c.wantLoadLast);
        char drivesStored[32] = {};
        ReadSettingString(kOptionsSection, "PickListDrives", "", drivesStored, sizeof drivesStored);
        EXPECT_STREQ(drivesStored, "C");
    }
    gPickListEntries = 16;
    gLoadLastFile = 1;
    gPickListDrives[0] = '\0';
}

} // namespace

} // namespace note_head_dialogs_test
