/*
 * Routes the dropping of a document's outside records to one registered hooks object, or to a
 * do-nothing default, so callers need no null check.
 */
#include "model/DocumentRecordHooks.h"

namespace
{
DocumentRecordHooks gNoRecords;
DocumentRecordHooks* gRecords = &gNoRecords;
} // namespace

void DocumentRecordHooks::ReleasePrintSettings(const ScoreDocument*) {}

DocumentRecordHooks& DocumentRecordCalls()
{
    return *gRecords;
}

DocumentRecordHooks* SetDocumentRecordHooks(DocumentRecordHooks* hooks)
{
    DocumentRecordHooks* former = gRecords == &gNoRecords ? nullptr : gRecords;
    gRecords = hooks ? hooks : &gNoRecords;
    return former;
}
