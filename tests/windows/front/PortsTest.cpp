// The Win32 front's ports and bindings against the real Win32 (under Wine): the settings store
// in the registry, the status bar's panels, and the bindings of the control models to dialog
// controls, driven by the messages a user's action sends.
#include <windows.h>
// <windows.h> first: the common controls build on it.
#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "win/WinBindings.h"
#include "win/WinPorts.h"

namespace {

using zk::win::Utf8;
using zk::win::Wide;
using zk::win::WindowText;

// ---------------------------------------------------------------- settings store

std::wstring ReadRegistry(const std::wstring& key, const std::wstring& name, DWORD& type) {
  // Zeroed so that a string shorter than the buffer ends in a null; the size is in bytes, 1024 for
  // 512 wide characters.
  wchar_t data[512] = {};
  DWORD size = sizeof data;
  // Left at 0 when the key or the value is missing, so a caller's type check fails as well.
  type = 0;
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) {
    // Separate markers tell a missing key from a missing value in a failed expectation.
    return L"<no key>";
  }
  const LONG status =
      RegQueryValueExW(handle, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
  // Closed before the status is looked at, so the handle is released on both paths.
  RegCloseKey(handle);
  return status == ERROR_SUCCESS ? std::wstring(data) : L"<no value>";
}

class SettingsStoreTest : public ::testing::Test {
 protected:
  // Deletes the program's whole settings tree before and after each test, so no test sees
  // another's values.
  void SetUp() override { RegDeleteTreeW(HKEY_CURRENT_USER, kAppKey); }
  void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, kAppKey); }
  static constexpr const wchar_t* kAppKey = L"Software\\VB and VBA Program Settings\\ZkFrontTest";
  // The store writes under HKEY_CURRENT_USER\Software\VB and VBA Program Settings\<app>\<section>,
  // as the first test shows by reading the registry directly.
  zk::win::RegistrySettingsStore store;
};

TEST_F(SettingsStoreTest, SavedValueIsAStringUnderTheUsersProgramSettings) {
  store.SaveSetting("ZkFrontTest", "Einstellungen", "Host", "www.example.de:8080");
  DWORD type = 0;
  EXPECT_EQ(ReadRegistry(std::wstring(kAppKey) + L"\\Einstellungen", L"Host", type),
            L"www.example.de:8080");
  // REG_SZ is the type the store reads back; the non-text case below shows that a value of another
  // type gives the default.
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(store.GetSetting("ZkFrontTest", "Einstellungen", "Host", "-"), "www.example.de:8080");
}

TEST_F(SettingsStoreTest, GermanTextAndEmptyValueComeBackAsTheyWereStored) {
  const struct {
    const char* key;
    const char* value;
  } cases[] = {{"Text", "Größe über Maß – 100 €"}, {"Leer", ""}, {"Lang", "x"}};
  for (const auto& c : cases) store.SaveSetting("ZkFrontTest", "S", c.key, c.value);
  for (const auto& c : cases) {
    // Each value comes back exactly, so the store converts between UTF-8 and UTF-16 in both
    // directions.
    EXPECT_EQ(store.GetSetting("ZkFrontTest", "S", c.key, "default"), c.value) << c.key;
  }
  DWORD type = 0;
  // The registry holds the text as UTF-16 code points, not as the UTF-8 bytes.
  EXPECT_EQ(ReadRegistry(std::wstring(kAppKey) + L"\\S", L"Text", type),
            L"Gr\u00F6\u00DFe \u00FCber Ma\u00DF \u2013 100 \u20AC");
}

TEST_F(SettingsStoreTest, MissingSectionKeyOrNonTextValueGivesTheDefault) {
  // The section key does not exist at all.
  EXPECT_EQ(store.GetSetting("ZkFrontTest", "Nirgends", "Host", "vorgabe"), "vorgabe");
  store.SaveSetting("ZkFrontTest", "S", "A", "1");
  // The section exists and only the value is missing.
  EXPECT_EQ(store.GetSetting("ZkFrontTest", "S", "B", "vorgabe"), "vorgabe");
  // A value of another type (written by hand) is not the store's.
  HKEY handle = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, (std::wstring(kAppKey) + L"\\S").c_str(), 0,
                          KEY_SET_VALUE, &handle),
            ERROR_SUCCESS);
  const DWORD number = 7;
  // A REG_DWORD holding 7 is written without the store; GetSetting does not read it and gives the
  // default.
  RegSetValueExW(handle, L"Zahl", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                 sizeof number);
  RegCloseKey(handle);
  EXPECT_EQ(store.GetSetting("ZkFrontTest", "S", "Zahl", "vorgabe"), "vorgabe");
}

