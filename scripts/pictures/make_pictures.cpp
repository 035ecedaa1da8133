// Draws the pictures of both programs: the maker's and the partner magazine's banners of the
// main windows, the tall banner and the mouse pointer of the about dialog, and the two program
// icons. Run once by scripts/pictures/make_pictures.sh; the PNG files are kept in the repository.
//
//   make_pictures <repository root>
#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QString>
#include <QTransform>
#include <cstdio>

namespace {

// Shared by the maker's banner, the tall banner, the maker's sign and the accents of both icons.
const QColor kMakerDark(0x12, 0x2b, 0x5c);
const QColor kMakerLight(0x1f, 0x8a, 0x9e);
const QColor kMakerAccent(0xf2, 0xb1, 0x34);

// Sizes are in pixels, not points, so text keeps the same size on every render target; the whole
// layout below is in pixel coordinates.
QFont Font(int pixelSize, bool bold, bool italic = false) {
  QFont font("DejaVu Sans");
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  font.setItalic(italic);
  return font;
}

// The maker's sign: a ring with a "B" and a small sun in the accent colour.
void DrawMakerSign(QPainter& p, QPointF centre, double radius) {
  p.save();
  // Pen and text scale with the radius. At radius 19 the ring is 2.66 px wide and the letter 23
  // px; at radius 62 they are 8.68 px and 77 px (the size is truncated to an int).
  p.setPen(QPen(Qt::white, radius * 0.14));
  p.setBrush(QColor(255, 255, 255, 40));
  p.drawEllipse(centre, radius, radius);
  p.setPen(Qt::white);
  p.setFont(Font(static_cast<int>(radius * 1.25), true));
  p.drawText(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius),
             Qt::AlignCenter, "B");
  p.setPen(Qt::NoPen);
  p.setBrush(kMakerAccent);
  // 0.72·r along both axes is about 1.02·r from the centre at 45°, so the sun sits on the ring's
  // upper right edge.
  p.drawEllipse(QPointF(centre.x() + radius * 0.72, centre.y() - radius * 0.72), radius * 0.26,
                radius * 0.26);
  // The caller's pen, brush and font are restored, so both banners can go on drawing with their
  // own settings.
  p.restore();
}

// Reports each written file with its size on stdout, or the failure on stderr; the bool lets main
// go on with the rest and fail at the end.
bool Save(const QImage& image, const QString& path) {
  if (!image.save(path, "PNG")) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
  }
  std::printf("%s %dx%d\n", qPrintable(path), image.width(), image.height());
  return true;
}

