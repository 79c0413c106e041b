// Every dialog of the program, translated into each language of the built
// dictionary library and made as the program makes it: each text fits its
// control in the dialog's font, the relayout lets no control cover another
// or leave the dialog where the English template has none doing so, and no
// dialog grows wider than a 1280-pixel screen.
#include "shell/Languages.h"
#include "shell/Translation.h"
#include "tests/DialogChecks.h"

#include "win/library.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace translated_dialogs_test
{

using namespace win;

namespace
{

using test_dialogs::CollectName;
using test_dialogs::Label;
using test_dialogs::LayoutProblems;
using test_dialogs::MakeDialog;
using test_dialogs::ProblemsOf;
using test_templates::Dialog;
using test_templates::ReadTemplate;

constexpr int kScreenWidth = 1280;

class TranslatedDialogs : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        savedCount_ = gLanguageCount;
        savedCurrent_ = gCurrentLanguage;
        BindDictionary((std::string(VELMORA_BINARY_DIR) + "/bin/libLexivel.so").c_str());
    }
    void TearDown() override
    {
        gLanguageCount = savedCount_;
        gCurrentLanguage = savedCurrent_;
    }

  private:
    std::uint8_t savedCount_ = 0, savedCurrent_ = 0;
};

TEST_F(TranslatedDialogs, FitTheirTextsStayApartAndFitTheScreen)
{
    ASSERT_NE(gDictModule, nullptr) << "the dictionary library is not bound";
    // Every language of the dictionary is checked, the last too, which the
    // program keeps back: the language table is stretched to take it in.
    const auto count = reinterpret_cast<int (*)()>(GetProcAddress(gDictModule, "GetLanguageCount"));
    const auto nameOf = reinterpret_cast<const char* (*)(int)>(GetProcAddress(gDictModule, "GetLanguageName"));
    ASSERT_TRUE(count && nameOf);
    const int languages = count();
    ASSERT_GE(languages, 5);
    gLanguageCount = static_cast<std::uint8_t>(languages + 1);
    const HMODULE program = GetModuleHandle(nullptr);
    std::vector<LPCSTR> names;
    EnumResourceNames(program, RT_DIALOG, CollectName, reinterpret_cast<LONG_PTR>(&names));
    ASSERT_GE(names.size(), 100u);

    for (int language = 0; language < languages; ++language)
    {
        gCurrentLanguage = static_cast<std::uint8_t>(language);
        ASSERT_TRUE(TranslationActive());
        const std::string lang = nameOf(language);
        // The dictionary really answers in this language.
        ASSERT_STRNE(TranslateText("Cancel"), "Cancel") << lang;

        std::string report;
        for (LPCSTR name : names)
        {
            const std::string where = lang + " dialog " + Label(name) + ": ";
            const HRSRC r = FindResource(program, name, RT_DIALOG);
            Dialog english;
            ASSERT_TRUE(ReadTemplate(static_cast<const BYTE*>(LockResource(LoadResource(program, r))),
                                     SizeofResource(program, r), &english))
                << where;
            const HGLOBAL copy = LoadTranslatedDialog(program, name);
            if (copy == nullptr)
            {
                report += where + "cannot be translated\n";
                continue;
            }
            const auto* data = static_cast<const BYTE*>(GlobalLock(copy));
            const std::vector<BYTE> bytes(data, data + GlobalSize(copy));
            GlobalUnlock(copy);
            GlobalFree(copy);

            Dialog translated;
            if (!ReadTemplate(bytes.data(), bytes.size(), &translated))
            {
                report += where + "the translated template is cut short\n";
                continue;
            }
            const std::vector<std::string> before = LayoutProblems(english);
            for (const std::string& p : LayoutProblems(translated))
                if (std::find(before.begin(), before.end(), p) == before.end())
                    report += where + p + "\n";

            const HWND dialog = MakeDialog(bytes.data(), static_cast<DWORD>(bytes.size()));
            if (dialog == nullptr)
            {
                report += where + "the dialog manager refuses the translated template\n";
                continue;
            }
            RECT frame{};
            GetWindowRect(dialog, &frame);
            if (frame.right - frame.left > kScreenWidth)
                report += where + std::to_string(frame.right - frame.left) + " px wide\n";
            for (const std::string& p : ProblemsOf(dialog))
                report += where + "control " + p + "\n";
            DestroyWindow(dialog);
        }
        EXPECT_EQ(report, "") << lang;
    }
}

} // namespace

} // namespace translated_dialogs_test
