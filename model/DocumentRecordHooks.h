#pragma once
// Records that layers above the model keep for a document (its print
// settings) and drop when the document is freed. The layer that makes such
// a record registers its hooks when it makes its first one, so a document
// freed in any program takes its records with it.
class ScoreDocument;

class DocumentRecordHooks
{
  public:
    virtual ~DocumentRecordHooks() = default;
    // Drops the document's print settings; the default has none to drop.
    virtual void ReleasePrintSettings(const ScoreDocument* document);
};

// The registered hooks, or the defaults.
DocumentRecordHooks& DocumentRecordCalls();
// Registers the hooks (null restores the defaults); returns the former.
DocumentRecordHooks* SetDocumentRecordHooks(DocumentRecordHooks* hooks);
