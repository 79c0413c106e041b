// Property sheets: the order of the PSN_ notifications the pages hear for
// page changes, Apply, OK, Cancel and a refusing page, and a wizard's steps.
#include "dialog_internal.h"
#include "window_test_support.h"

#include "win/commctrl.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace
{

using namespace win;

// The log shared by PageProc, which appends to it, and the tests, which compare it. It lasts as
// long as the process, so it has to be cleared before a new sequence is recorded.
std::vector<std::string>& Heard()
{
    static std::vector<std::string> heard;
    return heard;
}

// What a page does when it hears a code: posts to the sheet, answers.
using Script = std::function<LRESULT(HWND sheet, HWND page, int index, UINT code, int times)>;
// The script lives outside the fixture because a dialog procedure is a plain function pointer and
// cannot carry a capture. An empty script makes PageProc answer 0.
Script& TheScript()
{
    static Script script;
    return script;
}

std::string Name(UINT code)
{
    static const std::map<UINT, std::string> names = {
        {PSN_SETACTIVE, "set"},     {PSN_KILLACTIVE, "kill"},   {PSN_APPLY, "apply"},
        {PSN_RESET, "reset"},       {PSN_QUERYCANCEL, "query"}, {PSN_WIZNEXT, "next"},
        {PSN_WIZBACK, "back"},      {PSN_WIZFINISH, "finish"},  {PSN_HELP, "help"}};
    const auto it = names.find(code);
    return it == names.end() ? "?" : it->second;
}

// Counts how often a page window has heard a code. Run clears it, since a later sheet may be given
// a window handle that an earlier one used.
std::map<std::pair<HWND, UINT>, int>& Times()
{
    static std::map<std::pair<HWND, UINT>, int> times;
    return times;
}

// Serves all pages of a sheet. WM_INITDIALOG brings the page record, whose lParam is the page
// index, and DWLP_USER keeps it for later. A notification is logged first and then handed to the
// script; its answer goes into DWLP_MSGRESULT with TRUE returned, because a dialog procedure's own
// return value only says whether the message was handled.
INT_PTR PageProc(HWND page, UINT msg, WPARAM, LPARAM lParam)
{
    if (msg == WM_INITDIALOG)
    {
        const auto* record = reinterpret_cast<const PROPSHEETPAGEA*>(lParam);
        SetWindowLongPtr(page, DWLP_USER, record->lParam);
        return TRUE;
    }
    if (msg != WM_NOTIFY)
        return FALSE;
    const auto* n = reinterpret_cast<const PSHNOTIFY*>(lParam);
    const int index = static_cast<int>(GetWindowLongPtr(page, DWLP_USER));
    std::string entry = std::to_string(index) + " " + Name(n->hdr.code);
    // lParam tells the two uses of PSN_APPLY apart: nonzero when OK is closing the sheet, zero for
    // Apply now.
    if (n->hdr.code == PSN_APPLY)
        entry += n->lParam ? " close" : " stay";
    Heard().push_back(entry);
    // Counted before the script runs, so a script sees times == 1 on the first occurrence.
    const int count = ++Times()[{page, n->hdr.code}];
    const LRESULT answer = TheScript() ? TheScript()(n->hdr.hwndFrom, page, index, n->hdr.code, count) : 0;
    SetWindowLongPtr(page, DWLP_MSGRESULT, answer);
    return TRUE;
}

class PropertySheetTest : public wintest::WindowTest
{
  protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        Heard().clear();
        TheScript() = nullptr;
        // Three templates cover the largest sheet, the wizard's. Run picks them by page index, so
        // it must not be asked for more pages than are built here.
        for (int i = 0; i < 3; ++i)
        {
            detail::DialogTemplateWriter w(WS_CHILD | DS_CONTROL | DS_SETFONT, 0, 0, 0, 150, 80,
                                           "Page " + std::to_string(i));
            w.AddItem(WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 7, 7, 80, 10, 100, 0x80, "", "&Check");
            templates.push_back(w.Bytes());
        }
    }

    // Shows a sheet and returns PropertySheet's result. The call does not return until the sheet
    // has ended, so a script has to post its button presses from inside a notification. The
    // records and templates are handed over by pointer and stay alive throughout.
    INT_PTR Run(DWORD flags, int pages = 2)
    {
        std::vector<PROPSHEETPAGEA> records(static_cast<size_t>(pages));
        for (int i = 0; i < pages; ++i)
        {
            PROPSHEETPAGEA& p = records[static_cast<size_t>(i)];
            p.dwFlags = PSP_DLGINDIRECT;
            p.pResource = DialogTemplateBlock(templates[static_cast<size_t>(i)].data(),
                                              templates[static_cast<size_t>(i)].size());
            p.pfnDlgProc = PageProc;
            p.lParam = i;
        }
        PROPSHEETHEADERA h;
        h.dwFlags = PSH_PROPSHEETPAGE | flags;
        h.pszCaption = "Sheet";
        h.nPages = static_cast<UINT>(pages);
        h.ppsp = records.data();
        Times().clear();
        return PropertySheet(&h);
    }

    std::vector<std::vector<BYTE>> templates;
};

