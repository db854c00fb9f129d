// One battery test (menu 'b') or charge-only run (menu 'j'): the unit, the
// channels taking part, the monitors' per-unit-channel records, the extra
// values recorded, the task timers and the message line. The set-up fills
// it, the main loop drives it, the channel engine steps each position.
//
// Positions and unit channels are kept apart everywhere: position(p) is
// Active[p], a position (0 .. chan_count - 1), position(p).channel the unit
// channel it uses; unit_aux(k) is aux[k], indexed by unit channel. A test
// on the unit's second channel alone has position 0 holding channel 1.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "battery_run/results_writer.h"
#include "battery_run/run_screen.h"
#include "link/channels.h"
#include "measure/analyzer.h"
#include "profile/battery_profile.h"
#include "profile/profile_holder.h"
#include "ui/constants.h"

namespace zel {

// Cycle states of a position.
enum CycleState : std::int16_t {
  STATE_DISCHARGE = 0,
  STATE_RECOVERY = 1,
  STATE_QUICK = 2,
  STATE_STANDARD = 3,
  STATE_TRICKLE = 4,
  STATE_DONE = 5,
};

// Marks of the voltage values.
constexpr float NO_READING = -1.0f;     // a failed reading
constexpr float EMPTY_SLOT = -2.0f;     // an unused slot of the voltage ring
constexpr float NO_TEMPERATURE = -1000.0f;
constexpr float HEAT_SINK_UNREAD = 1000.0f;
constexpr int VOLTAGE_RING_SIZE = 30;
constexpr std::size_t RESULTS_NAME_CHARS = 80;  // what the user can type

constexpr std::array<float, VOLTAGE_RING_SIZE> empty_voltage_ring() {
  std::array<float, VOLTAGE_RING_SIZE> ring{};
  for (float& v : ring) v = EMPTY_SLOT;
  return ring;
}

// Net battery quantities of a position, recomputed by compute_battery_state.
struct BatteryState {
  float voltage = 0;   // V; 0 when the reading failed
  float i_charge = 0;  // mA, only in quick, standard and trickle charge
  float i_load = 0;    // mA, <= 0, only in discharge
  float i_sense = 0;   // mA, <= 0, the voltage sense input(s)
  float i_rload = 0;   // mA, <= 0, the profile's resistive load in discharge
  float current = 0;   // mA, positive into the battery
  float power = 0;     // W
};

// One requested cycle's results.
struct CycleRecord {
  std::unique_ptr<CycleRecord> next;
  std::int16_t number = 0;  // 1 .. cycles
  float dis_capacity = 0;     // mAh
  float dis_energy = 0;       // W s
  float dis_avg_voltage = 0;  // V
  float dis_avg_current = 0;  // mA
  std::uint32_t dis_time = 0;  // s
  bool dis_complete = false;  // the discharge reached the cutoff
  float chg_capacity = 0;     // mAh, quick plus standard charge
  float chg_avg_voltage = 0;  // V
  std::uint32_t chg_time = 0;  // s
  bool chg_complete = false;  // the standard charge ended normally