TEST_F(SettingsStoreTest, SavingAgainReplacesTheValue) {
  store.SaveSetting("ZkFrontTest", "S", "Host", "eins");
  // The second save overwrites the first, and no older value is kept.
  store.SaveSetting("ZkFrontTest", "S", "Host", "zwei");
  EXPECT_EQ(store.GetSetting("ZkFrontTest", "S", "Host", ""), "zwei");
}

// ---------------------------------------------------------------- a window with controls

// A top-level window whose procedure hands every command to the bindings, as the front's dialog
// procedure does.
LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // lParam is the control's handle for a control notification and 0 for menu or accelerator
  // commands, which go to DefWindowProcW; HIWORD(wParam) is the notification code.
  if (message == WM_COMMAND && lParam != 0) {
    // The result is ignored; DispatchCommand returns false when the control has no binding.
    zk::win::DispatchCommand(reinterpret_cast<HWND>(lParam), HIWORD(wParam));
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The class is registered once per process and later tests reuse it, since registering the
    // same name again would fail.
    static bool registered = false;
    if (!registered) {
      // Loads the common control classes, the status bar among them, before any of them is
      // created.
      INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_BAR_CLASSES};
      InitCommonControlsEx(&controls);
      WNDCLASSW c{};
      c.lpfnWndProc = ParentProc;
      c.hInstance = GetModuleHandleW(nullptr);
      c.lpszClassName = L"ZkFrontTestParent";
      ASSERT_NE(RegisterClassW(&c), 0);
      registered = true;
    }
    // A fresh parent for each test; TearDown destroys it, and its child controls with it.
    parent = CreateWindowExW(0, L"ZkFrontTestParent", L"Test", WS_OVERLAPPEDWINDOW, 0, 0, 600, 400,
                             nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(parent, nullptr);
  }
  void TearDown() override { DestroyWindow(parent); }

  // The id is both the control id and the row: y = 10 + id * 25, e.g. id 2 at y 60, so the
  // controls made in one test do not overlap.
  HWND Control(const wchar_t* cls, DWORD style, int id, const wchar_t* text = L"") {
    return CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, 10, 10 + id * 25, 200, 22,
                           parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           GetModuleHandleW(nullptr), nullptr);
  }
  // What the control would send its parent on a user's action.
  void Notify(HWND control, int code) {
    // Builds WM_COMMAND the way a control does, id in the low word and code in the high word, for
    // actions such as CBN_SELCHANGE that a direct message like CB_SETCURSEL does not send.
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code),
                 reinterpret_cast<LPARAM>(control));
  }

  HWND parent = nullptr;
};

// ---------------------------------------------------------------- status bar

class FixedClock : public zk::ClockPort {
 public:
  // A fixed moment, 5 March 2024 at 07:08:09, so the panel texts are predictable.
  zk::DateTime Now() const override { return {2024, 3, 5, 7, 8, 9}; }
  std::string SystemTimeText(const zk::DateTime& dt) const override {
    // Numbers without padding, so the expected time panel is "T7:8:9".
    return "T" + std::to_string(dt.hour) + ":" + std::to_string(dt.minute) + ":" +
           std::to_string(dt.second);
  }
};

using StatusBarTest = WindowTest;

TEST_F(StatusBarTest, ThreePanelsShowTimeDateAndTheStatusText) {
  FixedClock clock;
  // true asks for three panels; the clock is passed in so that panel 0 shows FixedClock's text.
  zk::win::WinStatusBar bar(parent, true, &clock);
  ASSERT_NE(bar.Handle(), nullptr);
  EXPECT_EQ(SendMessageW(bar.Handle(), SB_GETPARTS, 0, 0), 3);
  EXPECT_EQ(bar.PanelText(0), "T7:8:9");
  // The date in the user's short format with the year in four digits.
  const std::string date = bar.PanelText(1);
  EXPECT_NE(date.find("2024"), std::string::npos) << date;
  // Only the year and the day are looked for, because order and separators follow the user's short
  // date format.
  EXPECT_NE(date.find('5'), std::string::npos) << date;
  bar.SetStatusText("Server online (12 ms)");
  EXPECT_EQ(bar.PanelText(2), "Server online (12 ms)");
  EXPECT_EQ(bar.StatusText(), "Server online (12 ms)");
  // Setting the status text leaves the time panel as it was.
  EXPECT_EQ(bar.PanelText(0), "T7:8:9");
  // The bar sits at the foot of the window.
  RECT client{}, place{};
  GetClientRect(parent, &client);
  GetWindowRect(bar.Handle(), &place);
  // Converts both corners of the screen rectangle into the parent's client coordinates.
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&place), 2);
  EXPECT_EQ(place.bottom, client.bottom);
  EXPECT_GT(bar.Height(), 0);
}

