#pragma once
// Layout groups and the aspect-ratio fitter. Root canvases apply them every
// frame, parents before children, before drawing and raycasts.
//
// A layout group places its active children (those with rect transforms)
// inside its rect less `padding`: horizontal left to right, vertical top to
// bottom, grid in rows of cells from the upper left. Children keep their own
// sizes unless the group controls them (grid cells always do); the block of
// children sits in the padded rect by `childAlignment`. Children are
// anchored to the group's upper left. Main thread only.

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/gui/gui.h"

namespace engine {

class RectTransform;

struct RectOffset {
    int left = 0, right = 0, top = 0, bottom = 0;
};

class LayoutGroup : public Behaviour {
public:
    RectOffset padding;
    TextAnchor childAlignment = TextAnchor::UpperLeft;
    // Places the children now.
    virtual void SetLayout() = 0;
    // Size the children need, padding included (for a content rect).
    virtual Vector2 PreferredSize() const = 0;

protected:
    LayoutGroup() = default;
    LayoutGroup(const LayoutGroup&) = default;
    RectTransform* rectTransform() const;
    // Active rect-transform children in sibling order.
    std::vector<RectTransform*> LayoutChildren() const;
    // Puts `child`'s rect with its upper left at (x, -y) from the group's
    // upper left, sized (w, h).
    static void Place(RectTransform* child, float x, float y, float w, float h);
};

class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
public:
    float spacing = 0;
    bool childControlWidth = false;
    bool childControlHeight = false;
    bool childForceExpandWidth = false;
    bool childForceExpandHeight = false;
    void SetLayout() override;
    Vector2 PreferredSize() const override;

protected:
    explicit HorizontalOrVerticalLayoutGroup(bool vertical) : vertical_(vertical) {}
    HorizontalOrVerticalLayoutGroup(const HorizontalOrVerticalLayoutGroup&) = default;

private:
    bool vertical_;
};

class HorizontalLayoutGroup final : public HorizontalOrVerticalLayoutGroup {
    ENGINE_COMPONENT(HorizontalLayoutGroup)
public:
    HorizontalLayoutGroup() : HorizontalOrVerticalLayoutGroup(false) {}
    HorizontalLayoutGroup(const HorizontalLayoutGroup&) = default;
};

class VerticalLayoutGroup final : public HorizontalOrVerticalLayoutGroup {
    ENGINE_COMPONENT(VerticalLayoutGroup)
public:
    VerticalLayoutGroup() : HorizontalOrVerticalLayoutGroup(true) {}
    VerticalLayoutGroup(const VerticalLayoutGroup&) = default;
};

enum class GridConstraint { Flexible, FixedColumnCount, FixedRowCount };

class GridLayoutGroup final : public LayoutGroup {
    ENGINE_COMPONENT(GridLayoutGroup)

public:
    GridLayoutGroup() = default;
    GridLayoutGroup(const GridLayoutGroup&) = default;

    Vector2 cellSize{100, 100};
    Vector2 spacing{0, 0};
    GridConstraint constraint = GridConstraint::Flexible;
    int constraintCount = 2;

    // Columns and rows for `count` children in the current rect.
    void GridShape(int count, int& columns, int& rows) const;
    void SetLayout() override;
    Vector2 PreferredSize() const override;
};

enum class AspectMode { None, WidthControlsHeight, HeightControlsWidth, FitInParent, EnvelopeParent };

class AspectRatioFitter final : public Behaviour {
    ENGINE_COMPONENT(AspectRatioFitter)

public:
    AspectRatioFitter() = default;
    AspectRatioFitter(const AspectRatioFitter&) = default;
    AspectMode aspectMode = AspectMode::None;
    float aspectRatio = 1;  // width / height
    void SetLayout();
};

// Applies every enabled layout group and fitter below `root`, parents first.
void ApplyLayout(Transform* root);

}  // namespace engine