  // A list of thousands of cycles is freed one record at a time, not by
  // recursion.
  ~CycleRecord() {
    std::unique_ptr<CycleRecord> rest = std::move(next);
    while (rest) rest = std::move(rest->next);
  }
};

// The quick charge's slope tracking.
struct InflectionTracker {
  float v_avg = 0;
  std::uint32_t t_avg = 0;
  float v_prev = 0;
  std::uint32_t t_prev = 0;
  float reserved = 0;
  std::uint32_t t_prev2 = 0;
  float slope_f = 0;  // V/s, filtered
  float slope_x = 0;  // the extreme the search stands at
  std::int16_t infl_phase = 0;  // 0.. searching the minimum, 100.. the maximum, 200 found
};

struct ActiveChannel {
  std::unique_ptr<ProfileHolder> profile_owner;
  BatteryProfile* BP = nullptr;  // inside profile_owner
  std::string bp_answer;  // the profile file name as the user answered it
  std::int16_t channel = NUM_CHAN;  // unit channel; NUM_CHAN until chosen
  float voltage = 0;  // V; NO_READING after a failed reading
  std::string status_text;  // the measurement's marker, "*OV" over voltage (6 characters)
  // Accounting of the phase. Sums and capacities are doubles so that a
  // test of weeks keeps its precision.
  double sum_v_dt = 0;
  double sum_i_dt = 0;
  double cap_state = 0;  // mAh
  double energy = 0;     // W s
  std::uint32_t sum_dt = 0;
  double raw_v_sum = 0;
  std::uint32_t raw_dt = 0;
  std::uint32_t last_calc = 0;
  double rec_v_sum = 0;
  std::uint32_t rec_dt = 0;
  double float_v_sum = 0;
  std::uint32_t float_dt = 0;
  float cutoff = 0;  // V per cell; with n_cells 1 the total cutoff
  std::uint32_t ad_errors = 0;
  std::uint16_t iload = 0;        // mA
  std::uint16_t i_charge_set = 0;  // mA
  std::uint16_t n_cells = 0;
  std::uint16_t cycles = 1;
  float peak_voltage = -2.0f;
  std::uint16_t write_period = 0;  // s
  std::unique_ptr<BatteryState> bs;
  std::unique_ptr<CycleRecord> cycle_list;
  CycleRecord* cycle_current_ptr = nullptr;
  CycleState state = STATE_DONE;
  std::int16_t combined = NEITHER;  // the other unit channel of a combined pair
  bool charger_off_during_ad = false;
  std::uint32_t t_discharge = 0, t_recovery = 0, t_quick = 0, t_standard = 0, t_trickle = 0,
                t_done = 0;
  InflectionTracker infl;
  std::int16_t ring_index = 0;
  std::array<float, VOLTAGE_RING_SIZE> voltage_ring = empty_voltage_ring();
  std::int16_t ext_amp_unit = 0;
  std::int16_t ext_switch_unit = 0;
  float battery_temp = NO_TEMPERATURE;
  // The position's latest reading failed (counted as an A/D error).
  bool reading_failed = false;
  // Readings in a row that say the unit does something else than its
  // control word tells it; the channel was switched off for it.
  std::uint16_t disobeyed_readings = 0;
  bool disobeyed = false;
};

// The safety monitors' record of one unit channel.
struct ChannelAux {
  float heat_sink_temp = HEAT_SINK_UNREAD;  // °C
  std::int16_t temp_limit = 0;       // °C
  std::int16_t limit_countdown = -1; // s; -1 idle
  float unit_voltage = 0;            // V, the channel's own last reading
  float load_power = 0;              // W
};

// Kinds of the additional channels (the kind name table).
constexpr std::int16_t ADD_TEMPERATURE = 1;
constexpr std::int16_t ADD_CURRENT = 2;
constexpr std::int16_t ADD_SLOPE = 3;
constexpr std::int16_t ACHAN_SENSOR = 0x80;  // kind 1: unit channel | 0x80

struct AdditionalChannel {
  std::int16_t kind = 0;
  std::int16_t achan = 0;  // kind 1: unit channel | 0x80; kinds 2, 3: a position
};

// A shared charge current that falls between two steps of the chargers'
// pulse pattern (1/64 of the source each): the engine alternates the
// channel between the two steps, so that over time the pack gets the
// current asked for.
struct ChargeDither {
  double ticks = 0;     // ticks of the pattern period wanted; 0: no dithering
  double error = 0;     // tick-seconds given too few (> 0) or too many (< 0)
  std::uint16_t code = 0;  // the code the dither set last
};

// A periodic task of the main loop.
struct TaskTimer {
  std::uint32_t period = 0;       // s; 0 never runs
  std::uint32_t accumulator = 0;  // s since it last ran
};

struct TaskTimers {
  TaskTimer state, display, calc, write, float_task, over_x;
  std::uint16_t write_counter = 0;  // 0..9: every tenth reading line is committed
};

class BatteryTest {
 public:
  // Clears the console and opens the unit on the settings' port; ok says
  // whether it opened.
  explicit BatteryTest(bool just_charge);
  ~BatteryTest();
  BatteryTest(const BatteryTest&) = delete;
  BatteryTest& operator=(const BatteryTest&) = delete;

