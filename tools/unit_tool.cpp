/*
 * Opens the unit, runs one of two screens on it and releases it when run_unit_tool returns. A
 * failed open leaves count at 0 and analyzer empty, so count is checked before a screen is chosen.
 */
#include "tools/unit_tool.h"

#include <new>

#include "platform/console.h"
#include "settings/settings.h"
#include "settings/unit_port.h"
#include "ui/console_helpers.h"
#include "ui/manipulators.h"
#include "tools/unit_information.h"
#include "tools/voltmeter.h"

namespace zel {

UnitTool::UnitTool() {
  con() << in_colour(7);
  count = 0;
  analyzer = open_analyzer();
  if (analyzer->report_open_status() == -1)
    analyzer.reset();
  else
    count = 1;
}

UnitTool::~UnitTool() = default;

void run_unit_tool(int key) {
  std::unique_ptr<UnitTool> tool;
  try {
    tool = std::make_unique<UnitTool>();
  } catch (const std::bad_alloc&) {
    con() << "Insufficient memory to run voltmeter.\n";
    hit_any_key(PauseMode::Arm);
    return;
  }
  if (tool->count == 0) {
    con() << "\nUnable to start voltmeter/about screen.\n";
    hit_any_key(PauseMode::Arm);
    return;
  }
  // Every key but 'v' leads to the information screen.
  if (key == 'v')
    run_voltmeter(*tool);
  else
    show_unit_information(*tool);
}

}  // namespace zel
