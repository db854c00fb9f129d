#include "output/device_modes.h"

#include <array>

namespace zel {

namespace {

constexpr Rgb WHITE{255, 255, 255};
constexpr Rgb BLACK{0, 0, 0};

constexpr std::array<Rgb, 2> MONO{WHITE, BLACK};

// "0 White, 1 Red, 2 Blue, 3 Magenta, 4 Yellow, 5 Orange, 6 Green, 7 Black"
constexpr std::array<Rgb, 8> EPSON{{WHITE,
                                    {230, 0, 40},
                                    {0, 90, 230},
                                    {200, 0, 200},
                                    {255, 230, 0},
                                    {255, 140, 0},
                                    {0, 160, 60},
                                    BLACK}};

// "0 White, 1 Cyan, 2 Magenta, 3 Blue, 4 Yellow, 5 Green, 6 Red, 7 Black":
// the colour number is the cyan, magenta and yellow bits.
constexpr std::array<Rgb, 8> DESKJET{{WHITE,
                                      {0, 255, 255},
                                      {255, 0, 255},
                                      {0, 0, 255},
                                      {255, 255, 0},
                                      {0, 255, 0},
                                      {255, 0, 0},
                                      BLACK}};

// "0 Black, 1 Red, 2 Green, 3 Yellow, 4 Blue, 5 Magenta, 6 Cyan, 7 White":
// the colour number is the red, green and blue bits.
constexpr std::array<Rgb, 8> PAINTJET{{BLACK,
                                       {255, 0, 0},
                                       {0, 255, 0},
                                       {255, 255, 0},
                                       {0, 0, 255},
                                       {255, 0, 255},
                                       {0, 255, 255},
                                       WHITE}};

// 0 is the paper, 15 full black.
constexpr std::array<Rgb, 16> GREY16 = [] {
  std::array<Rgb, 16> a{};
  for (int i = 0; i < 16; ++i) {
    auto v = static_cast<std::uint8_t>(255 - 17 * i);
    a[static_cast<std::size_t>(i)] = {v, v, v};
  }
  return a;
}();

// Pen 0 is no pen; then the usual carousel.
constexpr std::array<Rgb, 9> PENS{{WHITE,
                                   BLACK,
                                   {220, 0, 0},
                                   {0, 150, 0},
                                   {0, 0, 220},
                                   {0, 170, 170},
                                   {190, 0, 190},
                                   {200, 170, 0},
                                   {140, 80, 20}}};

// The PCX colour list as the set-up shows it: " 0 Black, 1 Blue, 2 Dark
// Green, 3 Red, 4 Magenta, 5 Brown, 6 Grey, 7 Black, 8 Blue, 9 Green,
// 10 Light green, 11 Light cyan, 12 Light red, 13 Light magenta,
// 14 Yellow, 15 White". Names the list gives twice get one colour.
constexpr std::array<Rgb, 16> PCX16{{BLACK,
                                     {0, 0, 170},
                                     {0, 100, 0},
                                     {170, 0, 0},
                                     {170, 0, 170},
                                     {170, 85, 0},
                                     {170, 170, 170},
                                     BLACK,
                                     {0, 0, 170},
                                     {0, 170, 0},
                                     {85, 255, 85},
                                     {85, 255, 255},
                                     {255, 85, 85},
                                     {255, 85, 255},
                                     {255, 255, 85},
                                     WHITE}};

constexpr std::array<Rgb, 2> PCX2{BLACK, WHITE};

// 256 colours: the list above, a grey ramp, then 24 hues at three
// saturations and three intensities (the VGA arrangement), then black.
constexpr std::array<Rgb, 256> PCX256 = [] {
  std::array<Rgb, 256> a{};
  for (std::size_t i = 0; i < 16; ++i) a[i] = PCX16[i];
  for (int i = 0; i < 16; ++i) {
    auto v = static_cast<std::uint8_t>(i * 17);
    a[static_cast<std::size_t>(16 + i)] = {v, v, v};
  }
  std::size_t n = 32;
  constexpr int LEVEL[3] = {255, 113, 65};
  constexpr int FLOOR_PERCENT[3] = {0, 50, 72};  // the hue's weakest component
  for (int level : LEVEL) {
    for (int floor_percent : FLOOR_PERCENT) {
      int lo = level * floor_percent / 100;
      for (int h = 0; h < 24; ++h) {
        // Six segments of four steps around the hue circle.
        int seg = h / 4, step = h % 4;
        int up = lo + (level - lo) * step / 4;
        int down = level - (level - lo) * step / 4;
        int r = lo, g = lo, b = lo;
        switch (seg) {
          case 0: r = up; b = level; break;                // blue to magenta
          case 1: r = level; b = down; break;              // magenta to red
          case 2: r = level; g = up; break;                // red to yellow
          case 3: r = down; g = level; break;              // yellow to green
          case 4: g = level; b = up; break;                // green to cyan
          default: g = down; b = level; break;             // cyan to blue
        }
        a[n++] = {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                  static_cast<std::uint8_t>(b)};
      }
    }
  }
  return a;
}();

using enum DeviceFamily;
using enum Media;

constexpr DeviceMode raster(std::string_view driver, int mode, DeviceFamily family, Media media,
                            int w, int h, int dpi_x, int dpi_y, bool rotated,
                            std::span<const Rgb> palette, int paper = 0) {
  DeviceMode m;
  m.driver = driver;
  m.base_mode = mode;
  m.family = family;
  m.media = media;
  m.width = w;
  m.height = h;
  m.dpi_x = dpi_x;
  m.dpi_y = dpi_y;
  m.rotated = rotated;
  m.colours = static_cast<int>(palette.size());
  m.paper = paper;
  m.palette = palette;
  return m;
}

constexpr DeviceMode vector(std::string_view driver, int mode, DeviceFamily family, Media media,
                            int w, int h, int dpi, std::span<const Rgb> palette,
                            bool hpgl2 = false) {
  DeviceMode m = raster(driver, mode, family, media, w, h, dpi, dpi, family == PostScript,
                        palette);
  m.vector = true;
  m.hpgl2 = hpgl2;
  return m;
}

// Dot-matrix pages are 8 x 10 inches turned on narrow fanfold and
// 13.6 x 10 inches upright on a wide carriage; page printers turn a
// 10 x 8 inch page (10.8 x 7.76 on A4) onto portrait paper.
template <std::size_t N>
constexpr void dot_matrix(std::array<DeviceMode, N>& t, std::size_t& n, std::string_view driver,
                          DeviceFamily family, std::span<const Rgb> palette, int mode,
                          int across_dpi, int feed_dpi, bool wide) {
  if (wide) {
    t[n++] = raster(driver, mode, family, ContinuousWide, across_dpi * 136 / 10, feed_dpi * 10,
                    across_dpi, feed_dpi, false, palette);
  } else {
    t[n++] = raster(driver, mode, family, Continuous, feed_dpi * 10, across_dpi * 8, feed_dpi,
                    across_dpi, true, palette);
  }
}

template <std::size_t N>
constexpr void page_printer(std::array<DeviceMode, N>& t, std::size_t& n, std::string_view driver,
                            DeviceFamily family, std::span<const Rgb> palette, int mode, int dpi,
                            Media media, int paper = 0) {
  if (media == A4) {
    t[n++] = raster(driver, mode, family, A4, dpi * 108 / 10, dpi * 776 / 100, dpi, dpi, true,
                    palette, paper);
  } else {
    t[n++] = raster(driver, mode, family, Letter, dpi * 10, dpi * 8, dpi, dpi, true, palette,
                    paper);
  }
}

constexpr std::array<DeviceMode, 70> build_table() {
  std::array<DeviceMode, 70> t{};
  std::size_t n = 0;
  // Epson 9-pin: modes 16-18 narrow, 3-5 wide; 60x72, 120x144, 240x216 dpi.
  for (auto [driver, palette] : {std::pair<std::string_view, std::span<const Rgb>>{"EP9PIN", MONO},
                                 {"EP9CLR", EPSON}}) {
    dot_matrix(t, n, driver, Epson9, palette, 16, 60, 72, false);
    dot_matrix(t, n, driver, Epson9, palette, 17, 120, 144, false);
    dot_matrix(t, n, driver, Epson9, palette, 18, 240, 216, false);
    dot_matrix(t, n, driver, Epson9, palette, 3, 60, 72, true);
    dot_matrix(t, n, driver, Epson9, palette, 4, 120, 144, true);
    dot_matrix(t, n, driver, Epson9, palette, 5, 240, 216, true);
  }
  // Epson 24-pin: 16 180x180, 18 360x180, 17 360x360 narrow; 4, 3, 5 wide.
  for (auto [driver, palette] : {std::pair<std::string_view, std::span<const Rgb>>{"EP24PIN", MONO},
                                 {"EP24CLR", EPSON}}) {
    dot_matrix(t, n, driver, Epson24, palette, 16, 180, 180, false);
    dot_matrix(t, n, driver, Epson24, palette, 18, 360, 180, false);
    dot_matrix(t, n, driver, Epson24, palette, 17, 360, 360, false);
    dot_matrix(t, n, driver, Epson24, palette, 4, 180, 180, true);
    dot_matrix(t, n, driver, Epson24, palette, 3, 360, 180, true);
    dot_matrix(t, n, driver, Epson24, palette, 5, 360, 360, true);
  }
  // LaserJet: 75, 100, 150, 300 dpi as modes 16-19, letter and A4.
  constexpr int HP_DPI[4] = {75, 100, 150, 300};
  for (int i = 0; i < 4; ++i) page_printer(t, n, "HPLJ2", LaserJet, MONO, 16 + i, HP_DPI[i], Letter);
  for (int i = 0; i < 4; ++i) page_printer(t, n, "HPLJA4", LaserJet, MONO, 16 + i, HP_DPI[i], A4);
  // Colour DeskJet: 16-19 letter, 20-23 A4.
  for (int i = 0; i < 4; ++i) page_printer(t, n, "DJ500C", DeskJet, DESKJET, 16 + i, HP_DPI[i], Letter);
  for (int i = 0; i < 4; ++i) page_printer(t, n, "DJ500C", DeskJet, DESKJET, 20 + i, HP_DPI[i], A4);
  // PaintJet: 16 90 dpi 2 colours, 17 90 dpi colour, 18 180 dpi 2 colours,
  // 19 180 dpi colour. The colour modes print the eight colours of the
  // PaintJet list; the page starts white (7).
  page_printer(t, n, "HPPJ", PaintJet, MONO, 16, 90, Letter);
  page_printer(t, n, "HPPJ", PaintJet, PAINTJET, 17, 90, Letter, 7);
  page_printer(t, n, "HPPJ", PaintJet, MONO, 18, 180, Letter);
  page_printer(t, n, "HPPJ", PaintJet, PAINTJET, 19, 180, Letter, 7);
  // ThinkJet: 640 or 1280 dots across 6.67 inches, 96 dpi down, 10 inches.
  t[n++] = raster("HPTJ", 16, ThinkJet, Letter, 960, 640, 96, 96, true, MONO);
  t[n++] = raster("HPTJ", 17, ThinkJet, Letter, 960, 1280, 96, 192, true, MONO);
  // Plotters: the page is the plotter's P1-P2 area in plotter units
  // (1016 per inch); the LaserJet's HPGL/2 page is a picture frame.
  constexpr std::span<const Rgb> PENS6{PENS.data(), 7};
  constexpr std::span<const Rgb> PENS8{PENS.data(), 9};
  t[n++] = vector("HP7475", 16, Hpgl, AnsiA, 10000, 7200, 1016, PENS6);
  t[n++] = vector("HP7475", 17, Hpgl, AnsiB, 15200, 10000, 1016, PENS6);
  t[n++] = vector("HP7475", 18, Hpgl, A4, 10000, 7200, 1016, PENS6);
  t[n++] = vector("HP7475", 19, Hpgl, A3, 15200, 10000, 1016, PENS6);
  t[n++] = vector("HP7475", 20, Hpgl, Letter, 10160, 7920, 1016, MONO, true);
  t[n++] = vector("HP7475", 21, Hpgl, Legal, 13200, 7920, 1016, MONO, true);
  t[n++] = vector("HP7475", 22, Hpgl, A4, 10800, 7600, 1016, MONO, true);
  t[n++] = vector("HP7585", 16, Hpgl, AnsiA, 10000, 7200, 1016, PENS8);
  t[n++] = vector("HP7585", 17, Hpgl, AnsiB, 15200, 10000, 1016, PENS8);
  t[n++] = vector("HP7585", 18, Hpgl, A4, 10000, 7200, 1016, PENS8);
  t[n++] = vector("HP7585", 19, Hpgl, A3, 15200, 10000, 1016, PENS8);
  t[n++] = vector("HP7585", 20, Hpgl, A2, 21600, 15200, 1016, PENS8);
  t[n++] = vector("HP7585", 21, Hpgl, AnsiC, 20800, 15200, 1016, PENS8);
  t[n++] = vector("HP7585", 22, Hpgl, AnsiD, 32800, 20800, 1016, PENS8);
  t[n++] = vector("HP7585", 23, Hpgl, AnsiE, 42800, 32800, 1016, PENS8);
  // Proprinter X24: 16 180x180, 17 360x180 narrow; 2 and 3 wide.
  dot_matrix(t, n, "X24", ProprinterX24, MONO, 16, 180, 180, false);
  dot_matrix(t, n, "X24", ProprinterX24, MONO, 17, 360, 180, false);
  dot_matrix(t, n, "X24", ProprinterX24, MONO, 2, 180, 180, true);
  dot_matrix(t, n, "X24", ProprinterX24, MONO, 3, 360, 180, true);
  // PostScript in decipoints: 16, 17 letter (2 colours, 16 greys), 18, 19 A4.
  t[n++] = vector("PSBGI", 16, PostScript, Letter, 7200, 5760, 720, MONO);
  t[n++] = vector("PSBGI", 17, PostScript, Letter, 7200, 5760, 720, GREY16);
  t[n++] = vector("PSBGI", 18, PostScript, A4, 7776, 5616, 720, MONO);
  t[n++] = vector("PSBGI", 19, PostScript, A4, 7776, 5616, 720, GREY16);
  return t;
}

constexpr std::array<DeviceMode, 70> TABLE = build_table();

}  // namespace

int base_mode_of(int printer_mode) { return printer_mode & 0x17; }

std::span<const DeviceMode> device_modes() {
  std::size_t n = 0;
  while (n < TABLE.size() && !TABLE[n].driver.empty()) ++n;
  return {TABLE.data(), n};
}

std::optional<DeviceMode> find_device_mode(std::string_view driver, int printer_mode) {
  if (printer_mode < 0) return std::nullopt;
  int base = base_mode_of(printer_mode);
  for (const DeviceMode& m : device_modes())
    if (m.driver == driver && m.base_mode == base) return m;
  return std::nullopt;
}

DeviceMode pcx_mode(unsigned width, unsigned height, int colours) {
  if (colours != 2 && colours != 256) colours = 16;
  std::span<const Rgb> palette = colours == 2 ? std::span<const Rgb>(PCX2)
                                 : colours == 16 ? std::span<const Rgb>(PCX16)
                                                 : std::span<const Rgb>(PCX256);
  DeviceMode m = raster("BITMAP", 0, Pcx, Letter, width == 0 ? 640 : static_cast<int>(width),
                        height == 0 ? 480 : static_cast<int>(height), 96, 96, false, palette);
  // A picture has no paper: the graph fills it with its background colour.
  m.paper = colours == 2 ? 1 : 15;
  return m;
}

int fit_colour(int colour, int colours) {
  if (colours <= 2) return colour != 0 ? 1 : 0;
  int c = colour % colours;
  return c < 0 ? c + colours : c;
}

}  // namespace zel