  bool ok = false;
  bool just_charge = false;
  std::unique_ptr<Analyzer> analyzer;
  std::array<ActiveChannel, NUM_CHAN> Active;
  std::array<ChannelAux, NUM_CHAN> aux;
  std::int16_t chan_count = 0;
  std::array<AdditionalChannel, NUM_ADDITIONAL> additional{};
  std::int16_t num_additional_chan = 0;
  bool esc_pending = false;
  bool fan_present = false;
  bool fan_on = false;
  std::uint16_t load_step = 0;  // mA
  bool high_current = false;
  std::uint32_t elapsed = 0;  // whole seconds since the test started
  UnitDescription unit;
  std::int16_t msg_timeout = 0;   // s
  // A person at the keys reads the message at least until this real time
  // (platform person_deadline), however fast the clock runs; 0: no person.
  std::int64_t msg_read_until = 0;
  std::int16_t msg_priority = 0;  // 0 none
  bool first_pass = true;
  bool sound_on = true;
  std::uint32_t idle_count = 0;
  std::string results_name;  // "nul" for Just Charge
  std::int16_t last_trickle = -1;
  TaskTimers timers;
  // The main loop's clock: the monotonic microsecond at which elapsed was
  // 0, the last acting pass (every second timer tick), the elapsed seconds
  // of the previous new second.
  std::int64_t start_us = 0;
  std::int64_t last_pass = -1;
  std::uint32_t prev_elapsed = 0;
  // The unit was found switched off; when it is powered again it gets the
  // control word in force, so every position goes on where it was.
  bool unit_was_off = false;
  // Indexed by unit channel.
  std::array<ChargeDither, NUM_CHAN> charge_dither{};

  // The results file of this test (a null sink for Just Charge), and the
  // writer that formats every line of it.
  ResultsFile results;
  ResultsWriter writer{results};
  // The live screen and its pages; none in tests of the engine alone.
  std::unique_ptr<RunScreen> screen;

  Analyzer& unit_analyzer() { return *analyzer; }

  // A position of the test (0 .. chan_count - 1), and the monitors' record
  // of a unit channel (0, 1): the two numberings never mix.
  ActiveChannel& position(int p) { return Active[static_cast<std::size_t>(p)]; }
  const ActiveChannel& position(int p) const { return Active[static_cast<std::size_t>(p)]; }
  ChannelAux& unit_aux(int channel) { return aux[static_cast<std::size_t>(channel)]; }
  const ChannelAux& unit_aux(int channel) const { return aux[static_cast<std::size_t>(channel)]; }

  // --- the message line and the alarm --------------------------------------

  // Writes text on the message line and takes its priority and lifetime.
  // Callers apply their own rule ("shown when msg_priority <= n") first.
  void show_message(const std::string& text, int priority, int timeout);
  // The same, only when msg_priority <= max_shown.
  bool post_message(int max_shown, const std::string& text, int priority, int timeout);
  void clear_message();
  // The line is gone from the screen (a new frame, a page over it): its
  // priority no longer keeps other messages off, its lifetime stops.
  void forget_message();

  // ticks > 0 starts the speaker at freq for that many acting loop passes
  // (only with sound_on); ticks 0 is the loop's countdown.
  void beep_for(int freq, int ticks);
  int beep_ticks_left() const { return beep_ticks_; }

  // --- the live screen, when there is one ------------------------------------
  // The screen's calls go through these, which keep the test's side in
  // step: a new frame silences the speaker and takes the message line and
  // the quit confirmation with the old one; a page takes the message line.

  bool showing(ScreenKind s) const { return screen && screen->showing(s); }
  void show_screen(ScreenKind s);
  // The screen a page or the saver covered, drawn again.
  void restore_screen();
  // The cells of a position, while the main table shows. A failed or
  // over-range reading also sounds the alarm and says so.
  void refresh_static(int position);
  void refresh_voltage_and_times(int position);
  void refresh_readings(int position);
  // The history chart's newest row while it shows; its sample after each
  // reading line.
  void update_history();
  void sample_history();
  // The text-page entry of every page and of the saver.
  void enter_page(Cover c);
  // The pages on the console (the help page is the keys' own text).
  void show_cycle_results();
  void show_additional_info();
  void show_extra_info();
  void show_diagnostics(const UnitDiagnosis& d);
  // The saver: started by its key or after the idle time; a step of its
  // line every second while it shows, else a second of idle time.
  void start_screen_saver();
  void step_screen_saver();

  // --- the unit as the screen shows it ---------------------------------------
  // What the unit is set to, read without a word to it.

  // A position's constant-current load (a calibrated load step set on its
  // channel or pair) and its ideal current; its charge current (the
  // dither's mean, a pair's sum).
  bool constant_current_load(int position) const;
  float load_ma(int position) const;
  float charge_ma(int position) const;
  // The position's channel reads in its high range; charges at high current.
  bool high_range(int position) const;
  bool high_current_charge(int position) const;
  // One unit channel's load (ideal mA) and charge (mA) setting.
  float unit_load_ma(int channel) const;
  float unit_charge_ma(int channel) const;

 private:
  int beep_ticks_ = 0;
};

// The name of a unit channel as shown ("1", "2").
std::string channel_name(int unit_channel);

}  // namespace zel
