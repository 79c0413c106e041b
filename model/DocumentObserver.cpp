/*
 * Keeps the observers of all documents in one linked list, where observed_ tells which document
 * each belongs to. Notify walks the whole list and calls only those of its own document. An
 * observer leaves its former document before it joins another, so it stands in the list once.
 */
#include "model/DocumentObserver.h"

#include "model/ScoreDocument.h"

namespace
{
// Every observer of every document, newest first.
DocumentObserver* gObservers = nullptr;
} // namespace

// Leaves the list, which would otherwise keep a pointer to a destroyed observer.
DocumentObserver::~DocumentObserver()
{
    Observe(nullptr);
}

void DocumentObserver::Observe(ScoreDocument* document)
{
    if (observed_ == document)
        return;
    if (observed_)
        observed_->RemoveObserver(this);
    if (document)
        document->AddObserver(this);
}

void ScoreDocument::AddObserver(DocumentObserver* observer)
{
    if (!observer)
        return;
    if (observer->observed_)
        observer->observed_->RemoveObserver(observer);
    observer->observed_ = this;
    observer->nextObserver_ = gObservers;
    gObservers = observer;
}

void ScoreDocument::RemoveObserver(DocumentObserver* observer)
{
    if (!observer || observer->observed_ != this)
        return;
    // Walking the links instead of the observers lets the head be removed like any other entry.
    for (DocumentObserver** link = &gObservers; *link; link = &(*link)->nextObserver_)
        if (*link == observer)
        {
            *link = observer->nextObserver_;
            break;
        }
    observer->observed_ = nullptr;
    observer->nextObserver_ = nullptr;
}

// The observers live on without a document, so their destructors later find nothing to leave.
void ScoreDocument::DetachObservers()
{
    for (DocumentObserver** link = &gObservers; *link;)
    {
        DocumentObserver* o = *link;
        if (o->observed_ == this)
        {
            *link = o->nextObserver_;
            o->observed_ = nullptr;
            o->nextObserver_ = nullptr;
        }
        else
            link = &o->nextObserver_;
    }
}

void ScoreDocument::Notify(const DocumentNotice& notice)
{
    // The next link is read after the call, so an observer has to stay alive and in the list until
    // its DocumentChanged returns.
    for (DocumentObserver* o = gObservers; o; o = o->nextObserver_)
        if (o->observed_ == this)
            o->DocumentChanged(this, notice);
}

void ScoreDocument::Notify(DocumentChange change, ScoreView* origin)
{
    DocumentNotice notice;
    notice.change = change;
    notice.origin = origin;
    Notify(notice);
}
