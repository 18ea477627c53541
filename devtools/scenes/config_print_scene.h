#pragma once
// The "ConfigPrint" development scene: the record printer on a full screen.
// Four type switches (appearance on at start, the printer's own start type),
// the record name field and the print button at the top, the printed lines
// in a scroll view below. Main thread only.

namespace stage {

class ConfigPrint;

// Builds the scene's objects into the active scene; returns the printer.
ConfigPrint* BuildConfigPrintScene();

}  // namespace stage
