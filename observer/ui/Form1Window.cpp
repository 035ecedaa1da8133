#include "Form1Window.h"

#include <QApplication>
#include <QIcon>
#include <QLinearGradient>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include "ZKSAMMLUNG2DIVFU/Paths.h"
#include "platform/QtText.h"
#include "ui_Form1.h"

namespace hostorix {

class Form1Window::Events : public zk::ForwardedFormEvents {};

Form1Window::Form1Window(const zk::ClockPort& clock)
    : events_(std::make_unique<Events>()),
      window_(std::make_unique<zk::qt::FormWindow>(*events_)),
      ui_(std::make_unique<Ui::Form1>()) {
  ui_->setupUi(window_.get());
  window_->setWindowIcon(ProgramIcon());

  QStyle* style = window_->style();
  const struct {
    QToolButton* button;
    QStyle::StandardPixmap icon;
  } buttons[] = {
      {ui_->Btn_0, QStyle::SP_DialogCloseButton},
      {ui_->Btn_3, QStyle::SP_TitleBarMinButton},
      {ui_->Btn_5, QStyle::SP_MessageBoxInformation},
      {ui_->Btn_10, QStyle::SP_DialogHelpButton},
  };
  for (const auto& b : buttons) {
    b.button->setIcon(style->standardIcon(b.icon, nullptr, window_.get()));
    b.button->setIconSize(QSize(20, 20));
  }
  ui_->Image1->setPixmap(MakerBanner());
  ui_->Image2->setPixmap(PartnerBanner());

  statusBar_ = std::make_unique<zk::qt::QtStatusBar>(
      ui_->StatusBar1, zk::qt::QtStatusBar::Mode::kThreePanels, &clock);
  tick_ = new QTimer(window_.get());
  tick_->setObjectName(QStringLiteral("Tick"));
}

Form1Window::~Form1Window() {
  // The status bar's labels belong to the bar, the bar to the window.
  statusBar_.reset();
}

Form1View::Form1View(Form1Window& window, Form1& form) : window_(window), form_(form) {
  const Ui::Form1& ui = *window.ui_;
  // The banners' first places come from the form; the logic may move them at start.
  zk::qt::TakePlace(form.Image1, ui.Image1);
  zk::qt::TakePlace(form.Image2, ui.Image2);

  bindings_.push_back(zk::qt::Bind(form.DoPinkChk, ui.DoPinkChk));
  bindings_.push_back(zk::qt::Bind(form.AutoStartChk, ui.AutoStartChk));
  bindings_.push_back(zk::qt::Bind(form.Frame4, ui.Frame4));
  bindings_.push_back(zk::qt::Bind(form.NoteAllChk, ui.NoteAllChk));
  bindings_.push_back(zk::qt::Bind(form.Text1[0], ui.Text1_0));
  bindings_.push_back(zk::qt::Bind(form.Text1[1], ui.Text1_1));
  bindings_.push_back(zk::qt::Bind(form.Text1[2], ui.Text1_2));
  bindings_.push_back(zk::qt::Bind(form.IntervalList, ui.IntervalList));
  bindings_.push_back(zk::qt::Bind(form.ServerNameTB, ui.ServerNameTB));
  bindings_.push_back(zk::qt::Bind(form.Btn.at(0), ui.Btn_0));
  bindings_.push_back(zk::qt::Bind(form.Btn.at(3), ui.Btn_3));
  bindings_.push_back(zk::qt::Bind(form.Btn.at(5), ui.Btn_5));
  bindings_.push_back(zk::qt::Bind(form.Btn.at(10), ui.Btn_10));
  bindings_.push_back(zk::qt::Bind(form.Image1, ui.Image1));
  bindings_.push_back(zk::qt::Bind(form.Image2, ui.Image2));
  bindings_.push_back(zk::qt::Bind(form.Tick, window.tick_));

  // The log box shows what the log holds, then every new line as it comes.
  QPlainTextEdit* box = ui.TB;
  box->clear();
  for (std::size_t i = 0; i < form.TB.LineCount(); ++i) AppendLogLine(box, form.TB.Line(i));
  form.TB.onLineAppended = [box](const LogLine& line) { AppendLogLine(box, line); };

  window.events_->target = &form;
}

Form1View::~Form1View() {
  window_.events_->target = nullptr;
  form_.TB.onLineAppended = nullptr;
  bindings_.clear();
  window_.tick_->stop();
}

QColor ColourOf(std::uint32_t bgr) {
  return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                static_cast<int>((bgr >> 16) & 0xFF));
}

void AppendLogLine(QPlainTextEdit* box, const LogLine& line) {
  QTextDocument* document = box->document();
  QTextCursor cursor(document);
  cursor.movePosition(QTextCursor::End);
  if (!document->isEmpty()) cursor.insertBlock();
  QTextCharFormat format;
  format.setForeground(ColourOf(line.colour));
  cursor.insertText(zk::qt::ToQString(line.Text()), format);
  box->setTextCursor(cursor);
  box->ensureCursorVisible();
}

namespace {

// A picture from the program's folder (the build and the installation copy them there).
QPixmap FromProgramFolder(const char* name) {
  return QPixmap(zk::qt::ToQString(zk::AppFolder() + name));
}

// Drawn where the picture file is missing.
QPixmap Banner(const QColor& from, const QColor& to, const QString& title, const QString& line) {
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

QPixmap MakerBanner() {
  const QPixmap picture = FromProgramFolder("banner_maker.png");
  if (!picture.isNull()) return picture;
  return Banner(QColor(0x1f, 0x4e, 0x9c), QColor(0x3a, 0x9b, 0xd9), QStringLiteral("Brisolde"),
                QStringLiteral("Noch mehr Programme für Ihre Homepage ..."));
}

QPixmap PartnerBanner() {
  const QPixmap picture = FromProgramFolder("banner_partner.png");
  if (!picture.isNull()) return picture;
  return Banner(QColor(0x9c, 0x2a, 0x1f), QColor(0xe0, 0x8a, 0x2c),
                QStringLiteral("Netzwelt-Magazin"),
                QStringLiteral("Die neuesten Nachrichten aus der Netzwelt ..."));
}

QIcon ProgramIcon() {
  const QPixmap picture = FromProgramFolder("hostorix.png");
  if (!picture.isNull()) return QIcon(picture);
  QIcon icon;
  for (const int size : {16, 24, 32, 48}) {
    QPixmap drawn(size, size);
    drawn.fill(Qt::transparent);
    QPainter p(&drawn);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal r = size / 2.0 - 1;
    p.setBrush(QColor(0x1f, 0x4e, 0x9c));
    p.setPen(QPen(Qt::white, size / 16.0));
    p.drawEllipse(QPointF(size / 2.0, size / 2.0), r, r);
    // A pulse line across the globe: the probe.
    QPen pulse(QColor(0x7c, 0xfc, 0x7c), size / 10.0);
    pulse.setJoinStyle(Qt::RoundJoin);
    p.setPen(pulse);
    const qreal y = size / 2.0, s = size / 16.0;
    const QPointF points[] = {{2 * s, y},           {5 * s, y},  {6.5 * s, y - 4 * s},
                              {8.5 * s, y + 4 * s}, {10 * s, y}, {14 * s, y}};
    p.drawPolyline(points, 6);
    p.end();
    icon.addPixmap(drawn);
  }
  return icon;
}

}  // namespace hostorix
