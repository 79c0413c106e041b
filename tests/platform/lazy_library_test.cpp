#include "lazy_library.h"

#include "TestPaths.h"

#include <gtest/gtest.h>

#include <string>

// Declarations only, for the tables' types: the functions come from the
// probe library at run time.
extern "C" int ProbeAdd(int a, int b);
extern "C" int ProbeNotExported(int a);

namespace lazy_library_test
{

namespace
{

#define PROBE_FUNCTIONS(X) X(ProbeAdd)
#define PROBE_WITH_MISSING_FUNCTION(X) X(ProbeAdd) X(ProbeNotExported)

struct ProbeApi
{
    PROBE_FUNCTIONS(VELMORA_LAZY_MEMBER)
};
struct IncompleteApi
{
    PROBE_WITH_MISSING_FUNCTION(VELMORA_LAZY_MEMBER)
};
struct AbsentApi
{
    PROBE_FUNCTIONS(VELMORA_LAZY_MEMBER)
};

VELMORA_LAZY_API(ProbeApi, Probe, VELMORA_PROBE_LIBRARY, PROBE_FUNCTIONS)
VELMORA_LAZY_API(IncompleteApi, Incomplete, VELMORA_PROBE_LIBRARY, PROBE_WITH_MISSING_FUNCTION)
VELMORA_LAZY_API(AbsentApi, Absent, "libVelmoraNoSuchLibrary.so.7", PROBE_FUNCTIONS)

TEST(LazyLibrary, TableIsFilledOnceAndCallsReachTheLibrary)
{
    const ProbeApi* api = Probe();
    ASSERT_NE(api, nullptr);
    EXPECT_EQ(api->ProbeAdd(2, 40), 42);
    EXPECT_EQ(Probe(), api) << "loaded once, the same table after";
}

// A missing library or function gives no table and says which library;
// the feature behind it reports the failure instead of crashing.
TEST(LazyLibrary, MissingLibraryOrFunctionGivesNoTable)
{
    EXPECT_EQ(Absent(), nullptr);
    EXPECT_NE(std::string(win::lazy::LastFailure()).find("libVelmoraNoSuchLibrary.so.7"),
              std::string::npos);
    EXPECT_EQ(Absent(), nullptr) << "and stays so without a second attempt crashing";
    EXPECT_EQ(Incomplete(), nullptr);
    EXPECT_NE(std::string(win::lazy::LastFailure()).find(VELMORA_PROBE_LIBRARY), std::string::npos);
}

} // namespace

} // namespace lazy_library_test

#undef PROBE_FUNCTIONS
#undef PROBE_WITH_MISSING_FUNCTION
