#pragma once
// How a document tells its views what changed. Each view observes its
// document from construction to destruction; the document sends a notice
// and every observer decides what it means for itself (which views lay out
// again, which repaint).
#include <cstdint>

class ScoreDocument;
class ScoreView;
struct ViewState;

enum class DocumentChange : std::uint8_t
{
    // The measure positions are stale: the main view and the views whose
    // page overlaps its page lay out again.
    LayoutStale,
    // The selection grips are stale, on the same views.
    GripsStale,
    // The pool was put back (undo, redo, checkpoint, auto-save): every view
    // of the document rebuilds its grips.
    Restored,
    // The origin view and every view sharing a page with it rebuild their
    // grips and layout and repaint whole.
    Repaint,
    // An undo or redo was applied: the origin view goes back to the state
    // the step recorded.
    Undone,
    // The staff count changed from counts[0] to counts[1]: every view but
    // the origin resizes its own system's staff arrays.
    StavesResized,
    // An edit step closed with the score changed: every view of the
    // document repaints whole, so that no object's own invalidation can
    // leave a stale picture behind.
    Edited,
};

struct DocumentNotice
{
    DocumentChange change = DocumentChange::Repaint;
    // The view the change was made through, or null.
    ScoreView* origin = nullptr;
    // With Undone: where the origin view stood on the restored side.
    const ViewState* state = nullptr;
    int counts[2] = {};
};

class DocumentObserver
{
  public:
    DocumentObserver() = default;
    DocumentObserver(const DocumentObserver&) = delete;
    DocumentObserver& operator=(const DocumentObserver&) = delete;

    virtual void DocumentChanged(ScoreDocument* document, const DocumentNotice& notice) = 0;

    // Joins the document's list (leaving any other first); null leaves.
    void Observe(ScoreDocument* document);
    ScoreDocument* Observed() const { return observed_; }

  protected:
    ~DocumentObserver();

  private:
    friend class ScoreDocument;
    ScoreDocument* observed_ = nullptr;
    DocumentObserver* nextObserver_ = nullptr;
};
