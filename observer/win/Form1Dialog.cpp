/*
 * Shows the logic's Form1 in the Windows dialog. Bind loads the pictures, records each control's
 * place at the template size for Layout, binds the controls to the form's models, fills the log
 * box with the log so far, and connects listeners that append each new line and refresh the
 * statistics and chart after every probe record. HandleMessage routes WM_SIZE to Layout, sets the
 * least track size, paints the owner-drawn chart and gives the banners the hand cursor. The
 * destructor drops listeners and bindings before freeing the font and bitmaps, so no signal of the
 * form reaches the dialog once it is gone.
 */
#include "Form1Dialog.h"

#include <richedit.h>

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "ChartColumns.h"
#include "HostorixResources.h"
#include "HostorixWin.h"
#include "RunStatistics.h"
#include "win/WinResources.h"

namespace hostorix {
namespace {

using zk::win::Wide;

constexpr int kMinWidth = 500;  // the window's least size in pixels, as on the other platform
constexpr int kMinHeight = 400;
constexpr COLORREF kOutageColour = RGB(220, 40, 40);
constexpr COLORREF kLineColour = RGB(30, 80, 200);

// Maps the control's screen rectangle into the dialog's client coordinates; MapWindowPoints treats
// the RECT as two POINTs, its top-left and bottom-right corners.
RECT ClientPlace(HWND dialog, HWND control) {
  RECT r{};
  GetWindowRect(control, &r);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

}  // namespace

Form1Dialog::~Form1Dialog() {
  // The logic (and its log) goes after the form; the box lets go of the log now.
  listeners_.Clear();
  bindings_.clear();
  // The banners were loaded without LR_SHARED, so they are deleted here; the button icons were
  // loaded shared and are not.
  if (logFont_) DeleteObject(logFont_);
  for (HBITMAP banner : banners_) {
    if (banner) DeleteObject(banner);
  }
}

int Form1Dialog::DialogId() const { return IDD_FORM1; }

// Until Bind has run, form_ is null and anchors_ is empty, so ShowStatistics, DrawChart and the
// WM_SIZE handling do nothing.
void Form1Dialog::Bind(HWND dialog, zk::ProgramLogic& logic) {
  dialog_ = dialog;
  Form1& form = Form1Of(logic);
  form_ = &form;
  HINSTANCE instance = GetModuleHandleW(nullptr);
  const auto item = [dialog](int id) { return GetDlgItem(dialog, id); };

  // The pictures: the banners, the buttons' icons and glyphs.
  banners_[0] = static_cast<HBITMAP>(
      LoadImageW(instance, MAKEINTRESOURCEW(ZK_IDB_BANNER_MAKER), IMAGE_BITMAP, 0, 0, 0));
  banners_[1] = static_cast<HBITMAP>(
      LoadImageW(instance, MAKEINTRESOURCEW(ZK_IDB_BANNER_PARTNER), IMAGE_BITMAP, 0, 0, 0));
  const RECT place1 = ClientPlace(dialog, item(IDC_IMAGE1));
  const RECT place2 = ClientPlace(dialog, item(IDC_IMAGE2));
  SendMessageW(item(IDC_IMAGE1), STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(banners_[0]));
  SendMessageW(item(IDC_IMAGE2), STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(banners_[1]));
  // A bitmap control takes the bitmap's size; the template's places count.
  MoveWindow(item(IDC_IMAGE1), place1.left, place1.top, 300, 60, FALSE);
  MoveWindow(item(IDC_IMAGE2), place2.left, place2.top, 234, 60, FALSE);
  const int iconSize = 16;
  buttonIcons_[0] =
      static_cast<HICON>(LoadImageW(nullptr, MAKEINTRESOURCEW(32516) /* IDI_INFORMATION */,
                                    IMAGE_ICON, iconSize, iconSize, LR_SHARED));
  buttonIcons_[1] =
      static_cast<HICON>(LoadImageW(nullptr, MAKEINTRESOURCEW(32514) /* IDI_QUESTION */, IMAGE_ICON,
                                    iconSize, iconSize, LR_SHARED));
  SendMessageW(item(IDC_BTN_5), BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(buttonIcons_[0]));
  SendMessageW(item(IDC_BTN_10), BM_SETIMAGE, IMAGE_ICON,
               reinterpret_cast<LPARAM>(buttonIcons_[1]));
  // Hiding the window and ending the program: a dash and a cross, as small as the title bar's.
  SetWindowTextW(item(IDC_BTN_3), L"\u2013");
  SetWindowTextW(item(IDC_BTN_0), L"\u00D7");

  // The banners' first places come from the dialog; the logic may move them at start.
  for (const auto& [picture, id] :
       {std::pair{&form.Image1, IDC_IMAGE1}, {&form.Image2, IDC_IMAGE2}}) {
    const RECT r = ClientPlace(dialog, item(id));
    // The models keep places at 15 times the client pixels, and Layout shifts them by the same
    // factor; a banner 20 pixels from the left gets 300.
    picture->SetLeft(r.left * 15);
    picture->SetTop(r.top * 15);
    picture->SetWidth((r.right - r.left) * 15);
    picture->SetHeight((r.bottom - r.top) * 15);
  }

  // The layout: the places of the template's size, and how each control follows the size.
  RECT client{};
  GetClientRect(dialog, &client);
  // Layout measures every later client size against this one, so dx and dy are zero at the first
  // size.
  templateSize_ = {client.right, client.bottom};
  const struct {
    int id, moveX;
    bool moveY, stretchX, stretchY;
  } rules[] = {{IDC_BTN_5, 1, false, false, false},
               {IDC_BTN_10, 1, false, false, false},
               {IDC_BTN_3, 1, false, false, false},
               {IDC_BTN_0, 1, false, false, false},
               {IDC_FRAME4, 0, false, true, true},
               {IDC_TEXT1_2, 1, false, false, false},
               {IDC_SERVERNAMETB, 1, false, false, false},
               {IDC_TB, 0, false, true, true},
               {IDC_STATAVAILABILITY, 0, true, false, false},
               {IDC_STATOUTAGES, 0, true, false, false},
               {IDC_STATSTATE, 0, true, false, false},
               {IDC_STATCONNECT, 0, true, false, false},
               {IDC_STATSCHART, 0, true, true, false},
               {IDC_IMAGE1, 2, true, false, false},
               {IDC_IMAGE2, 2, true, false, false}};
  for (const auto& rule : rules) {
    // Layout always starts from these template places rather than from the current ones, so
    // repeated resizes do not pile up rounding.
    anchors_[rule.id] = Anchor{ClientPlace(dialog, item(rule.id)), rule.moveX, rule.moveY,
                               rule.stretchX, rule.stretchY};
  }

  using zk::win::Bind;
  // The vector keeps each control-model binding for the dialog's life; the destructor clears it.
  bindings_.push_back(Bind(form.DoPinkChk, item(IDC_DOPINKCHK)));
  bindings_.push_back(Bind(form.AutoStartChk, item(IDC_AUTOSTARTCHK)));
  bindings_.push_back(Bind(form.Frame4, item(IDC_FRAME4)));
  bindings_.push_back(Bind(form.NoteAllChk, item(IDC_NOTEALLCHK)));
  bindings_.push_back(Bind(form.CsvLogChk, item(IDC_CSVLOGCHK)));
  bindings_.push_back(Bind(form.NotifyChk, item(IDC_NOTIFYCHK)));
  bindings_.push_back(Bind(form.Text1[0], item(IDC_TEXT1_0)));
  bindings_.push_back(Bind(form.Text1[1], item(IDC_TEXT1_1)));
  bindings_.push_back(Bind(form.Text1[2], item(IDC_TEXT1_2)));
  bindings_.push_back(Bind(form.IntervalList, item(IDC_INTERVALLIST)));
  bindings_.push_back(Bind(form.ServerNameTB, item(IDC_SERVERNAMETB)));
  bindings_.push_back(Bind(form.Btn.at(0), item(IDC_BTN_0)));
  bindings_.push_back(Bind(form.Btn.at(3), item(IDC_BTN_3)));
  bindings_.push_back(Bind(form.Btn.at(5), item(IDC_BTN_5)));
  bindings_.push_back(Bind(form.Btn.at(10), item(IDC_BTN_10)));
  bindings_.push_back(Bind(form.Image1, item(IDC_IMAGE1)));
  bindings_.push_back(Bind(form.Image2, item(IDC_IMAGE2)));

  // The status bar's tooltip (the connect times of the last probes).
  HWND bar = FindWindowExW(dialog, nullptr, L"msctls_statusbar32", nullptr);
  const auto showToolTip = [&form, bar] {
    if (bar) zk::win::SetControlToolTip(bar, form.StatusBar1.ToolTip());
  };
  showToolTip();
  // The connection stays in listeners_ and ends when the destructor clears it.
  listeners_ += form.StatusBar1.onViewChanged.Connect(showToolTip);

  // The log box: what the log holds, then every new line as it comes.
  log_ = item(IDC_TB);
  // Lifts the rich edit box's text limit, so a long run's log is not cut off.
  SendMessageW(log_, EM_EXLIMITTEXT, 0, 0x7FFFFFFE);
  SendMessageW(log_, EM_SETBKGNDCOLOR, FALSE, static_cast<LPARAM>(GetSysColor(COLOR_WINDOW)));
  HDC dc = GetDC(dialog);
  const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(dialog, dc);
  // A negative height asks for the character height; MulDiv turns 10 points into pixels at the
  // screen's dpi. At 96 dpi that is -13.
  logFont_ = CreateFontW(-MulDiv(10, dpi, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                         DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                         FIXED_PITCH | FF_MODERN, L"Courier New");
  SendMessageW(log_, WM_SETFONT, reinterpret_cast<WPARAM>(logFont_), FALSE);
  // The lines already logged are replayed before the listener is connected, so each line appears
  // once.
  for (std::size_t i = 0; i < form.TB.LineCount(); ++i) AppendLine(form.TB.Line(i));
  listeners_ += form.TB.onLineAppended.Connect([this](const LogLine& line) { AppendLine(line); });

  // The statistics: what the run holds now, then again after every probe.
  ShowStatistics();
  listeners_ += form.onProbeRecorded.Connect([this](const ProbeRecord&) { ShowStatistics(); });
}

void Form1Dialog::AppendLine(const LogLine& line) {
  if (log_ == nullptr) return;
  // Whether the end is in sight: then the box follows the new line.
  SCROLLINFO scroll{sizeof scroll, SIF_ALL, 0, 0, 0, 0, 0};
  GetScrollInfo(log_, SB_VERT, &scroll);
  // The box counts as at its end when it has no scroll range yet, or when its last page reaches
  // nMax; for example, nPos 80, nPage 20 and nMax 100 gives true.
  const bool atEnd =
      scroll.nMax <= 0 || scroll.nPos + static_cast<int>(scroll.nPage) >= scroll.nMax;
  // The user's selection is saved because the insertion below moves the selection to the end.
  CHARRANGE selection{};
  SendMessageW(log_, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&selection));

  const auto length = GetWindowTextLengthW(log_);
  CHARRANGE end{length, length};
  SendMessageW(log_, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&end));
  CHARFORMAT2W format{};
  format.cbSize = sizeof format;
  format.dwMask = CFM_COLOR | CFM_FACE | CFM_SIZE | CFM_BOLD | CFM_ITALIC;
  // The format applies to the empty selection at the end, so the inserted text takes the line's
  // colour. Only the low three bytes, the RGB part of a COLORREF, are kept.
  format.crTextColor = line.colour & 0xFFFFFFu;
  format.yHeight = 200;  // 10 points in twips
  wcscpy_s(format.szFaceName, L"Courier New");
  SendMessageW(log_, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
  // Lines are joined by a lone CR, matching LogBoxText; the first line gets no separator, so the
  // box never starts with an empty line.
  const std::wstring text = (length > 0 ? L"\r" : L"") + Wide(line.Text());
  SendMessageW(log_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));

