#pragma once
// The observer's main window on Windows: the dialog IDD_FORM1 of hostorix.rc with the controls
// of the window form (observer/ui/Form1.ui), bound to the logic's control models. The log box
// `TB` is a rich-text box (RICHEDIT50W) that receives each line of the logic's result log as it
// is appended, in the line's colour and the log's font (Courier New, 10 points); it follows the
// newest line while its end is in sight. The statistics below it (DescribeStatistics) and the
// chart of the connect times (an owner-drawn static control that folds the probe records into
// one column per pixel at each paint, as the Qt chart does) follow every probe. The status
// bar's tooltip is the logic's StatusBar1 tooltip. The window grows and shrinks with its log box
// (at least 500 x 400 pixels).
#include <windows.h>

#include <map>
#include <memory>
#include <vector>

#include "Form1.h"
#include "win/WinBindings.h"
#include "win/WinProgram.h"

namespace hostorix {

class Form1Dialog : public zk::win::WinForm {
 public:
  Form1Dialog() = default;
  ~Form1Dialog() override;
  Form1Dialog(const Form1Dialog&) = delete;
  Form1Dialog& operator=(const Form1Dialog&) = delete;

  int DialogId() const override;
  bool ThreePanelStatusBar() const override { return true; }
  void Bind(HWND dialog, zk::ProgramLogic& logic) override;
  bool HandleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam,
                     INT_PTR& result) override;

  // The log box's text as it shows it (lines separated by CR).
  std::wstring LogBoxText() const;

 private:
  struct Anchor {
    RECT place;     // in the client area at the template's size
    int moveX;      // 0 stays, 1 moves with the right edge, 2 moves by half (centred)
    bool moveY;     // moves with the bottom edge
    bool stretchX;  // grows with the width
    bool stretchY;  // grows with the height
  };
  void AppendLine(const LogLine& line);
  void ShowStatistics();
  void Layout(int width, int height);
  void DrawChart(const DRAWITEMSTRUCT& item) const;

  HWND dialog_ = nullptr;
  HWND log_ = nullptr;
  Form1* form_ = nullptr;
  std::vector<zk::win::WinBinding> bindings_;
  zk::Connections listeners_;
  std::map<int, Anchor> anchors_;
  SIZE templateSize_{};
  POINT bannerShift_{};  // how far the banners have moved with the window, in pixels
  HFONT logFont_ = nullptr;
  HBITMAP banners_[2] = {nullptr, nullptr};
  HICON buttonIcons_[2] = {nullptr, nullptr};
};

}  // namespace hostorix
