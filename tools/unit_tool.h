// The small wrapper the voltmeter and the unit information screen run on:
// the unit's Analyzer, when it opened, and the count of usable units.
#pragma once

#include <cstdint>
#include <memory>

#include "measure/analyzer.h"

namespace zel {

class UnitTool {
 public:
  // Opens the Analyzer on the settings' port; a unit that does not open is
  // reported here and not kept.
  UnitTool();
  // Destroying the Analyzer sends the unit its default control word.
  ~UnitTool();
  UnitTool(const UnitTool&) = delete;
  UnitTool& operator=(const UnitTool&) = delete;

  std::unique_ptr<Analyzer> analyzer;
  std::uint16_t count = 0;  // usable units: 0 or 1
};

// The main menu's 'v' (voltmeter) and 'i' (unit information): builds the
// UnitTool, reports when it cannot, runs the tool and destroys it.
void run_unit_tool(int key);

}  // namespace zel
