// The texts read back from compiled resources for the dictionary's key set.
#include "ResourceCompiler.h"
#include "ResourceTexts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace resource_texts_test
{

namespace
{

const char kScript[] = R"(#define IDD_SMALL 822
#define IDC_NAME 1001
IDD_SMALL DIALOGEX 0, 0, 120, 40
STYLE DS_SETFONT | WS_POPUP | WS_CAPTION
CAPTION "Key Signature"
FONT 8, "MS Shell Dlg"
BEGIN
    LTEXT "&Sharps:", -1, 7, 7, 40, 8
    EDITTEXT IDC_NAME, 50, 7, 40, 14
    CONTROL "Say \"hi\"\tF1", 1002, "Button", 0, 7, 24, 60, 10
    CONTROL "", 1003, "msctls_updown32", 0, 90, 7, 10, 14
END

POPUPMENUS MENU
BEGIN
    POPUP "NoteMenu"
    BEGIN
        MENUITEM "&Delete\tDel", 100
        MENUITEM SEPARATOR
        POPUP "More &Items"
        BEGIN
            MENUITEM "Item", 101
        END
    END
END

STRINGTABLE
BEGIN
    1001 "Invalid MIDI file"

    20069 "Chord type \"%s\" already exists."
    20070 "Café back\\slash"
END
)";

TEST(ResourceTexts, EveryShownTextIsReadBackFromTheCompiledBytes)
{
    rc::Compiler compiler;
    ASSERT_TRUE(compiler.CompileText(kScript, "test.rc", ".")) << compiler.Error();
    std::vector<rc::ResourceText> texts;
    std::string error;
    ASSERT_TRUE(rc::ReadResourceTexts(compiler.Resources(), compiler, &texts, &error)) << error;
    // Dialog and menu texts carry the line of their resource's header, strings the line of their
    // own entry. The number after popup or item matches the nesting depth, so "&Delete" inside the
    // first popup is item 2. The edit control, the up-down with its empty text and the separator
    // give no row. Quotes, tabs and backslashes come out escaped again, and é as its two UTF-8
    // bytes.
    EXPECT_EQ(rc::FormatResourceTexts(texts),
              "test.rc:3\tDIALOG #822 caption\tKey Signature\n"
              "test.rc:3\tDIALOG #822 control\t&Sharps:\n"
              "test.rc:3\tDIALOG #822 control\tSay \\\"hi\\\"\\tF1\n"
              "test.rc:14\tMENU POPUPMENUS popup 1\tNoteMenu\n"
              "test.rc:14\tMENU POPUPMENUS item 2\t&Delete\\tDel\n"
              "test.rc:14\tMENU POPUPMENUS popup 2\tMore &Items\n"
              "test.rc:14\tMENU POPUPMENUS item 3\tItem\n"
              "test.rc:29\tSTRING 1001\tInvalid MIDI file\n"
              "test.rc:31\tSTRING 20069\tChord type \\\"%s\\\" already exists.\n"
              "test.rc:32\tSTRING 20070\tCaf\xC3\xA9 back\\\\slash\n");
}

// A template cut short is an error naming it, never a read past its end.
TEST(ResourceTexts, ATemplateCutShortIsAnError)
{
    rc::Compiler compiler;
    ASSERT_TRUE(compiler.CompileText(kScript, "test.rc", ".")) << compiler.Error();
    const std::vector<rc::Resource> whole = compiler.Resources();
    for (const rc::Resource& r : whole)
    {
        if (r.type != rc::kTypeDialog && r.type != rc::kTypeMenu && r.type != rc::kTypeString)
            continue;
        // The last cut drops a single byte, so a reader that checks only the header or the first
        // items would still fail here.
        for (std::size_t keep : {std::size_t{3}, r.data.size() / 2, r.data.size() - 1})
        {
            SCOPED_TRACE(std::to_string(r.type) + " cut to " + std::to_string(keep));
            rc::Resource cut = r;
            cut.data.resize(keep);
            std::vector<rc::ResourceText> texts;
            std::string error;
            EXPECT_FALSE(rc::ReadResourceTexts({cut}, compiler, &texts, &error));
            EXPECT_NE(error.find("test.rc:"), std::string::npos) << error;
        }
    }
}

} // namespace

} // namespace resource_texts_test
