// Dialog runners, message boxes, dialog objects, layout utilities and the
// measurement conversions, driven headless by injected input.
#include "model/BcdNumbers.h"
#include "model/DocumentPool.h"
#include "model/DocumentSettings.h"
#include "model/ScoreDocument.h"
#include "shell/DialogObject.h"
#include "shell/DialogRunners.h"
#include "shell/DialogUtilities.h"
#include "shell/MeasurementFields.h"
#include "shell/Options.h"
#include "shell/UserInterfaceServices.h"
#include "view/ScoreView.h"
#include "win/dialog.h"
#include "win/input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using namespace win;

// Clicks the middle of a control of the dialog.
void ClickItem(HWND dialog, int id)
{
    // The rectangle is in screen coordinates, and its middle goes to the injected click without
    // conversion.
    RECT place{};
    GetWindowRect(GetDlgItem(dialog, id), &place);
    test::Click((place.left + place.right) / 2, (place.top + place.bottom) / 2);
}

constexpr int kButtonsOnlyDialog = 847; // owner-drawn buttons, statics, OK and Cancel

// ---- the modal stack ----

struct StackProbe
{
    std::vector<int> depthsSeen;
    std::vector<INT_PTR> innerResults;
    std::vector<int> nestedSeen;
    ScoreView* view = nullptr;
};
StackProbe gProbe;

// Opens itself again from WM_INITDIALOG until RunModalDialog refuses. Each level waits inside its
// own push_back for the level below, so the whole chain unwinds from the deepest dialog outward.
INT_PTR NestingProc(HWND dialog, UINT msg, WPARAM, LPARAM)
{
    if (msg != WM_INITDIALOG)
        return 0;
    gProbe.depthsSeen.push_back(gModalDepth);
    gProbe.nestedSeen.push_back(InNestedDialog(dialog));
    // Each level opens the next; the ninth is refused.
    gProbe.innerResults.push_back(
        RunModalDialog(gProbe.view, nullptr, kButtonsOnlyDialog, NestingProc));
    // The inner call has returned, so gModalDepth is this dialog's own level again: level 8 ends
    // with 108 and level 1 with 101.
    EndDialog(dialog, 100 + gModalDepth);
    return 1;
}

// Gives each test an empty window system, an empty modal stack and a fresh probe, because all of
// these are global.
class DialogFramework : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        test::ResetWindowing();
        gModalDepth = 0;
        gProbe = StackProbe{};
    }
    void TearDown() override
    {
        // The handler's context is usually a BoxSeen on the test's stack, so it must not stay
        // registered after the test has returned.
        SetMessageBoxHandler(nullptr, nullptr);
        test::ResetWindowing();
    }
};

TEST_F(DialogFramework, EightLevelsNestThenTheNinthIsRefusedAndTheStackEmpties)
{
    DocumentPool pool;
    ScoreDocument document(&pool);
    ScoreView view(&document);
    gProbe.view = &view;
    const INT_PTR outer = RunModalDialog(&view, nullptr, kButtonsOnlyDialog, NestingProc);
    // The outermost dialog ends with 100 plus its depth of 1.
    EXPECT_EQ(outer, 101);
    EXPECT_EQ(gProbe.depthsSeen, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(gProbe.nestedSeen, (std::vector<int>{0, 1, 1, 1, 1, 1, 1, 1}));
    // Eight dialogs ran, and each made one inner call. The results are 2 for the refused ninth
    // level, then 108 down to 102.
    ASSERT_EQ(gProbe.innerResults.size(), 8u);
    EXPECT_EQ(gProbe.innerResults.front(), 2) << "the ninth level ends as cancelled";
    EXPECT_EQ(gProbe.innerResults.back(), 102);
    EXPECT_EQ(gModalDepth, 0);
    EXPECT_EQ(InNestedDialog(nullptr), 0);
}

// Starts as an address that is neither null nor a real view, so a null seen later must have been
// written by the dialog procedure. It must not be dereferenced before that.
ScoreView* gSeenView = reinterpret_cast<ScoreView*>(1);
INT_PTR RecordViewProc(HWND dialog, UINT msg, WPARAM, LPARAM)
{
    if (msg == WM_INITDIALOG)
    {
        gSeenView = CurrentDialogView();
        EndDialog(dialog, 1);
    }
    return 0;
}

// The view is known only while a runner has its dialog open. A view without a document is reported
// as null, although the dialog itself runs and returns 1.
TEST_F(DialogFramework, CurrentDialogViewNeedsARunnerAndADocument)
{
    EXPECT_EQ(CurrentDialogView(), nullptr);
    DocumentPool pool;
    ScoreDocument document(&pool);
    ScoreView withDocument(&document);
    ScoreView withoutDocument(nullptr);
    EXPECT_EQ(RunModalDialog(&withDocument, nullptr, kButtonsOnlyDialog, RecordViewProc), 1);
    EXPECT_EQ(gSeenView, &withDocument);
    EXPECT_EQ(RunModalDialog(&withoutDocument, nullptr, kButtonsOnlyDialog, RecordViewProc), 1);
    EXPECT_EQ(gSeenView, nullptr);
}

// The procedure handles nothing and no input is injected. The runner must then end the dialog by
// itself instead of waiting for ever, and must take its level off the stack.
TEST_F(DialogFramework, HeadlessDialogEndsCancelled)
{
    ScoreView view(nullptr);
    EXPECT_EQ(RunModalDialog(&view, nullptr, kButtonsOnlyDialog, [](HWND, UINT, WPARAM, LPARAM)
                                                                       -> INT_PTR { return 0; }),
              IDCANCEL);
    EXPECT_EQ(gModalDepth, 0);
}

// Two ways to answer: the Escape key gives IDCANCEL, and a mouse click on the OK button gives
// IDOK. The second case has key 0 and presses no key at all.
TEST_F(DialogFramework, EnterAndEscapeInjectedAnswerTheDialog)
{
    struct Case
    {
        int key;
        INT_PTR result;
    };
    for (const Case c : {Case{VK_ESCAPE, IDCANCEL}, Case{0, IDOK}})
    {
        // The lambda has to convert to a plain dialog procedure and so can't capture; a static can
        // be used without capturing. It is assigned on a separate line because a static's
        // initialiser runs only in the first round.
        static int key;
        key = c.key;
        const INT_PTR result = RunAppDialog(kButtonsOnlyDialog, [](HWND dialog, UINT msg, WPARAM wParam,
                                                                   LPARAM) -> INT_PTR {
            // Escape can be injected during WM_INITDIALOG, as it waits in the queue. The click is
            // put off with a posted WM_APP, so that it is made from the dialog's message loop,
            // after initialisation has finished.
            if (msg == WM_INITDIALOG && key == VK_ESCAPE)
                test::KeyPress(key);
            else if (msg == WM_INITDIALOG)
                PostMessage(dialog, WM_APP, 0, 0);
            if (msg == WM_APP)
                ClickItem(dialog, IDOK);
            // Both the key and the click arrive here as WM_COMMAND, with the button id in the low
            // word.
            if (msg == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL))
                EndDialog(dialog, LOWORD(wParam));
            return 0;
        });
        EXPECT_EQ(result, c.result) << c.key;
    }
}

