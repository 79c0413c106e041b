/*
 * Drives the File New dialog with scripted keys, clicks and field texts, then checks the score,
 * settings or template choice that comes out. A dialog test queues its steps with
 * RunWhenTheDialogOpens before it calls RunNewManuscriptDialog, which returns the new view, or
 * null after a cancel. Step lambdas write what they see into locals of the test, and the
 * expectations read those once the dialog has closed. The tests share program globals such as
 * gDefaultDocumentSettings, gTemplatePath, gTemplateChosen and gViewList, which the NewManuscript
 * fixture prepares and cleans up. Other tests call the page arithmetic, the template file check or
 * NewScore directly.
 */
#include "shell/NewManuscriptDialog.h"

#include "model/DocumentSettings.h"
#include "model/NewScore.h"
#include "model/OpenFile.h"
#include "model/ScoreCommands.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "tests/TestPaths.h"
#include "render/DocumentFonts.h"
#include "render/MusicFonts.h"
#include "resources/resource.h"
#include "shell/AllSettings.h"
#include "shell/LayoutFields.h"
#include "tests/shell/DialogScript.h"
#include "tests/shell/SettingsFixture.h"
#include "tests/shell/WindowPicture.h"
#include "view/NewScoreView.h"
#include "view/ScoreView.h"
#include "view/ViewServices.h"
#include "win/controls.h"
#include "win/input.h"
#include "win/messages.h"
#include "win/msgbox.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace new_manuscript_dialog_test
{

namespace
{
using namespace dialog_script;

constexpr int kStaves = IDC_NEW_MANUSCRIPT_STAVES_PER_SYSTEM;
constexpr int kStaffSeparation = IDC_NEW_MANUSCRIPT_STAFF_SEPARATION;
constexpr int kSystems = IDC_NEW_MANUSCRIPT_SYSTEMS_PER_PAGE;
constexpr int kSystemSeparation = IDC_NEW_MANUSCRIPT_SYSTEM_SEPARATION;
constexpr int kMeasures = IDC_NEW_MANUSCRIPT_MEASURES_PER_SYSTEM;
constexpr int kList = IDC_NEW_MANUSCRIPT_LIST3483;
constexpr int kUseTemplate = IDC_NEW_MANUSCRIPT_USE_SELECTED_TEMPLATE;
constexpr int kUseGeneric = IDC_NEW_MANUSCRIPT_USE_GENERIC_LAYOUT;
constexpr int kSaveAsDefault = IDC_NEW_MANUSCRIPT_SAVE_AS_DEFAULT_FOR_NEW;

bool Checked(win::HWND dialog, int id)
{
    return win::IsDlgButtonChecked(dialog, id) == win::BST_CHECKED;
}

bool Enabled(win::HWND dialog, int id)
{
    return win::IsWindowEnabled(win::GetDlgItem(dialog, id)) != 0;
}

// Reads the field as an unsigned number. Text that is not a number gives -1, so a blank field can
// be told apart from a typed 0.
int FieldValue(win::HWND dialog, int id)
{
    win::BOOL ok = 0;
    const win::UINT value = win::GetDlgItemInt(dialog, id, &ok, 0);
    return ok ? static_cast<int>(value) : -1;
}

// Gives a test built-in default settings, an empty template folder under root_ and no chosen
// template. Views and settings are program globals, so whatever a test leaves in them would
// otherwise reach the next one.
class NewManuscript : public SettingsTest
{
  protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        win::test::ResetWindowing();
        BuildDefaultDocumentSettings(&gDefaultDocumentSettings);
        // The old path is kept before SetTemplatePath overwrites it, so TearDown can put back
        // exactly the bytes that were there.
        std::memcpy(savedTemplatePath_, gTemplatePath, sizeof savedTemplatePath_);
        std::filesystem::create_directories(root_ / "templates");
        SetTemplatePath(root_ / "templates");
        gTemplateChosen = 0;
        // Remembers the head of the view list. TearDown treats the views in front of it as made by
        // the test.
        viewsBefore_ = gViewList;
    }
    void TearDown() override
    {
        // Closes from the head until the remembered view is in front again, so a test that stopped
        // at a failed ASSERT leaves no windows behind. The loop counts on CloseViewWindow taking
        // the view off the list, and it runs before the windowing is reset.
        while (gViewList && gViewList != viewsBefore_)
            CloseViewWindow(gViewList);
        gTemplateChosen = 0;
        gSteps.clear();
        win::SetMessageBoxHandler(nullptr, nullptr);
        win::test::ResetWindowing();
        std::memcpy(gTemplatePath, savedTemplatePath_, sizeof savedTemplatePath_);
        BuildDefaultDocumentSettings(&gDefaultDocumentSettings);
        SettingsTest::TearDown();
    }

    static void SetTemplatePath(const std::string& path)
    {
        // The copy is cut to the size of gTemplatePath and still ends in a null, so an overlong
        // path would be shortened rather than overrun the array.
        std::snprintf(gTemplatePath, sizeof gTemplatePath, "%s", path.c_str());
    }

    // A template of the staves, saved the way the program saves one.
    void MakeTemplate(const std::string& path, int staves)
    {
        // The edit settings are prepared first and the staff count is put in afterwards, since
        // NewScore is to build from the edited value. The count is stored in eight bits, so staves
        // must stay within 255.
        PrepareNewScoreSettings();
        gEditDocumentSettings.newStaffCount = static_cast<std::uint8_t>(staves);
        gEditingDefaults = 1; // made for the test: no key and time set-up
        ScoreView* view = NewScore(nullptr);
        // Cleared before the check on the view, because a failed ASSERT returns from here at once
        // and would leave the flag set for later scores.
        gEditingDefaults = 0;
        ASSERT_NE(view, nullptr);
        // A new score starts unmodified, so it is marked as changed before it is saved.
        SetDocumentModified(view->document);
        ASSERT_EQ(SaveScoreAsTemplate(view->document, view, path.c_str()), 1);
        CloseViewWindow(view);
    }

    char savedTemplatePath_[kSettingsPathSize] = {};
    ScoreView* viewsBefore_ = nullptr;
};

// File New with the generic layout: the staves and measures typed become
// the new score; the defaults change only with "Save as Default".
TEST_F(NewManuscript, GenericLayoutMakesTheScoreAndMaySetTheDefaults)
{
    // One pass leaves "Save as Default" alone and the other ticks it. The defaults are rebuilt at
    // the top of the loop, so neither pass sees what the other stored.
    for (const bool saveAsDefault : {false, true})
    {
        SCOPED_TRACE(saveAsDefault);
        BuildDefaultDocumentSettings(&gDefaultDocumentSettings);
        const DocumentSettings before = gDefaultDocumentSettings;
        bool templateDisabled = false;
        std::vector<Step> steps = {
            [&](win::HWND dialog) {
                // Looks at the dialog before any typing. With no template to offer, the template
                // radio must be disabled and the generic one already chosen.
                templateDisabled = !Enabled(dialog, kUseTemplate) && Checked(dialog, kUseGeneric);
            },
            TypeInto(kStaves, "3"), TypeInto(kMeasures, "4")};
        if (saveAsDefault)
            steps.push_back([](win::HWND dialog) {
                // Space toggles the check box that has the focus, so the option is set by keyboard
                // as a user would do it.
                win::SetFocus(win::GetDlgItem(dialog, kSaveAsDefault));
                win::test::KeyPress(win::VK_SPACE);
            });
        // Focus goes to OK before Return is pressed, so the key acts on that button and not on the
        // field typed into last.
        steps.push_back([](win::HWND dialog) { win::SetFocus(win::GetDlgItem(dialog, win::IDOK)); });
        steps.push_back(Press(win::VK_RETURN));
        // The new score's key and time set-up, left as it is.
        steps.push_back(Press(win::VK_ESCAPE));
        RunWhenTheDialogOpens(steps);
        ScoreView* view = RunNewManuscriptDialog();
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(templateDisabled) << "an empty template folder leaves the generic layout";
        EXPECT_EQ(view->document->staffCount, 3);
        EXPECT_EQ(view->document->settings.measuresPerSystem, 4);
        // Three staves a system: 12 / 3 - 1 systems a page.
        EXPECT_EQ(view->document->settings.systemsPerPage, 3);
        if (saveAsDefault)
        {
            EXPECT_EQ(gDefaultDocumentSettings.newStaffCount, 3);
            EXPECT_EQ(gDefaultDocumentSettings.measuresPerSystem, 4);
            EXPECT_EQ(gDefaultDocumentSettings.systemsPerPage, 3);
        }
        else
        {
            // Without the option, the typed 3 and 4 must reach the score alone, and the defaults
            // must still match the copy taken before the dialog opened.
            EXPECT_EQ(gDefaultDocumentSettings.newStaffCount, before.newStaffCount);
            EXPECT_EQ(gDefaultDocumentSettings.measuresPerSystem, before.measuresPerSystem);
        }
        CloseViewWindow(view);
    }
}

TEST_F(NewManuscript, CancelMakesNothing)
{
    RunWhenTheDialogOpens({TypeInto(kStaves, "5"), Press(win::VK_ESCAPE)});
    // Taken before the dialog runs. The same list head afterwards shows that the typed staff count
    // did not lead to a view.
    ScoreView* before = gViewList;
    EXPECT_EQ(RunNewManuscriptDialog(), nullptr);
    EXPECT_EQ(gViewList, before);
}

// The template folder lists its ".tpl" files in any case, the first one
// chosen; picking another one makes "untitled_NEW" from it.
TEST_F(NewManuscript, TemplatesAreListedAndTheChosenOneMakesTheScore)
{
    // The two templates differ in staff count, so the count in the finished score tells which one
    // was used.
    MakeTemplate(root_ / "templates/A.tpl", 1);
    MakeTemplate(root_ / "templates/B.TPL", 3);
    // The text file and the folder named like a template are decoys. Neither may show up among the
    // listed names.
    std::ofstream(root_ / "templates/notes.txt") << "not a template";
    std::filesystem::create_directories(root_ / "templates/folder.tpl");

    std::vector<std::string> listed;
    // These start at values the expectations reject, so the test fails if the step that fills them
    // never runs.
    int selected = -1;
    bool templateRadio = false;
    bool listEnabled = false;
    bool fieldsEnabled = true;
    RunWhenTheDialogOpens({
        [&](win::HWND dialog) {
            const int count =
                static_cast<int>(win::SendDlgItemMessage(dialog, kList, win::LB_GETCOUNT, 0, 0));
            for (int i = 0; i < count; ++i)
            {
                // LB_GETTEXT is given no buffer size, so the names of the test's templates must
                // fit in 64 characters with their ending null.
                char text[64] = {};
                win::SendDlgItemMessage(dialog, kList, win::LB_GETTEXT, static_cast<win::WPARAM>(i),
                                        reinterpret_cast<win::LPARAM>(text));
                listed.push_back(text);
            }
            selected = static_cast<int>(win::SendDlgItemMessage(dialog, kList, win::LB_GETCURSEL, 0, 0));
            templateRadio = Checked(dialog, kUseTemplate) && !Checked(dialog, kUseGeneric);
            listEnabled = Enabled(dialog, kList);
            // The arrows of a field have the control number just below the field's own, so
            // kSystemSeparation - 1 is the arrow control beside that field.
            fieldsEnabled = Enabled(dialog, kSystemSeparation) || Enabled(dialog, kSystemSeparation - 1);
            win::SetFocus(win::GetDlgItem(dialog, kList));
            // Moves the choice from entry 0, A with one staff, to entry 1, B with three. The staff
            // count of 3 checked below therefore proves that the new choice was used and not the
            // preset one.
            win::test::KeyPress(win::VK_DOWN);
        },
        [](win::HWND dialog) { win::SetFocus(win::GetDlgItem(dialog, win::IDOK)); },
        Press(win::VK_RETURN),
    });
    ScoreView* view = RunNewManuscriptDialog();
    EXPECT_EQ(listed, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(selected, 0);
    EXPECT_TRUE(templateRadio);
    EXPECT_TRUE(listEnabled);
    EXPECT_FALSE(fieldsEnabled) << "the generic fields and their arrows follow their radio";
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->document->staffCount, 3);
    ASSERT_NE(view->document->title, nullptr);
    EXPECT_STREQ(view->document->title, "untitled_NEW");
}

// The radio buttons switch between the list and the generic fields; a
// score then takes the typed layout, not the listed template.
TEST_F(NewManuscript, RadiosSwitchBetweenListAndFields)
{
    // The template has one staff and the field gets 4, so the final count shows whether the list
    // or the fields decided the layout.
    MakeTemplate(root_ / "templates/A.tpl", 1);
    bool fieldsLockedFirst = false;
    bool listLockedAfter = false;
    bool fieldsOpenAfter = false;
    RunWhenTheDialogOpens({
        [&](win::HWND dialog) {
            fieldsLockedFirst = Checked(dialog, kUseTemplate) && !Enabled(dialog, kStaves) &&
                                !Enabled(dialog, kSaveAsDefault);
            // Space on the focused radio button selects it. This has to come before the typing
            // step, because the staff field is disabled while the template radio is chosen.
            win::SetFocus(win::GetDlgItem(dialog, kUseGeneric));
            win::test::KeyPress(win::VK_SPACE);
        },
        TypeInto(kStaves, "4"),
        [&](win::HWND dialog) {
            listLockedAfter = !Enabled(dialog, kList) && !Checked(dialog, kUseTemplate);
            fieldsOpenAfter = Enabled(dialog, kStaves) && Enabled(dialog, kSystemSeparation - 1);
            win::SetFocus(win::GetDlgItem(dialog, win::IDOK));
        },
        Press(win::VK_RETURN),
        Press(win::VK_ESCAPE),
    });
    ScoreView* view = RunNewManuscriptDialog();
    EXPECT_TRUE(fieldsLockedFirst);
    EXPECT_TRUE(listLockedAfter);
    EXPECT_TRUE(fieldsOpenAfter);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->document->staffCount, 4);
}