TEST_F(StatusBarTest, OneTextBarShowsTheStatusTextInItsOnlyPanel) {
  // No clock argument; with one panel there are no time or date panels to fill.
  zk::win::WinStatusBar bar(parent, false);
  EXPECT_EQ(SendMessageW(bar.Handle(), SB_GETPARTS, 0, 0), 1);
  bar.SetStatusText("Aktualisierung in 30 s – Größe");
  EXPECT_EQ(bar.PanelText(0), "Aktualisierung in 30 s – Größe");
}

TEST(ClockTest, TimeTextIsTheUsersTimeFormatWithSeconds) {
  zk::win::WinClock clock;
  const std::string text = clock.SystemTimeText({2024, 3, 5, 17, 8, 9});
  // Minute and second with their leading zeros; the hour is not checked, as "17" or "5" depends on
  // the user's 12- or 24-hour format.
  EXPECT_NE(text.find("08"), std::string::npos) << text;
  EXPECT_NE(text.find("09"), std::string::npos) << text;
  const zk::DateTime now = clock.Now();
  SYSTEMTIME st{};
  GetLocalTime(&st);
  EXPECT_EQ(now.year, st.wYear);
  EXPECT_EQ(now.month, st.wMonth);
}

// ---------------------------------------------------------------- bindings

using BindingTest = WindowTest;

TEST_F(BindingTest, CheckBoxClickChangesTheModelOnceAndCodeChangesShowWithoutASecondEvent) {
  HWND box = Control(L"BUTTON", BS_AUTOCHECKBOX, 1, L"x");
  zk::CheckBox model("&Autostart");
  int clicks = 0;
  auto listener = model.onClick.Connect([&] { ++clicks; });
  // Bind copies the model's caption and value into the box, unchecked for the default value 0.
  zk::win::WinBinding binding = zk::win::Bind(model, box);
  EXPECT_EQ(WindowText(box), L"&Autostart");
  EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_UNCHECKED);

  // BM_CLICK makes the auto check box toggle and notify its parent, whose procedure forwards
  // BN_CLICKED to the binding.
  SendMessageW(box, BM_CLICK, 0, 0);
  EXPECT_EQ(model.Value(), 1);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_CHECKED);

  model.SetValue(0);  // by code: the model's own event, once, and the box follows
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_UNCHECKED);

  model.SetValue(2);  // grey, only code does that
  EXPECT_EQ(clicks, 3);
  EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_INDETERMINATE);
  SendMessageW(box, BM_CLICK, 0, 0);  // a click ticks a grey box
  EXPECT_EQ(model.Value(), 1);
  EXPECT_EQ(clicks, 4);
  EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_CHECKED);
}

TEST_F(BindingTest, HandlerThatRefusesTheClickLeavesTheBoxAsTheModelSays) {
  HWND box = Control(L"BUTTON", BS_AUTOCHECKBOX, 1);
  zk::CheckBox model;
  // The handler undoes the click from inside the event.
  auto listener = model.onClick.Connect([&] { model.SetValue(0); });
  zk::win::WinBinding binding = zk::win::Bind(model, box);
  SendMessageW(box, BM_CLICK, 0, 0);
  EXPECT_EQ(model.Value(), 0);
  // After the handler the binding shows the model's final value, so the box ends unchecked despite
  // its own toggle.
  EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_UNCHECKED);
}

TEST_F(BindingTest, TextBoxTakesTheUsersEditOnceAndShowsTextSetByCodeWithoutAnEvent) {
  HWND edit = Control(L"EDIT", ES_AUTOHSCROLL, 1);
  zk::TextBox model;
  // Set before Bind; binding copies the text into the control and raises no change event.
  model.SetText("(kein)");
  int changes = 0;
  auto listener = model.onChange.Connect([&] { ++changes; });
  zk::win::WinBinding binding = zk::win::Bind(model, edit);
  EXPECT_EQ(WindowText(edit), L"(kein)");
  EXPECT_EQ(changes, 0);

  // The user types: the edit control notifies EN_CHANGE itself.
  SendMessageW(edit, EM_SETSEL, 0, -1);
  // Selecting all and replacing it stands in for typing; the EN_CHANGE that follows reaches the
  // model through ParentProc.
  SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"www.gr\u00FCn.de"));
  // The UTF-16 "ü" arrives in the model as UTF-8.
  EXPECT_EQ(model.Text(), "www.grün.de");
  EXPECT_EQ(changes, 1);

  model.SetText("localhost:8080");
  EXPECT_EQ(changes, 2);  // the model's own event only
  EXPECT_EQ(WindowText(edit), L"localhost:8080");

  // Masking only changes the control's password character; no change event follows.
  model.SetMasked(true);
  EXPECT_EQ(SendMessageW(edit, EM_GETPASSWORDCHAR, 0, 0), L'*');
  EXPECT_EQ(changes, 2);
}

