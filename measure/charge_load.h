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


class ChargeLoadInterface : public AdInterface {
 public:
  explicit ChargeLoadInterface(const PortRequest& request);

  void reset_charge_state();
  std::uint16_t nearest_load_current(int ch, unsigned request_ma) const;
  int load_index_of(int ch, unsigned current_ma) const;
  // kind 1: by index; kind 2: by mA.
  int set_load(int ch, int kind, unsigned value);
  // kind 1 index, 2 ideal mA, 3 measured mA, 4 the battery current now.
  float load_setting(int ch, int kind);
  // kind 1: a code; 2 and 3: mA with the ideal or measured source current.
  int set_charge(int ch, int kind, unsigned value);
  // kind 1 code, 2 and 3 mA (ideal, measured), 4 always 0, 5 high-current index.
  float charge_setting(int ch, int kind) const;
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
