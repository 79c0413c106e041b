/*
 * Gives the model, for each object type listed here, an entry it can use to create such an object.
 * Kinds that take the document go through KindWithDocument and those that need nothing but memory
 * through KindFromMemory. The arrow marker brings a factory of its own, because its start column
 * has to be looked up in the document first.
 */
#include "text/TextKinds.h"

#include "model/ObjectKinds.h"
#include "model/ObjectTypes.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "text/ArrowMarkerObject.h"
#include "text/BoxObject.h"
#include "text/ChordSymbolObject.h"
#include "text/EllipseObject.h"
#include "text/LineObject.h"
#include "text/PageMarginObject.h"
#include "text/PictureObject.h"
#include "text/StaffLabelObject.h"
#include "text/TextLineObject.h"
#include "text/TextObject.h"

namespace
{
// An arrow marker starts on the column of the first staff's first measure.
ScoreObject* ConstructArrowMarker(void* memory, ScoreDocument* document)
{
    // Either lookup may come back empty; the marker is then built with a null column instead of
    // being refused.
    const Staff* first = document->StaffAt(1);
    const StaffMeasure* measure = first ? first->MeasureAt(1) : nullptr;
    return ArrowMarkerObject::ConstructForFactory(memory, measure ? measure->column : nullptr);
}
} // namespace

void RegisterTextKinds()
{
    namespace T = ObjectType;
    RegisterObjectKind(T::Text, KindWithDocument<TextObject>());
    RegisterObjectKind(T::TextLine, KindWithDocument<TextLineObject>());
    RegisterObjectKind(T::StaffLabel, KindWithDocument<StaffLabelObject>());
    RegisterObjectKind(T::ChordSymbol, KindWithDocument<ChordSymbolObject>());
    RegisterObjectKind(T::Ellipse, KindFromMemory<EllipseObject>());
    RegisterObjectKind(T::PageMargin, KindFromMemory<PageMarginObject>());
    RegisterObjectKind(T::Line, KindFromMemory<LineObject>());
    RegisterObjectKind(T::Box, KindFromMemory<BoxObject>());
    RegisterObjectKind(T::Picture, KindFromMemory<PictureObject>());
    // The entry is spelled out here so that it can name the factory that finds the column.
    RegisterObjectKind(T::ArrowMarker,
                       {sizeof(ArrowMarkerObject), ConstructArrowMarker, KindPrototype<ArrowMarkerObject>});
}
