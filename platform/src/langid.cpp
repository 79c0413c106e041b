/*
 * Forwards the user-language query to UserLangIdFromEnvironment, keeping no result itself.
 */
#include "win/langid.h"

namespace win
{

LANGID GetUserDefaultLangID() { return UserLangIdFromEnvironment(); }

} // namespace win
