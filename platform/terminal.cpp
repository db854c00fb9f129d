#include "platform/terminal.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/terminal_graphics.h"
#include "platform/terminal_keys.h"
#include "platform/terminal_renderer.h"

namespace zel {

namespace {

TerminalRenderer* terminal_renderer() {
  return dynamic_cast<TerminalRenderer*>(platform().renderer.get());
}

}  // namespace

bool terminal_available() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

bool start_terminal() {
  if (!terminal_available()) return false;
  if (terminal_renderer()) return true;  // already started
  auto renderer = TerminalRenderer::open();
  if (!renderer) return false;
  auto keys = std::make_unique<TerminalKeys>(STDIN_FILENO, renderer->utf8());
  // Looked up at each poll, so that a renderer replaced later is never used.
  keys->on_poll([] {
    if (TerminalRenderer* r = terminal_renderer()) r->follow_resize(platform().screen);
  });
  renderer->set_graphics_probe([] {
    // The Linux console has neither, and would print a query it does not know.
    const char* term = std::getenv("TERM");
    if (term && std::strncmp(term, "linux", 5) == 0) return TerminalGraphics{};
    auto* k = dynamic_cast<TerminalKeys*>(platform().keys.get());
    if (!k) return TerminalGraphics{};
    return parse_graphics_replies(k->ask_terminal(graphics_query(), GRAPHICS_QUERY_TIMEOUT_US));
  });
  keys->screen_hidden([] {
    TerminalRenderer* r = terminal_renderer();
    return r && r->screen_hidden();
  });
  Platform& p = platform();
  p.renderer = std::move(renderer);
  p.keys = std::move(keys);
  p.renderer->present(p.screen);  // the whole screen, once
  return true;
}

void stop_terminal() {
  if (TerminalRenderer* r = terminal_renderer()) r->shutdown();
}

}  // namespace zel