TEST_F(BindingTest, ListShowsTheModelsEntriesAndTakesTheUsersChoice) {
  HWND combo = Control(L"COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL, 1);
  zk::ListBox model;
  for (const char* item : {"0:10", "0:15", "0:30"}) model.AddItem(item);
  int clicks = 0;
  auto listener = model.onClick.Connect([&] { ++clicks; });
  zk::win::WinBinding binding = zk::win::Bind(model, combo);
  EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 3);
  // After binding the combo has no selection (CB_ERR) until the model has one.
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR);

  SendMessageW(combo, CB_SETCURSEL, 2, 0);  // the user picks the third entry
  // CB_SETCURSEL sends no notification, so the test sends CBN_SELCHANGE itself, as a user's choice
  // would.
  Notify(combo, CBN_SELCHANGE);
  EXPECT_EQ(model.ListIndex(), 2);
  EXPECT_EQ(clicks, 1);

  // Setting the index by code raises onClick as well and moves the combo's selection.
  model.SetListIndex(0);
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 0);
  // An added entry is appended to the combo, and the current selection stays at 0.
  model.AddItem("1:00");
  EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 4);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 0);
}

TEST_F(BindingTest, OptionGroupSelectsTheClickedButtonOnce) {
  // WS_GROUP on the first button makes the three auto radio buttons one group.
  std::vector<HWND> buttons = {Control(L"BUTTON", BS_AUTORADIOBUTTON | WS_GROUP, 1),
                               Control(L"BUTTON", BS_AUTORADIOBUTTON, 2),
                               Control(L"BUTTON", BS_AUTORADIOBUTTON, 3)};
  zk::OptionGroup model({"Automatisch", "Zeitgesteuert", "Aus"});
  std::vector<int> clicked;
  auto listener = model.onClick.Connect([&](int i) { clicked.push_back(i); });
  // Bind writes the option captions onto the buttons and checks the selected option, 0 at the
  // start.
  zk::win::WinBinding binding = zk::win::Bind(model, buttons);
  EXPECT_EQ(WindowText(buttons[1]), L"Zeitgesteuert");
  EXPECT_EQ(SendMessageW(buttons[0], BM_GETCHECK, 0, 0), BST_CHECKED);

  // The click reaches the model once, with index 2, and the other buttons are cleared.
  SendMessageW(buttons[2], BM_CLICK, 0, 0);
  EXPECT_EQ(model.Selected(), 2);
  EXPECT_EQ(clicked, std::vector<int>{2});
  EXPECT_EQ(SendMessageW(buttons[0], BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessageW(buttons[2], BM_GETCHECK, 0, 0), BST_CHECKED);

  // Selecting by code raises the same event with index 1 and moves the check mark.
  model.Select(1);
  EXPECT_EQ(clicked, (std::vector<int>{2, 1}));
  EXPECT_EQ(SendMessageW(buttons[1], BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageW(buttons[2], BM_GETCHECK, 0, 0), BST_UNCHECKED);
}

TEST_F(BindingTest, ButtonClickRaisesItsEventAndTheControlFollowsTheModelsState) {
  HWND button = Control(L"BUTTON", BS_PUSHBUTTON, 1);
  zk::Button model("&Jetzt aktualisieren");
  int clicks = 0;
  auto listener = model.onClick.Connect([&] { ++clicks; });
  zk::win::WinBinding binding = zk::win::Bind(model, button);
  EXPECT_EQ(WindowText(button), L"&Jetzt aktualisieren");
  SendMessageW(button, BM_CLICK, 0, 0);
  EXPECT_EQ(clicks, 1);

  // The tooltip text is converted to UTF-16; setting an empty text leaves the control with an
  // empty tooltip.
  model.SetToolTip("Hilfe – öffnen");
  EXPECT_EQ(zk::win::ControlToolTip(button), L"Hilfe \u2013 \u00F6ffnen");
  model.SetToolTip("");
  EXPECT_EQ(zk::win::ControlToolTip(button), L"");

  // Enabled and visible follow the model both ways, off and back on.
  model.SetEnabled(false);
  EXPECT_FALSE(IsWindowEnabled(button));
  model.SetVisible(false);
  EXPECT_EQ(GetWindowLongPtrW(button, GWL_STYLE) & WS_VISIBLE, 0);
  model.SetVisible(true);
  model.SetEnabled(true);
  EXPECT_NE(GetWindowLongPtrW(button, GWL_STYLE) & WS_VISIBLE, 0);
  EXPECT_TRUE(IsWindowEnabled(button));
}

TEST_F(BindingTest, LabelShowsItsCaptionAndPictureFollowsItsPlaceInTwips) {
  HWND label = Control(L"STATIC", SS_NOPREFIX, 1);
  zk::Label caption("Verfügbarkeit: –");
  zk::win::WinBinding labelBinding = zk::win::Bind(caption, label);
  EXPECT_EQ(Utf8(WindowText(label)), "Verfügbarkeit: –");
  caption.SetCaption("Verfügbarkeit: 99,3 %");
  EXPECT_EQ(Utf8(WindowText(label)), "Verfügbarkeit: 99,3 %");

  HWND picture = Control(L"STATIC", SS_NOTIFY, 2);
  zk::Picture image;
  int clicks = 0;
  auto listener = image.onClick.Connect([&] { ++clicks; });
  zk::win::WinBinding pictureBinding = zk::win::Bind(image, picture);
  // Positions are given in twips; the expected pixels below are these divided by 15: 1500 to 100,
  // 300 to 20, 4500 to 300 and 900 to 60.
  image.SetLeft(1500);
  image.SetTop(300);
  image.SetWidth(4500);
  image.SetHeight(900);
  RECT r{};
  GetWindowRect(picture, &r);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.top, 20);
  EXPECT_EQ(r.right - r.left, 300);
  EXPECT_EQ(r.bottom - r.top, 60);
  // SS_NOTIFY lets a static control send STN_CLICKED; the test sends it directly and the binding
  // raises onClick.
  Notify(picture, STN_CLICKED);
  EXPECT_EQ(clicks, 1);
}

TEST_F(BindingTest, EndedBindingNoLongerTakesTheControlsActions) {
  HWND box = Control(L"BUTTON", BS_AUTOCHECKBOX, 1);
  zk::CheckBox model;
  {
    zk::win::WinBinding binding = zk::win::Bind(model, box);
    // DispatchCommand returns true while a binding for the control exists, and applies the click
    // to the model.
    EXPECT_TRUE(zk::win::DispatchCommand(box, BN_CLICKED));
    EXPECT_EQ(model.Value(), 1);
  }
  // Once the binding's scope has ended the same command finds no binding, and the model keeps its
  // value.
  EXPECT_FALSE(zk::win::DispatchCommand(box, BN_CLICKED));
  EXPECT_EQ(model.Value(), 1);
  model.SetValue(0);  // the control is left alone
  EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_CHECKED);
}

