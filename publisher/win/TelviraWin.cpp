// Telvira in the Win32 front: command line, desktop settings, logic and the dialog Main.
#include "TelviraWin.h"

#include <commctrl.h>

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

#include "DesktopSettings.h"
#include "TelviraResources.h"
#include "win/WinBindings.h"

namespace telvira::win {
namespace {

// The publisher's logic on the front's ports and the Windows network.
class TelviraLogic : public zk::ProgramLogic {
 public:
  // The network references are passed to Main as given. A picture's place is not set here; Bind
  // sets it later from the dialog.
  TelviraLogic(const zk::FrontPorts& ports, const NetworkPorts& network,
               const CommandLineSettings& options)
      : options_(options),
        main_(MainPorts{ports.window, ports.messages, ports.statusBar, ports.eventPump, ports.beep,
                        ports.clock, ports.settings, ports.random, ports.desktop, network.inetCtrl,
                        network.ftpWorker, network.addresses, ports.endAtOnce}) {}

  zk::FormEvents& Events() override { return main_; }
  zk::Timer& Tick() override { return main_.Tick; }
  bool Running() const override { return !main_.Ended(); }
  // Options read from the command line take effect once the front reports the start.
  void Started() override { ApplyCommandLineSettings(main_, options_); }

  Main& main() { return main_; }

 private:
  CommandLineSettings options_;
  Main main_;
};

// What the transport drop-down's tool tip says (the Linux form's too).
constexpr wchar_t kTransportToolTip[] =
    L"\u00DCbertragung zum Server: FTP (unverschl\u00FCsselt), FTPS (FTP mit TLS) oder SFTP "
    L"(SSH)";

// The control's place in the dialog's client area, in twips, as the logic keeps a picture's.
void TakePlace(zk::Picture& model, HWND dialog, HWND control) {
  RECT place{};
  // GetWindowRect gives screen coordinates. MapWindowPoints, with a null source, maps the
  // rectangle's two corners into the dialog's client area.
  GetWindowRect(control, &place);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&place), 2);
  // The front's bindings place a picture at 15 twips per pixel.
  constexpr int twipsPerPixel = 15;
  // For example, a control at 20,30 pixels, 100 by 40 pixels in size, gets left 300, top 450,
  // width 1500 and height 600 twips.
  model.SetLeft(place.left * twipsPerPixel);
  model.SetTop(place.top * twipsPerPixel);
  model.SetWidth((place.right - place.left) * twipsPerPixel);
  model.SetHeight((place.bottom - place.top) * twipsPerPixel);
}

// The dialog Main of telvira.rc, its controls bound to the logic's control models.
class TelviraForm : public zk::win::WinForm {
 public:
  ~TelviraForm() override {
    // The bindings go first. The tool tip window is owned by the dialog and may already have been
    // destroyed with it, so IsWindow guards the DestroyWindow call.
    bindings_.clear();
    if (toolTip_ != nullptr && IsWindow(toolTip_)) DestroyWindow(toolTip_);
  }

  // The front loads the dialog resource with this id.
  int DialogId() const override { return IDD_MAIN; }
  bool ThreePanelStatusBar() const override { return false; }

