#include "platform/terminal_cells.h"

#include <string_view>

namespace zel {

namespace {

// ASCII look-alikes: codes 0-31, then 128-255. Lines become + - | (the
// double horizontal =), shades and blocks #.
constexpr std::string_view ASCII_LOW = " oo?*??*#o#????*><|!PS-|^v><L-^v";
constexpr std::string_view ASCII_HIGH =
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao?--?\?!<>"   // 128-175
    "###|++++++|+++++++++-++++++++=+++++++++++++#####"   // 176-223
    "aBGpEsutFOOd8fen=+><()/~o..vn2# ";                  // 224-255
static_assert(ASCII_LOW.size() == 32 && ASCII_HIGH.size() == 128);

}  // namespace

int ansi_colour(int c) {
  static constexpr int LOW[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return LOW[c & 7] | (c & 8);
}

// Pairs are numbered so that light grey on black, the normal attribute, is
// pair 0, the pair a terminal starts with.
CellStyle cell_style(std::uint8_t attr, ColourDepth depth, bool can_blink) {
  int fg = attr & 0x0F;
  int bg = (attr >> 4) & 0x07;
  CellStyle s;
  s.blink = (attr & 0x80) != 0;
  if (s.blink && !can_blink) {
    s.blink = false;
    fg |= 8;
  }
  switch (depth) {
    case ColourDepth::SIXTEEN:
      s.pair = ansi_colour(bg) * 16 + (ansi_colour(fg) ^ 7);
      break;
    case ColourDepth::EIGHT:
      s.pair = ansi_colour(bg) * 8 + (ansi_colour(fg & 7) ^ 7);
      s.bold = (fg & 8) != 0;
      break;
    case ColourDepth::NONE:
      // The PC's own monochrome look: dark text on a lit background is
      // inverse video; other backgrounds do not show.
      s.bold = (fg & 8) != 0;
      s.reverse = bg == 7 || (bg != 0 && (fg & 7) == 0);
      break;
  }
  return s;
}

int pair_count(ColourDepth depth) {
  switch (depth) {
    case ColourDepth::SIXTEEN: return 128;
    case ColourDepth::EIGHT: return 64;
    case ColourDepth::NONE: break;
  }
  return 1;
}

PairColours pair_colours(int pair, ColourDepth depth) {
  int per_bg = depth == ColourDepth::SIXTEEN ? 16 : 8;
  return {(pair % per_bg) ^ 7, pair / per_bg};
}

char line_drawing_letter(std::uint8_t code) {
  switch (code) {
    case 179: case 186: return 'x';
    case 196: case 205: return 'q';
    case 218: case 201: case 213: case 214: return 'l';
    case 191: case 187: case 184: case 183: return 'k';
    case 192: case 200: case 212: case 211: return 'm';
    case 217: case 188: case 190: case 189: return 'j';
    case 195: case 198: case 199: case 204: return 't';
    case 180: case 181: case 182: case 185: return 'u';
    case 194: case 209: case 210: case 203: return 'w';
    case 193: case 207: case 208: case 202: return 'v';
    case 197: case 216: case 215: case 206: return 'n';
    case 176: case 177: case 178: return 'a';
    case 219: case 220: case 221: case 222: case 223: return '0';
    case 248: return 'f';
    case 241: return 'g';
    case 243: return 'y';
    case 242: return 'z';
    case 227: return '{';
    case 156: return '}';
    case 7: case 249: case 250: return '~';
    case 4: return '`';
    case 24: case 30: return '-';
    case 25: case 31: return '.';
    case 26: case 16: return '+';
    case 27: case 17: return ',';
    default: return 0;
  }
}

char ascii_stand_in(std::uint8_t code) {
  if (code < 32) return ASCII_LOW[code];
  if (code < 127) return static_cast<char>(code);
  if (code == 127) return '?';
  return ASCII_HIGH[code - 128];
}

}  // namespace zel
