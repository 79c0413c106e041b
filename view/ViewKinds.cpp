#include "view/ViewKinds.h"

#include "model/ObjectKinds.h"
#include "model/ObjectTypes.h"
#include "view/MarqueeObject.h"
#include "view/StaffFocusObject.h"
#include "view/ZoomMarqueeObject.h"

void RegisterViewKinds()
{
    // The views' own objects are made by the views: prototypes only.
    RegisterObjectKind(ObjectType::StaffFocus, PrototypeKind<StaffFocusObject>());
    RegisterObjectKind(ObjectType::ZoomMarquee, PrototypeKind<ZoomMarqueeObject>());
    RegisterObjectKind(ObjectType::Marquee, PrototypeKind<MarqueeObject>());
}