  void Bind(HWND dialog, zk::ProgramLogic& logic) override {
    Main& m = MainOf(logic);
    // item gives null for an id that the dialog lacks.
    const auto item = [dialog](int id) { return GetDlgItem(dialog, id); };
    const auto add = [this](zk::win::WinBinding binding) {
      bindings_.push_back(std::move(binding));
    };

    // The tool tip and the picture places are set up before the bindings are made.
    AddToolTip(dialog, item(IDC_FTPTRANSPORTLST), kTransportToolTip);
    // Both places are in twips, taken from the dialog's own layout of the image controls.
    TakePlace(m.Image1, dialog, item(IDC_IMAGE1));
    TakePlace(m.Image2, dialog, item(IDC_IMAGE2));

    add(zk::win::Bind(m.ConfigFrame, item(IDC_CONFIGFRAME)));
    add(zk::win::Bind(m.UpdateTypLbl, item(IDC_UPDATETYPLBL)));
    add(zk::win::Bind(m.UpdateTypOpt, {item(IDC_UPDATETYPOPT_0), item(IDC_UPDATETYPOPT_1)}));
    add(zk::win::Bind(m.AccessTypLbl, item(IDC_ACCESSTYPLBL)));
    add(zk::win::Bind(m.AccessTypOpt, {item(IDC_ACCESSTYPOPT_0), item(IDC_ACCESSTYPOPT_1)}));
    add(zk::win::Bind(m.LinkTypLbl, item(IDC_LINKTYPLBL)));
    add(zk::win::Bind(m.LinkTypOpt, {item(IDC_LINKTYPOPT_0), item(IDC_LINKTYPOPT_1)}));

    // These ids are listed in the model's index order, so FtpTB[i] is joined to IDC_FTPTB_i.
    constexpr std::array<int, 4> kFtpLabels{IDC_FTPLBL_0, IDC_FTPLBL_1, IDC_FTPLBL_2, IDC_FTPLBL_3};
    constexpr std::array<int, 4> kFtpFields{IDC_FTPTB_0, IDC_FTPTB_1, IDC_FTPTB_2, IDC_FTPTB_3};
    for (std::size_t i = 0; i < m.FtpTB.size(); ++i) {
      add(zk::win::Bind(m.FtpLbl[i], item(kFtpLabels[i])));
      add(zk::win::Bind(m.FtpTB[i], item(kFtpFields[i])));
    }
    add(zk::win::Bind(m.FtpTransportLst, item(IDC_FTPTRANSPORTLST)));

    add(zk::win::Bind(m.ControlFrame, item(IDC_CONTROLFRAME)));
    // The loop runs over the model's Command1 array and joins its buttons in order to
    // IDC_COMMAND1_0 through IDC_COMMAND1_4.
    constexpr std::array<int, 5> kButtons{IDC_COMMAND1_0, IDC_COMMAND1_1, IDC_COMMAND1_2,
                                          IDC_COMMAND1_3, IDC_COMMAND1_4};
    for (std::size_t i = 0; i < m.Command1.size(); ++i) {
      add(zk::win::Bind(m.Command1[i], item(kButtons[i])));
    }
    add(zk::win::Bind(m.AutoStartChk, item(IDC_AUTOSTARTCHK)));
    add(zk::win::Bind(m.Image1, item(IDC_IMAGE1)));
    add(zk::win::Bind(m.Image2, item(IDC_IMAGE2)));
  }

 private:
  // A tool tip for a control that has none of its own in the models.
  void AddToolTip(HWND dialog, HWND control, const wchar_t* text) {
    // A missing control gets no tool tip, and nothing is created for it.
    if (control == nullptr) return;
    // One tool tip window is created on first use and serves every control after that.
    if (toolTip_ == nullptr) {
      toolTip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                 WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                                 CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, dialog, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
      // If creation fails, the control is simply left without a tip.
      if (toolTip_ == nullptr) return;
      // A maximum width of 400 pixels makes long texts wrap onto several lines.
      SendMessageW(toolTip_, TTM_SETMAXTIPWIDTH, 0, 400);
    }
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    // With TTF_IDISHWND, uId is the control's handle. With TTF_SUBCLASS, the tool tip takes the
    // control's mouse messages itself, so the dialog relays nothing.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = dialog;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    // lpszText is a non-const field in the struct; the text passed in is a constant string.
    tool.lpszText = const_cast<wchar_t*>(text);
    SendMessageW(toolTip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  }

  std::vector<zk::win::WinBinding> bindings_;
  HWND toolTip_ = nullptr;
};

}  // namespace

TelviraWinProgram::TelviraWinProgram(NetworkPorts network)
    : spec_(TelviraCommandLine()), network_(network) {}

bool TelviraWinProgram::ReadOptions(const zk::CommandLine& line, std::string& error) {
  // Unlike ReadOptions of TelviraProgram, this one only reads the settings into options_ and
  // reports a bad option through error.
  return ReadCommandLineSettings(line.values, options_, error);
}

zk::DesktopSettings TelviraWinProgram::Desktop() const { return TelviraDesktopSettings(); }

std::unique_ptr<zk::ProgramLogic> TelviraWinProgram::MakeLogic(const zk::FrontPorts& ports) {
  return std::make_unique<TelviraLogic>(ports, network_, options_);
}

std::unique_ptr<zk::win::WinForm> TelviraWinProgram::MakeForm() {
  // The form holds no dialog handle until Bind receives one.
  return std::make_unique<TelviraForm>();
}

// The logic must have been made by TelviraWinProgram::MakeLogic; the cast does not check this.
Main& MainOf(zk::ProgramLogic& logic) { return static_cast<TelviraLogic&>(logic).main(); }

}  // namespace telvira::win
