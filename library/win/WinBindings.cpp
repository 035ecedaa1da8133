/*
 * Connects the logic's control models to Win32 controls in both directions. Each Bind makes a
 * WinBindingBase subclass whose Attach registers its control handles in a registry shared by the
 * whole process, subscribes to the model's view event and shows the model once. DispatchCommand
 * looks a notifying control up in that registry and hands the notification to each of its
 * bindings, whose Command turns a click, an edit or a selection into a model call through
 * UserAction, followed by a Refresh. Refresh writes only values that differ from what the control
 * already shows, with updating_ set, so notifications caused by the binding's own writes are taken
 * but not passed on to the model.
 */
#include "win/WinBindings.h"

#include <commctrl.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace zk::win {

// Reads the length first and asks for one more character, for the terminator. The result is cut to
// the count actually copied, so a failed read (0) gives an empty string. For example "Abc" has
// length 3, takes a buffer of 4, gets 3 and yields "Abc".
std::wstring WindowText(HWND window) {
  const int length = GetWindowTextLengthW(window);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int got = GetWindowTextW(window, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(std::max(got, 0)));
  return text;
}

namespace detail {

// The binding's state: it listens to its model's view event and takes the commands of its
// controls (registered by their window handles while it lives).
class WinBindingBase {
 public:
  virtual ~WinBindingBase();
  WinBindingBase() = default;
  WinBindingBase(const WinBindingBase&) = delete;
  WinBindingBase& operator=(const WinBindingBase&) = delete;

  // Shows the model's current state. It is called once by Attach, on every view event of the
  // model, after each UserAction and through WinBinding::Refresh.
  virtual void Refresh() = 0;
  // A notification of one of its controls; true when taken.
  virtual bool Command(HWND control, int notifyCode) = 0;

 protected:
  // Called from each derived constructor's body, where Refresh already reaches the derived class.
  // The controls are registered before the first Refresh, so a notification raised by that first
  // showing already reaches this binding, which ignores it because updating_ is set.
  template <class Model>
  void Attach(Model& model, std::vector<HWND> controls) {
    controls_ = std::move(controls);
    // A handle can appear several times in the multimap, once for each binding that holds it.
    for (HWND control : controls_) Registry().emplace(control, this);
    view_ = model.onViewChanged.Connect([this] { Refresh(); });
    Refresh();
  }
  // Runs a user's action on the model, then shows the model's state (a handler may have
  // changed it back, or ended this binding).
  template <class Action>
  void UserAction(Action&& action) {
    // The weak pointer is taken before the action runs. If the action destroys this binding,
    // alive_ goes with it and the expiry check keeps Refresh from running on the destroyed object.
    const std::weak_ptr<bool> alive = alive_;
    std::forward<Action>(action)();
    if (!alive.expired()) Refresh();
  }
  // True while the binding itself changes a control (whose notification is then no user's).
  bool updating_ = false;

 public:
  // Keyed by control handle and holding raw pointers. Each binding's destructor removes its own
  // entries.
  static std::multimap<HWND, WinBindingBase*>& Registry() {
    static std::multimap<HWND, WinBindingBase*> registry;
    return registry;
  }

 private:
  std::vector<HWND> controls_;
  Connection view_;
  // Held only by this binding, so its expiry tells UserAction that the binding has been destroyed.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The whole registry is scanned because one binding may hold several handles. erase returns the
// next iterator, which keeps the loop valid while entries are removed.
WinBindingBase::~WinBindingBase() {
  auto& registry = Registry();
  for (auto it = registry.begin(); it != registry.end();) {
    it = it->second == this ? registry.erase(it) : std::next(it);
  }
}

namespace {

// Keeps the flag set while the binding updates its control.
class Updating {
 public:
  // Restores the earlier value rather than false, so a Refresh entered while another runs does not
  // clear the flag for the outer one.
  explicit Updating(bool& flag) : flag_(flag), was_(flag) { flag_ = true; }
  ~Updating() { flag_ = was_; }
  Updating(const Updating&) = delete;
  Updating& operator=(const Updating&) = delete;

