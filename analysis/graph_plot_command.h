// The graph without a dialogue, for scripts: `zel --plot OUT FILE.ZEL`
// draws the graph into OUT, whose extension gives its type: .png the
// screen picture, .svg, .pdf and .ps a printed page.
#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "analysis/overlay_plot.h"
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
  PlotX x = PlotX::Time;
  // Shown on the terminal too (or only, without `out`), until a key.
  bool show = false;
};

// Exit status: 0 drawn and written, 1 the file could not be read or the
// graph not drawn or written (the reason on `err`).
int plot_command(const std::string& results_name, const PlotRequest& request, std::ostream& err);

// One file's cycle against the time is the discharge curve graph; several
// files, every cycle of one or the charge delivered make an overlay (of
// the files that can be read: 1 when any was left out). `before_show`
// readies the terminal just before the picture is shown there.
int plot_command(const std::vector<std::string>& results, const PlotRequest& request,
                 std::ostream& err, const std::function<void()>& before_show = {});

// A graph drawn on a view: GRAPH_DRAWN, or GRAPH_SINGLE_POINT with the
// message on the error stream.
class GraphView;
using GraphDrawing = std::function<int(GraphView&)>;

// The drawing in request.out (written under OUT.part, then renamed): 0, or
// 1 with the reason on `err`. The name must have a graph's extension and be
// no device, pipe or folder (checked by plot_destination first).
int write_graph_file(const PlotRequest& request, const GraphDrawing& draw, std::ostream& err);
bool plot_destination(const std::string& out, std::ostream& err);

// The drawing on the terminal's picture of the video mode, until a key: 0,
// or 1 when it could not be drawn.
int show_graph(const GraphDrawing& draw, bool same_scale);


}  // namespace zel
