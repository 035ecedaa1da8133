/*
 * Converts the primary screen's size and logical dpi into twips. Each query falls back to 15 twips
 * per pixel, or a size of 0, when there is no application or no screen.
 */
#include "QtScreen.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace zk::qt {
namespace {

constexpr int kDefaultTwipsPerPixel = 15;  // 96 dpi

QScreen* Primary() { return qGuiApp ? QGuiApplication::primaryScreen() : nullptr; }

}  // namespace

int TwipsPerPixelAt(double dpi) {
  // A non-finite or sub-1 dpi gives the 96-dpi value instead of a wild quotient.
  if (!std::isfinite(dpi) || dpi < 1.0) return kDefaultTwipsPerPixel;
  const long tpp = std::lround(1440.0 / dpi);  // 1 .. 1440
  // A dpi above 2880 rounds to 0 (1440 / 3000 = 0.48); it is raised to 1 so sizes never collapse
  // to zero.
  return tpp < 1 ? 1 : static_cast<int>(tpp);
}

int QtScreen::TwipsPerPixelX() const {
  const QScreen* s = Primary();
  return s ? TwipsPerPixelAt(s->logicalDotsPerInchX()) : kDefaultTwipsPerPixel;
}

int QtScreen::TwipsPerPixelY() const {
  const QScreen* s = Primary();
  return s ? TwipsPerPixelAt(s->logicalDotsPerInchY()) : kDefaultTwipsPerPixel;
}

int QtScreen::WidthTwips() const {
  const QScreen* s = Primary();
  // Pixels times twips per pixel: 1920 px at 96 dpi gives 1920 × 15 = 28800 twips.
  return s ? s->size().width() * TwipsPerPixelX() : 0;
}

int QtScreen::HeightTwips() const {
  const QScreen* s = Primary();
  return s ? s->size().height() * TwipsPerPixelY() : 0;
}

}  // namespace zk::qt
