#pragma once
// The sample UI templates as template-node JSON (engine/assets/
// template_serialization.h), laid out for a 1080x1920 design screen:
// - "SamplePanel": the sample module's window (HotFix_Project.SampleUi) in
//   the resource package, a panel over the lower part of the screen with
//   every control and widget of the UI layer and Chinese labels;
// - "CommonConfirm": the built-in confirmation dialog.

#include <nlohmann/json.hpp>

namespace content_builder {

nlohmann::json SamplePanelTemplate();
nlohmann::json CommonConfirmTemplate();

}  // namespace content_builder
