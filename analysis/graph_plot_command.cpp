#include "analysis/graph_plot_command.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <ostream>
#include <streambuf>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>

#include "analysis/batch_exports.h"
#include "analysis/graph_drawing.h"
#include "analysis/graph_view.h"
#include "platform/keyboard.h"
#include "ui/field_entry.h"
#include "platform/cp437.h"
#include "platform/exit.h"
#include "platform/image_device.h"
#include "platform/vector_device.h"
#include "settings/settings.h"

namespace zel {

namespace {

class NullBuf : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

// Paper and ink, for a page in black and white.
const Palette& paper_palette() {
  static const Palette p = {{0xFF, 0xFF, 0xFF}, {0x00, 0x00, 0x00}};
  return p;
}

bool colour_setting() { return settings ? settings->colour != 0 : true; }

// The channel a request names must be in the file, and so must its cycle.
bool check_request(const ResultsData& r, const RangeChoice& range, std::ostream& err) {
  if (range.selection < 2 && !r.channels[range.selection].present) {
    err << "zel: " << r.file_name << " has no channel " << channel_name(range.selection) << "\n"
        << std::flush;
    return false;
  }
  std::uint16_t largest = 0;
  for (std::size_t c = 0; c < NUM_CHAN; ++c)
    if (r.channels[c].present && (range.selection == 2 || range.selection == c))
      largest = std::max(largest, r.channels[c].cycle_count);
  if (range.cycle > std::max<std::uint16_t>(largest, 1)) {
    err << "zel: " << r.file_name << " has " << largest << " cycle" << (largest == 1 ? "" : "s")
        << ", not a cycle " << range.cycle << "\n"
        << std::flush;
    return false;
  }
  return true;
}

// The view and device of the output: the screen picture for a PNG, a
// printed page for the vector files.
std::unique_ptr<GraphView> make_view(PlotFormat format, const PlotRequest& q,
                                     const std::string& path) {
  auto v = std::make_unique<GraphView>();
  if (format == PlotFormat::PNG) {
    DeviceShape shape = video_mode_for(settings ? settings->video_mode : std::string()).shape;
    if (q.width > 0 && q.height > 0) {
      // Pixels of the size asked for are square.
      shape.width = q.width;
      shape.height = q.height;
      shape.aspect = AspectRatio{};
    }
    v->set_device(std::make_unique<ImageDevice>(shape));
    screen_view_metrics(*v, v->device(), colour_setting());
  } else {
    const bool colour = colour_setting();
    DeviceShape shape = a4_landscape(colour ? pc_palette() : paper_palette());
    if (q.width > 0 && q.height > 0) {
      shape.width = q.width;
      shape.height = q.height;
    }
    VectorFormat vf = format == PlotFormat::SVG   ? VectorFormat::SVG
                      : format == PlotFormat::PDF ? VectorFormat::PDF
                                                  : VectorFormat::POSTSCRIPT;
    v->set_device(std::make_unique<VectorDevice>(vf, path, shape));
    printer_view_metrics(*v, v->device().max_x(), v->device().max_y());
    // Ink on white paper: black texts, the screen's curve colours.
    v->colour = colour;
    v->text_colour = 0;
    v->curve_colour = {2, 4};
  }
  return v;
}

// A name the finished picture may take: none yet, a file, or a link to a
// file (the link is replaced).
bool replaceable(const std::string& name) {
  struct stat st {};
  if (lstat(name.c_str(), &st) != 0) return true;
  if (S_ISLNK(st.st_mode) && stat(name.c_str(), &st) != 0) return true;
  return S_ISREG(st.st_mode);
}

}  // namespace

std::optional<PlotFormat> plot_format_for(const std::string& name) {
  std::string ext = std::filesystem::path(name).extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == ".png") return PlotFormat::PNG;
  if (ext == ".svg") return PlotFormat::SVG;
  if (ext == ".pdf") return PlotFormat::PDF;
  if (ext == ".ps") return PlotFormat::POSTSCRIPT;
  return std::nullopt;
}

bool plot_destination(const std::string& out, std::ostream& err) {
  if (!plot_format_for(out)) {
    err << "zel: " << out << ": the graph is written as .png, .svg, .pdf or .ps\n" << std::flush;
    return false;
  }
  // A picture takes the place of a file; a device, a pipe or a folder of
  // that name is never replaced.
  if (!replaceable(out)) {
    err << "zel: cannot write " << out << ": not a regular file\n" << std::flush;
    return false;
  }
  return true;
}

