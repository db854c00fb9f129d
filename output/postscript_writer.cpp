/*
 * Turns drawing calls into PostScript text, written to the sink as each call is made. begin_page
 * must come first, since it defines the short procedures the later calls use and sets up the
 * landscape coordinates; end_page closes what it opened. Lines gather in one open path that is
 * painted late, so calls that change the colour or style, or paint something else, stroke it
 * first. The remembered colour and path end save repeated setgray and moveto commands. Device y
 * runs down the page and PostScript y up it, so y is flipped as it is written.
 */
#include "output/postscript_writer.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace zel {

namespace {

std::string fixed(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.2f", v);
  return b;
}

// Text sizes are capital heights, so a size divided by cap gives the em size the font must be
// scaled to.
struct FontInfo {
  const char* name;
  double cap;    // capital height, in ems
  double width;  // an average character, in ems
};
// These names are the re-encoded copies begin_page defines, so both places must agree. Small and
// SansSerif share the default.
FontInfo font_info(VectorFont f) {
  switch (f) {
    case VectorFont::Bitmap: return {"/ZelCourier", 0.571, 0.6};
    case VectorFont::Triplex: return {"/ZelTimes", 0.662, 0.5};
    default: return {"/ZelHelvetica", 0.718, 0.55};
  }
}

// CP437 characters with an ISO Latin-1 twin, from 128 up; 0 for none.
constexpr std::array<std::uint8_t, 128> LATIN1 = {
    0xC7, 0xFC, 0xE9, 0xE2, 0xE4, 0xE0, 0xE5, 0xE7, 0xEA, 0xEB, 0xE8, 0xEF, 0xEE, 0xEC, 0xC4, 0xC5,
    0xC9, 0xE6, 0xC6, 0xF4, 0xF6, 0xF2, 0xFB, 0xF9, 0xFF, 0xD6, 0xDC, 0xA2, 0xA3, 0xA5, 0,    0,
    0xE1, 0xED, 0xF3, 0xFA, 0xF1, 0xD1, 0xAA, 0xBA, 0xBF, 0,    0xAC, 0xBD, 0xBC, 0xA1, 0xAB, 0xBB,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0,    0xDF, 0,    0,    0,    0,    0xB5, 0,    0,    0,    0,    0,    0,    0,    0,    0,
    0,    0xB1, 0,    0,    0,    0,    0xF7, 0,    0xB0, 0,    0xB7, 0,    0,    0xB2, 0,    0,
};

}  // namespace

// In points, as is the height; a medium other than A4 counts as Letter.
int PostScriptWriter::paper_width() const { return mode_.media == Media::A4 ? 595 : 612; }
int PostScriptWriter::paper_height() const { return mode_.media == Media::A4 ? 842 : 792; }

std::string PostScriptWriter::string_literal(std::string_view cp437) {
  std::string s = "(";
  for (char ch : cp437) {
    auto c = static_cast<unsigned char>(ch);
    // For example 0x81 takes entry 1, 0xFC, and leaves below as \374. A character without a twin
    // becomes a question mark.
    if (c >= 128) c = LATIN1[c - 128] != 0 ? LATIN1[c - 128] : static_cast<unsigned char>('?');
    // A bare parenthesis or backslash could end the string early or change its meaning.
    if (c == '(' || c == ')' || c == '\\') {
      s += '\\';
      s += static_cast<char>(c);
    } else if (c < 32 || c >= 127) {
      char b[8];
      // Three digits are needed: after a shorter octal code, a digit in the text would be read as
      // part of it.
      std::snprintf(b, sizeof b, "\\%03o", c);
      s += b;
    } else {
      s += static_cast<char>(c);
    }
  }
  return s + ")";
}

std::string PostScriptWriter::dash(std::uint16_t pattern) const {
  // These two patterns have no on bit after an off bit, so the search for start would never end on
  // them.
  if (pattern == 0xFFFF || pattern == 0) return "[] 0 setdash";
  auto bit = [pattern](int i) { return (pattern >> (15 - (i % 16))) & 1; };
  int start = 0;  // an on bit after an off bit
  while (!(bit(start) && !bit(start + 15))) ++start;
  const double unit = mode_.width / 640.0;
  std::string s = "[";
  int run = 1;
  // Step 16 compares nothing and only writes out the last run.
  for (int i = 1; i <= 16; ++i) {
    if (i < 16 && bit(start + i) == bit(start + i - 1)) {
      ++run;
      continue;
    }
    if (s.size() > 1) s += ' ';
    s += fixed(run * unit);
    run = 1;
  }
  return s + "] " + fixed(((16 - start) % 16) * unit) + " setdash";
}

