#include "measure/analyzer.h"

#include "link/control_word.h"
#include "link/line_protocol.h"
#include "platform/console.h"

namespace zel {

const char* const OPEN_PORT_MESSAGE =
    "Unable to open communications port.\nCheck that you have the correct port settings in the "
    "Setup menu,\nthen try again.\n";
const char* const NO_CALIBRATION_MESSAGE =
    "No calibration file.\nCheck that your calibration file is in the current directory,\nor is "
    "stored with the ZEL executable file.\nIf not found, copy it from your distribution "
    "diskette\ninto your ZEL executable subdirectory (see your owners manual).\n";
const char* const BAD_CALIBRATION_MESSAGE =
    "Bad calibration file.\nYour calibration file is corrupted,\ncopy a new copy of it from your "
    "distribution diskette\n";

Analyzer::Analyzer(const PortRequest& request) : ChargeLoadInterface(request) {
  // The port's messages come first, as the user would have seen them.
  if (!port_messages.empty()) con() << port_messages << std::flush;
  if (status == 1) {
    open_status = -1;
    return;
  }
  // Whatever way the program ends while the unit is open, it gets its
  // default control word: no load or charger stays on.
  default_word_on_exit_ = on_exit_cleanup([] {
    hold_control(HoldOp::Reset);
    reset_lines();
    write_sp(DEFAULT_CONTROL_WORD);
  });
  expected_model = "VEREVI";
  reset_analyzer(0);
  // Only the simulated unit carries its own calibration, for when no
  // ZEL.CAL is found; a real unit never falls back to one.
  std::string own;
  if (LinePort* p = current_line_port()) own = p->factory_calibration();
  CalFileSource source;
  if (!own.empty()) source = [own] { return own; };
  int loaded = cal.load_calibration(source);
  if (loaded == 1 || loaded == 2) {
    open_status = -2;
    return;
  }
  if (cal.check_calibration() != 0) {
    open_status = -3;
    return;
  }
  // No external unit can be configured: both states are -1.
  access_ad = {-1, -1};
  configure_ad(cal.measured.ad_bits, cal.measured.extended_ad);
  reset_measurement();
  for (int k = 0; k < 2; ++k) measure_battery(k, RangeMode::SetThresholds, 0);
}

Analyzer::~Analyzer() = default;

int Analyzer::report_open_status() const {
  switch (open_status) {
    case 0:
      return 0;
    case -1:
      con() << OPEN_PORT_MESSAGE;
      break;
    case -2:
      con() << NO_CALIBRATION_MESSAGE;
      break;
    default:
      con() << BAD_CALIBRATION_MESSAGE;
      break;
  }
  return -1;
}

int Analyzer::reset_analyzer(int keep) {
  reset_charge_state();
  int r = reset_unit(keep);
  if (r != 0) return r;
  if (ad_bits != 0) reset_measurement();
  return 0;
}

UnitDescription Analyzer::establish_communication() {
  UnitDescription d;
  if (open_status != 0) return d;
  if (reset_analyzer(0) == 0 && unit_powered()) {
    d.communication = 1;
    d.channel_present = {1, 1};  // a VEREVI has both channels
  }
  return d;
}

std::string Analyzer::fan_state_text() const {
  if (cal.measured.fan_installed != 1) return "not available.\n";
  return (read_sp(1) & FAN_MASK) ? "on.\n" : "off.\n";
}

}  // namespace zel
