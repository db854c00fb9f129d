// Charger and load control in milliamperes: the 16 calibrated load steps of
// each channel, and the one charge source the two channels share. A channel
// charges full on, not at all, or for a share of the time, in an interleaved
// pattern that never has both chargers on in the same tick. High-current
// charging of a channel borrows its partner's load circuit.
#pragma once

#include <array>
#include <cstdint>

#include "link/channels.h"
#include "measure/ad_interface.h"
#include "measure/charge_codes.h"

namespace zel {


enum class LoadBy { Index = 1, Current = 2 };  // set_load: by index or by mA
enum class LoadQuery {
  Index = 1,           // the load index
  IdealMa = 2,         // its ideal current
  MeasuredMa = 3,      // its measured current
  BatteryCurrent = 4,  // the battery current measured now
};
// set_charge: a code, or mA with the ideal or the measured source current.
enum class ChargeBy { Code = 1, IdealMa = 2, MeasuredMa = 3 };
enum class ChargeQuery {
  Code = 1,
  IdealMa = 2,
  MeasuredMa = 3,
  Measured = 4,          // the unit cannot measure its charge current: 0
  HighCurrentIndex = 5,
};

class ChargeLoadInterface : public AdInterface {
 public:
  explicit ChargeLoadInterface(const PortRequest& request);

  void reset_charge_state();
  std::uint16_t nearest_load_current(int ch, unsigned request_ma) const;
  int load_index_of(int ch, unsigned current_ma) const;
  int set_load(int ch, LoadBy kind, unsigned value);
  float load_setting(int ch, LoadQuery kind);
  int set_charge(int ch, ChargeBy kind, unsigned value);
  float charge_setting(int ch, ChargeQuery kind) const;
  void share_charger(int ch, unsigned code);

  std::array<std::uint16_t, 2> charge_code{0, 0};
  std::array<std::int16_t, 2> high_current_index{-1, -1};

  // The shared source's full scale in code units (unset, -1, until a charge
  // was first set to 0) and the place in the interleaving pattern. Both
  // channels' chargers share them through this one object.
  unsigned ISource = static_cast<unsigned>(-1);
  std::int16_t share_counter = 0;
  void reset_sharing();
  // The next value of the interleaving pattern of period n.
  int next_share_value(int n);
};

}  // namespace zel
