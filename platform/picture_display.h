// Showing a picture on the terminal in place of the text screen, and
// bringing the text screen back exactly as it was. The graph does:
//
//   ImageDevice screen(video_mode_for(settings.video_mode).shape);
//   ... draw on it ...
//   PictureOnScreen shown(screen);  // the text screen is put away
//   Key k = get_key();               // keys work as always
//   ... draw more, then shown.refresh() ...
//   shown.close();                   // or at the end of the scope
//
// Where the terminal has kitty graphics or sixel the picture is an image;
// elsewhere (and in tests, on the null renderer) it is a character-cell
// view: Braille dots for lines and markers, texts as text, the whole
// terminal used.
#pragma once

#include "platform/image_device.h"
#include "platform/picture.h"

namespace zel {

void show_picture(const Picture& picture);
// The text screen back, drawn anew; nothing when no picture is shown.
void end_picture();
bool picture_shown();

class PictureOnScreen {
 public:
  explicit PictureOnScreen(const ImageDevice& device);
  ~PictureOnScreen();
  PictureOnScreen(const PictureOnScreen&) = delete;
  PictureOnScreen& operator=(const PictureOnScreen&) = delete;

  // Shows the device's picture again, after more was drawn on it.
  void refresh();
  void close();

 private:
  const ImageDevice* device_;
  bool open_ = true;
};

}  // namespace zel
