// The graph the benchmarks draw: two channels of 500 points a minute apart,
// with a ripple, as a long discharge gives.
#pragma once

#include <memory>
#include <ostream>

#include "analysis/results_data.h"

namespace zel::bench {

inline std::unique_ptr<ResultsData> two_channels(std::ostream& quiet) {
  auto r = std::make_unique<ResultsData>();
  r->console = r->errors = &quiet;
  for (std::size_t c = 0; c < NUM_CHAN; ++c) {
    ChannelBlock& b = r->channels[c];
    b.present = 1;
    r->display[c] = 1;
    for (int i = 0; i < NUMBERRECORDS; ++i)
      b.points[static_cast<std::size_t>(i)] = {i * 60, static_cast<float>(1.4 - 0.0004 * i + 0.02 * (i % 7))};
    b.range_start = 0;
    b.range_end = (NUMBERRECORDS - 1) * 60;
  }
  r->num_plot_points = NUMBERRECORDS;
  return r;
}

}  // namespace zel::bench
