// Long results files for the benchmarks, written as the battery test
// writes them: both channels, three cycles (discharge, quick, standard),
// one reading line a second, a profile copy (300 mAh) per channel, and the
// capacities falling with `index` from file to file.
//
// With `extra` the test also recorded the pack's temperature on channel 1
// (an external sensor) and the current of channel 2, and now and then a
// reading failed (-1.000): every kind of column the CSV has.
#pragma once

#include <charconv>
#include <cstdio>
#include <fstream>
#include <string>

namespace zel::bench {

struct ResultsShape {
  bool extra = false;
};

inline void write_results(const std::string& path, int readings, int index, ResultsShape shape = {}) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  char date[64];
  std::snprintf(date, sizeof date, "%04d/%02d/%02d 09:00:00", 2020 + index / 300, 1 + index / 28 % 12,
                1 + index % 28);
  out << "Zelotron Data File\n\nidentification 030\nmodel VEREVI by Quorvex Technologies Inc.\n"
         "desc bench pack\nchannel 0 1\nchannel 1 1\ncut_off_voltage 0 1.000V/cell\n"
         "cut_off_voltage 1 1.000V/cell\nn_cells 0 4\nn_cells 1 4\nI_load 0 500.000mA\n"
         "R_load 0 0.000\xEA\nI_load 1 500.000mA\nR_load 1 0.000\xEA\ncharge_type 0 PK\n"
         "charge_type 1 PK\nbp_fn 0 a.bap\nbp_desc 0 \n\n*battery_profile 1 0 a.bap\n"
         "rated_cap=300mAh\n*battery_profile 0\n\nbp_fn 1 b.bap\nbp_desc 1 \n"
         "\n*battery_profile 1 1 b.bap\nrated_cap=300mAh\n*battery_profile 0\n\n"
         "serial_number 1\n";
  if (shape.extra) out << "additional 0 temperature 128\nadditional 1 current 1\n";
  out << "Battery test date " << date << "\n\n*battery_test 1 0\n";
  constexpr int CYCLES = 3;
  const int per_cycle = readings / CYCLES;
  const double cap = 290.0 - index * 0.5;
  std::string buf;
  buf.reserve(1 << 20);
  char line[96];
  // "-ddd.d" tenths, as the writer gives a temperature or a current.
  auto tenths = [](char* p, char* end, int v) {
    if (v < 0) {
      *p++ = '-';
      v = -v;
    }
    p = std::to_chars(p, end, v / 10).ptr;
    *p++ = '.';
    *p++ = static_cast<char>('0' + v % 10);
    return p;
  };
  int t = 0;
  for (int c = 0; c < CYCLES; ++c) {
    const int end = c == CYCLES - 1 ? readings : (c + 1) * per_cycle;
    const int quick = t + (end - t) / 2, standard = t + (end - t) * 3 / 4;
    for (int ch = 0; ch < 2; ++ch) buf += "*discharge       1 " + std::to_string(ch) + ' ' + std::to_string(t) + '\n';
    int current = -5000;  // tenths of a mA: discharging
    for (; t < end; ++t) {
      if (t == quick) {
        for (int ch = 0; ch < 2; ++ch) {
          std::snprintf(line, sizeof line, "*discharge       0 %d %d cap%.3f\n", ch, t, cap - ch);
          buf += line;
          buf += "*charge_quick    1 " + std::to_string(ch) + ' ' + std::to_string(t) + '\n';
        }
        current = 10000;
      }
      if (t == standard) {
        for (int ch = 0; ch < 2; ++ch)
          buf += "*charge_quick    0 " + std::to_string(ch) + ' ' + std::to_string(t) +
                 " pk_exit\n*charge_standard 1 " + std::to_string(ch) + ' ' + std::to_string(t) + '\n';
        current = 1000;
      }
      const int mv = 4800 + t % 1000;
      char* p = line;
      char* const line_end = line + sizeof line;
      p = std::to_chars(p, line_end, t).ptr;
      for (int v : {mv, mv + 200}) {
        *p++ = ' ';
        if (shape.extra && v == mv && t % 997 == 5) {
          for (char k : std::string_view("-1.000")) *p++ = k;
          continue;
        }
        p = std::to_chars(p, line_end, v / 1000).ptr;
        *p++ = '.';
        const int frac = v % 1000;
        *p++ = static_cast<char>('0' + frac / 100);
        *p++ = static_cast<char>('0' + frac / 10 % 10);
        *p++ = static_cast<char>('0' + frac % 10);
      }
      if (shape.extra) {
        *p++ = ' ';
        p = tenths(p, line_end, 220 + t / 600 % 80);
        *p++ = ' ';
        p = tenths(p, line_end, current + t % 7 - 3);
      }
      *p++ = ' ';
      *p++ = '\n';
      buf.append(line, p);
      if (buf.size() > (1 << 20) - 128) {
        out << buf;
        buf.clear();
      }
    }
    for (int ch = 0; ch < 2; ++ch) {
      std::snprintf(line, sizeof line, "*charge_standard 0 %d %d cap330.000\n", ch, t);
      buf += line;
    }
  }
  buf += "*battery_test 0 " + std::to_string(t) + "\n\n";
  out << buf;
}

}  // namespace zel::bench