int write_graph_file(const PlotRequest& request, const GraphDrawing& draw, std::ostream& err) {
  const PlotFormat format = *plot_format_for(request.out);
  // Written under a name of its own first: a graph that fails leaves
  // whatever file had the name.
  const std::string part = request.out + ".part";
  // A new file, not one a link of that name leads to.
  struct stat st {};
  if (lstat(part.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) ::unlink(part.c_str());
  // A program ended meanwhile (a signal) leaves no part behind.
  CleanupHandle cleanup = on_exit_cleanup([part] { ::unlink(part.c_str()); });
  std::unique_ptr<GraphView> v = make_view(format, request, part);
  v->messages = &err;
  v->wait_for_keys = false;
  v->same_scale = request.same_scale;
  Graphics& d = v->device();
  std::error_code ec;
  auto give_up = [&](const std::string& why) {
    v.reset();
    std::filesystem::remove(part, ec);
    if (!why.empty()) err << "zel: cannot write " << request.out << ": " << why << "\n";
    err << std::flush;
    return 1;
  };
  if (int rc = d.result(); rc != GR_OK) return give_up(d.error_text(rc));
  v->graphics_ready = true;
  if (draw(*v) != GRAPH_DRAWN) {
    err << "\n";
    return give_up({});
  }
  bool written = false;
  if (ImageDevice* image = dynamic_cast<ImageDevice*>(&d))
    written = image->write_png(part);
  else
    written = d.finish();
  if (!written) return give_up(d.error_text(d.result()));
  v.reset();
  if (!replaceable(request.out)) return give_up("not a regular file");
  std::filesystem::rename(part, request.out, ec);
  if (ec) return give_up(ec.message());
  return 0;
}

int show_graph(const GraphDrawing& draw, bool same_scale) {
  std::unique_ptr<GraphView> view = create_view(SCREEN_VIEW, same_scale);
  if (!view || !view->graphics_ready) return 1;
  view->wait_for_keys = false;
  int status = 1;
  if (draw(*view) == GRAPH_DRAWN) {
    show_view(*view);
    flush_keys();
    forget_pushed_key();
    next_key();
    status = 0;
  }
  close_view(view);
  return status;
}

namespace {

// The discharge curve graph of one file's cycle, read as the dialogue reads it.
std::unique_ptr<ResultsData> read_one(const std::string& results_name, const PlotRequest& request,
                                      std::ostream& quiet, std::ostream& err, int& status) {
  status = 1;
  auto r = std::make_unique<ResultsData>();
  r->console = &quiet;
  r->errors = &err;
  if (!open_results_for_script(*r, results_name, err)) return nullptr;
  // The graph is what was asked for, not a spreadsheet file.
  r->spreadsheet = 0;
  add_note_line(*r, "fn: " + r->file_name);
  if (int rc = read_results_header(*r); rc != READ_GO_ON) return script_read_failed(rc, err), nullptr;
  if (int rc = read_cycles(*r); rc != READ_GO_ON) return script_read_failed(rc, err), nullptr;
  if (!check_request(*r, request.range, err)) return nullptr;
  if (int rc = select_range(*r, request.range); rc != READ_GO_ON) return script_read_failed(rc, err), nullptr;
  if (int rc = reduce_readings(*r); rc != READ_GO_ON) return script_read_failed(rc, err), nullptr;
  r->title = utf8_to_cp437(request.title).substr(0, TITLE_CHARS);
  status = 0;
  return r;
}

}  // namespace

int plot_command(const std::string& results_name, const PlotRequest& request, std::ostream& err) {
  return plot_command(std::vector<std::string>{results_name}, request, err);
}

int plot_command(const std::vector<std::string>& results, const PlotRequest& request,
                 std::ostream& err, const std::function<void()>& before_show) {
  if (!request.out.empty() && !plot_destination(request.out, err)) return 1;
  NullBuf null_buf;
  std::ostream quiet(&null_buf);
  int status = 0;
  std::unique_ptr<ResultsData> r;
  Overlay overlay;
  GraphDrawing draw;
  if (results.size() == 1 && request.range.cycle != 0 && request.x == PlotX::Time) {
    r = read_one(results.front(), request, quiet, err, status);
    if (!r) return status;
    draw = [&r](GraphView& v) { return draw_graph(v, *r); };
  } else {
    OverlayRequest q;
    q.range = request.range;
    q.x = request.x;
    q.title = utf8_to_cp437(request.title).substr(0, TITLE_CHARS);
    overlay = build_overlay(results, q, err);
    if (overlay.chart.series.empty()) return 1;
    status = overlay.left_out > 0 ? 1 : 0;
    draw = [&overlay, &err](GraphView& v) { return draw_chart(v, overlay.chart, err); };
  }
  if (!request.out.empty() && write_graph_file(request, draw, err) != 0) return 1;
  if (request.show) {
    if (before_show) before_show();
    if (show_graph(draw, request.same_scale) != 0) return 1;
  }
  return status;
}

}  // namespace zel
