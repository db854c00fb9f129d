#include "display/screen_saver.h"

#include <algorithm>
#include <iomanip>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "battery_run/battery_run.h"
#include "platform/console.h"
#include "platform/screen.h"
#include "ui/manipulators.h"
#include "ui/numeric.h"

namespace zel {

namespace {

constexpr int TIME_COLOUR = 1;
// The line stops short of the last column, where a character would wrap.
constexpr std::size_t LINE_ROOM = SCREEN_COLS - 1;

struct Piece {
  int colour;
  std::string text;
};

}  // namespace

void write_saver_line(const BatteryTest& t, std::ostream& con) {
  std::vector<Piece> pieces;
  {
    std::ostringstream s;
    s.imbue(std::locale::classic());
    s << "Time: " << duration(static_cast<std::int32_t>(std::min<std::uint32_t>(t.elapsed, 0x7FFFFFFF))) << ' ';
    pieces.push_back({TIME_COLOUR, s.str()});
  }
  for (int p = 0; p < std::clamp<int>(t.chan_count, 0, NUM_CHAN); ++p) {
    const ActiveChannel& a = t.position(p);
    std::ostringstream s;
    s.imbue(std::locale::classic());
    s << "chan " << channel_name(a.channel) << ": " << std::fixed << std::setprecision(2) << a.voltage << "V, "
      << round_to_long(static_cast<float>(a.cap_state)) << "mAh ";
    pieces.push_back({p + 2, s.str()});
  }
  std::size_t room = LINE_ROOM;
  for (const Piece& piece : pieces) {
    std::string text = piece.text.substr(0, room);
    room -= text.size();
    con << in_colour(piece.colour) << text;
    if (room == 0) break;
  }
  con << clr_eol;
}

void ScreenSaver::step(const BatteryTest& t, std::ostream& con) {
  con << set_xy(1, row_) << clr_eol;
  const int wrap = t.msg_priority != 0 ? 23 : 25;
  if (++row_ >= wrap) row_ = 1;
  con << set_xy(1, row_);
  write_saver_line(t, con);
}

}  // namespace zel
