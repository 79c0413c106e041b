// Every test program but the platform layer's runs with the services the
// program registers at start-up: the shell's user services and the views'
// access, so model code under test reaches them as it does in the program.
#include "shell/ShellServices.h"
#include "view/ObjectKindSetup.h"
#include "view/ScoreViewAccess.h"

#include <gtest/gtest.h>

namespace
{
class ProgramServices : public testing::Environment
{
  public:
    void SetUp() override
    {
        RegisterShellServices();
        RegisterObjectKinds();
        RegisterViewServices();
    }
};

[[maybe_unused]] testing::Environment* const gProgramServices =
    testing::AddGlobalTestEnvironment(new ProgramServices);
} // namespace
