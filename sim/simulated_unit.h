// The simulated VEREVI unit: a first-class stand-in for the real one behind
// the same line interface. It answers every line change as the unit would,
// obeys the control words it receives, and turns the physical values of its
// channels into A/D counts through its own factory calibration.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/line_port.h"
#include "sim/faults.h"
#include "sim/line_engine.h"
#include "sim/unit_model.h"

namespace zel::sim {

class SimulatedUnit : public LinePort {
 public:
  // The physics behind the A/D inputs: given the input and the control word
  // in force, the raw count. Replaceable so that protocol tests can set
  // counts directly.
  using Converter = std::function<int(int input, std::uint16_t control_word)>;

  explicit SimulatedUnit(int ad_bits = 10);
  ~SimulatedUnit() override;

  // LinePort
  void set_dtr(bool asserted) override { engine_.set_dtr(asserted); }
  void set_rts(bool asserted) override { engine_.set_rts(asserted); }
  void set_break(bool on) override { engine_.set_break(on); }
  ModemStatus read_status() override { return engine_.read_status(); }
  bool present() override { return true; }
  std::string factory_calibration() const override { return calibration_text_; }
  // On the real clock a line delay costs no CPU here: the line engine
  // counts it on its own time line. The simulated clock spins it as time
  // gone by, as before.
  bool take_line_delay(std::chrono::nanoseconds length) override;

  void set_converter(Converter c) { converter_ = std::move(c); }
  // The physics behind the inputs and the control word.
  void attach_model(std::unique_ptr<UnitModel> model);
  UnitModel* model() { return model_.get(); }
  // A fixed raw count for an input, overriding the converter (tests).
  void set_raw(int input, int count) { raw_[input & 0x0F] = count; }
  void clear_raw() { raw_.fill(-1); }
  void set_calibration_text(std::string text) { calibration_text_ = std::move(text); }
  FaultSchedule& faults() { return faults_; }

  // --- what the unit saw and did (the observer interface) ------------------
  std::uint16_t control_word() const { return word_; }
  // The words received since the last clear_words, in order; of a long run
  // only the latest (at least WORD_HISTORY of them), so that a unit that
  // runs for months keeps the same memory.
  static constexpr std::size_t WORD_HISTORY = 1 << 14;
  const std::vector<std::uint16_t>& words() const { return words_; }
  // How many words it received since the last clear_words.
  std::uint64_t word_count() const { return word_count_; }
  void clear_words() {
    words_.clear();
    word_count_ = 0;
  }
  // Called with every word the unit receives.
  void on_word(std::function<void(std::uint16_t)> f) { word_listener_ = std::move(f); }
  int conversions() const { return conversions_; }

 protected:
 private:
  LineEngine::Hooks hooks();
  int convert(int input);

  LineEngine engine_;
  FaultSchedule faults_;
  Converter converter_;
  std::unique_ptr<UnitModel> model_;
  std::array<int, 16> raw_{};
  std::string calibration_text_;
  std::uint16_t word_ = 0;
  std::vector<std::uint16_t> words_;
  std::uint64_t word_count_ = 0;
  std::function<void(std::uint16_t)> word_listener_;
  int conversions_ = 0;
};

}  // namespace zel::sim