TEST_F(BindingTest, HandlerMayEndItsOwnBinding) {
  HWND button = Control(L"BUTTON", BS_PUSHBUTTON, 1);
  zk::Button model;
  auto binding = std::make_unique<zk::win::WinBinding>(zk::win::Bind(model, button));
  // The handler destroys the binding while that binding is dispatching the click; the dispatch
  // returns normally and the binding is gone afterward.
  auto listener = model.onClick.Connect([&] { binding.reset(); });
  SendMessageW(button, BM_CLICK, 0, 0);
  EXPECT_EQ(binding, nullptr);
  // With the binding destroyed, the command no longer reaches the model.
  EXPECT_FALSE(zk::win::DispatchCommand(button, BN_CLICKED));
}

TEST(TextTest, WideAndUtf8AreInverse) {
  // The last four bytes form one UTF-8 character outside the Basic Multilingual Plane, which Wide
  // turns into a surrogate pair of two wchar_t.
  const std::string text = "Größe – € \xF0\x9F\x98\x80";
  EXPECT_EQ(Wide(text), L"Gr\u00F6\u00DFe \u2013 \u20AC \xD83D\xDE00");
  EXPECT_EQ(Utf8(Wide(text)), text);
  // An empty string converts to an empty wide string.
  EXPECT_EQ(Wide(""), L"");
}

}  // namespace
