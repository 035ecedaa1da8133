/*
 * The Windows side of the desktop services: screen metrics in twips, the about dialog,
 * notification area icons and balloons, and calls for autostart, help and web sites passed to
 * shared functions together with this desktop's launcher and message box. WinDesktop owns at most
 * one WinAboutDialog, makes it on demand and replaces it once its window has been destroyed. A map
 * from icon id to the shown tooltip lets AddIconsAgain add every icon again and lets the
 * destructor remove them all. Mouse messages from the icons go through HandleTrayMessage to the
 * hooks in the config, and only while hooked_ is set.
 */
#include "win/WinDesktop.h"

#include <shellapi.h>

#include <cmath>
#include <utility>

#include "InfoFormFreeware/InfoFormText.h"
#include "ZKSAMMLUNG/Autostart.h"
#include "ZKSAMMLUNG/Identity.h"
#include "ZKSAMMLUNG2DIVFU/Version.h"
#include "runtime/Maker.h"
#include "win/WinBindings.h"
#include "win/WinPorts.h"
#include "win/WinResources.h"

namespace zk::win {

// The screen's pixel size times twips per pixel; for example 1920 pixels at 15 give 28800 twips.
int WinScreen::WidthTwips() const { return GetSystemMetrics(SM_CXSCREEN) * TwipsPerPixelX(); }
int WinScreen::HeightTwips() const { return GetSystemMetrics(SM_CYSCREEN) * TwipsPerPixelY(); }
// 1440 twips per inch divided by the dots per inch, in whole numbers: 96 gives 15, 120 gives 12
// and 144 gives 10. Without a screen DC, 96 dpi is assumed.
int WinScreen::TwipsPerPixelX() const {
  HDC dc = GetDC(nullptr);
  const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSX) : 96;
  if (dc) ReleaseDC(nullptr, dc);
  return dpi > 0 ? 1440 / dpi : 15;
}
int WinScreen::TwipsPerPixelY() const {
  HDC dc = GetDC(nullptr);
  const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
  if (dc) ReleaseDC(nullptr, dc);
  return dpi > 0 ? 1440 / dpi : 15;
}

// Cuts the text at its first NUL, then keeps at most 63 characters, where a surrogate pair counts
// as one character. For example, 70 letters keep the first 63.
std::wstring NotifyIconToolTip(const std::string& text) {
  const std::wstring wide = Wide(text.substr(0, text.find('\0')));
  std::wstring tip;
  int characters = 0;
  for (std::size_t i = 0; i < wide.size() && characters < 63; ++i, ++characters) {
    tip += wide[i];
    // A surrogate pair is one character.
    if (wide[i] >= 0xD800 && wide[i] <= 0xDBFF && i + 1 < wide.size()) tip += wide[++i];
  }
  return tip;
}

// The about dialog: one instance, not modal, owned by no window; closing it destroys it.
class WinAboutDialog {
 public:
  // The ports are held by reference and must outlive the dialog object.
  WinAboutDialog(InfoProduct product, LauncherPort& launcher, const ScreenPort& screen,
                 const ClockPort& clock)
      : product_(std::move(product)), launcher_(launcher), screen_(screen), clock_(clock) {}
  // The window is destroyed before the fonts and the bitmap it uses are deleted.
  ~WinAboutDialog() {
    if (dialog_ != nullptr) DestroyWindow(dialog_);
    if (font_ != nullptr) DeleteObject(font_);
    if (buttonFont_ != nullptr) DeleteObject(buttonFont_);
    if (banner_ != nullptr) DeleteObject(banner_);
  }
  WinAboutDialog(const WinAboutDialog&) = delete;
  WinAboutDialog& operator=(const WinAboutDialog&) = delete;

