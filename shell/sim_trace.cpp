#include "shell/sim_trace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/exit.h"
#include "platform/platform.h"
#include "shell/unit_ports.h"
#include "sim/simulated_unit.h"
#include "sim/unit_model.h"

namespace zel {

namespace {

constexpr int ROWS_PER_WRITE = 60;

// The file and the rows not yet written. Shared with the observers that
// the units' models hold, which may outlive the trace.
struct TraceFile {
  int fd = -1;
  std::string path;
  std::string text;
  int rows = 0;
  bool finished = false;

  ~TraceFile() {
    flush();
    if (fd >= 0) ::close(fd);
  }

  void flush() {
    std::size_t done = 0;
    while (fd >= 0 && done < text.size()) {
      ssize_t n = ::write(fd, text.data() + done, text.size() - done);
      // A signal ends the program: it does not wait on a reader that has
      // stopped reading.
      if (n < 0 && errno == EINTR && !pending_signal()) continue;
      if (n <= 0) {
        give_up(done, n < 0 ? errno : EIO);
        break;
      }
      done += static_cast<std::size_t>(n);
    }
    text.clear();
    rows = 0;
  }

  // The trace cannot be written any more (a closed pipe, a full disk): it
  // ends here, with whole rows only, and the program goes on without it.
  void give_up(std::size_t done, int error) {
    // A file gets back what got out of the row that did not fit.
    const std::size_t whole = text.rfind('\n', done == 0 ? 0 : done - 1);
    const std::size_t keep = done == 0 || whole == std::string::npos ? 0 : whole + 1;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && keep < done) {
      const off_t end = ::lseek(fd, 0, SEEK_CUR);
      if (end >= 0) [[maybe_unused]] int r = ::ftruncate(fd, end - static_cast<off_t>(done - keep));
    }
    ::close(fd);
    fd = -1;
    finished = true;
    keep_for_terminal("zel: cannot write the trace " + path + ": " + std::strerror(error) + "\n");
  }

  void row(const sim::UnitModel& m, Micros t, bool last) {
    if (finished) return;
    char buf[96];
    if (last)
      std::snprintf(buf, sizeof buf, "%.3f,%04X", static_cast<double>(t) / 1e6, m.register_word());
    else
      std::snprintf(buf, sizeof buf, "%lld,%04X", static_cast<long long>(t / 1'000'000), m.register_word());
    text += buf;
    for (int c = 0; c < 2; ++c) {
      const sim::ChannelReadings& r = m.channel(c);
      const sim::Terminals& term = m.terminals(c);
      std::snprintf(buf, sizeof buf, ",%.3f,%.1f", r.volts, r.battery_ma);
      text += buf;
      const double soc = term.state_of_charge();
      if (soc >= 0) {
        std::snprintf(buf, sizeof buf, ",%.4f,%.2f", soc, term.battery_temperature());
        text += buf;
      } else {
        text += ",,";
      }
      std::snprintf(buf, sizeof buf, ",%.2f", r.heat_sink_c);
      text += buf;
    }
    text += '\n';
    if (++rows >= ROWS_PER_WRITE) flush();
  }
};

class SimTrace {
 public:
  SimTrace(int fd, const std::string& path) : file_(std::make_shared<TraceFile>()) {
    file_->fd = fd;
    file_->path = path;
    file_->text = "seconds,word,v1,ma1,soc1,temp1,sink1,v2,ma2,soc2,temp2,sink2\n";
    file_->flush();
    // Registered before any unit opens, so it runs after every unit has
    // had its default word.
    last_row_ = on_exit_cleanup([file = file_] { finish(*file); });
  }

  void follow(sim::SimulatedUnit& unit) {
    sim::UnitModel* m = unit.model();
    if (!m || file_->finished) return;
    m->on_second([file = file_, m](Micros t) { file->row(*m, t, false); });
  }

 private:
  static void finish(TraceFile& file) {
    if (file.finished) return;
    if (sim::SimulatedUnit* unit = simulated_unit())
      if (sim::UnitModel* m = unit->model()) {
        const Micros now = sys_clock().peek();
        m->advance_to(now);
        file.row(*m, now, true);
      }
    file.finished = true;
    file.flush();
  }

  std::shared_ptr<TraceFile> file_;
  CleanupHandle last_row_;
};

std::unique_ptr<SimTrace>& trace() {
  static std::unique_ptr<SimTrace> t;
  return t;
}

}  // namespace

std::string start_sim_trace(const std::string& path) {
  trace().reset();
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return "cannot write the trace " + path + ": " + std::strerror(errno);
  trace() = std::make_unique<SimTrace>(fd, path);
  return {};
}

void trace_simulated_unit(sim::SimulatedUnit& unit) {
  if (trace()) trace()->follow(unit);
}

}  // namespace zel
