#pragma once
// The primary screen in twips (1/1440 inch). Twips per pixel = 1440 / logical dots per inch,
// rounded: 15 at 96 dpi, 12 at 120, 10 at 144.
#include "runtime/Ports.h"

namespace zk::qt {

class QtScreen : public ScreenPort {
 public:
  int WidthTwips() const override;
  int HeightTwips() const override;
  int TwipsPerPixelX() const override;
  int TwipsPerPixelY() const override;
};

// 1440 / dpi rounded to the nearest whole number (at least 1); 15 for a dpi below 1.
int TwipsPerPixelAt(double dpi);

}  // namespace zk::qt