// Out-of-range fields are limited when they are stored.
TEST_F(NewManuscript, StoredLayoutKeepsItsLimits)
{
    // Field texts as a user could leave them, followed by the values expected in
    // gEditDocumentSettings.
    struct Case
    {
        const char* staves;
        const char* staffSeparation;
        const char* systems;
        const char* systemSeparation;
        const char* measures;
        int wantStaves, wantSpacing, wantSystems, wantSeparation, wantMeasures;
    };
    // The counts are held to 1..128 staves, 1..24 systems and 1..24 measures. A separation of 0 or
    // a blank one counts as 1. The expected distances follow 128 for a unit, with 4 units added
    // between staves: 6 gives (6 + 4) x 128 = 1280, 1 gives 640, and a system separation of 3
    // gives 384.
    const Case cases[] = {
        {"0", "0", "30", "0", "99", 1, 640, 24, 128, 24},
        {"200", "", "0", "", "0", 128, 640, 1, 128, 1},
        {"5", "6", "2", "3", "4", 5, 1280, 2, 384, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.staves);
        RunWhenTheDialogOpens({
            [&](win::HWND dialog) {
                win::SetDlgItemText(dialog, kStaves, c.staves);
                win::SetDlgItemText(dialog, kStaffSeparation, c.staffSeparation);
                win::SetDlgItemText(dialog, kSystems, c.systems);
                win::SetDlgItemText(dialog, kSystemSeparation, c.systemSeparation);
                win::SetDlgItemText(dialog, kMeasures, c.measures);
                // The layout is stored directly and the dialog is then cancelled, so the limits
                // can be read from the edit settings without making a score.
                StoreNewManuscriptLayout(dialog);
            },
            Press(win::VK_ESCAPE),
        });
        EXPECT_EQ(RunNewManuscriptDialog(), nullptr);
        EXPECT_EQ(gEditDocumentSettings.newStaffCount, c.wantStaves);
        EXPECT_EQ(gEditDocumentSettings.staffSpacing, c.wantSpacing);
        EXPECT_EQ(gEditDocumentSettings.systemsPerPage, c.wantSystems);
        EXPECT_EQ(gEditDocumentSettings.systemSeparation, c.wantSeparation);
        EXPECT_EQ(gEditDocumentSettings.measuresPerSystem, c.wantMeasures);
    }
}

