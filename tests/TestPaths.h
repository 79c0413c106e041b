#pragma once
// Where a test program finds the source and build trees. Found at run time
// (from the program's own location), so the compiled tests do not hold the
// clone's absolute paths and a compiler cache serves every clone alike.
namespace velmora::test
{
const char* SourceDir();   // the project's source tree
const char* BinaryDir();   // the build tree the test program belongs to
const char* FixturesDir(); // tests/fixtures of the source tree
const char* ProbeLibrary(); // the run-time loading tests' small library
const char* BoxProbeLibrary(); // the message-box tests' library with its own layer
// A copy of the bundled sample score (samples/Prelude.vl) in a folder of
// this test process, removed at exit: a score is locked while it is open,
// so tests running side by side must not open the sample itself.
const char* SampleCopy();
} // namespace velmora::test

#define VELMORA_SOURCE_DIR (::velmora::test::SourceDir())
#define VELMORA_BINARY_DIR (::velmora::test::BinaryDir())
#define VELMORA_FIXTURES_DIR (::velmora::test::FixturesDir())
#define VELMORA_PROBE_LIBRARY (::velmora::test::ProbeLibrary())
#define VELMORA_BOX_PROBE_LIBRARY (::velmora::test::BoxProbeLibrary())
