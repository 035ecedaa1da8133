#pragma once
// The observer's window form: the Designer form Form1.ui on the front's FormWindow, with the
// pictures and icons, the status bar `StatusBar1` (three panels, filled by the front), and the
// log box `TB` (a LogView over the logic's result log), which shows the log's lines in their
// colours; the status bar's tooltip is the logic's StatusBar1 tooltip. Bind binds every control
// model of the Form1 to its widget; the form unbinds when it goes. Below the log the statistics
// of the run (the logic's RunStatistics as DescribeStatistics words them) and the chart of its
// connect times (StatisticsChart) follow every probe.
#include <memory>
#include <vector>

#include "Form1.h"
#include "LogView.h"
#include "ResultLog.h"
#include "front/Program.h"
#include "platform/bindings/Bindings.h"
#include "runtime/Event.h"

namespace Ui {
class Form1;
}

namespace zk::qt {
class FormWindow;
}

namespace hostorix {

class Form1Window : public zk::WindowForm {
 public:
  explicit Form1Window(zk::qt::FormWindow& window);
  ~Form1Window() override;
  Form1Window(const Form1Window&) = delete;
  Form1Window& operator=(const Form1Window&) = delete;

  QStatusBar* StatusBarWidget() override;
  bool ThreePanelStatusBar() const override { return true; }
  void Bind(zk::ProgramLogic& logic) override;

  // The widgets of the form, by the names of the controls.
  const Ui::Form1& Widgets() const { return *ui_; }

 private:
  std::unique_ptr<Ui::Form1> ui_;
  std::vector<zk::qt::Binding> bindings_;
  zk::Connection statusToolTip_;  // the logic's StatusBar1 to the bar's tooltip
  zk::Connection probeRecorded_;  // each probe to the statistics' labels and chart
};

}  // namespace hostorix
