// The graph without a dialogue, for scripts: `zel --plot OUT FILE.ZEL`
// draws the graph into OUT, whose extension gives its type: .png the
// screen picture, .svg, .pdf and .ps a printed page.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "analysis/results_reader.h"

namespace zel {

enum class PlotFormat { PNG, SVG, PDF, POSTSCRIPT };

// The format of an output name by its extension (any case), or none.
std::optional<PlotFormat> plot_format_for(const std::string& name);

// The largest --size, each way.
constexpr int PLOT_SIZE_MIN = 100;
constexpr int PLOT_SIZE_MAX = 10000;

struct PlotRequest {
  std::string out;
  // 0: the video_mode setting's picture (.png) or A4 landscape (the
  // others, in dots of 1/300 inch).
  int width = 0, height = 0;
  RangeChoice range;
  bool same_scale = false;
  std::string title;  // UTF-8 as typed; at most TITLE_CHARS characters
};

// Exit status: 0 drawn and written, 1 the file could not be read or the
// graph not drawn or written (the reason on `err`).
int plot_command(const std::string& results_name, const PlotRequest& request, std::ostream& err);


}  // namespace zel
