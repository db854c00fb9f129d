#include "emulated_adapter.h"

#include <cerrno>
#include <cstring>
#include <linux/serial.h>
#include <sys/ioctl.h>

#include "emulator_platform.h"
#include "sim/line_engine.h"
#include "sim/scenario.h"
#include "sim/unit_factory.h"
#include "sim/unit_model.h"

namespace zel::emu {

namespace {

// After a line change the unit may change its lines once more by itself
// (a conversion ends): its lines are looked at again this much later.
constexpr std::int64_t SETTLE_LOOK_NS = (sim::LineEngine::CONVERSION_US + 1) * 1000;

}  // namespace

EmulatedAdapter::EmulatedAdapter(const EmulatorConfig& config) : config_(config) {
  install_unit_platform();
  std::string error;
  auto scenario = sim::load_scenario(config_.scenario, &error);
  if (!scenario) {
    std::fprintf(stderr, "port emulator: %s\n", error.c_str());
    std::exit(90);
  }
  unit_ = sim::make_simulated_unit(*scenario);
  if (!config_.log.empty()) log_ = std::fopen(config_.log.c_str(), "w");
  history_.push_back(Lines{});
  sample(time_line().now_ns());
}

EmulatedAdapter::~EmulatedAdapter() {
  if (log_) std::fclose(log_);
}

std::string EmulatedAdapter::sysfs_link() const {
  std::string name = config_.device.substr(config_.device.rfind('/') + 1);
  return "../../devices/platform/zel-port-emulator/tty/" + name;
}

bool EmulatedAdapter::node_present() {
  update(time_line().now_ns());
  return !pulled_;
}

bool EmulatedAdapter::opened(int fd) {
  const std::int64_t now = time_line().now_ns();
  update(now);
  bool first = true;
  for (auto& [h, plug] : handles_)
    if (plug == plug_in_) first = false;
  handles_[fd] = plug_in_;
  // The first open of a terminal raises DTR and RTS.
  if (first) set_outputs(now, true, true, brk_);
  log("open", 0, 0, fd);
  const bool fresh = first && plug_in_ != fresh_plug_in_;
  if (first) fresh_plug_in_ = plug_in_;
  return fresh && plug_in_ > 0;
}

void EmulatedAdapter::closing(int fd, bool hang_up) {
  auto it = handles_.find(fd);
  if (it == handles_.end()) return;
  const bool alive = it->second == plug_in_ && !pulled_;
  handles_.erase(it);
  if (!alive) return;
  for (auto& [h, plug] : handles_)
    if (plug == plug_in_) return;
  if (hang_up) set_outputs(time_line().now_ns(), false, false, brk_);
  log(hang_up ? "close, hang up" : "close", 0, 0, fd);
}

bool EmulatedAdapter::dead(int fd) {
  update(time_line().now_ns());
  auto it = handles_.find(fd);
  return it != handles_.end() && (pulled_ || it->second != plug_in_);
}

void EmulatedAdapter::update(std::int64_t now) {
  // The unit's own changes that came due, each looked at in its moment.
  std::size_t done = 0;
  while (done < pending_.size() && pending_[done] <= now) sample(pending_[done++]);
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(done));

  bool pulled = false;
  for (const auto& w : config_.pulls) pulled = pulled || (now >= w.from_ns && now < w.until_ns);
  if (pulled && !pulled_) {
    // Out: every handle is dead, and the unit's inputs fall to rest as the
    // adapter's drivers lose their power.
    ++plug_in_;
    pulled_ = true;
    set_outputs(now, false, false, false);
    log("pulled out", 0, 0, 0);
  } else if (!pulled && pulled_) {
    pulled_ = false;
    log("plugged in", 0, 0, 0);
  }
}

void EmulatedAdapter::sample(std::int64_t t) {
  set_unit_time(t);
  const ModemStatus s = unit_->read_status();
  set_unit_time(-1);
  Lines l = history_.back();
  // A change read as no change came and went since the last look.
  if (s.dsr != l.dsr)
    l.dsr_edges += 1;
  else if (s.dsr_changed)
    l.dsr_edges += 2;
  l.cts_edges += s.cts != l.cts;
  l.ri_edges += s.ri != l.ri;
  if (s.cts == l.cts && s.dsr == l.dsr && s.ri == l.ri && l.dsr_edges == history_.back().dsr_edges)
    return;
  l.t = t;
  l.cts = s.cts;
  l.dsr = s.dsr;
  l.ri = s.ri;
  history_.push_back(l);
}

