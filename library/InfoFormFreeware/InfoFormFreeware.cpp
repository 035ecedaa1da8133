/*
 * Builds the Qt about dialog and manages its lifetime. The constructor registers the compiled-in
 * pictures, builds the designer form, wires the four buttons and the banner to their handlers, and
 * then runs Form_Load. Form_Load sizes and places the controls from the shared twips layout,
 * places the dialog, and composes its caption, label text and mail link. A close that is accepted
 * marks the dialog unloaded, and WA_DeleteOnClose then deletes it. InfoDialog holds it through a
 * QPointer and creates a fresh one on the next ShowInfoDialog.
 */
#include "InfoFormFreeware/InfoFormFreeware.h"

#include <QCloseEvent>
#include <QCursor>
#include <QFont>
#include <QKeyEvent>
#include <QPixmap>
#include <utility>

#include "ZKSAMMLUNG/Identity.h"
#include "ZKSAMMLUNG2DIVFU/Text.h"
#include "ZKSAMMLUNG2DIVFU/Version.h"
#include "platform/QtText.h"
#include "platform/bindings/Bindings.h"
#include "runtime/Maker.h"
#include "ui_InfoFormFreeware.h"

// The dialog's pictures are compiled into the library; a static library has to register them.
static void InitInfoFormResources() { Q_INIT_RESOURCE(InfoFormFreeware); }

namespace zk::qt {
namespace {

// The version style of the dialog: " (V1.99)".
constexpr std::uint32_t kShortVersion = 0x100;
// Hot spot of the mouse pointer picture: the tip of the forefinger.
constexpr int kPointerHotX = 10;
constexpr int kPointerHotY = 1;

// A screen port that reports zero or a negative factor falls back to kTwipsPerPixel, so every
// conversion gets a positive factor.
int ValidTwipsPerPixel(int tpp) { return tpp > 0 ? tpp : kTwipsPerPixel; }

// Converts each of the four twips fields on its own, left and width with the X factor, top and
// height with the Y factor.
QRect PixelRect(const TwipsRect& r, int tppX, int tppY) {
  return QRect(TwipsToPixels(r.left, tppX), TwipsToPixels(r.top, tppY),
               TwipsToPixels(r.width, tppX), TwipsToPixels(r.height, tppY));
}

// The dialog's place and size in twips for CenterForm: its frame where the desktop has given it
// one, else its client area.
class DialogPlacement : public FormPlacementPort {
 public:
  // Adapts the dialog to CenterForm, which works in twips. Sizes go from pixels to twips and
  // positions from twips to pixels with the same factors.
  DialogPlacement(QWidget& dialog, int tppX, int tppY)
      : dialog_(dialog), tppX_(tppX), tppY_(tppY) {}
  // frameGeometry includes the window frame once the window system has given the dialog one. Until
  // then it matches the client area.
  double Width() const override { return double{1} * dialog_.frameGeometry().width() * tppX_; }
  double Height() const override { return double{1} * dialog_.frameGeometry().height() * tppY_; }
  // Each setter keeps the other coordinate, so CenterForm can set left and top in either order.
  void SetLeft(int twips) override { dialog_.move(TwipsToPixels(twips, tppX_), dialog_.y()); }
  void SetTop(int twips) override { dialog_.move(dialog_.x(), TwipsToPixels(twips, tppY_)); }

 private:
  QWidget& dialog_;
  int tppX_;
  int tppY_;
};

}  // namespace

// No parent, so the dialog belongs to no window. CustomizeWindowHint limits the title bar to the
// listed buttons, and the fixed-size hint stops resizing on Windows.
InfoFormFreeware::InfoFormFreeware(InfoProduct product, LauncherPort& launcher,
                                   const ScreenPort& screen, const ClockPort& clock)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint),
      ui_(std::make_unique<Ui::InfoFormFreeware>()),
      product_(std::move(product)),
      launcher_(launcher),
      screen_(screen),
      clock_(clock) {
  // The resources must be registered before setupUi and the cursor pixmap load pictures from them.
  InitInfoFormResources();
  ui_->setupUi(this);
  // Closing deletes the widget, which turns InfoDialog's QPointer into null.
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
  setSizeGripEnabled(false);

  ui_->Image1->setCursor(QCursor(QPixmap(QStringLiteral(":/InfoFormFreeware/mouse_pointer.png")),
                                 kPointerHotX, kPointerHotY));
  QFont font(QStringLiteral("Arial"));
  font.setPointSizeF(kInfoFormLabelPointSize);
  font.setWeight(QFont::Normal);
  font.setItalic(false);
  ui_->Label_0->setFont(font);

  // No button is default or auto-default, so Enter triggers none of them. Each lambda captures its
  // index by value and passes it to Btn_Click.
  WrappingButton* const buttons[] = {ui_->Btn_0, ui_->Btn_1, ui_->Btn_2, ui_->Btn_3};
  for (int i = 0; i < 4; ++i) {
    buttons[i]->setAutoDefault(false);
    buttons[i]->setDefault(false);
    connect(buttons[i], &QAbstractButton::clicked, this, [this, i] { Btn_Click(i); });
  }
  connect(ui_->Image1, &ClickableLabel::clicked, this, &InfoFormFreeware::Image1_Click);
  ui_->Btn_0->setFocus(Qt::OtherFocusReason);

  // Runs after setupUi because it sets the geometry of controls that setupUi creates.
  Form_Load();
}

