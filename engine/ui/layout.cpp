/*
 * Turns the settings of groups and fitters into anchors, sizes and positions on rect transforms.
 * ApplyLayout walks down the tree, settling a node's own rect before its group reads it and
 * placing the children before descending into them. Both kinds of group gather children through
 * LayoutChildren, measure the block, shift it with AlignOffset and write each child through Place.
 * Offsets run right and down from the group's upper left until Place converts them. PreferredSize
 * measures in a similar way but writes nothing.
 */
#include "engine/ui/layout.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/ui/rect_transform.h"

namespace engine {

RectTransform* LayoutGroup::rectTransform() const { return dynamic_cast<RectTransform*>(transform()); }

std::vector<RectTransform*> LayoutGroup::LayoutChildren() const {
    std::vector<RectTransform*> out;
    // Inactive children are dropped here, so they take up neither a slot nor spacing.
    for (Transform* c : transform()->children())
        if (auto* r = dynamic_cast<RectTransform*>(c); r && c->gameObject()->activeSelf()) out.push_back(r);
    return out;
}

// With both anchors on one point the anchor span is zero, so sizeDelta is the full size whatever
// the parent measures. The position goes last because it is stored against the reference point the
// anchors give. It locates the pivot, not the corner: x 10, y 20, size 100 by 40 and a centred
// pivot give (60, -40).
void LayoutGroup::Place(RectTransform* child, float x, float y, float w, float h) {
    child->setAnchorMin({0, 1});
    child->setAnchorMax({0, 1});
    child->setSizeDelta({w, h});
    const Vector2 p = child->pivot();
    child->setAnchoredPosition({x + w * p.x, -y - h * (1 - p.y)});
}

namespace {
// Offset of a block of `used` in `room` for an alignment column/row (0, 1, 2).
float AlignOffset(int where, float room, float used) {
    // A block larger than the room gives a negative offset: room 100 and used 140 yield -20 here,
    // so it overhangs both sides equally, and -40 for the far edge.
    if (where == 1) return (room - used) * 0.5f;
    if (where == 2) return room - used;
    return 0;
}
}  // namespace

// Sums the children's current rects and ignores the control and expand flags. Three children 50
// wide with spacing 10 and padding 5 on each side need 150 + 20 + 10 = 180.
Vector2 HorizontalOrVerticalLayoutGroup::PreferredSize() const {
    float along = 0, across = 0;
    auto kids = LayoutChildren();
    for (RectTransform* c : kids) {
        Rect r = c->rect();
        along += vertical_ ? r.height : r.width;
        across = std::max(across, vertical_ ? r.width : r.height);
    }
    // size() is unsigned, so without this test an empty group would wrap to a huge gap count.
    if (kids.size() > 1) along += spacing * float(kids.size() - 1);
    float w = (vertical_ ? across : along) + float(padding.left + padding.right);
    float h = (vertical_ ? along : across) + float(padding.top + padding.bottom);
    return {w, h};
}

void HorizontalOrVerticalLayoutGroup::SetLayout() {
    RectTransform* self = rectTransform();
    if (!self) return;
    const Rect r = self->rect();
    const float innerW = r.width - float(padding.left + padding.right);
    const float innerH = r.height - float(padding.top + padding.bottom);
    auto kids = LayoutChildren();
    if (kids.empty()) return;
    const int n = static_cast<int>(kids.size());
    const float room = vertical_ ? innerH : innerW;
    const float acrossRoom = vertical_ ? innerW : innerH;
    // From here on the flags are read by axis: along is the stacking direction, across the other
    // one.
    const bool controlAlong = vertical_ ? childControlHeight : childControlWidth;
    const bool controlAcross = vertical_ ? childControlWidth : childControlHeight;
    const bool expandAlong = vertical_ ? childForceExpandHeight : childForceExpandWidth;
    const bool expandAcross = vertical_ ? childForceExpandWidth : childForceExpandHeight;
    std::vector<float> sizes(n), across(n);
    float used = spacing * float(n - 1);
    for (int i = 0; i < n; ++i) {
        Rect cr = kids[i]->rect();
        sizes[i] = vertical_ ? cr.height : cr.width;
        across[i] = vertical_ ? cr.width : cr.height;
        // Control without expand leaves the child at its current size; both flags are needed to
        // stretch it.
        if (controlAcross && expandAcross) across[i] = acrossRoom;
        used += sizes[i];
    }
    // Equal shares replace the measured sizes: room 320 with spacing 10 and three children gives
    // 100 each. If the gaps alone exceed the room, sizes stop at zero. Setting used to room makes
    // the alignment offset zero, so the row starts at the padding.
    if (controlAlong && expandAlong && n > 0) {
        float each = (room - spacing * float(n - 1)) / float(n);
        for (float& s : sizes) s = std::max(0.f, each);
        used = room;
    }
    // The alignment value is read as a cell of a 3 by 3 table, row by row: 5 means column 2, row
    // 1.
    const int anchor = static_cast<int>(childAlignment);
    const int column = anchor % 3, row = anchor / 3;
    float pos = AlignOffset(vertical_ ? row : column, room, used);
    for (int i = 0; i < n; ++i) {
        // The block is aligned once along the axis, but each child is aligned on its own across
        // it.
        float acrossPos = AlignOffset(vertical_ ? column : row, acrossRoom, across[i]);
        float x = float(padding.left) + (vertical_ ? acrossPos : pos);
        float y = float(padding.top) + (vertical_ ? pos : acrossPos);
        Place(kids[i], x, y, vertical_ ? across[i] : sizes[i], vertical_ ? sizes[i] : across[i]);
        pos += sizes[i] + spacing;
    }
}

void GridLayoutGroup::GridShape(int count, int& columns, int& rows) const {
    columns = rows = 0;
    // An empty grid is 0 by 0, which callers must handle before dividing by either count.
    if (count <= 0) return;
    RectTransform* self = rectTransform();
    const float innerW = self ? self->rect().width - float(padding.left + padding.right) : 0;
    const float innerH = self ? self->rect().height - float(padding.top + padding.bottom) : 0;
    // Keeps the divisions below from meeting a zero or negative count.
    const int fixed = std::max(1, constraintCount);
    switch (constraint) {
        case GridConstraint::FixedColumnCount:
            // Capped at the child count so that alignment and preferred size cover used cells
            // only. The rows round up: 7 children in 3 columns take 3 rows.
            columns = std::min(fixed, count);
            rows = (count + fixed - 1) / fixed;
            return;
        case GridConstraint::FixedRowCount:
            rows = std::min(fixed, count);
            columns = (count + fixed - 1) / fixed;
            return;
        case GridConstraint::Flexible: {
            float step = cellSize.x + spacing.x;
            // N columns have N - 1 gaps, so one spacing is added to the width before dividing; the
            // small extra absorbs float rounding. Width 320, cell 100 and spacing 10 give 330.001
            // / 110, hence 3. A step of zero or less puts all children in one row.
            int fit = step > 0 ? int(std::floor((innerW + spacing.x + 0.001f) / step)) : count;
            // A rect narrower than one cell still gets one column, which also keeps the next
            // division valid.
            columns = std::clamp(fit, 1, count);
            rows = (count + columns - 1) / columns;
            (void)innerH;
            return;
        }
    }
}

Vector2 GridLayoutGroup::PreferredSize() const {
    int columns = 0, rows = 0;
    // For a flexible grid the shape, and so the height returned, depends on the group's current
    // width.
    GridShape(static_cast<int>(LayoutChildren().size()), columns, rows);
    float w = float(columns) * cellSize.x + float(std::max(0, columns - 1)) * spacing.x;
    float h = float(rows) * cellSize.y + float(std::max(0, rows - 1)) * spacing.y;
    return {w + float(padding.left + padding.right), h + float(padding.top + padding.bottom)};
}

void GridLayoutGroup::SetLayout() {
    RectTransform* self = rectTransform();
    if (!self) return;
    auto kids = LayoutChildren();
    const int n = static_cast<int>(kids.size());
    int columns = 0, rows = 0;
    GridShape(n, columns, rows);
    // Past this point there is at least one child, so columns and rows are both 1 or more.
    if (columns <= 0) return;
    const Rect r = self->rect();
    const float innerW = r.width - float(padding.left + padding.right);
    const float innerH = r.height - float(padding.top + padding.bottom);
    const float usedW = float(columns) * cellSize.x + float(columns - 1) * spacing.x;
    const float usedH = float(rows) * cellSize.y + float(rows - 1) * spacing.y;
    const int anchor = static_cast<int>(childAlignment);
    const float ox = float(padding.left) + AlignOffset(anchor % 3, innerW, usedW);
    const float oy = float(padding.top) + AlignOffset(anchor / 3, innerH, usedH);
    // Row by row (fixed rows fill column by column).
    const bool byColumn = constraint == GridConstraint::FixedRowCount;
    for (int i = 0; i < n; ++i) {
        // Child 3 lands in column 1, row 1 when filling by column with 2 rows, and in column 0,
        // row 1 when filling by row with 3 columns.
        int col = byColumn ? i / rows : i % columns;
        int row = byColumn ? i % rows : i / columns;
        Place(kids[i], ox + float(col) * (cellSize.x + spacing.x), oy + float(row) * (cellSize.y + spacing.y), cellSize.x,
              cellSize.y);
    }
}

void AspectRatioFitter::SetLayout() {
    auto* self = dynamic_cast<RectTransform*>(transform());
    // The ratio is used as a divisor below, so zero, negative and non-finite values leave the rect
    // untouched.
    if (!self || aspectRatio <= 0 || !std::isfinite(aspectRatio)) return;
    Rect r = self->rect();
    auto* parent = dynamic_cast<RectTransform*>(self->parent());
    Rect pr = parent ? parent->rect() : Rect{};
    switch (aspectMode) {
        case AspectMode::None: return;
        case AspectMode::WidthControlsHeight: self->SetSizeWithCurrentAnchors(1, r.width / aspectRatio); return;
        case AspectMode::HeightControlsWidth: self->SetSizeWithCurrentAnchors(0, r.height * aspectRatio); return;
        case AspectMode::FitInParent:
        case AspectMode::EnvelopeParent: {
            if (!parent || pr.height <= 0) return;
            bool wide = pr.width / pr.height > aspectRatio;
            bool fit = aspectMode == AspectMode::FitInParent;
            // Height decides when a wide parent is fitted or a narrow one enveloped; otherwise
            // width does. For a 400 by 200 parent and ratio 1, fitting gives 200 by 200 and
            // enveloping 400 by 400.
            float w = (wide == fit) ? pr.height * aspectRatio : pr.width;
            float h = (wide == fit) ? pr.height : pr.width / aspectRatio;
            // Anchors meeting at the centre make sizeDelta the whole size, and the zero offset
            // puts the pivot on the parent's centre.
            self->setAnchorMin({0.5f, 0.5f});
            self->setAnchorMax({0.5f, 0.5f});
            self->setSizeDelta({w, h});
            self->setAnchoredPosition({0, 0});
            return;
        }
    }
}

// Needs a non-null root; an inactive object ends the walk for its whole subtree. The fitter runs
// before the group on the same object because the group reads the rect it sets. A fitter on a
// child runs after the parent's group has placed that child, so the group sees the new size only
// on the next call.
void ApplyLayout(Transform* root) {
    GameObject* go = root->gameObject();
    if (!go->activeInHierarchy()) return;
    if (auto* r = dynamic_cast<RectTransform*>(root)) r->Sync();
    if (auto* f = go->GetComponent<AspectRatioFitter>(); f && f->enabled()) f->SetLayout();
    if (auto* g = go->GetComponent<LayoutGroup>(); g && g->enabled()) g->SetLayout();
    for (Transform* c : root->children()) ApplyLayout(c);
}

}  // namespace engine