// Stands in for the message box: it notes "caption: text" and answers OK, so nothing waits for a
// user. The context must point to a vector of strings that is still alive when a box is shown.
int RecordBox(const win::MessageBoxRequest& request, void* context)
{
    static_cast<std::vector<std::string>*>(context)->push_back(std::string(request.caption) + ": " +
                                                               request.text);
    return win::IDOK;
}

// A chosen template file moves the template folder; an unreadable one says
// so and chooses nothing.
TEST_F(NewManuscript, ChosenTemplateFileIsCheckedAndMovesTheFolder)
{
    std::vector<std::string> boxes;
    win::SetMessageBoxHandler(RecordBox, &boxes);
    std::filesystem::create_directories(root_ / "other");
    MakeTemplate(root_ / "other/Piano.tpl", 2);

    // The folder moves even though the file can't be read. Only the choice is refused: the result
    // and gTemplateChosen stay 0 and one box is shown.
    EXPECT_EQ(TakeChosenTemplateFile(nullptr, (root_ / "other/Missing.tpl").c_str()), 0);
    EXPECT_EQ(gTemplateChosen, 0);
    EXPECT_EQ(std::string(gTemplatePath), root_ / "other");
    EXPECT_EQ(boxes, (std::vector<std::string>{"Open Template: Can't read file."}));

    EXPECT_EQ(TakeChosenTemplateFile(nullptr, (root_ / "other/Piano.tpl").c_str()), 1);
    EXPECT_EQ(gTemplateChosen, 1);
    EXPECT_EQ(std::string(gTemplateFile), root_ / "other/Piano.tpl");
    // Still the one box from the missing file, so the readable template was taken without a
    // message.
    EXPECT_EQ(boxes.size(), 1u);
}

