// Discharge curves laid over one another in one chart: the chosen channel,
// cycle and sub-cycle of several results files, or every cycle of one
// (each from the start of its own phase), in volts against the time or
// against the charge delivered so far. Each file is read in two passes
// (its cycles, then its readings) and each curve kept to NUMBERRECORDS
// points, so any number of files of any length is drawn in little memory.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "analysis/chart_drawing.h"
#include "analysis/results_reader.h"

namespace zel {

enum class PlotX { Time, Capacity };

struct OverlayRequest {
  RangeChoice range;
  PlotX x = PlotX::Time;
  std::string title;  // CP437
};

struct Overlay {
  Chart chart;
  int left_out = 0;  // files named on the error stream and not drawn
};

// The chart of the files. A file that cannot be read, lacks the channel or
// cycle asked for, or has fewer than two readings to draw is named on
// `err` ("zel: NAME left out: why") and left out.
Overlay build_overlay(const std::vector<std::string>& files, const OverlayRequest& request,
                      std::ostream& err);

// The readings of a curve kept to at most NUMBERRECORDS points, whatever
// their number: neighbouring points are averaged in bins that double in
// size whenever they would be more than twice as many.
class CurveReducer {
 public:
  void add(double x, double y);
  std::vector<ChartPoint> points() const;

 private:
  struct Bin {
    double x = 0, y = 0;
    std::size_t n = 0;
  };
  static void halve(std::vector<Bin>& bins);
  std::vector<Bin> bins_;
  Bin open_;
  std::size_t per_bin_ = 1;
};

}  // namespace zel
