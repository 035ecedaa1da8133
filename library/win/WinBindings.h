#pragma once
// Binds the logic's control models to Win32 controls of a dialog, as platform/bindings does for
// Qt widgets. The model is the truth: Bind shows the model's state in the control at once; a
// user's action on the control (BN_CLICKED, EN_CHANGE, CBN_SELCHANGE, STN_CLICKED, which the
// front's dialog procedure hands to DispatchCommand) changes the model, which raises the model's
// event; a change of the model by code updates the control without raising the event twice.
// A binding ends when its WinBinding object is destroyed.
#include <windows.h>

#include <memory>
#include <vector>

#include "runtime/Controls.h"
#include "runtime/win/WideText.h"

namespace zk::win {

namespace detail {
class WinBindingBase;
}

class WinBinding {
 public:
  WinBinding() noexcept;
  explicit WinBinding(std::unique_ptr<detail::WinBindingBase> impl) noexcept;
  WinBinding(WinBinding&& other) noexcept;
  WinBinding& operator=(WinBinding&& other) noexcept;
  WinBinding(const WinBinding&) = delete;
  WinBinding& operator=(const WinBinding&) = delete;
  ~WinBinding();
  // Shows the whole model again.
  void Refresh();

 private:
  std::unique_ptr<detail::WinBindingBase> impl_;
};

[[nodiscard]] WinBinding Bind(CheckBox& model, HWND checkBox);
// The option buttons of the group, in the model's order.
[[nodiscard]] WinBinding Bind(OptionGroup& model, std::vector<HWND> optionButtons);
[[nodiscard]] WinBinding Bind(TextBox& model, HWND edit);
// A drop-down list (combo box with CBS_DROPDOWNLIST).
[[nodiscard]] WinBinding Bind(ListBox& model, HWND comboBox);
// A static text or a group box (its caption).
[[nodiscard]] WinBinding Bind(Label& model, HWND label);
[[nodiscard]] WinBinding Bind(Button& model, HWND button);
// A static picture control (SS_BITMAP or SS_ICON, with SS_NOTIFY for its click).
[[nodiscard]] WinBinding Bind(Picture& model, HWND picture);

// The front's dialog procedure hands every WM_COMMAND to this; true when a binding took it.
bool DispatchCommand(HWND control, int notifyCode);

// Text between the logic (UTF-8) and the wide Win32 calls (runtime/win/WideText.h).
inline std::wstring Wide(const std::string& utf8) { return WideOf(utf8); }
inline std::string Utf8(const std::wstring& wide) { return Utf8Of(wide); }
// Shows the text as the control's tooltip (empty: none).
void SetControlToolTip(HWND control, const std::string& text);
// The tooltip the control shows (empty: none).
std::wstring ControlToolTip(HWND control);
// The text of a window or control.
std::wstring WindowText(HWND window);

}  // namespace zk::win
