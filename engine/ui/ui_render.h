#pragma once
// The UI layer's drawing and the canvas walk shared with raycasts.
// UI layer internal.

#include <vector>

namespace engine {
class Canvas;
class Graphic;
}  // namespace engine

namespace engine::ui_detail {

// Sets the graphics layer's UI passes (once per process).
void InstallPasses();
// Enabled graphics of active objects under `canvas`, in draw order.
void CollectGraphics(Canvas& canvas, std::vector<Graphic*>& out);
// Draws one root canvas into the bound target.
void DrawCanvas(Canvas& canvas);
// Draw calls made by the last DrawCanvas (tests and benchmarks).
int lastDrawCalls();

}  // namespace engine::ui_detail