std::string PostScriptWriter::xy(DevicePoint p) const {
  return std::to_string(p.x) + " " + std::to_string(mode_.height - p.y);
}

// With two colours, any colour but 0 is black. Otherwise higher numbers are darker: with a
// max_colour of 15, colour 3 gives 12 / 15 = 0.80.
std::string PostScriptWriter::grey(int colour) const {
  const int c = fit_colour(colour, mode_.colours);
  if (mode_.colours <= 2) return c != 0 ? "0" : "1";
  return fixed(static_cast<double>(mode_.max_colour() - c) / mode_.max_colour());
}

// The mode counts in tenths of a point, so w and h are points, and ox and oy centre the drawing on
// the long and the short side of the paper.
void PostScriptWriter::begin_page() {
  const int s = paper_width(), l = paper_height();
  const double w = mode_.width / 10.0, h = mode_.height / 10.0;
  const double ox = (l - w) / 2, oy = (s - h) / 2;
  // The bounding box is in portrait points: after the rotation, drawing y runs from the right edge
  // leftwards and drawing x runs upwards. The low corner is cut down and the high one rounded up,
  // so that the whole drawing lies inside.
  const int bx1 = static_cast<int>(s - oy - h), bx2 = static_cast<int>(s - oy + 0.999);
  const int by1 = static_cast<int>(ox), by2 = static_cast<int>(ox + w + 0.999);
  // Appended piece by piece: GCC 12 warns wrongly about "[" + a temporary.
  std::string size = "[";
  size += std::to_string(s);
  size += ' ';
  size += std::to_string(l);
  size += ']';
  // The operands of C, R and T must keep the order in which circle, fill_rectangle and text write
  // them. T measures the string in the printer's own font, so justification does not rest on the
  // average widths above. The clip keeps drawing inside the mode's page.
  emit("%!PS-Adobe-3.0\n"
       "%%Creator: zel\n"
       "%%Pages: 1\n"
       "%%BoundingBox: " + std::to_string(bx1) + " " + std::to_string(by1) + " " +
       std::to_string(bx2) + " " + std::to_string(by2) + "\n"
       "%%Orientation: Landscape\n"
       "%%DocumentMedia: " + std::string(mode_.media == Media::A4 ? "A4 " : "Letter ") +
       std::to_string(s) + " " + std::to_string(l) + " 0 () ()\n"
       "%%DocumentNeededResources: font Courier Times-Roman Helvetica\n"
       "%%EndComments\n"
       "%%BeginProlog\n"
       "/ZelDict 20 dict def ZelDict begin\n"
       "/Enc /ISOLatin1Encoding where {pop ISOLatin1Encoding} {StandardEncoding} ifelse def\n"
       "/ReEncode {findfont dup length dict begin\n"
       " {1 index /FID ne {def} {pop pop} ifelse} forall\n"
       " /Encoding Enc def currentdict end definefont pop} bind def\n"
       "/M {moveto} bind def /L {lineto} bind def /S {stroke} bind def\n"
       "/C {newpath 0 360 arc stroke} bind def\n"
       "/R {newpath 3 index 3 index moveto 1 index 3 index lineto 2 copy lineto\n"
       " 3 index 1 index lineto closepath fill pop pop pop pop} bind def\n"
       "/T {gsave exch findfont exch makefont setfont translate rotate\n"
       " exch 2 index stringwidth pop mul neg exch moveto show grestore} bind def\n"
       "end\n"
       "%%EndProlog\n"
       "%%BeginSetup\n"
       "ZelDict begin\n"
       "/ZelCourier /Courier ReEncode /ZelTimes /Times-Roman ReEncode\n"
       "/ZelHelvetica /Helvetica ReEncode\n"
       "/setpagedevice where {pop 1 dict dup /PageSize " + size + " put setpagedevice} if\n"
       "%%EndSetup\n"
       "%%Page: 1 1\n"
       "%%BeginPageSetup\n"
       "gsave 90 rotate 0 -" + std::to_string(s) + " translate " + fixed(ox) + " " + fixed(oy) +
       " translate 0.1 0.1 scale\n"
       "newpath 0 0 M " + std::to_string(mode_.width) + " 0 L " + std::to_string(mode_.width) +
       " " + std::to_string(mode_.height) + " L 0 " + std::to_string(mode_.height) +
       " L closepath clip newpath\n"
       "1 setlinecap 1 setlinejoin 4 setlinewidth 0 setgray\n"
       "%%EndPageSetup\n");
  colour_ = 1;
  pattern_ = 0xFFFF;
  in_path_ = false;
}

