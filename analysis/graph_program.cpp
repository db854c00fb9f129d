#include "analysis/graph_program.h"

#include <cctype>
#include <memory>
#include <new>
#include <ostream>

#include "analysis/graph_drawing.h"
#include "analysis/graph_printing.h"
#include "analysis/graph_view.h"
#include "analysis/results_reader.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/keyboard.h"
#include "ui/console_helpers.h"
#include "ui/field_entry.h"

namespace zel {

namespace {

// After a reading step: true to go on. Otherwise the step's ending is
// served and the record released.
bool step_done(int rc, std::unique_ptr<ResultsData>& r) {
  if (rc == READ_GO_ON) return true;
  if (rc == READ_CORRUPT) {
    r->out() << CORRUPT_FILE_MESSAGE << std::flush;
    // Seen before the menu clears it away.
    hit_any_key(PauseMode::Arm);
  } else if (rc == READ_REPORTED) {
    hit_any_key(PauseMode::Now);
  }
  release_results(r);
  return false;
}

// The title, typed into a bracketed field of TITLE_CHARS; false for Esc.
bool ask_title(ResultsData& r) {
  ConsoleStream& c = con();
  c << TITLE_PROMPT;
  const int x = c.where_x(), y = c.where_y();
  c << set_xy(x + static_cast<int>(TITLE_CHARS), y) << ']' << set_xy(x, y) << std::flush;
  std::string title;
  if (edit_field(title, std::string(TITLE_CHARS, '?')) != 0) return false;
  r.title = title;
  return true;
}

bool ask_same_scale(const ResultsData& r) {
  if (!r.display[0] || !r.display[1]) return false;
  con() << '\n' << SAME_SCALE_QUESTION << std::flush;
  return std::tolower(key_char(next_key())) == 'y';
}

}  // namespace

void graph_program(std::string& graph_path) {
  clear_screen(ClearMode::Page);
  std::unique_ptr<ResultsData> r;
  try {
    r = std::make_unique<ResultsData>();
  } catch (const std::bad_alloc&) {
    con() << "Insufficient memory to run graphing routines.\n" << std::flush;
    return;
  }
  if (!step_done(open_results(*r, graph_path), r)) return;
  if (!step_done(read_results_header(*r), r)) return;
  if (!step_done(read_cycles(*r), r)) return;
  if (!step_done(select_range(*r), r)) return;
  if (!step_done(reduce_readings(*r), r)) return;

  const bool printing = prepare_graph_printer() == 0;
  // The spreadsheet file is the result: no graph.
  if (r->spreadsheet) {
    release_results(r);
    return;
  }
  if (!ask_title(*r)) {
    release_results(r);
    return;
  }
  const bool same_scale = ask_same_scale(*r);

  std::unique_ptr<GraphView> view = create_view(SCREEN_VIEW, same_scale);
  if (!view) {
    con() << "Insufficient memory to switch to graphics mode.\n" << std::flush;
    hit_any_key(PauseMode::Now);
    release_results(r);
    return;
  }
  if (view->graphics_ready) {
    if (draw_graph(*view, *r) == GRAPH_DRAWN)
      show_view(*view);
    else
      hit_any_key(PauseMode::Now);
  }
  if (!printing) {
    if (view->graphics_ready) {
      flush_keys();
      forget_pushed_key();
      next_key();
    }
  } else if (offer_graph_print(view->graphics_ready ? view.get() : nullptr) == 1) {
    close_view(view);
    std::unique_ptr<GraphView> graph = create_view(PRINTER_VIEW, same_scale);
    ZEL_ASSERT(graph, "ZELP");
    draw_graph(*graph, *r);
    close_view(graph);
  }
  close_view(view);
  release_results(r);
}

}  // namespace zel