  // Creates the modeless dialog the first time Show is called or after its window was destroyed.
  // WM_INITDIALOG sets dialog_, so when creation fails dialog_ stays null and nothing is shown.
  void Show() {
    if (dialog_ == nullptr) {
      CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(ZK_IDD_INFOFORM), nullptr,
                         Procedure, reinterpret_cast<LPARAM>(this));
    }
    if (dialog_ == nullptr) return;
    ShowWindow(dialog_, SW_SHOWNORMAL);
    SetForegroundWindow(dialog_);
  }
  HWND Handle() const { return dialog_; }

 private:
  // The object pointer is kept in DWLP_USER from WM_INITDIALOG on. Messages that arrive before it
  // find null and get the default handling.
  static INT_PTR CALLBACK Procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<WinAboutDialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
    if (message == WM_INITDIALOG) {
      self = reinterpret_cast<WinAboutDialog*>(lParam);
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      self->dialog_ = dialog;
      self->Load();
      // Returns FALSE because Load has already set the focus itself.
      return FALSE;
    }
    if (self == nullptr) return FALSE;
    switch (message) {
      case WM_COMMAND: {
        const int id = LOWORD(wParam);
        // The four buttons have consecutive ids, so the offset gives index 0 to 3.
        if (id >= ZK_IDC_INFO_BTN0 && id <= ZK_IDC_INFO_BTN3 && HIWORD(wParam) == BN_CLICKED) {
          self->ButtonClick(id - ZK_IDC_INFO_BTN0);
        } else if (id == ZK_IDC_INFO_IMAGE1 && HIWORD(wParam) == STN_CLICKED) {
          OpenMakerWebSite(self->launcher_);
        }
        // IDCANCEL (Escape) does nothing: the dialog has no cancel button.
        return TRUE;
      }
      case WM_SETCURSOR:
        if (reinterpret_cast<HWND>(wParam) == GetDlgItem(dialog, ZK_IDC_INFO_IMAGE1) &&
            self->pointer_ != nullptr) {
          SetCursor(self->pointer_);
          // A dialog procedure returns its result through DWLP_MSGRESULT. TRUE here keeps the
          // default cursor from replacing the one just set.
          SetWindowLongPtrW(dialog, DWLP_MSGRESULT, TRUE);
          return TRUE;
        }
        return FALSE;
      case WM_CLOSE:
        // Closing destroys the window instead of hiding it, so the next Show builds the dialog
        // anew.
        DestroyWindow(dialog);
        return TRUE;
      case WM_NCDESTROY:
        // Clearing the handle makes Handle() return null, and ShowInfoDialog then makes a new
        // dialog object.
        self->dialog_ = nullptr;
        return FALSE;
      default:
        return FALSE;
    }
  }

  // Rounds halves away from zero; for example 100 twips at 15 twips per pixel give 6.67, so 7
  // pixels.
  static int Px(int twips, int tpp) { return static_cast<int>(std::lround(double(twips) / tpp)); }

  void Load() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    const int tppX = screen_.TwipsPerPixelX() > 0 ? screen_.TwipsPerPixelX() : 15;
    const int tppY = screen_.TwipsPerPixelY() > 0 ? screen_.TwipsPerPixelY() : 15;
    // The fixed frame and the controls' places, from twips.
    RECT frame{0, 0, Px(kInfoFormClientWidth, tppX), Px(kInfoFormClientHeight, tppY)};
    // Turns the wanted client size into the outer frame size for the dialog's own style.
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(dialog_, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(dialog_, GWL_EXSTYLE)));
    SetWindowPos(dialog_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    const auto place = [&](int id, const TwipsRect& r, int minHeight) {
      MoveWindow(GetDlgItem(dialog_, id), Px(r.left, tppX), Px(r.top, tppY), Px(r.width, tppX),
                 std::max(Px(r.height, tppY), minHeight), FALSE);
    };
    place(ZK_IDC_INFO_IMAGE1, kInfoFormImage1, 0);
    place(ZK_IDC_INFO_LABEL0, kInfoFormLabel0, 0);
    // The line is at least 2 pixels high, so it cannot vanish when its height rounds to 0.
    place(ZK_IDC_INFO_LINE1, kInfoFormLine1, 2);
    for (int i = 0; i < 4; ++i) place(ZK_IDC_INFO_BTN0 + i, kInfoFormBtn[i], 0);

    // The banner is loaded at the image control's pixel size, so it is scaled to fit that control.
    banner_ = static_cast<HBITMAP>(LoadImageW(instance, MAKEINTRESOURCEW(ZK_IDB_ABOUT_BANNER),
                                              IMAGE_BITMAP, Px(kInfoFormImage1.width, tppX),
                                              Px(kInfoFormImage1.height, tppY), 0));
    SendDlgItemMessageW(dialog_, ZK_IDC_INFO_IMAGE1, STM_SETIMAGE, IMAGE_BITMAP,
                        reinterpret_cast<LPARAM>(banner_));
    pointer_ = LoadCursorW(instance, MAKEINTRESOURCEW(ZK_IDC_MOUSE_POINTER));
    HDC dc = GetDC(dialog_);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(dialog_, dc);
    // A negative height asks for a character height in pixels from points: pixels = points × dpi /
    // 72, so for instance 7 points at 96 dpi give 9.
    font_ = CreateFontW(-static_cast<int>(std::lround(kInfoFormLabelPointSize * dpi / 72.0)), 0, 0,
                        0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"Arial");
    SendDlgItemMessageW(dialog_, ZK_IDC_INFO_LABEL0, WM_SETFONT, reinterpret_cast<WPARAM>(font_),
                        FALSE);
    // The narrow buttons wrap their captions onto up to three lines: a font that lets them.
    buttonFont_ = CreateFontW(-static_cast<int>(std::lround(7.0 * dpi / 72.0)), 0, 0, 0, FW_NORMAL,
                              FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                              CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"MS Shell Dlg");
    for (int i = 0; i < 4; ++i) {
      SendDlgItemMessageW(dialog_, ZK_IDC_INFO_BTN0 + i, WM_SETFONT,
                          reinterpret_cast<WPARAM>(buttonFont_), FALSE);
    }

    // 1. Placement.
    if (InfoFormAtTopLeft(screen_)) {
      // Moves the dialog to the screen's top-left corner and keeps its size.
      SetWindowPos(dialog_, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    } else {
      // Placement lets CenterForm read the dialog's size and set its position in twips.
      Placement placement(dialog_, tppX, tppY);
      CenterForm(placement, screen_);
    }
    // 2. Caption.
    SetWindowTextW(dialog_, Wide("Info über " + product_.name).c_str());
    // 3. and 4. The text of Label(0).
    const std::string version = VersionString(0x100);  // " (V1.99)"
    const std::string text = InfoFormText(product_, version, clock_.Now().year);
    // The label takes the text with Windows line breaks.
    SetDlgItemTextW(dialog_, ZK_IDC_INFO_LABEL0, WindowsLineBreaks(Wide(text)).c_str());
    // The mail link is built once here and opened later by button 1.
    mailLink_ = InfoFormMailLink(product_, version, WindowsVersionText());
    SetControlToolTip(GetDlgItem(dialog_, ZK_IDC_INFO_IMAGE1),
                      "Klicken Sie hier, um noch mehr interessante Brisolde-Programme "
                      "kennenzulernen ...");
    // Focus goes to the first button, and because WM_INITDIALOG returns FALSE it stays there.
    SetFocus(GetDlgItem(dialog_, ZK_IDC_INFO_BTN0));
  }

  // Index 0 opens the maker's about page, 1 the mail link and 2 the maker's web site, while 3
  // destroys the dialog.
  void ButtonClick(int index) {
    switch (index) {
      case 0:
        zk::ShellOpen(maker::kAboutPage, 0, launcher_);
        break;
      case 1:
        zk::ShellOpen(mailLink_, 0, launcher_);
        break;
      case 2:
        OpenMakerWebSite(launcher_);
        break;
      case 3:
        DestroyWindow(dialog_);
        break;
      default:
        break;
    }
  }

  // The dialog's frame in twips for CenterForm.
  class Placement : public FormPlacementPort {
   public:
    Placement(HWND dialog, int tppX, int tppY) : dialog_(dialog), tppX_(tppX), tppY_(tppY) {}
    // The outer width in twips; for example left 100 and right 500 at 15 twips per pixel give
    // 6000.
    double Width() const override { return double{1} * Rect().right * tppX_ - Rect().left * tppX_; }
    double Height() const override {
      return double{1} * Rect().bottom * tppY_ - Rect().top * tppY_;
    }
    // Moves only the left edge, to the rounded pixel value, and keeps the current top.
    void SetLeft(int twips) override { Move(Px(twips, tppX_), Rect().top); }
    void SetTop(int twips) override { Move(Rect().left, Px(twips, tppY_)); }

   private:
    RECT Rect() const {
      RECT r{};
      GetWindowRect(dialog_, &r);
      return r;
    }
    // Moves the window without changing its size, z-order or activation.
    void Move(int x, int y) {
      SetWindowPos(dialog_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    HWND dialog_;
    int tppX_;
    int tppY_;
  };

  InfoProduct product_;
  LauncherPort& launcher_;
  const ScreenPort& screen_;
  const ClockPort& clock_;
  HWND dialog_ = nullptr;
  HFONT font_ = nullptr;
  HFONT buttonFont_ = nullptr;
  HBITMAP banner_ = nullptr;
  HCURSOR pointer_ = nullptr;
  std::string mailLink_;
};

namespace {

// Returns the given port, or makes a Real that own keeps and returns that one.
template <class Port, class Real>
Port& GivenOrOwn(Port* given, std::unique_ptr<Port>& own) {
  if (given != nullptr) return *given;
  own = std::make_unique<Real>();
  return *own;
}

}  // namespace

WinDesktop::WinDesktop(HWND dialog, MessageBoxPort& messages, WinDesktopConfig config,
                       LauncherPort* launcher, const ClockPort* clock)
    : dialog_(dialog),
      messages_(messages),
      config_(std::move(config)),
      launcher_(GivenOrOwn<LauncherPort, WinLauncher>(launcher, ownLauncher_)),
      clock_(clock != nullptr ? *clock : GivenOrOwn<ClockPort, WinClock>(nullptr, ownClock_)) {}

// NotifyIconDelete erases each id from icons_, so the loop ends once the shell has removed every
// icon.
WinDesktop::~WinDesktop() {
  while (!icons_.empty()) NotifyIconDelete(icons_.begin()->first);
}

void WinDesktop::InitAutostartCheckBox(CheckBox& box) { zk::InitAutostartCheckBox(box, messages_); }

void WinDesktop::AutostartCheckBoxClicked(CheckBox& box) { zk::AutostartCheckBoxClicked(box); }

void WinDesktop::ShowHelp(const std::string& path, bool confirm) {
  zk::ShowHelp(path, confirm, launcher_, messages_);
}

void WinDesktop::OpenMakerWebSite() { zk::OpenMakerWebSite(launcher_); }

void WinDesktop::OpenPartnerWebSite() { zk::OpenPartnerWebSite(launcher_); }

void WinDesktop::ShellOpen(const std::string& target, int showCommand) {
  zk::ShellOpen(target, showCommand, launcher_);
}

void WinDesktop::ShowInfoDialog() {
  // A dialog object whose window has been destroyed is dropped, so the next dialog is built from
  // the current config.
  if (about_ && about_->Handle() == nullptr) about_.reset();
  if (!about_) {
    about_ = std::make_unique<WinAboutDialog>(InfoProduct{config_.productName, config_.description},
                                              launcher_, screen_, clock_);
  }
  about_->Show();
}

// Null when the dialog was never shown or has been closed.
HWND WinDesktop::InfoDialog() const { return about_ ? about_->Handle() : nullptr; }

namespace {

// The window handle and the id together identify the icon to the shell.
NOTIFYICONDATAW IconData(HWND window, int id) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window;
  data.uID = static_cast<UINT>(id);
  return data;
}

// Copies at most size - 1 units and always ends with a terminator, so size must be at least 1. For
// example, size 64 and a text of 70 copy 63 units.
void CopyText(wchar_t* to, std::size_t size, const std::wstring& text) {
  const std::size_t n = std::min(text.size(), size - 1);
  text.copy(to, n);
  to[n] = L'\0';
}

}  // namespace

// An id that was already added is ignored. The map stores the shortened tooltip, the one actually
// shown.
void WinDesktop::NotifyIconAdd(int id, const std::string& toolTip) {
  if (icons_.count(id) != 0) return;
  NOTIFYICONDATAW data = IconData(dialog_, id);
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = kTrayMessage;
  data.hIcon = config_.icon;
  const std::wstring tip = NotifyIconToolTip(toolTip);
  CopyText(data.szTip, std::size(data.szTip), tip);
  Shell_NotifyIconW(NIM_ADD, &data);
  icons_[id] = tip;
}

// Sends NIM_ADD again for every known icon with its stored tooltip; the map is iterated from a
// copy and is not changed.
void WinDesktop::AddIconsAgain() {
  const std::map<int, std::wstring> icons = icons_;
  for (const auto& [id, tip] : icons) {
    NOTIFYICONDATAW data = IconData(dialog_, id);
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = kTrayMessage;
    data.hIcon = config_.icon;
    CopyText(data.szTip, std::size(data.szTip), tip);
    Shell_NotifyIconW(NIM_ADD, &data);
  }
}

// Changes only the tooltip of a known icon and ignores an unknown id.
void WinDesktop::NotifyIconModify(int id, const std::string& toolTip) {
  auto found = icons_.find(id);
  if (found == icons_.end()) return;
  NOTIFYICONDATAW data = IconData(dialog_, id);
  data.uFlags = NIF_TIP;
  found->second = NotifyIconToolTip(toolTip);
  CopyText(data.szTip, std::size(data.szTip), found->second);
  Shell_NotifyIconW(NIM_MODIFY, &data);
}

void WinDesktop::NotifyIconDelete(int id) {
  // An unknown id does nothing. The entry is erased before the shell is told to remove the icon.
  if (icons_.erase(id) == 0) return;
  NOTIFYICONDATAW data = IconData(dialog_, id);
  Shell_NotifyIconW(NIM_DELETE, &data);
}

std::wstring WinDesktop::IconToolTip(int id) const {
  const auto found = icons_.find(id);
  return found == icons_.end() ? std::wstring() : found->second;
}

// A balloon appears only for an icon already added. Its title and text are cut to the sizes of
// their fields.
void WinDesktop::ShowBalloon(int id, const std::string& title, const std::string& text) {
  if (icons_.count(id) == 0) return;
  NOTIFYICONDATAW data = IconData(dialog_, id);
  data.uFlags = NIF_INFO;
  data.dwInfoFlags = NIIF_INFO;
  CopyText(data.szInfoTitle, std::size(data.szInfoTitle), Wide(title));
  CopyText(data.szInfo, std::size(data.szInfo), Wide(text));
  Shell_NotifyIconW(NIM_MODIFY, &data);
}

std::string WinDesktop::WindowsVersionText() { return zk::WindowsVersionText(); }

// The icon id is ignored, so every icon uses the same hooks. An unset hook or any other mouse
// message does nothing.
void WinDesktop::HandleTrayMessage(WPARAM /*id*/, LPARAM mouseMessage) {
  if (!hooked_) return;
  const std::function<void()>* hook = nullptr;
  switch (static_cast<UINT>(mouseMessage)) {
    case WM_LBUTTONDOWN:
      hook = &config_.trayLeftDown;
      break;
    case WM_LBUTTONDBLCLK:
      hook = &config_.trayLeftDoubleClick;
      break;
    case WM_RBUTTONDOWN:
      hook = &config_.trayRightDown;
      break;
    case WM_RBUTTONDBLCLK:
      hook = &config_.trayRightDoubleClick;
      break;
    default:
      return;
  }
  if (*hook) (*hook)();
}

}  // namespace zk::win