TEST_F(PropertySheetTest, PagesHearChangesApplyAndOkInOrder)
{
    // The first activation of page 0 moves to page 1, whose first activation queues a change,
    // Apply and OK. PSM_CHANGED has to come first because Apply is off until a page reports a
    // change. Apply activates page 1 again, so without times == 1 the three messages would be
    // posted a second time.
    TheScript() = [](HWND sheet, HWND page, int index, UINT code, int times) -> LRESULT
    {
        if (index == 0 && code == PSN_SETACTIVE && times == 1)
            PostMessage(sheet, PSM_SETCURSEL, 1, 0);
        if (index == 1 && code == PSN_SETACTIVE && times == 1)
        {
            PostMessage(sheet, PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
            PostMessage(sheet, PSM_PRESSBUTTON, PSBTN_APPLYNOW, 0);
            PostMessage(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
        }
        return 0;
    };
    EXPECT_EQ(Run(0), 1);
    // Apply sends kill to the page in view, apply to both pages and then set to the page in view.
    // OK runs the same course without the closing set, because the sheet goes away.
    EXPECT_EQ(Heard(), (std::vector<std::string>{"0 set", "0 kill", "1 set", "1 kill", "0 apply stay",
                                                 "1 apply stay", "1 set", "1 kill", "0 apply close",
                                                 "1 apply close"}));
}

TEST_F(PropertySheetTest, CancelResetsOnlyPagesMadeAndRefusalsHold)
{
    struct Case
    {
        const char* name;
        Script script;
        INT_PTR result;
        std::vector<std::string> heard;
    };
    // Page 1 is never shown in these cases, so it appears in no log. In the refusal case the first
    // kill is answered TRUE: the move is dropped, no "1 set" follows, and OK has to ask again. A
    // refused apply leaves the sheet open without a new set, and the queued Cancel then ends it
    // with 0. Without a script the sheet ends with a reset but no query.
    const std::vector<Case> cases = {
        {"cancel",
         [](HWND sheet, HWND, int, UINT code, int) -> LRESULT
         {
             if (code == PSN_SETACTIVE)
                 PostMessage(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
             return 0;
         },
         0, {"0 set", "0 query", "0 reset"}},
        {"page refuses to be left, then OK",
         [](HWND sheet, HWND, int, UINT code, int times) -> LRESULT
         {
             if (code == PSN_SETACTIVE && times == 1)
             {
                 PostMessage(sheet, PSM_SETCURSEL, 1, 0);
                 PostMessage(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
             }
             return code == PSN_KILLACTIVE && times == 1 ? TRUE : 0;
         },
         1, {"0 set", "0 kill", "0 kill", "0 apply close"}},
        {"apply refused: the sheet stays open",
         [](HWND sheet, HWND, int, UINT code, int times) -> LRESULT
         {
             if (code == PSN_SETACTIVE && times == 1)
             {
                 PostMessage(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
                 PostMessage(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
             }
             return code == PSN_APPLY ? PSNRET_INVALID_NOCHANGEPAGE : 0;
         },
         0, {"0 set", "0 kill", "0 apply close", "0 query", "0 reset"}},
        {"nobody answers", nullptr, 0, {"0 set", "0 reset"}},
        {"help, then cancel",
         [](HWND sheet, HWND, int, UINT code, int) -> LRESULT
         {
             if (code == PSN_SETACTIVE)
             {
                 PostMessage(sheet, PSM_PRESSBUTTON, PSBTN_HELP, 0);
                 PostMessage(sheet, PSM_PRESSBUTTON, PSBTN_APPLYNOW, 0); // nothing changed: Apply is off
                 PostMessage(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
             }
             return 0;
         },
         0, {"0 set", "0 help", "0 query", "0 reset"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole table, so the log is emptied and the script replaced for
        // each case.
        Heard().clear();
        TheScript() = c.script;
        EXPECT_EQ(Run(PSH_HASHELP), c.result);
        EXPECT_EQ(Heard(), c.heard);
    }
}

TEST_F(PropertySheetTest, WizardStepsWithNextBackAndFinish)
{
    // The path is page 0, 1, back to 0, 1, then 2. The count of activations picks the press: page
    // 1 goes back the first time and on the second, which keeps the wizard from looping for ever.
    TheScript() = [](HWND sheet, HWND, int index, UINT code, int times) -> LRESULT
    {
        if (code != PSN_SETACTIVE)
            return 0;
        // Posted ahead of the presses and so handled first: on page 2 Next has already given way
        // to Finish when the Next press arrives, and the log holds no "2 next".
        PostMessage(sheet, PSM_SETWIZBUTTONS, 0,
                    index == 2 ? (PSWIZB_BACK | PSWIZB_FINISH) : (PSWIZB_BACK | PSWIZB_NEXT));
        if (index == 0 && times == 1)
            PostMessage(sheet, PSM_PRESSBUTTON, PSBTN_NEXT, 0);
        if (index == 1 && times == 1)
            PostMessage(sheet, PSM_PRESSBUTTON, PSBTN_BACK, 0);
        if (index == 0 && times == 2)
            PostMessage(sheet, PSM_PRESSBUTTON, PSBTN_NEXT, 0);
        if (index == 1 && times == 2)
            PostMessage(sheet, PSM_PRESSBUTTON, PSBTN_NEXT, 0);
        if (index == 2)
        {
            PostMessage(sheet, PSM_PRESSBUTTON, PSBTN_NEXT, 0); // hidden once Finish shows: nothing
            PostMessage(sheet, PSM_PRESSBUTTON, PSBTN_FINISH, 0);
        }
        return 0;
    };
    EXPECT_EQ(Run(PSH_WIZARD, 3), 1);
    // Next and Back are heard before kill, so a page learns the direction before it is left.
    // Finish ends the sheet without a kill or an apply.
    EXPECT_EQ(Heard(), (std::vector<std::string>{"0 set", "0 next", "0 kill", "1 set", "1 back", "1 kill",
                                                 "0 set", "0 next", "0 kill", "1 set", "1 next", "1 kill",
                                                 "2 set", "2 finish"}));
}

// A header is refused with -1 when it is null, when nothing has been filled in, and when it
// announces a page but gives no page records.
TEST(PropertySheetInput, BadHeadersFail)
{
    EXPECT_EQ(PropertySheet(nullptr), -1);
    PROPSHEETHEADERA h;
    EXPECT_EQ(PropertySheet(&h), -1);
    h.nPages = 1;
    h.dwFlags = PSH_PROPSHEETPAGE;
    EXPECT_EQ(PropertySheet(&h), -1);
}

} // namespace