 private:
  bool& flag_;
  bool was_;
};

// The tooltip window of a top-level window, made at the first tooltip of one of its controls.
HWND ToolTipWindow(HWND control) {
  // One tooltip window for each root window, kept in a static map for the life of the process. An
  // entry whose window no longer exists is replaced by a new window. A failed creation returns
  // null, and SetControlToolTip and ControlToolTip then do nothing.
  static std::map<HWND, HWND> tips;
  HWND top = GetAncestor(control, GA_ROOT);
  auto found = tips.find(top);
  if (found != tips.end() && IsWindow(found->second)) return found->second;
  HWND tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, top,
                             nullptr, GetModuleHandleW(nullptr), nullptr);
  // Setting a maximum width lets the tooltip wrap a long text onto several lines at 400 pixels.
  SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, 400);
  tips[top] = tip;
  return tip;
}

}  // namespace
}  // namespace detail

// The tool is identified by the control's handle (TTF_IDISHWND) under its parent window, and
// TTF_SUBCLASS lets the tooltip watch the control's mouse itself. An empty text deletes an
// existing tool, a known tool gets the new text, and an unknown one is added.
void SetControlToolTip(HWND control, const std::string& text) {
  using detail::ToolTipWindow;
  HWND tip = ToolTipWindow(control);
  if (tip == nullptr) return;
  std::wstring wide = Wide(text);
  TOOLINFOW info{};
  info.cbSize = sizeof info;
  info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  info.hwnd = GetParent(control);
  info.uId = reinterpret_cast<UINT_PTR>(control);
  // The lookup uses only the identifying fields; lpszText is filled in afterwards for the
  // following update or add.
  const bool known = SendMessageW(tip, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&info)) != 0;
  info.lpszText = wide.data();
  if (text.empty()) {
    if (known) SendMessageW(tip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&info));
  } else if (known) {
    SendMessageW(tip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&info));
  } else {
    SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
  }
}

// The tooltip the control shows now (empty: none).
std::wstring ControlToolTip(HWND control) {
  HWND tip = detail::ToolTipWindow(control);
  if (tip == nullptr) return {};
  // The text is read into a fixed buffer, and the 1024 sent with TTM_GETTEXTW is that buffer's
  // size in characters.
  wchar_t text[1024] = {};
  TOOLINFOW info{};
  info.cbSize = sizeof info;
  info.uFlags = TTF_IDISHWND;
  info.hwnd = GetParent(control);
  info.uId = reinterpret_cast<UINT_PTR>(control);
  // A control without a tool gives an empty text, the same as a control with no tooltip.
  if (SendMessageW(tip, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&info)) == 0) return {};
  info.lpszText = text;
  SendMessageW(tip, TTM_GETTEXTW, 1024, reinterpret_cast<LPARAM>(&info));
  return text;
}

namespace detail {
namespace {

// Visibility, enabled state and tooltip, common to every control.
void ShowControl(const Control& model, HWND control) {
  // Reads the control's own WS_VISIBLE style, so a control inside a hidden dialog still counts as
  // shown. SW_SHOWNA shows the control without activating it.
  const bool visible = (GetWindowLongPtrW(control, GWL_STYLE) & WS_VISIBLE) != 0;
  if (visible != model.Visible()) ShowWindow(control, model.Visible() ? SW_SHOWNA : SW_HIDE);
  if ((IsWindowEnabled(control) != FALSE) != model.Enabled()) {
    EnableWindow(control, model.Enabled() ? TRUE : FALSE);
  }
  // Compared in UTF-16, so an unchanged tooltip is not sent again. The first call for a root
  // window also creates its tooltip window.
  if (ControlToolTip(control) != Wide(model.ToolTip())) SetControlToolTip(control, model.ToolTip());
}

// Only a changed text is written, which avoids a needless WM_SETTEXT and, for an edit, an
// EN_CHANGE.
void SetText(HWND control, const std::string& text) {
  const std::wstring wide = Wide(text);
  if (WindowText(control) != wide) SetWindowTextW(control, wide.c_str());
}

// A user's click: cleared or grey becomes ticked, anything shown as ticked becomes cleared.
int NextValueOnClick(int value) { return value == 0 || value == 2 ? 1 : 0; }

// Model value 0 means cleared, 1 ticked and 2 grey. The box uses the non-automatic styles
// BS_CHECKBOX and BS_3STATE, so it never changes its own state; the model decides, and Refresh
// shows the outcome.
class CheckBoxBinding : public WinBindingBase {
 public:
  CheckBoxBinding(CheckBox& model, HWND box) : model_(model), box_(box) { Attach(model, {box}); }
  void Refresh() override {
    if (!IsWindow(box_)) return;
    Updating updating(updating_);
    ShowControl(model_, box_);
    SetText(box_, model_.Caption());
    // Only a three-state box shows grey; the user never makes it grey (the click is the model's).
    const LONG_PTR type = GetWindowLongPtrW(box_, GWL_STYLE) & BS_TYPEMASK;
    // For example, value 2 switches the box to BS_3STATE and values 0 or 1 switch it back to
    // BS_CHECKBOX. The TRUE repaints the box.
    const LONG_PTR wanted = model_.Value() == 2 ? BS_3STATE : BS_CHECKBOX;
    if (type != wanted) SendMessageW(box_, BM_SETSTYLE, static_cast<WPARAM>(wanted), TRUE);
    const WPARAM state = model_.Value() == 0   ? BST_UNCHECKED
                         : model_.Value() == 2 ? BST_INDETERMINATE
                                               : BST_CHECKED;
    if (static_cast<WPARAM>(SendMessageW(box_, BM_GETCHECK, 0, 0)) != state) {
      SendMessageW(box_, BM_SETCHECK, state, 0);
    }
  }
  bool Command(HWND, int notifyCode) override {
    if (notifyCode != BN_CLICKED) return false;
    // A click raised during a refresh is taken but not applied. A user's click on a grey box
    // (value 2) becomes SetValue(1).
    if (!updating_) UserAction([this] { model_.SetValue(NextValueOnClick(model_.Value())); });
    return true;
  }