void PostScriptWriter::end_page() {
  // Must precede grestore, which would drop the pending path unpainted.
  stroke();
  emit("grestore showpage\n"
       "%%Trailer\n"
       "end\n"
       "%%EOF\n");
}

// Paints the pending path, if there is one. PostScript applies the colour, width and dash in force
// at this moment to the whole path, hence the calls before each change.
void PostScriptWriter::stroke() {
  if (in_path_) emit("S\n");
  in_path_ = false;
  path_points_ = 0;
}

void PostScriptWriter::set_colour(int colour) {
  // Fitted before the comparison, so that two numbers that end as the same colour cause no output.
  const int c = fit_colour(colour, mode_.colours);
  if (c == colour_) return;
  stroke();
  colour_ = c;
  emit(grey(c) + " setgray\n");
}

void PostScriptWriter::set_line_style(std::uint16_t pattern, int thickness) {
  stroke();
  pattern_ = pattern;
  // One step of thickness is 4 units, 0.4 point; a thickness below 1 counts as 1.
  emit(dash(pattern) + " " + std::to_string(4 * std::max(1, thickness)) + " setlinewidth\n");
}

// Writes nothing: line_to adds the moveto only if the open path does not already end here.
void PostScriptWriter::move_to(DevicePoint p) { current_ = p; }

// A line that starts where the last one ended extends the same path, which keeps joins and dashes
// running through the corner. With pattern 0 nothing is drawn, but the position still moves and
// the object is counted.
void PostScriptWriter::line_to(DevicePoint p) {
  ++objects_;
  if (pattern_ != 0) {
    // Old printers take paths of 1500 points; stroke well before that.
    if (in_path_ && path_points_ >= 1000) stroke();
    if (!in_path_ || !(path_end_ == current_)) {
      emit(xy(current_) + " M\n");
      ++path_points_;
    }
    emit(xy(p) + " L\n");
    ++path_points_;
    in_path_ = true;
    path_end_ = p;
  }
  current_ = p;
}

void PostScriptWriter::circle(DevicePoint centre, int radius) {
  ++objects_;
  if (pattern_ == 0 || radius <= 0) return;
  // C begins with newpath, which would throw away the lines still pending.
  stroke();
  emit(xy(centre) + " " + std::to_string(radius) + " C\n");
}

void PostScriptWriter::fill_rectangle(DevicePoint a, DevicePoint b, int colour) {
  ++objects_;
  // Lines drawn earlier must be painted now, or they would come out on top of the bar.
  stroke();
  // Both corners belong to the bar, so the far edges move out by one: from 10 to 10 is one unit
  // wide, not empty.
  const int x1 = std::min(a.x, b.x), x2 = std::max(a.x, b.x) + 1;
  const int top = std::min(a.y, b.y), bottom = std::max(a.y, b.y) + 1;
  // The grey is set inside gsave and grestore, so colour_ still matches the printer's state
  // afterwards.
  emit("gsave " + grey(colour) + " setgray " + std::to_string(x1) + " " +
       std::to_string(mode_.height - bottom) + " " + std::to_string(x2) + " " +
       std::to_string(mode_.height - top) + " R grestore\n");
}

// An estimate from the average character width: 10 characters in the Bitmap font at size 100 have
// an em of 175.13 and come to 1051 units.
TextExtent PostScriptWriter::text_extent(std::string_view text, const VectorTextStyle& style) const {
  const FontInfo f = font_info(style.font);
  const double em = style.size / f.cap;
  return {static_cast<int>(static_cast<double>(text.size()) * f.width * em * style.width_scale + 0.5),
          style.size};
}

void PostScriptWriter::text(DevicePoint at, std::string_view text, const VectorTextStyle& style) {
  ++objects_;
  if (text.empty() || style.size <= 0) return;
  stroke();
  const FontInfo f = font_info(style.font);
  // T shifts the string left by this share of its measured width, and voff moves the baseline by
  // half steps of the capital height.
  const double hj = static_cast<int>(style.horizontal) * 0.5;
  const double voff = -static_cast<int>(style.vertical) * 0.5 * style.size;
  const int angle = style.direction == TextDirection::Vertical ? 90 : 0;
  const double em = style.size / f.cap;
  // The width scale goes only into the horizontal entry of the font matrix, so stretched text
  // keeps its height.
  emit(string_literal(text) + " " + fixed(hj) + " " + fixed(voff) + " " + std::to_string(angle) +
       " " + xy(at) + " " + f.name + " [" + fixed(em * style.width_scale) + " 0 0 " + fixed(em) +
       " 0 0] T\n");
}

}  // namespace zel
