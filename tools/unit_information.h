// The unit information screen: model, serial number, A/D width,
// microcontroller revision, the fan option and each channel's input ranges
// with their resolution.
#pragma once

namespace zel {

class UnitTool;

// Leaves both channels in the high range; the page stays until a key.
void show_unit_information(UnitTool& tool);

}  // namespace zel