  // The caret follows the new line only if the view was at its end and there was no selection past
  // the old end. Otherwise the user's selection is restored.
  if (atEnd && selection.cpMin == selection.cpMax && selection.cpMin >= length) {
    const auto newLength = GetWindowTextLengthW(log_);
    CHARRANGE caret{newLength, newLength};
    SendMessageW(log_, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&caret));
    SendMessageW(log_, WM_VSCROLL, SB_BOTTOM, 0);
  } else {
    SendMessageW(log_, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&selection));
  }
}

std::wstring Form1Dialog::LogBoxText() const {
  return log_ != nullptr ? zk::win::WindowText(log_) : std::wstring();
}

// Rewrites the four statistics texts from the form's statistics and current time, then invalidates
// the chart so its WM_DRAWITEM repaints it from the records.
void Form1Dialog::ShowStatistics() {
  if (form_ == nullptr) return;
  const StatisticsTexts texts = DescribeStatistics(form_->Statistics(), form_->Now());
  SetDlgItemTextW(dialog_, IDC_STATAVAILABILITY, Wide(texts.availability).c_str());
  SetDlgItemTextW(dialog_, IDC_STATOUTAGES, Wide(texts.outages).c_str());
  SetDlgItemTextW(dialog_, IDC_STATSTATE, Wide(texts.state).c_str());
  SetDlgItemTextW(dialog_, IDC_STATCONNECT, Wide(texts.connect).c_str());
  InvalidateRect(GetDlgItem(dialog_, IDC_STATSCHART), nullptr, TRUE);
}

