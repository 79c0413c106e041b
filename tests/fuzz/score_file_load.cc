// Any bytes given to the score file loader and verifier end in a document
// or an error number, never a crash, a hang or a huge allocation.
#include "model/ScoreDocument.h"
#include "model/ScoreLoad.h"
#include "model/ScoreVerify.h"

#include <cstddef>
#include <cstdint>

namespace
{

using Loader = int (*)(const std::uint8_t*, std::size_t, LoadedScore*, int*);
using Verifier = int (*)(const std::uint8_t*, std::size_t, int, int);

void LoadAndVerify(const std::uint8_t* data, std::size_t size, Loader load, Verifier verify)
{
    LoadedScore loaded;
    int error = 0;
    if (!load(data, size, &loaded, &error))
        return;
    verify(data, size, loaded.document->staffCount, loaded.document->measureCount);
    DestroyDocument(loaded.document);
    FreeDocumentPool(loaded.document);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    LoadAndVerify(data, size, LoadScoreFront, VerifyScoreFront);
    LoadAndVerify(data, size, LoadScoreThroughMeasures, VerifyScoreThroughMeasures);
    return 0;
}