// Checks the page arithmetic without a dialog. One staff with separations of 1 takes 147 x 512 +
// 146 x 128 = 93952 and fits. Zeros give the same 147, so they count as 1, and a system too tall
// for the page gives 0.
TEST(LayoutFieldsFit, SystemsThatFitThePage)
{
    struct Case
    {
        int g, s, d, want;
    };
    // Two staves 8 apart with 12 between systems: 26 x 2048 + 25 x 1536
    // = 91648 fits, 27 would take 95232.
    for (const Case c : {Case{12, 2, 8, 26}, Case{1, 1, 1, 147}, Case{0, 0, 0, 147},
                         Case{12, 1, 8, 46}, Case{1, 127, 100, 0}})
    {
        SCOPED_TRACE(testing::Message() << c.g << " " << c.s << " " << c.d);
        EXPECT_EQ(SystemsThatFit(c.g, c.s, c.d), c.want);
    }
}

// The arrows and typed values keep the page consistent.
TEST_F(NewManuscript, LayoutFieldsStayWithinThePage)
{
    int measures = 0;
    int systemsAtMost = 0;
    int staffSeparation = 0, systemSeparation = 0, systems = 0;
    bool fits = false;
    RunWhenTheDialogOpens({
        [&](win::HWND dialog) {
            win::SetDlgItemText(dialog, kMeasures, "30");
            // One step from 30 could not reach the expected 24, so the arrow also brings an
            // out-of-range value back to the limit.
            SpinLayoutField(dialog, kMeasures - 1, 0);
            measures = FieldValue(dialog, kMeasures);
            // Two staves; P at what fits with the closest spacing, one more.
            win::SetDlgItemText(dialog, kStaves, "2");
            win::SetDlgItemText(dialog, kSystems, std::to_string(SystemsThatFit(1, 2, 1)).c_str());
            // A last argument of 1 steps up. The field already holds the largest count that fits
            // two staves at the closest spacing, so it must stay where it is.
            SpinLayoutField(dialog, kSystems - 1, 1);
            systemsAtMost = FieldValue(dialog, kSystems);
            // Three systems: D back to 8 and G to 12, which fit.
            win::SetDlgItemText(dialog, kSystems, "2");
            // Going from 2 to 3 systems leaves plenty of room: 3 x 2048 + 2 x 1536 = 9216. The
            // separations squeezed by the step before must therefore return to 8 and 12.
            SpinLayoutField(dialog, kSystems - 1, 1);
            systems = FieldValue(dialog, kSystems);
            staffSeparation = FieldValue(dialog, kStaffSeparation);
            systemSeparation = FieldValue(dialog, kSystemSeparation);
            // A wide staff separation pulls the system separation down.
            win::SetDlgItemText(dialog, kSystems, "20");
            win::SetDlgItemText(dialog, kStaffSeparation, "3");
            SpinLayoutField(dialog, kStaffSeparation - 1, 0);
            // Reads the fields back after the arrow step and asks whether 20 systems still fit
            // with them. The system separation must not drop below 1 to make room.
            fits = SystemsThatFit(FieldValue(dialog, kSystemSeparation), 2,
                                  FieldValue(dialog, kStaffSeparation)) >= 20 &&
                   FieldValue(dialog, kSystemSeparation) >= 1;
        },
        Press(win::VK_ESCAPE),
    });
    EXPECT_EQ(RunNewManuscriptDialog(), nullptr);
    EXPECT_EQ(measures, 24);
    EXPECT_EQ(systemsAtMost, SystemsThatFit(1, 2, 1));
    EXPECT_EQ(systems, 3);
    EXPECT_EQ(staffSeparation, 8);
    EXPECT_EQ(systemSeparation, 12);
    EXPECT_TRUE(fits);
}