 private:
  CheckBox& model_;
  HWND box_;
};

// buttons_ keeps its null slots, so a button's position in it is the model's option index. Only
// the non-null handles are registered.
class OptionGroupBinding : public WinBindingBase {
 public:
  OptionGroupBinding(OptionGroup& model, std::vector<HWND> buttons) : model_(model) {
    // Handles beyond model.Count() are dropped, and a negative count keeps none. For example, 5
    // handles with Count 3 keep the first 3.
    buttons.resize(std::min(buttons.size(), static_cast<std::size_t>(std::max(model.Count(), 0))));
    buttons_ = buttons;
    buttons.erase(std::remove(buttons.begin(), buttons.end(), nullptr), buttons.end());
    Attach(model, buttons);
  }
  void Refresh() override {
    Updating updating(updating_);
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
      HWND button = buttons_[i];
      if (button == nullptr || !IsWindow(button)) continue;
      ShowControl(model_, button);
      SetText(button, model_.Caption(static_cast<int>(i)));
      // Each button is set on its own from Value(i). The binding itself does not make sure that
      // exactly one button is checked.
      const WPARAM state = model_.Value(static_cast<int>(i)) ? BST_CHECKED : BST_UNCHECKED;
      if (static_cast<WPARAM>(SendMessageW(button, BM_GETCHECK, 0, 0)) != state) {
        SendMessageW(button, BM_SETCHECK, state, 0);
      }
    }
  }
  bool Command(HWND control, int notifyCode) override {
    if (notifyCode != BN_CLICKED) return false;
    // The clicked handle's position in buttons_ is the index passed to Select.
    const auto found = std::find(buttons_.begin(), buttons_.end(), control);
    if (found == buttons_.end()) return false;
    const int index = static_cast<int>(found - buttons_.begin());
    if (!updating_) UserAction([this, index] { model_.Select(index); });
    return true;
  }

 private:
  OptionGroup& model_;
  std::vector<HWND> buttons_;
};

class TextBoxBinding : public WinBindingBase {
 public:
  TextBoxBinding(TextBox& model, HWND edit) : model_(model), edit_(edit) { Attach(model, {edit}); }
  void Refresh() override {
    if (!IsWindow(edit_)) return;
    Updating updating(updating_);
    ShowControl(model_, edit_);
    // '*' hides the typed characters and 0 shows them. The edit is invalidated after the change so
    // that it repaints with the new echo.
    const auto echo = static_cast<WPARAM>(model_.Masked() ? L'*' : 0);
    if (static_cast<WPARAM>(SendMessageW(edit_, EM_GETPASSWORDCHAR, 0, 0)) != echo) {
      SendMessageW(edit_, EM_SETPASSWORDCHAR, echo, 0);
      InvalidateRect(edit_, nullptr, TRUE);
    }
    // Only a different text is set, so that the caret stays where the user types.
    SetText(edit_, model_.Text());
  }
  bool Command(HWND, int notifyCode) override {
    if (notifyCode != EN_CHANGE) return false;
    // Every EN_CHANGE passes the whole text, so the model sees each keystroke. If the model
    // rewrites the text, the Refresh in UserAction puts the model's text back into the edit.
    if (!updating_) UserAction([this] { model_.SetText(Utf8(WindowText(edit_))); });
    return true;
  }

