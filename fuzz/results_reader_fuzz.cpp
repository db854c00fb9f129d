// libFuzzer target: arbitrary bytes as a results file, read through every
// step the graph runs (answers taken from the first byte), the spreadsheet
// export, the report, the CSV export, the trend and the overlay. Any crash,
// sanitizer report, internal error or hang is a finding.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <unistd.h>

#include "analysis/batch_exports.h"
#include "analysis/capacity_trend.h"
#include "analysis/overlay_plot.h"
#include "analysis/readings_csv.h"
#include "analysis/results_reader.h"
#include "ui/field_entry.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/keyboard.h"
#include "platform/platform.h"
#include "platform/renderer.h"
#include "settings/settings.h"

namespace {

struct KeysRanOut {};

class NullBuf : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

NullBuf null_buf;
std::ostream quiet(&null_buf);
zel::Settings fuzz_settings;
std::string folder;

// Answers for the questions the file leads to: channel, cycle, sub-cycle,
// recovery, trickle, no report; then the script runs out.
std::string answers(std::uint8_t choice) {
  const char* channel[] = {"0", "1", "2", "3"};
  const char* cycle[] = {"0", "1", "2", "65535"};
  std::string s = std::string(channel[choice & 3]) + " <Enter> " + cycle[(choice >> 2) & 3] + " <Enter> ";
  s += std::string(1, "abcde"[((choice >> 4) & 7) % 5]) + " ";
  s += (choice & 0x40) ? "y y n n" : "n n n n";
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char tmpl[] = "/tmp/zel-fuzz-XXXXXX";
  if (!mkdtemp(tmpl)) std::abort();
  folder = std::string(tmpl) + "/";
  if (chdir(tmpl) != 0) std::abort();
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  });
  zel::Platform& p = zel::platform();
  p.clock = std::make_unique<zel::SimClock>(0.0);
  p.renderer = std::make_unique<zel::NullRenderer>();
  zel::settings = &fuzz_settings;
  // An internal error is a finding: stop where it happened.
  zel::set_exit_handler([](int status) {
    if (status == zel::EXIT_INTERNAL) std::abort();
    throw KeysRanOut{};
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  std::uint8_t choice = data[0];
  std::string path = folder + "fuzz.ZEL";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }
  auto keys = std::make_unique<zel::ScriptedKeys>();
  keys->parse(answers(choice));
  keys->on_exhausted([] { throw KeysRanOut{}; });
  zel::platform().keys = std::move(keys);
  fuzz_settings.spreadsheet = (choice & 0x80) ? 1 : 0;

  auto r = std::make_unique<zel::ResultsData>();
  r->console = &quiet;
  r->errors = &quiet;
  try {
    if (zel::open_results_file(*r, path) && zel::read_results_header(*r) == zel::READ_GO_ON &&
        zel::read_cycles(*r) == zel::READ_GO_ON && zel::select_range(*r) == zel::READ_GO_ON)
      zel::reduce_readings(*r);
  } catch (const KeysRanOut&) {
  }
  zel::release_results(r);
  zel::forget_pushed_key();

  std::ostringstream out;
  zel::report_command(path, out, quiet);
  out.str("");
  zel::csv_command(path, "-", out, quiet);

  zel::TrendRequest trend;
  if (choice & 1) trend.rated = 1000;
  trend.by_cycle = choice & 2;
  const zel::TrendTable table = zel::read_trend({path}, trend, quiet);
  out.str("");
  zel::write_trend_table(table, trend, out);
  zel::write_trend_csv(table, out);
  zel::OverlayRequest overlay;
  overlay.range.cycle = (choice & 4) ? 0 : 1;
  overlay.range.subcycle = "abcde"[((choice >> 4) & 7) % 5];
  overlay.x = (choice & 8) ? zel::PlotX::Capacity : zel::PlotX::Time;
  zel::build_overlay({path}, overlay, quiet);
  return 0;
}