// ---- from File New to a saved score ----

void ClickControl(win::HWND dialog, int id)
{
    // Window rectangles are in screen coordinates, so the middle of the control can be passed to
    // the click without converting it to the dialog's own.
    win::RECT box{};
    win::GetWindowRect(win::GetDlgItem(dialog, id), &box);
    win::test::Click((box.left + box.right) / 2, (box.top + box.bottom) / 2);
    // The click reaches the button before the next step types.
    win::MSG msg;
    // The filter takes mouse messages and leaves queued keys alone. The dialog gets the first
    // chance at a message, and it is dispatched here if the dialog does not handle it.
    while (win::PeekMessage(&msg, nullptr, win::WM_MOUSEFIRST, win::WM_MOUSELAST, win::PM_REMOVE))
        if (!win::IsDialogMessage(dialog, &msg))
        {
            win::TranslateMessage(&msg);
            win::DispatchMessage(&msg);
        }
}

// Handles what is queued and returns when nothing is left, without waiting for more. It lets a
// window finish its pending work before the test goes on.
void PumpUntilIdle()
{
    win::MSG msg;
    while (win::PeekMessage(&msg, nullptr, 0, 0, win::PM_REMOVE))
    {
        win::TranslateMessage(&msg);
        win::DispatchMessage(&msg);
    }
}

