/*
 * Gives BoxObject a second shape by passing its own type id to the base constructor and overriding
 * insertion, property editing, cloning, drawing and the move-handle kind, while the rest of the
 * behaviour stays the box's.
 */
#pragma once
// An ellipse: the one inscribed in a box, with the box's data and editing.
#include "text/BoxObject.h"

class EllipseObject : public BoxObject
{
  public:
    static constexpr std::uint32_t kTypeId = ObjectType::Ellipse;

    EllipseObject() : BoxObject(ObjectType::Ellipse) {}
    // Builds in memory the caller supplies; null memory yields null without running the
    // constructor.
    static EllipseObject* ConstructForFactory(void* memory)
    {
        return memory ? new (memory) EllipseObject() : nullptr;
    }

    ScoreObject* Insert(ScoreView* view, ObjectValue, ObjectValue ownerKind,
                        ObjectValue) override;
    int EditProperties(ObjectValue view, ObjectValue) override;
    ScoreObject* Clone(ScoreDocument*, ScoreDocument* document) override;
    void DrawInto(ScoreView* view, win::RECT* bounds) override;
    int MoveHandleKind() const override;
};

extern EllipseObject gEllipseDefaults;

int EllipseToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                       win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