// Windows for RecordDisabledProc to look at and the states it finds. Each flag starts as the
// opposite of what the test expects, so a procedure that did not run would fail the checks.
struct DisabledSeen
{
    HWND palette = nullptr;
    HWND paletteButton = nullptr;
    HWND hiddenPalette = nullptr;
    HWND sheet = nullptr;
    HWND page = nullptr;
    bool paletteEnabled = true;
    bool buttonEnabled = true;
    bool hiddenEnabled = false;
    bool sheetEnabled = true;
    bool pageEnabled = false;
};
DisabledSeen gDisabled;

// The states have to be read while the dialog is open, because the runner enables the windows
// again before it returns.
INT_PTR RecordDisabledProc(HWND dialog, UINT msg, WPARAM, LPARAM)
{
    if (msg == WM_INITDIALOG)
    {
        gDisabled.paletteEnabled = IsWindowEnabled(gDisabled.palette);
        gDisabled.buttonEnabled = IsWindowEnabled(gDisabled.paletteButton);
        gDisabled.hiddenEnabled = IsWindowEnabled(gDisabled.hiddenPalette);
        gDisabled.sheetEnabled = IsWindowEnabled(gDisabled.sheet);
        gDisabled.pageEnabled = IsWindowEnabled(gDisabled.page);
        EndDialog(dialog, 1);
    }
    return 0;
}

TEST_F(DialogFramework, RunnersDisableVisiblePalettesAndTheSheetOfAPageOwner)
{
    WNDCLASS palette;
    palette.lpfnWndProc = DefWindowProc;
    palette.lpszClassName = "Palette";
    RegisterClass(&palette);
    gDisabled = DisabledSeen{};
    gDisabled.palette = CreateWindow("Palette", "", WS_POPUP | WS_VISIBLE, 0, 0, 60, 60, nullptr,
                                     nullptr, nullptr, nullptr);
    // A child of the palette with an enabled state of its own: IsWindowEnabled reports a window's
    // own setting and not that of its parent, so the button is checked separately.
    gDisabled.paletteButton = CreateWindow("BUTTON", "", WS_CHILD | WS_VISIBLE, 0, 0, 20, 20,
                                           gDisabled.palette, nullptr, nullptr, nullptr);
    gDisabled.hiddenPalette =
        CreateWindow("Palette", "", WS_POPUP, 0, 0, 60, 60, nullptr, nullptr, nullptr, nullptr);
    gDisabled.sheet = CreateWindow("STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, nullptr,
                                   nullptr, nullptr, nullptr);
    gDisabled.page = CreateWindow("STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100,
                                  gDisabled.sheet, nullptr, nullptr, nullptr);
    ScoreView view(nullptr);
    // State 2 is the one a sheet reaches once it has been placed, as the next test shows. The
    // owner passed below is a page, but the window that gets disabled is its parent, the sheet.
    gSheetOpenState = 2;
    EXPECT_EQ(RunModalDialog(&view, gDisabled.page, kButtonsOnlyDialog, RecordDisabledProc), 1);
    gSheetOpenState = 0;
    EXPECT_FALSE(gDisabled.paletteEnabled);
    EXPECT_FALSE(gDisabled.buttonEnabled);
    EXPECT_TRUE(gDisabled.hiddenEnabled) << "a hidden palette is skipped";
    EXPECT_FALSE(gDisabled.sheetEnabled) << "a page's sheet is disabled";
    EXPECT_TRUE(gDisabled.pageEnabled);
    // After the runner has returned, the windows it disabled must be usable again.
    EXPECT_TRUE(IsWindowEnabled(gDisabled.palette));
    EXPECT_TRUE(IsWindowEnabled(gDisabled.paletteButton));
    EXPECT_TRUE(IsWindowEnabled(gDisabled.sheet));
}