// Binary mode keeps the bytes as they are on disk. A file that can't be opened gives an empty
// string, so a caller comparing two files should first check that one is not empty.
std::string FileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every staff measure of the score holds the key and the time.
void ExpectKeyAndTime(ScoreDocument* document, int key, int beats, int unit)
{
    // Staves and measures are counted from 1. The trace names the cell that differs, and a missing
    // cell ends this helper but not the test that called it.
    for (int s = 1; s <= document->staffCount; ++s)
        for (int m = 1; m <= document->measureCount; ++m)
        {
            SCOPED_TRACE(testing::Message() << "staff " << s << " measure " << m);
            const StaffMeasure* cell = document->StaffAt(s)->MeasureAt(m);
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->Key(), key);
            EXPECT_EQ(cell->beats, beats);
            EXPECT_EQ(cell->beatShift, unit);
        }
}

// File New as a user answers it: three staves and four measures a system,
// OK; then two sharps and 3/4 in the key and time set-up, OK. The score
// saved and opened again keeps them, and saving it again gives the same
// bytes.
TEST_F(NewManuscript, NewScoreWithKeyAndTimeSavesAndLoads)
{
    // Control numbers in the key and time set-up: the button for two sharps and the field for the
    // beats.
    constexpr int kTwoSharps = 1114;
    constexpr int kSetupBeats = 1121;
    // As the program's start-up does: the unit glyph shows in the music font.
    ASSERT_EQ(InstallMusicFonts(), 0);
    ASSERT_EQ(InitFonts(), 1);
    bool setupOpened = false;
    win::test::Image setupPicture;
    RunWhenTheDialogOpens({
        TypeInto(kStaves, "3"),
        TypeInto(kMeasures, "4"),
        [](win::HWND dialog) { win::SetFocus(win::GetDlgItem(dialog, win::IDOK)); },
        Press(win::VK_RETURN),
        // The set-up dialog of the new score is on top now.
        [&](win::HWND dialog) {
            // Finding the two sharps button tells that the set-up dialog is now on top, and not
            // still the File New dialog.
            setupOpened = win::GetDlgItem(dialog, kTwoSharps) != nullptr;
            setupPicture = window_picture::Picture(dialog);
            ClickControl(dialog, kTwoSharps);
        },
        TypeInto(kSetupBeats, "3"),
        [](win::HWND dialog) { win::SetFocus(win::GetDlgItem(dialog, win::IDOK)); },
        Press(win::VK_RETURN),
    });
    ScoreView* view = RunNewManuscriptDialog();
    ASSERT_NE(view, nullptr);
    // A dialog that never opened would leave its steps unused, and the later checks could then
    // fail for a less obvious reason.
    EXPECT_EQ(gNextStep, gSteps.size()) << "every step ran in a dialog";
    EXPECT_TRUE(setupOpened);
    EXPECT_GT(win::test::InkPixels(setupPicture), 1000u) << "the key buttons, the fields and their labels";
    window_picture::Keep(setupPicture, "setup-key-time");
    ScoreDocument* document = view->document;
    EXPECT_EQ(document->staffCount, 3);
    EXPECT_EQ(document->settings.measuresPerSystem, 4);
    // Two sharps are held as key 9, and 3/4 as 3 beats with a beatShift of 10. Only the beats were
    // typed, so the unit is the one the set-up offered.
    ExpectKeyAndTime(document, 9, 3, 10);
    EXPECT_EQ(document->pool->changeCount, 0u) << "a new score starts unmodified";

    // The window shows the new score before the user saves it.
    PumpUntilIdle();
    const std::filesystem::path first = root_ / "New score.vl";
    const std::filesystem::path second = root_ / "Saved again.vl";
    SetDocumentModified(document);
    ASSERT_EQ(SaveScoreAs(document, view, first.c_str()), 1);
    // Closed before the file is opened again, so the checks below see a document loaded from disk.
    CloseViewWindow(view);

    ScoreView* opened = OpenFileByName(first.c_str());
    ASSERT_NE(opened, nullptr);
    ASSERT_NE(opened->document, nullptr);
    PumpUntilIdle();
    EXPECT_EQ(opened->document->staffCount, 3);
    ExpectKeyAndTime(opened->document, 9, 3, 10);
    SetDocumentModified(opened->document);
    ASSERT_EQ(SaveScoreAs(opened->document, opened, second.c_str()), 1);
    const std::string bytes = FileBytes(first);
    // Without this, two files that could not be read would both come back empty and compare as
    // equal.
    ASSERT_FALSE(bytes.empty());
    // The comparison is made inside EXPECT_TRUE so that a difference does not print both files in
    // full.
    EXPECT_TRUE(bytes == FileBytes(second)) << "the second save differs from the first";
}