 private:
  TextBox& model_;
  HWND edit_;
};

// The combo's items are rebuilt only when their count or any text differs from the model's list,
// so the items are left alone when the list has not changed.
class ListBoxBinding : public WinBindingBase {
 public:
  ListBoxBinding(ListBox& model, HWND combo) : model_(model), combo_(combo) {
    Attach(model, {combo});
  }
  void Refresh() override {
    if (!IsWindow(combo_)) return;
    Updating updating(updating_);
    ShowControl(model_, combo_);
    if (!SameItems()) {
      SendMessageW(combo_, CB_RESETCONTENT, 0, 0);
      for (const std::string& item : model_.Items()) {
        const std::wstring wide = Wide(item);
        SendMessageW(combo_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
      }
    }
    // CB_GETCURSEL gives CB_ERR (-1) when nothing is selected, so a model ListIndex of -1 matches
    // it, and CB_SETCURSEL with -1 clears the selection.
    if (SendMessageW(combo_, CB_GETCURSEL, 0, 0) != model_.ListIndex()) {
      SendMessageW(combo_, CB_SETCURSEL, static_cast<WPARAM>(model_.ListIndex()), 0);
    }
  }
  bool Command(HWND, int notifyCode) override {
    if (notifyCode != CBN_SELCHANGE) return false;
    if (!updating_) {
      // The selection is read before the action runs and is -1 when the combo has none.
      const int index = static_cast<int>(SendMessageW(combo_, CB_GETCURSEL, 0, 0));
      UserAction([this, index] { model_.SetListIndex(index); });
    }
    return true;
  }

 private:
  // Compares count and then each text in UTF-16. A failed length read (CB_ERR) counts as an empty
  // item text.
  bool SameItems() const {
    const auto count = SendMessageW(combo_, CB_GETCOUNT, 0, 0);
    if (count != model_.ListCount()) return false;
    for (int i = 0; i < model_.ListCount(); ++i) {
      const auto length = SendMessageW(combo_, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
      std::wstring text(static_cast<std::size_t>(std::max<LRESULT>(length, 0)) + 1, L'\0');
      SendMessageW(combo_, CB_GETLBTEXT, static_cast<WPARAM>(i),
                   reinterpret_cast<LPARAM>(text.data()));
      text.resize(static_cast<std::size_t>(std::max<LRESULT>(length, 0)));
      if (text != Wide(model_.List(i))) return false;
    }
    return true;
  }
  ListBox& model_;
  HWND combo_;
};

class LabelBinding : public WinBindingBase {
 public:
  LabelBinding(Label& model, HWND label) : model_(model), label_(label) { Attach(model, {label}); }
  void Refresh() override {
    if (!IsWindow(label_)) return;
    Updating updating(updating_);
    ShowControl(model_, label_);
    SetText(label_, model_.Caption());
  }
  // Returns false, so a label's notifications are left to the dialog procedure.
  bool Command(HWND, int) override { return false; }

 private:
  Label& model_;
  HWND label_;
};

class ButtonBinding : public WinBindingBase {
 public:
  ButtonBinding(Button& model, HWND button) : model_(model), button_(button) {
    Attach(model, {button});
  }
  void Refresh() override {
    if (!IsWindow(button_)) return;
    Updating updating(updating_);
    ShowControl(model_, button_);
    // A picture button keeps its picture; a caption is shown only where the model has one.
    if (!model_.Caption().empty()) SetText(button_, model_.Caption());
  }
  // Clicks raised during a refresh are taken but not applied; each other click calls the model's
  // Click once.
  bool Command(HWND, int notifyCode) override {
    if (notifyCode != BN_CLICKED) return false;
    if (!updating_) UserAction([this] { model_.Click(); });
    return true;
  }

 private:
  Button& model_;
  HWND button_;
};

// Twips to whole pixels at 15 twips per pixel (96 pixels per inch), halves away from zero.
int Pixels(int twips) { return twips >= 0 ? (twips * 2 + 15) / 30 : -((-twips * 2 + 15) / 30); }

// Besides showing the state, moves and sizes the picture from the model's twips.
class PictureBinding : public WinBindingBase {
 public:
  PictureBinding(Picture& model, HWND picture) : model_(model), picture_(picture) {
    Attach(model, {picture});
  }
  void Refresh() override {
    if (!IsWindow(picture_)) return;
    Updating updating(updating_);
    ShowControl(model_, picture_);
    // A model without a size keeps the control's place from the dialog template.
    if (model_.Width() <= 0 && model_.Height() <= 0) return;
    RECT now{};
    GetWindowRect(picture_, &now);
    // The screen rectangle is converted to the parent's client coordinates, which are the ones
    // MoveWindow takes, so the comparison with wanted is like for like.
    MapWindowPoints(nullptr, GetParent(picture_), reinterpret_cast<POINT*>(&now), 2);
    const RECT wanted{Pixels(model_.Left()), Pixels(model_.Top()),
                      Pixels(model_.Left()) + std::max(0, Pixels(model_.Width())),
                      Pixels(model_.Top()) + std::max(0, Pixels(model_.Height()))};
    if (!EqualRect(&now, &wanted)) {
      MoveWindow(picture_, wanted.left, wanted.top, wanted.right - wanted.left,
                 wanted.bottom - wanted.top, TRUE);
    }
  }
  bool Command(HWND, int notifyCode) override {
    if (notifyCode != STN_CLICKED && notifyCode != BN_CLICKED) return false;
    if (!updating_) UserAction([this] { model_.Click(); });
    return true;
  }

 private:
  Picture& model_;
  HWND picture_;
};

// Builds the binding, which attaches and shows the model in its constructor, and hands ownership
// to a WinBinding.
template <class Impl, class Model, class Control>
WinBinding Make(Model& model, Control control) {
  return WinBinding(std::make_unique<Impl>(model, std::move(control)));
}

}  // namespace
}  // namespace detail

WinBinding::WinBinding() noexcept = default;
WinBinding::WinBinding(std::unique_ptr<detail::WinBindingBase> impl) noexcept
    : impl_(std::move(impl)) {}
WinBinding::WinBinding(WinBinding&& other) noexcept = default;
WinBinding& WinBinding::operator=(WinBinding&& other) noexcept = default;
WinBinding::~WinBinding() = default;

// An empty WinBinding, such as one from a null handle, does nothing.
void WinBinding::Refresh() {
  if (impl_) impl_->Refresh();
}

WinBinding Bind(CheckBox& model, HWND checkBox) {
  // A null handle gives an empty binding that shows nothing and takes no commands.
  if (checkBox == nullptr) return {};
  return detail::Make<detail::CheckBoxBinding>(model, checkBox);
}
// There is no null check here; OptionGroupBinding skips null handles itself.
WinBinding Bind(OptionGroup& model, std::vector<HWND> optionButtons) {
  return detail::Make<detail::OptionGroupBinding>(model, std::move(optionButtons));
}
WinBinding Bind(TextBox& model, HWND edit) {
  if (edit == nullptr) return {};
  return detail::Make<detail::TextBoxBinding>(model, edit);
}
WinBinding Bind(ListBox& model, HWND comboBox) {
  if (comboBox == nullptr) return {};
  return detail::Make<detail::ListBoxBinding>(model, comboBox);
}
WinBinding Bind(Label& model, HWND label) {
  if (label == nullptr) return {};
  return detail::Make<detail::LabelBinding>(model, label);
}
WinBinding Bind(Button& model, HWND button) {
  if (button == nullptr) return {};
  return detail::Make<detail::ButtonBinding>(model, button);
}
WinBinding Bind(Picture& model, HWND picture) {
  if (picture == nullptr) return {};
  return detail::Make<detail::PictureBinding>(model, picture);
}

// Every binding registered for the handle receives the notification. The result is true when any
// of them took it, and false at once for an unknown handle.
bool DispatchCommand(HWND control, int notifyCode) {
  auto& registry = detail::WinBindingBase::Registry();
  const auto [first, last] = registry.equal_range(control);
  if (first == last) return false;
  // The binding may end while its user action runs; the registry is searched anew for each.
  std::vector<detail::WinBindingBase*> bindings;
  for (auto it = first; it != last; ++it) bindings.push_back(it->second);
  bool taken = false;
  for (detail::WinBindingBase* binding : bindings) {
    // The snapshot holds raw pointers. A binding no longer found under this handle has been
    // destroyed by an earlier action and is skipped, not called.
    const auto [from, to] = registry.equal_range(control);
    const bool stillThere =
        std::any_of(from, to, [binding](const auto& entry) { return entry.second == binding; });
    if (stillThere && binding->Command(control, notifyCode)) taken = true;
  }
  return taken;
}

}  // namespace zk::win
