#include "platform/picture_display.h"

#include "platform/platform.h"

namespace zel {

void show_picture(const Picture& picture) { platform().renderer->show_picture(picture); }

void end_picture() {
  Platform& p = platform();
  if (!p.renderer->showing_picture()) return;
  p.renderer->end_picture();
  p.renderer->present(p.screen);
}

bool picture_shown() { return platform().renderer->showing_picture(); }

PictureOnScreen::PictureOnScreen(const ImageDevice& device) : device_(&device) {
  show_picture(device.picture());
}

PictureOnScreen::~PictureOnScreen() { close(); }

void PictureOnScreen::refresh() {
  if (open_) show_picture(device_->picture());
}

void PictureOnScreen::close() {
  if (!open_) return;
  open_ = false;
  end_picture();
}

}  // namespace zel