// The templates the program ships sit in the program folder's "Templates";
// a score made from each of them saves and loads with its staves.
TEST_F(NewManuscript, ShippedTemplatesMakeScoresThatSaveAndLoad)
{
    struct Shipped
    {
        const char* name;
        int staves;
    };
    const std::filesystem::path installed = std::filesystem::path(VELMORA_BINARY_DIR) / "bin" / "Templates";
    // Points the program at the built templates, which the dialog at the end of the test lists.
    // TearDown restores the earlier path.
    SetTemplatePath(installed);
    for (const Shipped t : {Shipped{"One Staff", 1}, Shipped{"Piano", 2}, Shipped{"Four Staves", 4}})
    {
        SCOPED_TRACE(t.name);
        const std::filesystem::path file = installed / (std::string(t.name) + ".tpl");
        ASSERT_TRUE(std::filesystem::exists(file));
        // The built copy must match the one in the source tree byte for byte, so a stale copy in
        // the build folder fails here.
        EXPECT_TRUE(FileBytes(file) ==
                    FileBytes(std::filesystem::path(VELMORA_SOURCE_DIR) / "resources/templates" /
                              (std::string(t.name) + ".tpl")))
            << "the build installs the committed template";
        // Sets the chosen file and its flag by hand, as TakeChosenTemplateFile leaves them, so
        // NewScore uses the template without a dialog.
        std::snprintf(gTemplateFile, sizeof gTemplateFile, "%s", file.c_str());
        gTemplateChosen = 1;
        ScoreView* made = NewScore(nullptr);
        ASSERT_NE(made, nullptr);
        EXPECT_STREQ(made->document->title, "untitled_NEW");
        EXPECT_EQ(made->document->staffCount, t.staves);
        const std::filesystem::path saved = root_ / (std::string(t.name) + ".vl");
        SetDocumentModified(made->document);
        ASSERT_EQ(SaveScoreAs(made->document, made, saved.c_str()), 1);
        CloseViewWindow(made);
        ScoreView* opened = OpenFileByName(saved.c_str());
        ASSERT_NE(opened, nullptr);
        EXPECT_EQ(opened->document->staffCount, t.staves);
        if (t.staves == 2)
        {
            // clefKey holds more than the clef, so the mask picks out the clef bits before they
            // are compared with 3, the bass clef.
            EXPECT_EQ(opened->document->StaffAt(2)->MeasureAt(1)->clefKey & StaffMeasure::kClefMask, 3)
                << "the piano's lower staff has the bass clef";
        }
        CloseViewWindow(opened);
    }
    // The dialog lists them, the first in order selected.
    std::string listed;
    RunWhenTheDialogOpens({
        [&](win::HWND dialog) {
            const int count = static_cast<int>(win::SendDlgItemMessage(dialog, kList, win::LB_GETCOUNT, 0, 0));
            for (int i = 0; i < count; ++i)
            {
                char name[64] = {};
                win::SendDlgItemMessage(dialog, kList, win::LB_GETTEXT, static_cast<win::WPARAM>(i),
                                        reinterpret_cast<win::LPARAM>(name));
                listed += std::string(name) + ";";
            }
        },
        Press(win::VK_ESCAPE),
    });
    EXPECT_EQ(RunNewManuscriptDialog(), nullptr);
    // The names come in alphabetical order and without ".tpl", although the loop above went
    // through them in a different order.
    EXPECT_EQ(listed, "Four Staves;One Staff;Piano;");
}

} // namespace

} // namespace new_manuscript_dialog_test