QImage MakerBanner() {
  QImage image(300, 60, QImage::Format_ARGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  QLinearGradient sky(0, 0, 300, 60);
  sky.setColorAt(0, kMakerDark);
  sky.setColorAt(1, kMakerLight);
  // The gradient runs diagonally from the top left corner to the bottom right one.
  p.fillRect(image.rect(), sky);
  // Soft waves in the background.
  p.setPen(QPen(QColor(255, 255, 255, 36), 2));
  for (int i = 0; i < 4; ++i) {
    QPainterPath wave;
    // Four identical curves, each 9 px higher than the one before: i = 0 starts at (90, 48), i = 3
    // at (90, 21). They run from x 90 to the right edge.
    wave.moveTo(90, 48 - i * 9);
    wave.cubicTo(150, 30 - i * 9, 220, 66 - i * 9, 300, 40 - i * 9);
    p.drawPath(wave);
  }
  // The sign is centred in the left 60×60 square; radius 19 leaves about 11 px up to the edges.
  DrawMakerSign(p, QPointF(30, 30), 19);
  p.setPen(Qt::white);
  p.setFont(Font(25, true));
  p.drawText(QRectF(60, 4, 236, 32), Qt::AlignLeft | Qt::AlignVCenter, "Brisolde");
  p.setPen(kMakerAccent);
  p.setFont(Font(11, false, true));
  p.drawText(QRectF(61, 34, 236, 20), Qt::AlignLeft | Qt::AlignVCenter,
             QString::fromUtf8("Kleine Werkzeuge für Ihre Homepage"));
  p.setPen(QPen(QColor(255, 255, 255, 120), 1));
  p.setBrush(Qt::NoBrush);
  // Half-pixel coordinates put the 1 px frame on the centres of the outermost pixels (0.5 to
  // 299.5), so it stays one sharp pixel wide under antialiasing.
  p.drawRect(QRectF(0.5, 0.5, 299, 59));
  return image;
}

QImage PartnerBanner() {
  QImage image(300, 60, QImage::Format_ARGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  // Vertical gradient, top to bottom.
  QLinearGradient paper(0, 0, 0, 60);
  paper.setColorAt(0, QColor(0xfb, 0xf4, 0xe6));
  paper.setColorAt(1, QColor(0xf0, 0xe2, 0xc6));
  p.fillRect(image.rect(), paper);
  // The magazine's red stripe with its title.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xc4, 0x2b, 0x1c));
  QPainterPath stripe;
  stripe.moveTo(0, 0);
  stripe.lineTo(150, 0);
  stripe.lineTo(128, 60);
  stripe.lineTo(0, 60);
  // A slanted edge: the stripe is 150 px wide at the top and 128 px at the bottom.
  stripe.closeSubpath();
  p.drawPath(stripe);
  // A small net of nodes on the stripe.
  p.setPen(QPen(QColor(255, 255, 255, 90), 1.2));
  const QPointF nodes[] = {{12, 12}, {34, 48}, {58, 18}, {86, 44}, {110, 10}};
  // Four lines join consecutive nodes; the two chords that follow, 0–2 and 2–4, close triangles
  // into a net.
  for (int i = 0; i + 1 < 5; ++i) p.drawLine(nodes[i], nodes[i + 1]);
  p.drawLine(nodes[0], nodes[2]);
  p.drawLine(nodes[2], nodes[4]);
  p.setBrush(QColor(255, 255, 255, 150));
  // Drawn after the lines, so each dot covers the line ends; the pen is still set, so the dots get
  // a faint outline.
  for (const auto& n : nodes) p.drawEllipse(n, 2.5, 2.5);
  p.setPen(Qt::white);
  p.setFont(Font(24, true));
  p.drawText(QRectF(8, 6, 140, 34), Qt::AlignLeft | Qt::AlignVCenter, "NetzWelt");
  p.setFont(Font(10, true));
  p.drawText(QRectF(10, 38, 130, 16), Qt::AlignLeft | Qt::AlignVCenter, "MAGAZIN");
  p.setPen(QColor(0x4a, 0x32, 0x22));
  p.setFont(Font(12, true));
  // Right-aligned text ends at x 296, 4 px inside the frame, on the paper side of the stripe.
  p.drawText(QRectF(150, 6, 146, 24), Qt::AlignRight | Qt::AlignVCenter, "Das Magazin");
  p.setFont(Font(11, false, true));
  p.drawText(QRectF(140, 28, 156, 24), Qt::AlignRight | Qt::AlignVCenter,
             QString::fromUtf8("für Ihr eigenes Netz"));
  p.setPen(QPen(QColor(0x8a, 0x6a, 0x4a), 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(0.5, 0.5, 299, 59));
  return image;
}

QImage AboutBanner() {
  const int w = 224, h = 1020;
  QImage image(w, h, QImage::Format_ARGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  QLinearGradient sky(0, 0, 0, h);
  sky.setColorAt(0, kMakerDark);
  sky.setColorAt(0.6, QColor(0x18, 0x5c, 0x82));
  sky.setColorAt(1, kMakerLight);
  p.fillRect(image.rect(), sky);
  // Rising bubbles.
  p.setPen(Qt::NoPen);
  for (int i = 0; i < 28; ++i) {
    // Bubbles spread by modular steps. i = 1 gives x 87, i = 2 gives 154, and i = 3 gives 20 + 201
    // % 190 = 31. Each rises 34 px from y 980, so i = 27 sits at y 62. Radius is 3..13 (i = 2
    // gives 6) and alpha is 18..47.
    const double x = 20 + (i * 67) % 190;
    const double y = 980 - i * 34.0;
    const double r = 3 + (i * 7) % 11;
    p.setBrush(QColor(255, 255, 255, 18 + (i * 5) % 30));
    p.drawEllipse(QPointF(x, y), r, r);
  }
  // Waves along the bottom.
  p.setPen(QPen(QColor(255, 255, 255, 50), 3));
  for (int i = 0; i < 5; ++i) {
    QPainterPath wave;
    // Five waves 22 px apart, starting at y 900, 922, … 988, within the bottom 120 px.
    wave.moveTo(0, 900 + i * 22);
    wave.cubicTo(70, 870 + i * 22, 150, 940 + i * 22, 224, 905 + i * 22);
    p.drawPath(wave);
  }
  DrawMakerSign(p, QPointF(w / 2.0, 110), 62);
  // The name, written upwards along the banner.
  p.save();
  p.translate(w / 2.0 + 26, 820);
  // After this translate and rotate(-90), a local point (x, y) lands on screen at (138 + y, 820 −
  // x). The 620-wide box therefore runs upward from y 820 to 200, across x 68..168, ending just
  // below the text at y 196.
  p.rotate(-90);
  p.setPen(Qt::white);
  p.setFont(Font(78, true));
  p.drawText(QRectF(0, -70, 620, 100), Qt::AlignLeft | Qt::AlignVCenter, "Brisolde");
  p.restore();
  p.setPen(kMakerAccent);
  p.setFont(Font(22, true, true));
  p.drawText(QRectF(0, 196, w, 36), Qt::AlignCenter, "Freeware");
  p.setPen(QColor(255, 255, 255, 200));
  p.setFont(Font(13, false));
  p.drawText(QRectF(0, 970, w, 30), Qt::AlignCenter, "www.brisolde.example");
  return image;
}

// A pointing hand in two colours (black outline, white fill) on a transparent ground; the tip of
// the forefinger is at (10, 1), where the pointer's hot spot belongs.
QImage MousePointer() {
  QImage image(32, 32, QImage::Format_ARGB32);
  // Filled first because only the hand is painted; everything else must stay fully transparent.
  image.fill(Qt::transparent);
  QPainter p(&image);
  QPainterPath hand;
  hand.moveTo(8, 2);
  hand.lineTo(8, 13);  // forefinger, left side
  hand.lineTo(6, 11);
  hand.lineTo(3, 12);  // thumb
  hand.lineTo(3, 15);
  hand.lineTo(8, 22);
  hand.lineTo(10, 27);  // wrist
  hand.lineTo(23, 27);
  hand.lineTo(25, 21);
  hand.lineTo(25, 13);  // little finger down to the knuckles
  hand.lineTo(23, 11);
  hand.lineTo(21, 12);
  hand.lineTo(20, 10);
  hand.lineTo(18, 10);
  hand.lineTo(17, 11);
  hand.lineTo(16, 9);
  hand.lineTo(14, 9);
  hand.lineTo(13, 10);
  hand.lineTo(13, 2);  // forefinger, right side
  hand.lineTo(12, 1);
  hand.lineTo(9, 1);
  hand.closeSubpath();
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::white);
  p.drawPath(hand);
  // Finger gaps and the cuff.
  p.drawLine(13, 10, 13, 16);
  p.drawLine(17, 11, 17, 16);
  p.drawLine(21, 12, 21, 16);
  p.drawLine(10, 24, 23, 24);
  // Painting is ended before the pixels are read and rewritten below, so the loop sees the
  // finished drawing.
  p.end();
  // Exactly two colours: every drawn pixel black or white, the rest fully transparent.
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      // Edge pixels are forced to one of three values. Alpha below 128 becomes transparent;
      // otherwise lightness decides, so a grey pixel with lightness 90 turns black and one with
      // 200 turns white.
      if (c.alpha() < 128) {
        image.setPixelColor(x, y, Qt::transparent);
      } else {
        image.setPixelColor(x, y, c.lightness() < 128 ? Qt::black : Qt::white);
      }
    }
  }
  return image;
}

// Both icons start from this 64×64 transparent tile: a rounded square with a 2 px margin and 12 px
// corners, filled top to bottom with the two colours.
QImage RoundedTile(const QColor& top, const QColor& bottom) {
  QImage image(64, 64, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, 0, 64);
  g.setColorAt(0, top);
  g.setColorAt(1, bottom);
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
  return image;
}

// Telvira: a globe and a call going out from it.
QImage TelviraIcon() {
  QImage image = RoundedTile(QColor(0x2e, 0x9b, 0x5f), QColor(0x16, 0x5e, 0x3a));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // The globe has radius 19 around (28, 36), spanning x 9..47, so the equator below runs from edge
  // to edge. At 9 px above and below the centre the circle's half-width is √(361 − 81) ≈ 16.7, so
  // those lines are kept to 12..44.
  const QPointF c(28, 36);
  p.setPen(QPen(Qt::white, 2.6));
  p.setBrush(QColor(255, 255, 255, 40));
  p.drawEllipse(c, 19, 19);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(Qt::white, 1.6));
  p.drawEllipse(c, 8, 19);
  p.drawLine(QPointF(9, 36), QPointF(47, 36));
  p.drawLine(QPointF(12, 27), QPointF(44, 27));
  p.drawLine(QPointF(12, 45), QPointF(44, 45));
  p.setPen(QPen(kMakerAccent, 3.2, Qt::SolidLine, Qt::RoundCap));
  const QPointF source(42, 21);
  for (int i = 0; i < 3; ++i) {
    const double r = 5 + i * 5;
    // Qt measures arc angles in 1/16 degree: 0 to 90·16 is the quarter from three o'clock to
    // twelve. The result is three arcs of radius 5, 10 and 15, up and to the right of the source
    // dot.
    p.drawArc(QRectF(source.x() - r, source.y() - r, 2 * r, 2 * r), 0, 90 * 16);
  }
  p.setPen(Qt::NoPen);
  p.setBrush(kMakerAccent);
  p.drawEllipse(source, 2.8, 2.8);
  return image;
}