// The first page to initialise centres its sheet over the frame window and moves gSheetOpenState
// from 1 to 2. Later pages, and a sheet that is no longer at the corner, leave the position alone.
TEST_F(DialogFramework, ASheetIsPlacedOnceOverTheFrame)
{
    gFrameWindow = CreateWindow("STATIC", "", WS_POPUP | WS_VISIBLE, 100, 100, 600, 400, nullptr,
                                nullptr, nullptr, nullptr);
    const HWND sheet = CreateWindow("STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                                    nullptr, nullptr, nullptr);
    const HWND page = CreateWindow("STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 50, sheet,
                                   nullptr, nullptr, nullptr);
    gSheetOpenState = 1;
    InitPropertyPage(page);
    RECT placed{};
    GetWindowRect(sheet, &placed);
    // The frame is 600 by 400 at 100, 100 and the sheet 200 by 100: 100 + (600 - 200) / 2 is 300,
    // and 100 + (400 - 100) / 2 is 250.
    EXPECT_EQ(placed.left, 300);
    EXPECT_EQ(placed.top, 250);
    EXPECT_EQ(gSheetOpenState, 2);
    // Back at the corner but with the state at 2, the sheet would be centred again if the position
    // alone decided.
    MoveWindow(sheet, 0, 0, 200, 100, FALSE);
    InitPropertyPage(page);
    GetWindowRect(sheet, &placed);
    EXPECT_EQ(placed.left, 0) << "only the first page places the sheet";
    // Now the state allows placing, but the sheet lies at 280, 240, so this time the position
    // prevents it.
    gSheetOpenState = 1;
    MoveWindow(sheet, 280, 240, 200, 100, FALSE);
    InitPropertyPage(page);
    GetWindowRect(sheet, &placed);
    EXPECT_EQ(placed.left, 280) << "a sheet placed away from the corner stays";
    gSheetOpenState = 0;
    // Cleared because the global would otherwise keep a handle to a window that TearDown removes.
    gFrameWindow = nullptr;
}

INT_PTR SilentPageProc(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}

// At most fifteen pages, each with a handle of the sheet control, the start
// page's index, icons by resource id; freeing leaves no handle behind and an
// empty sheet is refused without opening.
TEST_F(DialogFramework, SheetsTakeFifteenPagesWithHandles)
{
    // All sixteen pages are added before any address is taken, since a growing vector moves its
    // elements and would leave the header with stale pointers. Even indices get an icon, odd ones
    // none.
    std::vector<SheetPage> pages;
    for (int i = 0; i < 16; ++i)
        pages.push_back(i % 2 ? SheetPage(627, SilentPageProc) : SheetPage::SheetPageWithIcon(628, SilentPageProc, 650));
    EXPECT_EQ(pages[0].working.flags, static_cast<std::uint32_t>(PSP_USEICONID));
    EXPECT_EQ(pages[0].working.iconId, 650);
    EXPECT_EQ(pages[1].working.flags, 0u);
    SheetHeader header;
    BuildPropertySheet(&header, 1, "Sixteen", &pages[3],
                       {&pages[0], &pages[1], &pages[2], &pages[3], &pages[4], &pages[5], &pages[6], &pages[7],
                        &pages[8], &pages[9], &pages[10], &pages[11], &pages[12], &pages[13], &pages[14],
                        &pages[15]});
    // Sixteen pages were passed and the last is dropped. The start page is given as a pointer, and
    // &pages[3] becomes index 3.
    EXPECT_EQ(header.pageCount, kMaxSheetPages);
    EXPECT_EQ(header.startPage, 3);
    EXPECT_EQ(header.flags, static_cast<std::uint32_t>(PSH_WIZARD));
    for (int i = 0; i < kMaxSheetPages; ++i)
    {
        EXPECT_NE(header.pageHandles[i], nullptr) << i;
        EXPECT_EQ(header.pages[i], &pages[static_cast<std::size_t>(i)]);
    }
    // The handle array has at least one slot beyond the limit, and the dropped page must not have
    // been written there.
    EXPECT_EQ(header.pageHandles[kMaxSheetPages], nullptr);
    const PROPSHEETHEADERA control = header.ControlHeader();
    EXPECT_EQ(control.nPages, 15u);
    EXPECT_EQ(control.nStartPage, 3u);
    // The control's header points into the SheetHeader and does not copy the handles, so the
    // SheetHeader has to outlive it.
    EXPECT_EQ(control.phpage, header.pageHandles);
    header.FreeTranslatedPages();
    for (int i = 0; i < kMaxSheetPages; ++i)
        EXPECT_EQ(header.pageHandles[i], nullptr) << i;

    SheetHeader empty;
    BuildPropertySheet(&empty, 0, "Empty", nullptr, {});
    EXPECT_EQ(RunPropertySheet(nullptr, &empty), 0);
    EXPECT_EQ(gModalDepth, 0);
}

// ---- message boxes ----

struct BoxSeen
{
    MessageBoxRequest request;
    std::string text;
    std::string caption;
    int answer = IDOK;
};

// Stands in for the user: notes the request in the BoxSeen passed as context and returns its
// prepared answer.
int RecordBox(const MessageBoxRequest& request, void* context)
{
    auto* seen = static_cast<BoxSeen*>(context);
    seen->request = request;
    seen->text = request.text;
    // A std::string can't be built from null, so this relies on a missing caption having been
    // replaced before the handler is called.
    seen->caption = request.caption;
    return seen->answer;
}

// Of the caller's flags only the button set survives; icon, default button and modality bits are
// dropped and MB_USERICON is added. A null caption becomes the program's name, while an empty one
// stays empty.
TEST_F(DialogFramework, BoxesKeepOnlyTheButtonSetAndShowTheProgramIcon)
{
    struct Case
    {
        UINT flags;
        UINT shownType;
        const char* caption;
        const char* shownCaption;
    };
    const Case cases[] = {
        {MB_YESNO | 0x20, MB_YESNO | MB_USERICON, nullptr, "Velmora"},
        {MB_OKCANCEL | MB_DEFBUTTON2, MB_OKCANCEL | MB_USERICON, "Sizes", "Sizes"},
        {MB_YESNOCANCEL | 0x30 | MB_SYSTEMMODAL, MB_YESNOCANCEL | MB_USERICON, nullptr, "Velmora"},
        {MB_RETRYCANCEL | 0x10, MB_RETRYCANCEL | MB_USERICON, "", ""},
    };
    for (const Case& c : cases)
    {
        BoxSeen seen;
        // Most of the button sets in the table have no Retry button, so getting IDRETRY back shows
        // that the handler's answer is passed on unchanged.
        seen.answer = IDRETRY;
        SetMessageBoxHandler(RecordBox, &seen);
        EXPECT_EQ(AppMessageBox("Text shown", c.caption, c.flags), IDRETRY);
        EXPECT_EQ(seen.request.type, c.shownType) << c.flags;
        EXPECT_EQ(seen.caption, c.shownCaption);
        EXPECT_EQ(seen.text, "Text shown");
        EXPECT_EQ(gMessageBoxActive, 0);
    }
}

TEST_F(DialogFramework, HeadlessBoxWithoutHandlerAnswersItsFirstButton)
{
    // Resets the prepared answer, so that the box has to choose by itself. It takes the first
    // button even when MB_DEFBUTTON2 names the second: Yes for the first box, OK for the next.
    SetMessageBoxAnswer(0);
    EXPECT_EQ(AppMessageBox("Keep going?", nullptr, MB_YESNO | MB_DEFBUTTON2), IDYES);
    EXPECT_EQ(AppMessageBox("Cancel it?", nullptr, MB_OKCANCEL | MB_DEFBUTTON2), IDOK);
    EXPECT_STREQ(LastMessageBoxText(), "Cancel it?");
}

// The result 1 lets the close go on and 0 stops it. Cancel keeps the change counter at 3, whereas
// No sets it to 0, so the same changes are not asked about again.
TEST_F(DialogFramework, ClosingAChangedDocumentAsksAndNoClearsTheCounter)
{
    DocumentPool pool;
    ScoreDocument document(&pool);
    ASSERT_NE(document.pool, nullptr);
    // An array and not a literal, because the document's title is a pointer to writable
    // characters.
    char title[] = "song.vel";
    document.title = title;
    ScoreView view(&document);
    BoxSeen seen;
    SetMessageBoxHandler(RecordBox, &seen);

    document.pool->changeCount = 0;
    EXPECT_EQ(QuerySaveChanges(&view), 1);
    EXPECT_TRUE(seen.text.empty()) << "an unchanged document closes without a question";

    document.pool->changeCount = 3;
    seen.answer = IDCANCEL;
    EXPECT_EQ(QuerySaveChanges(&view), 0);
    EXPECT_EQ(seen.request.type, MB_YESNOCANCEL | MB_USERICON);
    EXPECT_EQ(seen.text, "Save current changes? song.vel");
    EXPECT_EQ(document.pool->changeCount, 3);

    // While the whole program is closing the question has no Cancel button, and its text starts
    // with a warning line.
    gFrameClosing = 1;
    seen.answer = IDNO;
    EXPECT_EQ(QuerySaveChanges(&view), 1);
    gFrameClosing = 0;
    EXPECT_EQ(seen.request.type, MB_YESNO | MB_USERICON);
    // Searching backwards from position 0 can match only at the start, so this checks the
    // beginning of the text and allows more after it.
    EXPECT_EQ(seen.text.rfind("PROGRAM IS TERMINATING!.\nSave current changes? song.vel", 0), 0u);
    EXPECT_EQ(document.pool->changeCount, 0);
    // The title points to an array on this stack, which is gone before the document is destroyed,
    // so the pointer is cleared first.
    document.title = nullptr;
}

TEST_F(DialogFramework, AViewBoxIsOwnedByTheViewAndTheMousePointIsPacked)
{
    ScoreView view(nullptr);
    view.window = CreateWindow("STATIC", "", WS_POPUP | WS_VISIBLE, 50, 60, 300, 200, nullptr,
                               nullptr, nullptr, nullptr);
    BoxSeen seen;
    SetMessageBoxHandler(RecordBox, &seen);
    EXPECT_EQ(view.MessageBox("From the view", nullptr, MB_OKCANCEL), IDOK);
    EXPECT_EQ(seen.request.owner, view.window);
    EXPECT_EQ(seen.caption, "Velmora");

    test::MouseMove(70, 90);
    // The window's corner is at 50, 60 and it has no border, so the mouse at 70, 90 is at 20, 30
    // inside it. x goes into the low word and y into the high word.
    EXPECT_EQ(view.StoreMousePoint(), 20u | 30u << 16);

    view.pendingInvalid = ScoreView::kWholeView;
    FlushViewInvalidation(&view);
    EXPECT_EQ(view.pendingInvalid.left, 0) << "the pending rectangle is emptied";
    // The window belongs to this test; the handle is cleared so that the view does not keep one to
    // a destroyed window.
    DestroyWindow(view.window);
    view.window = nullptr;
}

// ---- dialog objects ----

HWND MakeChild(HWND parent, const char* className, DWORD style, int id)
{
    return CreateWindow(className, "", WS_CHILD | WS_VISIBLE | style, 0, 0, 40, 20, parent,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
}

// A combo box with nothing selected: it answers the query for the current selection with -1 and
// leaves the other messages to the default procedure.
LRESULT EmptyComboProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == 0x0147) // CB_GETCURSEL
        return -1;
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// Writes one log line for each handler called, so a single comparison checks the calls, their
// arguments and their order.
struct Calls : DialogObject
{
    using DialogObject::DialogObject;
    std::vector<std::string> log;
    INT_PTR OnOK() override
    {
        log.push_back("ok");
        return 1;
    }
    INT_PTR OnCancel() override
    {
        log.push_back("cancel");
        return 1;
    }
    INT_PTR OnButton(HWND, int id) override
    {
        log.push_back("button " + std::to_string(id));
        return 1;
    }
    INT_PTR OnCheck(HWND, int id, int checked) override
    {
        log.push_back("check " + std::to_string(id) + " " + std::to_string(checked));
        return 1;
    }
    INT_PTR OnComboSelChange(HWND, int id, int index, const char* text) override
    {
        log.push_back("combo " + std::to_string(id) + " " + std::to_string(index) + " '" + text + "'");
        return 1;
    }
    INT_PTR OnPaint() override
    {
        log.push_back("paint");
        return 1;
    }
};

// Sends messages straight to the static dialog procedure, which finds its object through
// gCurrentDialogObject. The object takes the window from the first message, handles commands only
// after WM_INITDIALOG and lets go of the window at WM_DESTROY.
TEST_F(DialogFramework, DialogObjectTurnsMessagesIntoHandlerCalls)
{
    WNDCLASS combo;
    // Registered before the children are created, because a window gets its procedure from the
    // class at creation.
    combo.lpfnWndProc = EmptyComboProc;
    combo.lpszClassName = "COMBOBOX";
    RegisterClass(&combo);
    const HWND dialog = CreateWindow("STATIC", "", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr,
                                     nullptr, nullptr);
    const HWND ok = MakeChild(dialog, "BUTTON", BS_DEFPUSHBUTTON, IDOK);
    const HWND cancel = MakeChild(dialog, "BUTTON", BS_PUSHBUTTON, IDCANCEL);
    const HWND other = MakeChild(dialog, "BUTTON", BS_PUSHBUTTON, 40);
    const HWND check = MakeChild(dialog, "BUTTON", BS_AUTOCHECKBOX, 41);
    const HWND tri = MakeChild(dialog, "BUTTON", BS_AUTO3STATE, 42);
    const HWND box = MakeChild(dialog, "COMBOBOX", 0, 43);
    const HWND iconButton = MakeChild(dialog, "BUTTON", BS_PUSHBUTTON | BS_ICON, 44);

    Calls object(nullptr);
    gCurrentDialogObject = &object;
    // Packs a WM_COMMAND as a control would send it: the id in the low word, the notification code
    // in the high word and the control's handle in lParam.
    auto command = [&](HWND control, int id, int code) {
        return DialogObject::StaticDlgProc(dialog, WM_COMMAND,
                                           static_cast<WPARAM>(static_cast<WORD>(id) | static_cast<WORD>(code) << 16),
                                           reinterpret_cast<LPARAM>(control));
    };
    EXPECT_EQ(command(ok, IDOK, 0), 0) << "no command before WM_INITDIALOG";
    EXPECT_EQ(object.dialog, dialog) << "the first message binds the window";
    EXPECT_EQ(DialogObject::StaticDlgProc(dialog, WM_INITDIALOG, 0, 0), 1);

    command(ok, IDOK, 0);
    command(cancel, IDCANCEL, 0);
    command(other, 40, 0);
    SendMessage(check, BM_SETCHECK, BST_CHECKED, 0);
    command(check, 41, 0);
    SendMessage(check, BM_SETCHECK, BST_UNCHECKED, 0);
    command(check, 41, 0);
    // The third state is reported as 0, like an unchecked box; only BST_CHECKED counts as 1.
    SendMessage(tri, BM_SETCHECK, BST_INDETERMINATE, 0);
    command(tri, 42, 0);
    // Code 1 is the combo box's selection change. With no selection the handler still runs, with
    // index -1 and an empty text that is not null.
    command(box, 43, 1);
    // A button with the BS_ICON style gets no handler call: the result is 0 and the log below has
    // no entry for id 44.
    EXPECT_EQ(command(iconButton, 44, 0), 0);
    EXPECT_EQ(DialogObject::StaticDlgProc(reinterpret_cast<HWND>(0x7777), WM_PAINT, 0, 0), 0)
        << "a window of no running object is not handled";
    DialogObject::StaticDlgProc(dialog, WM_PAINT, 0, 0);
    EXPECT_EQ(object.log, (std::vector<std::string>{"ok", "cancel", "button 40", "check 41 1",
                                                    "check 41 0", "check 42 0", "combo 43 -1 ''",
                                                    "paint"}));
    // Destroying unbinds the window but leaves the global pointer to the object, so the test
    // resets that itself before the object goes out of scope.
    DialogObject::StaticDlgProc(dialog, WM_DESTROY, 0, 0);
    EXPECT_EQ(object.dialog, nullptr);
    gCurrentDialogObject = nullptr;
    EXPECT_EQ(DialogObject::StaticDlgProc(dialog, WM_PAINT, 0, 0), 0);
    DestroyWindow(dialog);
    // The stand-in class goes: later tests get the real combo box.
    UnregisterClass("COMBOBOX", nullptr);
}

// Logs the three handlers that receive a text, to show what the base class fetched from the
// control for them.
struct Texts : DialogObject
{
    using DialogObject::DialogObject;
    std::vector<std::string> log;
    INT_PTR OnEditChange(HWND, int id, const char* text) override
    {
        log.push_back("edit " + std::to_string(id) + " " + text);
        return 1;
    }
    INT_PTR OnListSelChange(HWND, int id, int index, const char* text) override
    {
        log.push_back("list " + std::to_string(id) + " " + std::to_string(index) + " " + text);
        return 1;
    }
    INT_PTR OnComboSelChange(HWND, int id, int index, const char* text) override
    {
        log.push_back("combo " + std::to_string(id) + " " + std::to_string(index) + " " + text);
        return 1;
    }
};

// The handlers get the control's text and the selected item's text, cut to
// 259 characters however long the item is.
TEST_F(DialogFramework, DialogObjectHandsTextsOfAnyLengthCutToTheBuffer)
{
    const HWND dialog = CreateWindow("STATIC", "", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr,
                                     nullptr, nullptr);
    const HWND edit = MakeChild(dialog, "Edit", 0, 50);
    const HWND list = MakeChild(dialog, "ListBox", LBS_NOTIFY, 51);
    const HWND combo = MakeChild(dialog, "ComboBox", CBS_DROPDOWNLIST, 52);
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(combo, nullptr);
    const std::string shortItem = "short";
    const std::string longItem(20000, 'L');
    for (const HWND box : {list, combo})
    {
        // List box and combo box use different message numbers for the same action, so the message
        // has to match the control.
        const UINT add = box == list ? LB_ADDSTRING : CB_ADDSTRING;
        SendMessage(box, add, 0, reinterpret_cast<LPARAM>(shortItem.c_str()));
        SendMessage(box, add, 0, reinterpret_cast<LPARAM>(longItem.c_str()));
    }
    SetWindowText(edit, "typed");

    Texts object(nullptr);
    gCurrentDialogObject = &object;
    DialogObject::StaticDlgProc(dialog, WM_INITDIALOG, 0, 0);
    auto command = [&](HWND control, int id, int code) {
        DialogObject::StaticDlgProc(dialog, WM_COMMAND,
                                    static_cast<WPARAM>(static_cast<WORD>(id) | static_cast<WORD>(code) << 16),
                                    reinterpret_cast<LPARAM>(control));
    };
    command(edit, 50, EN_CHANGE);
    // Index 0 selects the short item and 1 the item of 20000 characters, which would overrun a
    // fixed buffer if it were fetched without a check of its length.
    for (const int index : {0, 1})
    {
        SendMessage(list, LB_SETCURSEL, index, 0);
        command(list, 51, LBN_SELCHANGE);
        SendMessage(combo, CB_SETCURSEL, index, 0);
        command(combo, 52, CBN_SELCHANGE);
    }
    // 259 characters and the terminator fill a buffer of 260.
    const std::string cut(259, 'L');
    EXPECT_EQ(object.log, (std::vector<std::string>{"edit 50 typed", "list 51 0 short", "combo 52 0 short",
                                                    "list 51 1 " + cut, "combo 52 1 " + cut}));
    gCurrentDialogObject = nullptr;
    DestroyWindow(dialog);
}

// One type for both levels. An object with inner set plays the outer dialog and runs the other one
// during its own initialisation; an object without it plays the inner dialog and closes itself.
struct Nested : DialogObject
{
    using DialogObject::DialogObject;
    Nested* inner = nullptr;
    bool outerEnabledInside = true;
    INT_PTR OnCancel() override
    {
        // The results 9 here and 7 for the outer dialog differ, so a result handed to the wrong
        // level would be noticed.
        EndDialog(dialog, 9);
        return 1;
    }
    INT_PTR OnInitDialog(LPARAM) override
    {
        if (inner)
        {
            inner->templateId = kButtonsOnlyDialog;
            const INT_PTR r = inner->RunDialog(nullptr);
            EXPECT_EQ(r, 9);
            // Once the inner dialog has ended, the global must point to the outer object again, or
            // the outer dialog's further messages would not reach it.
            EXPECT_EQ(gCurrentDialogObject, this);
            EndDialog(dialog, 7);
        }
        else
        {
            // outer is filled in by RunDialog, which links the new object to the one that was
            // current. The state is read here because the outer dialog is disabled only while the
            // inner one runs.
            outerEnabledInside = outer && IsWindowEnabled(outer->dialog);
            SetFocus(GetDlgItem(dialog, IDCANCEL));
            // The injected Escape leads to OnCancel, which ends this dialog with 9.
            test::KeyPress(VK_ESCAPE);
        }
        return 1;
    }
};

TEST_F(DialogFramework, NestedDialogObjectsChainAndDisableTheOuterDialog)
{
    Nested innerObject(nullptr);
    Nested outerObject(nullptr);
    outerObject.inner = &innerObject;
    EXPECT_EQ(outerObject.RunDialog(nullptr), 0) << "template id 0 runs nothing";
    outerObject.templateId = kButtonsOnlyDialog;
    EXPECT_EQ(outerObject.RunDialog(nullptr), 7);
    EXPECT_EQ(innerObject.outer, &outerObject);
    EXPECT_FALSE(innerObject.outerEnabledInside);
    EXPECT_EQ(gCurrentDialogObject, nullptr);
}

// ---- layout utilities ----

TEST_F(DialogFramework, AnchorFlagElevenStretchesAcrossAndDown)
{
    const HWND dialog = CreateWindow("STATIC", "", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr,
                                     nullptr, nullptr);
    const HWND control = MakeChild(dialog, "STATIC", 0, 50);
    MoveWindow(control, 30, 40, 50, 20, FALSE);
    // The dialog grows from 300 by 200 to 400 by 260 before the control is anchored, so the
    // expected edges follow the new size.
    MoveWindow(dialog, 0, 0, 400, 260, FALSE);
    ASSERT_TRUE(AnchorDlgItem(dialog, 50, 11, FALSE));
    RECT client{};
    GetClientRect(dialog, &client);
    RECT place{};
    GetWindowRect(control, &place);
    POINT topLeft{place.left, place.top};
    POINT bottomRight{place.right, place.bottom};
    // GetWindowRect gives screen coordinates, while the margins are measured inside the dialog, so
    // both corners are converted.
    ScreenToClient(dialog, &topLeft);
    ScreenToClient(dialog, &bottomRight);
    EXPECT_EQ(topLeft.x, 4);
    EXPECT_EQ(topLeft.y, 40);
    // The left, right and bottom edges end 4 from the client area's border and the top stays at
    // 40. Without a window border the client area is 400 by 260, so the control ends at 396, 256.
    EXPECT_EQ(bottomRight.x, client.right - 4);
    EXPECT_EQ(bottomRight.y, client.bottom - 4);
    DestroyWindow(dialog);
}

TEST_F(DialogFramework, FlatStyleReachesCheckAndRadioButtonsOnly)
{
    const HWND dialog = CreateWindow("STATIC", "", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr,
                                     nullptr, nullptr);
    const HWND group = MakeChild(dialog, "BUTTON", BS_GROUPBOX, 60);
    // This radio button is a child of the group box and not of the dialog, so it is reached only
    // if the walk goes below the direct children.
    const HWND inGroup = MakeChild(group, "BUTTON", BS_AUTORADIOBUTTON, 61);
    const HWND check = MakeChild(dialog, "BUTTON", BS_CHECKBOX, 62);
    const HWND push = MakeChild(dialog, "BUTTON", BS_PUSHBUTTON, 63);
    // A check box with its text on the left is left out of the flat style, although the same type
    // without BS_LEFTTEXT gets it.
    const HWND leftText = MakeChild(dialog, "BUTTON", BS_AUTOCHECKBOX | BS_LEFTTEXT, 64);
    auto flat = [](HWND w) { return (GetWindowLong(w, GWL_STYLE) & BS_FLAT) != 0; };
    const std::uint8_t saved = gFlatButtons;
    gFlatButtons = 1;
    ApplyFlatButtons(dialog);
    EXPECT_TRUE(flat(inGroup));
    EXPECT_TRUE(flat(check));
    EXPECT_FALSE(flat(push));
    EXPECT_FALSE(flat(leftText));
    EXPECT_FALSE(flat(group));
    // With the option off, the same call has to remove the style again and not just stop adding
    // it.
    gFlatButtons = 0;
    ApplyFlatButtons(dialog);
    EXPECT_FALSE(flat(inGroup));
    EXPECT_FALSE(flat(check));
    gFlatButtons = saved;

    // No control has id 99, so the walk ends there: 62 is disabled, and 63 after it is not
    // touched.
    EnableDlgItems(dialog, FALSE, {62, 99, 63});
    EXPECT_FALSE(IsWindowEnabled(check));
    EXPECT_TRUE(IsWindowEnabled(push)) << "the list stops at an id without a control";
    DestroyWindow(dialog);
}

// ---- measurement conversions ----

TEST(MeasurementConversions, EveryFormAndItsEdges)
{
    struct FormatCase
    {
        std::int16_t value;
        const char* text;
    };
    // Values count 128ths and print as hundredths cut off, not rounded: 192 / 128 is 1.50, and 127
    // * 100 / 128 is 99.2, which prints as 0.99.
    for (const FormatCase c : {FormatCase{192, "1.50"}, FormatCase{1, "0.00"}, FormatCase{127, "0.99"},
                               FormatCase{-1, "-1.99"}, FormatCase{-64, "-1.50"}})
    {
        char buffer[16];
        EXPECT_STREQ(FormatFixed128(c.value, buffer, sizeof buffer), c.text) << c.value;
    }
    // The results of two parsers for the same text. They differ when two decimals are typed:
    // "1.50" gives 193 from the plain one and 192, which is exactly 1.5 * 128, from the one for
    // fields.
    struct ParseCase
    {
        const char* text;
        std::int32_t plain;
        std::int32_t field;
    };
    for (const ParseCase c : {ParseCase{"1.5", 192, 192}, ParseCase{"1.50", 193, 192},
                              ParseCase{".25", 33, 32}, ParseCase{"2", 256, 256},
                              ParseCase{"8.5", 1088, 1088}, ParseCase{"8", 1024, 1024},
                              ParseCase{"0.50", 65, 64}})
    {
        EXPECT_EQ(ParseFixed128(c.text), c.plain) << c.text;
        EXPECT_EQ(ParseFixed128Field(c.text), c.field) << c.text;
    }
    // Decimals that are not digits add nothing, so only 8 * 128 remains.
    EXPECT_EQ(ParseFixed128Field("8.x"), 1024);
    EXPECT_GE(ParseFixed128Field("-8.75"), 0) << "a sign never reaches the table";
    EXPECT_GE(ParseFixed128Field("-.-5"), 0);

    char aligned[16];
    // 1088 is 8.5 * 128. The last argument is the width of the whole part: 3 pads the 8 with two
    // spaces, and 1 adds none.
    EXPECT_STREQ(FormatFixed128Aligned(1088, aligned, sizeof aligned, 3), "  8.50");
    EXPECT_STREQ(FormatFixed128Aligned(1088, aligned, sizeof aligned, 1), "8.50");
    EXPECT_STREQ(FormatFixed128Aligned(-1088, aligned, sizeof aligned, 3), "  8.50");

    // Two digits before and two after the decimal sign, one per hex digit: "12.5" becomes 0x1250.
    // Parsing doesn't refuse longer numbers but drops digits, as in "123.45" to 0x2345, so
    // validity has to be asked of IsBcdText.
    struct BcdCase
    {
        const char* text;
        std::uint16_t bcd;
        bool valid;
    };
    for (const BcdCase c : {BcdCase{"12.5", 0x1250, true}, BcdCase{"8", 0x0800, true},
                            BcdCase{"0.5", 0x0050, true}, BcdCase{",75", 0x0075, true},
                            BcdCase{"123.45", 0x2345, false}, BcdCase{"123", 0x2300, false},
                            BcdCase{"", 0, false}, BcdCase{"1.234", 0x0123, false}})
    {
        EXPECT_EQ(ParseBcd(c.text), c.bcd) << c.text;
        EXPECT_EQ(IsBcdText(c.text, 2), c.valid) << c.text;
    }
    EXPECT_FALSE(IsBcdText("1x.5", 2));
    // The three-decimal form has one digit before the point and three after it. The 1 passed to
    // IsBcdText below selects this form, where "12.3" has a digit too many.
    EXPECT_EQ(ParseBcd3("1.234"), 0x1234);
    EXPECT_EQ(ParseBcd3(".5"), 0x0500);
    EXPECT_TRUE(IsBcdText("1.234", 1));
    EXPECT_FALSE(IsBcdText("12.3", 1));

    char bcdText[8];
    EXPECT_STREQ(FormatBcd(0x1250, bcdText, sizeof bcdText), "12.50");
    EXPECT_STREQ(FormatBcd(0x0850, bcdText, sizeof bcdText), "8.50");
    EXPECT_EQ(DoubleToBcd(2.54), 0x0254);
    // There is no room for hundreds, so 123.4 keeps 23.40.
    EXPECT_EQ(DoubleToBcd(123.4), 0x2340);

    DocumentSettings settings;
    settings.staffSizeCode = 9;
    // 2.54 cm is one inch, here 3072 units for this staff size; a difference of one is allowed for
    // rounding.
    EXPECT_NEAR(BcdCmToUnits(settings, 0x0254, true), 3072, 1);
    EXPECT_EQ(UnitsToBcdCm(settings, 3072), 0x0254);
    const std::uint32_t margins[4] = {0x0254, 0x0254, 0x0254, 0x0254};
    RECT units{};
    BcdRectToUnits(&units, settings, margins);
    EXPECT_EQ(units.top, 3071) << "the top is truncated";
    EXPECT_EQ(units.left, 3072);
    // The first margin has its upper half set, and only the lower 16 bits may count. 0x0100 is
    // 1.00 inch and becomes 2.54 cm; 0x1000 is 10.00 inches and becomes 25.40.
    std::uint32_t converted[4] = {0xFFFF0100, 0x0100, 0x1000, 0};
    MarginsInchToCm(converted);
    EXPECT_EQ(converted[0], 0x0254u);
    EXPECT_EQ(converted[2], 0x2540u);
    EXPECT_EQ(converted[3], 0u);
}

TEST_F(DialogFramework, BcdFieldsTellWhetherTheyHeldANumber)
{
    const HWND dialog = CreateWindow("STATIC", "", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr,
                                     nullptr, nullptr);
    // A static control is enough as the field, since it is only written and read through its text.
    MakeChild(dialog, "STATIC", 0, 70);
    struct Case
    {
        const char* text;
        bool bcdValid;
        bool bcd3Valid;
    };
    // A text longer than the seven characters read is refused: its number
    // would be read from its first seven only.
    for (const Case c : {Case{"12.50", true, false}, Case{"1.25", true, true}, Case{"abc", false, false},
                         Case{"123", false, false}, Case{"", false, false},
                         Case{"      1.25", false, false}})
    {
        SetDlgItemText(dialog, 70, c.text);
        // The flag starts as the opposite of the expected answer, so a function that left it
        // unwritten would fail.
        bool valid = !c.bcdValid;
        GetDialogBcd(dialog, 70, &valid);
        EXPECT_EQ(valid, c.bcdValid) << c.text;
        valid = !c.bcd3Valid;
        GetDialogBcd3(dialog, 70, &valid);
        EXPECT_EQ(valid, c.bcd3Valid) << c.text;
    }
    SetDialogBcd3(dialog, 70, 0x1250);
    char text[16] = {};
    GetDlgItemText(dialog, 70, text, sizeof text);
    EXPECT_STREQ(text, "1.250");
    // The high half is the value in 128ths, 1.25 * 128 = 160, and the low half holds the digits.
    EXPECT_EQ(GetDialogBcd3(dialog, 70), (160u << 16) | 0x1250);
    DestroyWindow(dialog);
}

TEST_F(DialogFramework, SpinAndDecimalFieldsStepWithinTheirLimits)
{
    const HWND dialog = CreateWindow("STATIC", "", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr,
                                     nullptr, nullptr);
    // The spin control has id 80 and steps the field with the next id, 81.
    const HWND spin = MakeChild(dialog, "STATIC", 0, 80);
    MakeChild(dialog, "STATIC", 0, 81);
    auto field = [&](int id) {
        char text[16] = {};
        GetDlgItemText(dialog, id, text, sizeof text);
        return std::string(text);
    };
    SetDlgItemText(dialog, 81, "10");
    // Empties the list of beeps, so that the single beep counted below belongs to the step that
    // follows.
    test::TakeBeeps();
    // The field is already at its upper limit of 10, so the step up leaves the text alone and
    // beeps.
    EXPECT_EQ(StepSpinFieldLimited(dialog, spin, false, 1, false, 10), 10);
    EXPECT_EQ(field(81), "10");
    EXPECT_EQ(test::TakeBeeps().size(), 1u);
    SetDlgItemText(dialog, 81, "2");
    EXPECT_EQ(StepSpinFieldLimited(dialog, spin, true, 1, true, 10), 1);
    EXPECT_EQ(field(81), "1");
    EXPECT_STREQ(LastStatusText(0), "Invalid value");
    SetDlgItemText(dialog, 81, "0");
    EXPECT_EQ(StepSpinFieldNonNegative(dialog, spin, true), 0);
    EXPECT_EQ(field(81), "0");

    const HWND hundredths = MakeChild(dialog, "STATIC", 0, 91); // field 92
    const HWND whole = MakeChild(dialog, "STATIC", 0, 90);      // field 92
    MakeChild(dialog, "STATIC", 0, 92);
    struct Case
    {
        const char* before;
        HWND arrow;
        bool down;
        const char* after;
    };
    // Hundredths carry into the whole part in both directions, from 1.00 to 0.99 and back. A step
    // that would go below zero changes nothing, so 0.30 less a whole stays 0.30. Results have two
    // decimals even when the text had one or no leading zero, as ".5" to "1.50".
    for (const Case c : {Case{"0.00", hundredths, true, "0.00"}, Case{"1.00", hundredths, true, "0.99"},
                         Case{"0.99", hundredths, false, "1.00"}, Case{"1.5", hundredths, false, "1.51"},
                         Case{"0.30", whole, true, "0.30"}, Case{".5", whole, false, "1.50"},
                         Case{"2.19", hundredths, false, "2.20"}})
    {
        SetDlgItemText(dialog, 92, c.before);
        StepDecimalField(dialog, c.arrow, c.down);
        EXPECT_EQ(field(92), c.after) << c.before;
    }
    DestroyWindow(dialog);
}

} // namespace
