#include "shell/InputLanguage.h"

std::uint16_t CurrentInputLanguage()
{
    return kDefaultInputLanguage;
}
