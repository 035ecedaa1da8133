/*
 * Loads the icon and the two banners of a program from files in its folder, with a fallback where
 * a file is absent or cannot be read. A missing banner is painted as a gradient card with a title
 * and a line of text. A missing icon falls back to the style's computer icon.
 */
#include "ProgramPictures.h"

#include <QApplication>
#include <QFileInfo>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QStyle>

#include "QtText.h"
#include "ZKSAMMLUNG2DIVFU/Paths.h"
#include "runtime/Maker.h"

namespace zk::qt {
namespace {

// Drawn where a banner's file is missing.
QPixmap DrawnBanner(const QColor& from, const QColor& to, const QString& title,
                    const QString& line) {
  // A 300 x 60 picture with a diagonal gradient and a half-transparent white frame. A bold
  // 22-pixel title sits in the upper band and an 11-pixel line in the lower band, both with a
  // 10-pixel left margin.
  QPixmap picture(300, 60);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient gradient(0, 0, 300, 60);
  gradient.setColorAt(0, from);
  gradient.setColorAt(1, to);
  p.fillRect(picture.rect(), gradient);
  p.setPen(QColor(255, 255, 255, 200));
  p.drawRect(picture.rect().adjusted(0, 0, -1, -1));
  QFont font = QApplication::font();
  font.setBold(true);
  font.setPixelSize(22);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(QRect(10, 4, 284, 30), Qt::AlignLeft | Qt::AlignVCenter, title);
  font.setBold(false);
  font.setPixelSize(11);
  p.setFont(font);
  p.drawText(QRect(10, 32, 284, 22), Qt::AlignLeft | Qt::AlignVCenter, line);
  return picture;
}

}  // namespace

QPixmap ProgramFolderPicture(const std::string& fileName) {
  const QString path = ToQString(AppFolder() + fileName);
  // A file that exists but cannot be read also yields a null pixmap, because the QPixmap
  // constructor leaves it null.
  if (!QFileInfo::exists(path)) return {};
  return QPixmap(path);
}

QIcon ProgramIcon(const std::string& fileName) {
  const QPixmap picture = ProgramFolderPicture(fileName);
  if (!picture.isNull()) return QIcon(picture);
  return QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
}

QPixmap MakerBanner() {
  const QPixmap picture = ProgramFolderPicture("banner_maker.png");
  if (!picture.isNull()) return picture;
  return DrawnBanner(QColor(0x1f, 0x4e, 0x9c), QColor(0x3a, 0x9b, 0xd9), ToQString(maker::kName),
                     QStringLiteral("Noch mehr Programme für Ihre Homepage ..."));
}

QPixmap PartnerBanner() {
  const QPixmap picture = ProgramFolderPicture("banner_partner.png");
  if (!picture.isNull()) return picture;
  return DrawnBanner(QColor(0x9c, 0x2a, 0x1f), QColor(0xe0, 0x8a, 0x2c),
                     QStringLiteral("Netzwelt-Magazin"),
                     QStringLiteral("Die neuesten Nachrichten aus der Netzwelt ..."));
}

}  // namespace zk::qt