void EmulatedAdapter::set_outputs(std::int64_t t, bool dtr, bool rts, bool brk) {
  set_unit_time(t);
  if (brk != brk_) unit_->set_break(brk);
  if (rts != rts_) unit_->set_rts(rts);
  if (dtr != dtr_) unit_->set_dtr(dtr);
  set_unit_time(-1);
  dtr_ = dtr;
  rts_ = rts;
  brk_ = brk;
  sample(t);
  pending_.push_back(t + SETTLE_LOOK_NS);
}

EmulatedAdapter::Lines EmulatedAdapter::reported(std::int64_t now) {
  sample(now);
  const std::int64_t seen = now - config_.latency_ns;
  // Only the last entry at or before `seen` still matters.
  while (history_.size() > 1 && history_[1].t <= seen) history_.pop_front();
  // Before the first change has come through, the lines as they were.
  return history_.front();
}

bool EmulatedAdapter::ioctl(int fd, unsigned long request, void* arg, int* result) {
  if (!owns(fd)) return false;
  switch (request) {
    case TIOCMGET:
    case TIOCMSET:
    case TIOCMBIS:
    case TIOCMBIC:
    case TIOCSBRK:
    case TIOCCBRK:
    case TIOCGICOUNT:
      break;
    default:
      if (dead(fd)) {
        errno = config_.pull_errno;
        *result = -1;
        return true;
      }
      return false;
  }
  time_line().advance(config_.ioctl_cost_ns);
  const std::int64_t now = time_line().now_ns();
  update(now);
  if (dead(fd)) {
    errno = config_.pull_errno;
    *result = -1;
    log("ioctl on a pulled-out adapter", request, 0, -1);
    return true;
  }
  *result = 0;
  unsigned shown = 0;
  switch (request) {
    case TIOCMGET: {
      const Lines l = reported(now);
      int bits = (dtr_ ? TIOCM_DTR : 0) | (rts_ ? TIOCM_RTS : 0) | (l.cts ? TIOCM_CTS : 0) |
                 (l.dsr ? TIOCM_DSR : 0) | (l.ri ? TIOCM_RNG : 0);
      *static_cast<int*>(arg) = bits;
      shown = static_cast<unsigned>(bits);
      break;
    }
    case TIOCMSET:
    case TIOCMBIS:
    case TIOCMBIC: {
      const int bits = *static_cast<const int*>(arg);
      bool dtr = dtr_, rts = rts_;
      auto apply = [&](int mask, bool& line) {
        if (request == TIOCMSET) line = bits & mask;
        else if (bits & mask) line = request == TIOCMBIS;
      };
      apply(TIOCM_DTR, dtr);
      apply(TIOCM_RTS, rts);
      set_outputs(now, dtr, rts, brk_);
      shown = static_cast<unsigned>(bits);
      break;
    }
    case TIOCSBRK:
    case TIOCCBRK:
      set_outputs(now, dtr_, rts_, request == TIOCSBRK);
      break;
    case TIOCGICOUNT: {
      if (!config_.icount) {
        // A driver that does not count the changes.
        errno = EINVAL;
        *result = -1;
        break;
      }
      const Lines l = reported(now);
      serial_icounter_struct ic{};
      ic.cts = static_cast<int>(l.cts_edges);
      ic.dsr = static_cast<int>(l.dsr_edges);
      ic.rng = static_cast<int>(l.ri_edges);
      std::memcpy(arg, &ic, sizeof ic);
      shown = l.dsr_edges;
      break;
    }
  }
  log("ioctl", request, shown, *result);
  return true;
}

void EmulatedAdapter::log(const char* what, unsigned long request, unsigned value, int result) {
  if (!log_) return;
  std::fprintf(log_, "%.6f %s %#lx %#x -> %d\n", static_cast<double>(time_line().now_ns()) / 1e9, what,
               request, value, result);
}

void EmulatedAdapter::write_report(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return;
  std::fprintf(f, "words %llu\nlast_word %04x\nconversions %d\ntime_ns %lld\n",
               static_cast<unsigned long long>(unit_->word_count()), unit_->control_word(),
               unit_->conversions(), static_cast<long long>(time_line().now_ns()));
  if (sim::UnitModel* m = unit_->model()) {
    // What the batteries really got.
    m->advance_to(time_line().now_ns() / 1000);
    for (int c = 0; c < 2; ++c)
      std::fprintf(f, "soc%d %.4f\ncharged_mah%d %.3f\ndischarged_mah%d %.3f\n", c + 1,
                   m->terminals(c).state_of_charge(), c + 1, m->channel(c).charged_mah, c + 1,
                   m->channel(c).discharged_mah);
  }
  std::fclose(f);
}

}  // namespace zel::emu
