/*
 * Builds the main form's Qt widgets from the generated UI, gives four tool buttons standard icons
 * and sets both banner pictures. Bind ties each widget to its control in the logic's Form1. It
 * shows the status tooltip and the statistics once, then keeps them current through connections to
 * the form's change and probe events. Bindings and connections live in members; the destructor
 * detaches the log box and chart from the form's data and drops them before the logic goes.
 */
#include "Form1Window.h"

#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>
#include <iterator>

#include "Hostorix.h"
#include "StatisticsChart.h"
#include "platform/FormWindow.h"
#include "platform/ProgramPictures.h"
#include "ui_Form1.h"

namespace hostorix {

Form1Window::Form1Window(zk::qt::FormWindow& window) : ui_(std::make_unique<Ui::Form1>()) {
  ui_->setupUi(&window);

  QStyle* style = window.style();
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
    // Icons come from the window's style, at 20 by 20 pixels.
    b.button->setIcon(style->standardIcon(b.icon, nullptr, &window));
    b.button->setIconSize(QSize(20, 20));
  }
  ui_->Image1->setPixmap(zk::qt::MakerBanner());
  ui_->Image2->setPixmap(zk::qt::PartnerBanner());
}

Form1Window::~Form1Window() {
  // The logic (and its log) goes after the form; the box lets go of the log now.
  ui_->TB->SetLog(nullptr);
  ui_->StatsChart->SetRecords(nullptr);
  probeRecorded_ = {};
  statusToolTip_ = {};
  bindings_.clear();
}

QStatusBar* Form1Window::StatusBarWidget() { return ui_->StatusBar1; }

void Form1Window::Bind(zk::ProgramLogic& logic) {
  Form1& form = Form1Of(logic);
  const Ui::Form1& ui = *ui_;
  // The banners' first places come from the form; the logic may move them at start.
  zk::qt::TakePlace(form.Image1, ui.Image1);
  zk::qt::TakePlace(form.Image2, ui.Image2);

  bindings_.push_back(zk::qt::Bind(form.DoPinkChk, ui.DoPinkChk));
  bindings_.push_back(zk::qt::Bind(form.AutoStartChk, ui.AutoStartChk));
  bindings_.push_back(zk::qt::Bind(form.Frame4, ui.Frame4));
  bindings_.push_back(zk::qt::Bind(form.NoteAllChk, ui.NoteAllChk));
  bindings_.push_back(zk::qt::Bind(form.CsvLogChk, ui.CsvLogChk));
  bindings_.push_back(zk::qt::Bind(form.NotifyChk, ui.NotifyChk));
  bindings_.push_back(zk::qt::Bind(form.Text1[0], ui.Text1_0));
  bindings_.push_back(zk::qt::Bind(form.Text1[1], ui.Text1_1));
  bindings_.push_back(zk::qt::Bind(form.Text1[2], ui.Text1_2));
  bindings_.push_back(zk::qt::Bind(form.IntervalList, ui.IntervalList));
  bindings_.push_back(zk::qt::Bind(form.ServerNameTB, ui.ServerNameTB));
  // Only buttons 0, 3, 5 and 10 have widgets on this window.
  bindings_.push_back(zk::qt::Bind(form.Btn.at(0), ui.Btn_0));
  bindings_.push_back(zk::qt::Bind(form.Btn.at(3), ui.Btn_3));
  bindings_.push_back(zk::qt::Bind(form.Btn.at(5), ui.Btn_5));
  bindings_.push_back(zk::qt::Bind(form.Btn.at(10), ui.Btn_10));
  bindings_.push_back(zk::qt::Bind(form.Image1, ui.Image1));
  bindings_.push_back(zk::qt::Bind(form.Image2, ui.Image2));

  // QPointer turns null if the bar is deleted, so a later view change does nothing instead of
  // touching a freed widget.
  QPointer<QStatusBar> bar = ui.StatusBar1;
  const auto showToolTip = [&form, bar] {
    if (bar) bar->setToolTip(QString::fromStdString(form.StatusBar1.ToolTip()));
  };
  showToolTip();
  statusToolTip_ = form.StatusBar1.onViewChanged.Connect(showToolTip);

  // The log box shows the log itself: what it holds, then every new line as it comes.
  ui.TB->SetLog(&form.TB);

  // The statistics: what the run holds now, then again after every probe.
  QPointer<QLabel> labels[] = {ui.StatAvailability, ui.StatOutages, ui.StatState, ui.StatConnect};
  QPointer<StatisticsChart> chart = ui.StatsChart;
  const auto showStatistics = [&form, labels, chart] {
    const StatisticsTexts texts = DescribeStatistics(form.Statistics(), form.Now());
    const std::string* lines[] = {&texts.availability, &texts.outages, &texts.state,
                                  &texts.connect};
    for (std::size_t i = 0; i < std::size(labels); ++i) {
      if (labels[i]) labels[i]->setText(QString::fromStdString(*lines[i]));
    }
    if (chart) chart->update();
  };
  // The chart reads the form's records through this pointer, so update() alone redraws it.
  ui.StatsChart->SetRecords(&form.ProbeRecords());
  showStatistics();
  // The record passed is not used; every probe recomputes all texts from the form.
  probeRecorded_ =
      form.onProbeRecorded.Connect([showStatistics](const ProbeRecord&) { showStatistics(); });
}

}  // namespace hostorix