InfoFormFreeware::~InfoFormFreeware() = default;

void InfoFormFreeware::Form_Load() {
  // The factors are read at each load, so a change in the screen's settings shows on the next
  // opening.
  const int tppX = ValidTwipsPerPixel(screen_.TwipsPerPixelX());
  const int tppY = ValidTwipsPerPixel(screen_.TwipsPerPixelY());

  // The fixed frame and the controls' places, from twips.
  setFixedSize(TwipsToPixels(kInfoFormClientWidth, tppX),
               TwipsToPixels(kInfoFormClientHeight, tppY));
  ui_->Image1->setGeometry(PixelRect(kInfoFormImage1, tppX, tppY));
  ui_->Label_0->setGeometry(PixelRect(kInfoFormLabel0, tppX, tppY));
  const QRect line = PixelRect(kInfoFormLine1, tppX, tppY);
  // Line1 is zero twips high, so it is drawn one pixel high to stay visible.
  ui_->Line1->setGeometry(line.left(), line.top(), line.width(), 1);
  WrappingButton* const buttons[] = {ui_->Btn_0, ui_->Btn_1, ui_->Btn_2, ui_->Btn_3};
  for (int i = 0; i < 4; ++i) buttons[i]->setGeometry(PixelRect(kInfoFormBtn[i], tppX, tppY));

  // 1. Placement.
  if (InfoFormAtTopLeft(screen_)) {
    move(0, 0);
  } else {
    // Centring comes after setFixedSize, so CenterForm reads the final size.
    DialogPlacement placement(*this, tppX, tppY);
    CenterForm(placement, screen_);
  }
  // 2. Caption.
  setWindowTitle(ToQString("Info über " + product_.name));
  // 3. and 4. The text of Label(0).
  const std::string version = VersionString(kShortVersion);
  // labelText_ keeps the CR-separated form. The label is given a copy with its breaks normalised.
  labelText_ = InfoFormText(product_, version, clock_.Now().year);
  ui_->Label_0->setText(NormalizeLineBreaks(ToQString(labelText_)));
  // Composed once per load and used by button 1.
  mailLink_ = InfoFormMailLink(product_, version, WindowsVersionText());
}

// An index outside 0 to 3 does nothing.
void InfoFormFreeware::Btn_Click(int index) {
  switch (index) {
    case 0:
      ShellOpen(maker::kAboutPage, 0, launcher_);
      break;
    case 1:
      ShellOpen(mailLink_, 0, launcher_);
      break;
    case 2:
      OpenMakerWebSite(launcher_);
      break;
    case 3:
      // close() goes through closeEvent, which marks the dialog unloaded.
      close();
      break;
    default:
      break;
  }
}

void InfoFormFreeware::Image1_Click() { OpenMakerWebSite(launcher_); }

void InfoFormFreeware::keyPressEvent(QKeyEvent* event) {
  // Only Escape without modifiers is accepted and dropped here, so QDialog never rejects the
  // dialog on it. Other keys go to QDialog.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void InfoFormFreeware::closeEvent(QCloseEvent* event) {
  QDialog::closeEvent(event);
  // The base class runs first. A close that was refused leaves unloaded_ false, and the dialog
  // stays usable.
  if (event->isAccepted()) unloaded_ = true;
}

InfoDialog::InfoDialog(InfoProduct product, LauncherPort& launcher, const ScreenPort& screen,
                       const ClockPort& clock)
    : product_(std::move(product)), launcher_(launcher), screen_(screen), clock_(clock) {}

// If the dialog was already deleted, the QPointer yields null and the delete does nothing.
InfoDialog::~InfoDialog() { delete dialog_.data(); }

void InfoDialog::ShowInfoDialog() {
  // A dialog that has just closed is on its way out: the opening loads a new one.
  if (dialog_ && dialog_->Unloaded()) dialog_.clear();
  if (!dialog_) dialog_ = new InfoFormFreeware(product_, launcher_, screen_, clock_);
  // Showing an existing dialog again also raises and activates it, bringing it in front of other
  // windows.
  dialog_->show();
  dialog_->raise();
  dialog_->activateWindow();
}

}  // namespace zk::qt
