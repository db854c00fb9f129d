// One connected unit. Building it opens and probes the port, resets the
// unit, loads and checks the calibration, configures the A/D converter and
// prepares the voltage ranges; destroying it leaves the unit with the
// default control word, so no load or charger stays on between actions.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "measure/charge_load.h"
#include "platform/exit.h"

namespace zel {

// What the battery test learns about the unit when it establishes
// communication with it.
struct UnitDescription {
  int communication = 0;                  // 1: the unit answered and is powered
  std::array<int, 2> channel_present{0, 0};
};

// The zero threshold of a measured load current: readings at or below it
// count as no current (the calibration's own tolerance of a load step).
constexpr float LOAD_CURRENT_ZERO_MA = 10.0f;

class Analyzer : public ChargeLoadInterface {
 public:
  explicit Analyzer(const PortRequest& request);
  ~Analyzer() override;

  // 0 when open_status is 0, else -1 after printing why.
  int report_open_status() const;
  int reset_analyzer(int keep);

  // Resets the unit and tells whether it answers and is powered.
  UnitDescription establish_communication();
  // The answer of the unit-type query: above 3 a unit can measure its
  // charge current; this unit's firmware answers 1.
  int unit_type() const { return microcontroller_revision(); }
  // "on.", "off." or, without a fan, "not available.", each with its line end.
  std::string fan_state_text() const;
  // No calibration line configures an external temperature sensor.
  bool has_external_temperature(int ch) const { return (void)ch, false; }

  std::int16_t open_status = 0;
  std::string expected_model;
  // The external units the start-up found per channel (-1 none), for the
  // settings to record.
  std::array<int, 2> access_ad{-1, -1};

 private:
  CleanupHandle default_word_on_exit_;
};

// The texts report_open_status prints.
extern const char* const OPEN_PORT_MESSAGE;
extern const char* const NO_CALIBRATION_MESSAGE;
extern const char* const BAD_CALIBRATION_MESSAGE;

}  // namespace zel