// Moves every anchored control in one deferred batch by the difference from the template size.
// Widening by 100 pixels moves the right-anchored buttons by 100, centred controls by 50, and
// stretches the log box and frame by 100.
void Form1Dialog::Layout(int width, int height) {
  const int dx = width - static_cast<int>(templateSize_.cx);
  const int dy = height - static_cast<int>(templateSize_.cy);
  HDWP defer = BeginDeferWindowPos(static_cast<int>(anchors_.size()));
  for (const auto& [id, a] : anchors_) {
    const int x = a.place.left + (a.moveX == 1 ? dx : a.moveX == 2 ? dx / 2 : 0);
    const int y = a.place.top + (a.moveY ? dy : 0);
    const int w = std::max<int>(0, a.place.right - a.place.left + (a.stretchX ? dx : 0));
    const int h = std::max<int>(0, a.place.bottom - a.place.top + (a.stretchY ? dy : 0));
    HWND control = GetDlgItem(dialog_, id);
    if (id == IDC_IMAGE1 || id == IDC_IMAGE2) continue;  // below, through their models
    // Once a DeferWindowPos call returns null, the remaining moves and EndDeferWindowPos are left
    // out.
    if (defer) {
      defer = DeferWindowPos(defer, control, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  if (defer) EndDeferWindowPos(defer);
  // The banners stay centred above the status bar: their models move (the logic keeps their
  // places and sizes), and their bindings move them.
  const POINT shift{dx / 2, dy};
  // bannerShift_ holds the shift already applied, so only the change since the last layout is
  // added. Going from dx 100 to dx 60, shift.x falls from 50 to 30, and the banners move left 20
  // pixels, which is 300 model units.
  if (form_ != nullptr && (shift.x != bannerShift_.x || shift.y != bannerShift_.y)) {
    for (zk::Picture* picture : {&form_->Image1, &form_->Image2}) {
      picture->SetLeft(picture->Left() + (shift.x - bannerShift_.x) * 15);
      picture->SetTop(picture->Top() + (shift.y - bannerShift_.y) * 15);
    }
    bannerShift_ = shift;
  }
  // The whole dialog is repainted after the controls have moved.
  InvalidateRect(dialog_, nullptr, TRUE);
}

// Draws the same chart as the Qt one with GDI. With height 60, the longest time lands at
// area.top+4 and zero at area.top+59.
void Form1Dialog::DrawChart(const DRAWITEMSTRUCT& item) const {
  HDC dc = item.hDC;
  const RECT area = item.rcItem;
  FillRect(dc, &area, GetSysColorBrush(COLOR_WINDOW));
  FrameRect(dc, &area, GetSysColorBrush(COLOR_BTNSHADOW));
  const int width = area.right - area.left - 2;
  const int height = area.bottom - area.top - 2;
  if (form_ == nullptr || height <= 0) return;
  const ChartColumns chart = FoldIntoColumns(form_->ProbeRecords(), width);
  if (chart.columns.empty()) return;
  const std::vector<ChartColumn>& columns = chart.columns;
  const std::int64_t top = chart.top;
  // Each GDI object created here is deleted within the same paint.
  HBRUSH outage = CreateSolidBrush(kOutageColour);
  for (int x = 0; x < width; ++x) {
    if (!columns[static_cast<std::size_t>(x)].outage) continue;
    const RECT band{area.left + 1 + x, area.top + 1, area.left + 2 + x, area.top + 1 + height};
    FillRect(dc, &band, outage);
  }
  DeleteObject(outage);
  // The line, broken where a column has no connect time.
  HPEN pen = CreatePen(PS_SOLID, 1, kLineColour);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  bool open = false;
  for (int x = 0; x < width; ++x) {
    const ChartColumn& c = columns[static_cast<std::size_t>(x)];
    if (c.ms < 0) {
      open = false;
      continue;
    }
    const int y = area.top + 4 +
                  static_cast<int>((height - 5) *
                                   (1.0 - static_cast<double>(c.ms) / static_cast<double>(top)));
    if (open) {
      LineTo(dc, area.left + 1 + x, y);
    } else {
      MoveToEx(dc, area.left + 1 + x, y, nullptr);
      // LineTo leaves out its end point, so a segment start is drawn one pixel long and a lone
      // column still shows.
      LineTo(dc, area.left + 2 + x, y);
      open = true;
    }
  }
  // The old pen is selected back before the new one is deleted, since a pen still selected into
  // the DC must not be deleted.
  SelectObject(dc, oldPen);
  DeleteObject(pen);
  wchar_t label[48];
  std::swprintf(label, std::size(label), L"max %lld ms", static_cast<long long>(top));
  RECT text{area.left + 4, area.top + 2, area.right - 4, area.bottom - 2};
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  // The label uses the dialog's font, selected into the item's DC and restored after drawing.
  HGDIOBJ oldFont =
      SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(dialog_, WM_GETFONT, 0, 0)));
  DrawTextW(dc, label, -1, &text, DT_TOP | DT_RIGHT | DT_SINGLELINE);
  SelectObject(dc, oldFont);
}

bool Form1Dialog::HandleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam,
                                INT_PTR& result) {
  switch (message) {
    case WM_SIZE:
      // Minimizing is skipped, so the controls keep the places of the last real size; returning
      // false lets the default handling go on.
      if (wParam != SIZE_MINIMIZED && !anchors_.empty()) Layout(LOWORD(lParam), HIWORD(lParam));
      return false;
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
      // These limits apply to the whole window, frame included, not just the client area.
      info->ptMinTrackSize.x = kMinWidth;
      info->ptMinTrackSize.y = kMinHeight;
      result = 0;
      return true;
    }
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      // Other owner-drawn items are left to the default handling.
      if (item->CtlID != IDC_STATSCHART) return false;
      DrawChart(*item);
      result = TRUE;
      return true;
    }
    case WM_SETCURSOR: {
      // The banners show the pointing hand.
      const auto over = reinterpret_cast<HWND>(wParam);
      if (over == GetDlgItem(dialog, IDC_IMAGE1) || over == GetDlgItem(dialog, IDC_IMAGE2)) {
        SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32649) /* IDC_HAND */));
        // A dialog procedure hands its message result back through DWLP_MSGRESULT; TRUE tells
        // Windows the cursor is set, so it is not reset to the class cursor.
        SetWindowLongPtrW(dialog, DWLP_MSGRESULT, TRUE);
        result = TRUE;
        return true;
      }
      return false;
    }
    default:
      return false;
  }
}

}  // namespace hostorix