// Hostorix: a server with its status light and a pulse line.
QImage HostorixIcon() {
  QImage image = RoundedTile(QColor(0x3d, 0x5a, 0x96), QColor(0x1c, 0x2c, 0x52));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < 3; ++i) {
    // Three boxes 10 px high at y 9, 22 and 35, with a 3 px gap between them; only the top box's
    // light is green.
    const QRectF box(12, 9 + i * 13, 40, 10);
    p.setPen(QPen(Qt::white, 1.6));
    p.setBrush(QColor(255, 255, 255, 50));
    p.drawRoundedRect(box, 2.5, 2.5);
    p.setPen(Qt::NoPen);
    p.setBrush(i == 0 ? QColor(0x5c, 0xe0, 0x6a) : QColor(255, 255, 255, 150));
    p.drawEllipse(QPointF(45, box.center().y()), 2.2, 2.2);
    p.setPen(QPen(QColor(255, 255, 255, 160), 1.4));
    p.drawLine(QPointF(17, box.center().y()), QPointF(32, box.center().y()));
  }
  QPainterPath pulse;
  pulse.moveTo(6, 53);
  pulse.lineTo(22, 53);
  pulse.lineTo(27, 44);
  pulse.lineTo(33, 60);
  pulse.lineTo(38, 50);
  pulse.lineTo(58, 50);
  p.setPen(QPen(kMakerAccent, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(pulse);
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  // Set before QGuiApplication exists, so the pictures are drawn without a display; the
  // application object is still needed for fonts and text drawing.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_pictures <repository root>\n");
    return 2;
  }
  const QString root = QString::fromLocal8Bit(argv[1]);
  // Each picture is attempted even after one fails. The exit code is 1 if any file could not be
  // written, and 2 for a wrong argument count.
  bool ok = true;
  ok &= Save(MakerBanner(), root + "/library/data/banner_maker.png");
  ok &= Save(PartnerBanner(), root + "/library/data/banner_partner.png");
  ok &= Save(AboutBanner(), root + "/library/data/about_banner.png");
  ok &= Save(MousePointer(), root + "/library/data/mouse_pointer.png");
  ok &= Save(TelviraIcon(), root + "/publisher/data/telvira.png");
  ok &= Save(HostorixIcon(), root + "/observer/data/hostorix.png");
  return ok ? 0 : 1;
}
