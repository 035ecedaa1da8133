// The about dialog InfoFormFreeware: one instance, not modal and without owner, its placement,
// caption, text with the current year, controls, buttons and mail link, and the reload after
// closing.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QUrlQuery>
#include <memory>
#include <string>
#include <vector>

#include "InfoFormFreeware/InfoFormFreeware.h"
#include "TestSupport.h"
#include "ZKSAMMLUNG/Identity.h"
#include "fakes/Fakes.h"
#include "platform/FormWindow.h"
#include "platform/ProgramLifetime.h"
#include "platform/bindings/ClickableLabel.h"
#include "platform/desktop/QtDesktop.h"
#include "platform/desktop/QtLauncher.h"

namespace zk::qt {
namespace {

using test::HidingEvents;
using test::RecordingLauncher;

const char* const kTelviraDescription = "Internet-Anrufe per Netmeeting von Ihrer Homepage";
const char* const kHostorixDescription = "Die Erreichbarkeit Ihres Web-Servers messen ...";

// Splits at CR only, because the dialog text breaks its lines with CR. It starts with one empty
// line, so "" gives one empty element and a trailing CR gives an empty last element: "a\rb\r"
// gives {"a", "b", ""}. An LF stays inside its line.
std::vector<std::string> SplitAtCr(const std::string& text) {
  std::vector<std::string> lines(1);
  for (char ch : text) {
    if (ch == '\r') {
      lines.emplace_back();
    } else {
      lines.back() += ch;
    }
  }
  return lines;
}

// The visible about dialogs of the program.
std::vector<InfoFormFreeware*> OpenInfoDialogs() {
  // Searches all top-level widgets, so a dialog without owner is found too. A closed dialog that
  // still waits for deferred deletion is hidden, so it is left out.
  std::vector<InfoFormFreeware*> open;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* d = qobject_cast<InfoFormFreeware*>(w); d && d->isVisible()) open.push_back(d);
  }
  return open;
}

// Both sizes are pixels times twips per pixel, with the same factor on both axes. For example,
// 1024 x 768 pixels at 15 gives 15360 x 11520 twips.
void SetScreen(fake::Screen& screen, int widthPixels, int heightPixels, int tpp) {
  screen.widthTwips = widthPixels * tpp;
  screen.heightTwips = heightPixels * tpp;
  screen.tppX = tpp;
  screen.tppY = tpp;
}

TEST(InfoFormTextTest, SevenLinesWithTheVersionLineTheYearAndTheWebSite) {
  struct Case {
    InfoProduct product;
    std::string version;
    int year;
    std::string firstLine;
  };
  // The last case has an empty description, so the first line ends with the dash and no trailing
  // blank.
  const Case cases[] = {
      {{"Telvira", kTelviraDescription},
       " (V1.99)",
       2026,
       "Telvira (V1.99) – Internet-Anrufe per Netmeeting von Ihrer Homepage"},
      {{"Hostorix", kHostorixDescription},
       " (V1.0)",
       2031,
       "Hostorix (V1.0) – Die Erreichbarkeit Ihres Web-Servers messen ..."},
      {{"Hostorix", ""}, " (V1.0)", 2026, "Hostorix (V1.0) –"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firstLine);
    // The text has seven lines: the product line, a blank, the line with the name and the year, a
    // blank, the freeware line, a blank and the web-site line.
    const std::vector<std::string> lines = SplitAtCr(InfoFormText(c.product, c.version, c.year));
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], c.firstLine);
    EXPECT_EQ(lines[1], "");
    EXPECT_NE(lines[2].find("Brisolde"), std::string::npos) << lines[2];
    EXPECT_NE(lines[2].find(std::to_string(c.year)), std::string::npos) << lines[2];
    EXPECT_EQ(lines[3], "");
    EXPECT_NE(lines[4].find("Freeware"), std::string::npos) << lines[4];
    EXPECT_NE(lines[4].find("Gewährleistung"), std::string::npos) << lines[4];
    EXPECT_EQ(lines[5], "");
    EXPECT_EQ(lines[6],
              "Verbesserungsvorschläge sind mir immer gern willkommen. Weitere interessante "
              "Tools und Infos finden Sie auf meiner Web-Site unter www.brisolde.example");
  }
  // The year always has four digits.
  EXPECT_NE(SplitAtCr(InfoFormText({"Telvira", ""}, "", 987))[2].find("0987"), std::string::npos);
}

TEST(InfoFormTextTest, MailLinkCarriesTheSubjectUnencodedAndReachesTheMailProgramIntact) {
  // The third argument is put verbatim at the end of the subject, and the blanks in the returned
  // link stay unencoded.
  const std::string link = InfoFormMailLink({"Telvira", kTelviraDescription}, " (V1.99)", "6.1.0");
  EXPECT_EQ(link, "mailto:support@brisolde.example?subject=Telvira (V1.99) unter Windows 6.1.0");

  // What the desktop's handler gets: blanks percent-encoded, so that the link is one valid URL
  // and one argument, and decoded by the mail program to the same subject.
  const QUrl url = LauncherUrl(link);
  ASSERT_TRUE(url.isValid());
  EXPECT_EQ(url.scheme(), "mailto");
  EXPECT_EQ(url.path(), "support@brisolde.example");
  const QByteArray encoded = url.toEncoded();
  EXPECT_FALSE(encoded.contains(' ')) << encoded.constData();
  EXPECT_TRUE(encoded.contains("subject=Telvira%20(V1.99)%20unter%20Windows%206.1.0"))
      << encoded.constData();
  // Decoding the query gives back the exact subject, so the percent-encoding loses nothing.
  EXPECT_EQ(QUrlQuery(url).queryItemValue("subject", QUrl::FullyDecoded),
            "Telvira (V1.99) unter Windows 6.1.0");
}

// Builds a desktop over fake launcher, screen and clock. Members are declared in dependency order:
// events comes before window, which is built from it, and desktop comes last, so it is destroyed
// before the window and the fakes it was given.
class AboutDialogTest : public ::testing::Test {
 protected:
  AboutDialogTest() : window(events) {}
  void SetUp() override { MakeDesktop("Telvira", {1, 99, 7}, kTelviraDescription); }
  // The desktop is destroyed first and the deferred deletes run next. Only after both can the
  // check expect no visible about dialog left.
  void TearDown() override {
    desktop.reset();
    test::RunDeferredDeletes();
    EXPECT_TRUE(OpenInfoDialogs().empty());
  }
  // Destroys the old desktop before the app title and version change and the new desktop is built.
  // This way no two desktops exist at once over the same window and fakes. A version of {1, 99, 7}
  // shows as " (V1.99)" in the dialog text.
  void MakeDesktop(const std::string& name, AppVersion version, const std::string& description) {
    desktop.reset();
    app.title = name;
    app.version = version;
    DesktopConfig config;
    config.productName = name;
    config.description = description;
    desktop = std::make_unique<QtDesktop>(window, messages, config,
                                          DesktopPorts{&launcher, &screen, &clock});
  }
  // Returns the dialog the desktop holds after showing it. Tests compare this pointer to tell
  // whether a new dialog was loaded.
  InfoFormFreeware* Open() {
    desktop->ShowInfoDialog();
    return desktop->InfoDialog();
  }
  template <class W>
  static W* Child(QWidget* dialog, const char* name) {
    W* w = dialog->findChild<W*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }

  fake::Application app;
  fake::ScopedApp scopedApp{app};
  fake::Clock clock;
  fake::Screen screen;
  RecordingLauncher launcher;
  fake::MessageBox messages;
  HidingEvents events;
  FormWindow window;
  std::unique_ptr<QtDesktop> desktop;
};

TEST_F(AboutDialogTest, ShowingItAgainAndAgainKeepsOneDialogNotModalAndWithoutOwner) {
  // The main window is shown so that a modal dialog would disable it, which the final isEnabled
  // check would catch.
  window.Show();
  InfoFormFreeware* first = Open();
  ASSERT_NE(first, nullptr);
  // Each further call while the dialog is open must return the same object.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Open(), first);
  }
  EXPECT_EQ(OpenInfoDialogs(), std::vector<InfoFormFreeware*>{first});
  EXPECT_TRUE(first->isVisible());
  EXPECT_FALSE(first->isModal());
  EXPECT_EQ(first->windowModality(), Qt::NonModal);
  EXPECT_EQ(first->parentWidget(), nullptr);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_TRUE(window.isEnabled());
}

TEST_F(AboutDialogTest, CaptionTextAndControlsAsLoaded) {
  // The fixed clock date decides the year expected in the text, here 2026.
  clock.now = DateTime{2026, 12, 12, 21, 9, 49};
  for (bool telvira : {true, false}) {
    SCOPED_TRACE(telvira ? "Telvira" : "Hostorix");
    // The second pass builds a new desktop for the other product. The first pass's dialog was
    // closed and deleted at the end of its iteration.
    if (!telvira) MakeDesktop("Hostorix", {1, 0, 11}, kHostorixDescription);
    InfoFormFreeware* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    const std::string name = telvira ? "Telvira" : "Hostorix";
    EXPECT_EQ(dialog->windowTitle().toStdString(), "Info über " + name);

    const std::vector<std::string> lines = SplitAtCr(dialog->LabelText());
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], telvira ? "Telvira (V1.99) – " + std::string(kTelviraDescription)
                                : "Hostorix (V1.0) – " + std::string(kHostorixDescription));
    EXPECT_NE(lines[2].find("2026"), std::string::npos) << lines[2];
    // The CR line breaks show as line breaks.
    auto* label = Child<QLabel>(dialog, "Label_0");
    ASSERT_NE(label, nullptr);
    // The label shows the text with each CR replaced by LF, because QLabel breaks lines at LF.
    EXPECT_EQ(label->text(), QString::fromStdString(dialog->LabelText()).replace('\r', '\n'));
    EXPECT_TRUE(label->wordWrap());
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->font().family(), "Arial");
    EXPECT_DOUBLE_EQ(label->font().pointSizeF(), 9.75);
    EXPECT_FALSE(label->font().bold());

    // The subject ends with the live WindowsVersionText(), so the expected link is built from it
    // and not from a fixed number.
    EXPECT_EQ(dialog->MailLink(), "mailto:support@brisolde.example?subject=" + name +
                                      (telvira ? " (V1.99)" : " (V1.0)") + " unter Windows " +
                                      WindowsVersionText());

    const char* const captions[] = {"&Wer ist Brisolde?", "&Mail an Brisolde schreiben",
                                    "Was gibts Neues auf &Brisolde?", "Fenster &schliessen"};
    std::vector<QWidget*> buttons;
    for (int i = 0; i < 4; ++i) {
      auto* b = Child<QPushButton>(dialog, ("Btn_" + std::to_string(i)).c_str());
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(b->text(), QString::fromUtf8(captions[i]));
      EXPECT_FALSE(b->isDefault());
      EXPECT_FALSE(b->autoDefault());
      buttons.push_back(b);
    }
    // Tab order from left to right; the first button has the focus.
    EXPECT_EQ(dialog->focusWidget(), buttons[0]);
    // Follows the focus chain from each of the first three buttons. The next widget that can take
    // focus must be the next button.
    for (int i = 0; i < 3; ++i) {
      QWidget* next = buttons[static_cast<std::size_t>(i)]->nextInFocusChain();
      while (next && next->focusPolicy() == Qt::NoFocus) next = next->nextInFocusChain();
      EXPECT_EQ(next, buttons[static_cast<std::size_t>(i) + 1]) << i;
    }

    auto* image = Child<ClickableLabel>(dialog, "Image1");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->toolTip(), QString::fromUtf8("Klicken Sie hier, um noch mehr interessante "
                                                  "Brisolde-Programme kennenzulernen ..."));
    EXPECT_TRUE(image->hasScaledContents());
    // The pixmap keeps its 224 x 1020 size, and scaled contents stretch it over the label's
    // geometry, which is 61 x 409 pixels at 15 twips per pixel.
    EXPECT_EQ(image->pixmap().size(), QSize(224, 1020));
    // A custom cursor made from a 32 x 32 pixmap reports BitmapCursor.
    EXPECT_EQ(image->cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(image->cursor().pixmap().size(), QSize(32, 32));
    EXPECT_EQ(image->cursor().hotSpot(), QPoint(10, 1));

    // A fixed frame without minimise and maximise buttons.
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
    EXPECT_FALSE(dialog->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(dialog->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(dialog->isSizeGripEnabled());
    // Each pass closes the dialog and runs the deferred deletes, so the next Open loads a fresh
    // dialog.
    dialog->close();
    test::RunDeferredDeletes();
  }
}

TEST_F(AboutDialogTest, ControlsSitAtTheirTwipsPlacesInPixels) {
  struct Case {
    int tpp;
    QSize client;
    QRect image1, label0, line1, btn0, btn3;
  };
  // Twips are rounded to whole pixels. A width of 9390 twips is 626 pixels at 15 and 782.5,
  // rounded to 783, at 12. Image1's x of 90 twips becomes 6 at 15 and 7.5, rounded to 8, at 12.
  const Case cases[] = {
      {15,
       {626, 424},
       {6, 8, 61, 409},
       {76, 8, 541, 361},
       {76, 372, 544, 1},
       {76, 380, 85, 37},
       {546, 380, 75, 37}},
      // 120 dpi: 12 twips per pixel.
      {12,
       {783, 530},
       {8, 10, 76, 511},
       {95, 10, 676, 451},
       {95, 465, 680, 1},
       {95, 475, 106, 46},
       {683, 475, 94, 46}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tpp);
    SetScreen(screen, 1024, 768, c.tpp);
    InfoFormFreeware* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    // Size and minimum size are both equal to the client size, so the dialog cannot shrink below
    // it.
    EXPECT_EQ(dialog->size(), c.client);
    EXPECT_EQ(dialog->minimumSize(), c.client);
    EXPECT_EQ(Child<QWidget>(dialog, "Image1")->geometry(), c.image1);
    EXPECT_EQ(Child<QWidget>(dialog, "Label_0")->geometry(), c.label0);
    EXPECT_EQ(Child<QFrame>(dialog, "Line1")->geometry(), c.line1);
    EXPECT_EQ(Child<QWidget>(dialog, "Btn_0")->geometry(), c.btn0);
    EXPECT_EQ(Child<QWidget>(dialog, "Btn_3")->geometry(), c.btn3);
    dialog->close();
    test::RunDeferredDeletes();
  }
}

TEST_F(AboutDialogTest, SmallScreensGetTheTopLeftCornerLargerOnesTheCentre) {
  struct Case {
    int width, height, tpp;
    QPoint place;
  };
  // A screen counts as small when its width is at most 640 or its height at most 480 pixels.
  // Larger screens centre the dialog from the halved twips difference, converted to pixels by
  // rounding: 102 / 12 = 8.5 gives 9, and 427 / 15 ≈ 28.5 gives 28.
  const Case cases[] = {
      {640, 480, 15, {0, 0}},
      {800, 600, 15, {87, 88}},     // (12000 - 9390) / 2 = 1305 twips, (9000 - 6360) / 2 = 1320
      {1024, 480, 15, {0, 0}},      // height not above 480
      {640, 1024, 15, {0, 0}},      // width not above 640
      {641, 481, 15, {7, 28}},      // 225 / 2 -> 112 twips, 855 / 2 -> 427 twips
      {800, 600, 12, {9, 35}},      // dialog 783 x 530 pixels: (9600 - 9396) / 2 = 102 twips
      {641, 481, 10, {-149, -78}},  // a dialog larger than the screen is not clamped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.tpp);
    SetScreen(screen, c.width, c.height, c.tpp);
    // The free function and the dialog's placement must agree: the dialog sits at the top left
    // exactly when the expected place is (0, 0).
    EXPECT_EQ(InfoFormAtTopLeft(screen), c.place == QPoint(0, 0));
    InfoFormFreeware* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->pos(), c.place);
    dialog->close();
    test::RunDeferredDeletes();
  }
}

TEST_F(AboutDialogTest, ButtonsAndBannerReachTheLauncher) {
  const std::string mail =
      "mailto:support@brisolde.example?subject=Telvira (V1.99) unter Windows " +
      WindowsVersionText();
  struct Case {
    const char* control;
    std::string url;
    int showCommand;
  };
  // Btn_2 and the banner share URL and show command, so both open the same page in the same way.
  const Case cases[] = {
      {"Btn_0", "http://www.brisolde.example/wer-ist-brisolde.htm", 1},
      {"Btn_1", mail, 1},
      {"Btn_2", "http://www.brisolde.example", 3},
      {"Image1", "http://www.brisolde.example", 3},
  };
  InfoFormFreeware* dialog = Open();
  ASSERT_NE(dialog, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    // Cleared for each case, so that each click is checked to open exactly one URL.
    launcher.opened.clear();
    QWidget* control = Child<QWidget>(dialog, c.control);
    ASSERT_NE(control, nullptr);
    QTest::mouseClick(control, Qt::LeftButton);
    EXPECT_EQ(launcher.opened, (std::vector<std::pair<std::string, int>>{{c.url, c.showCommand}}));
    EXPECT_EQ(desktop->InfoDialog(), dialog) << "the dialog stays open";
    EXPECT_TRUE(dialog->isVisible());
  }
  launcher.opened.clear();
  // The closing button launches nothing and leaves no visible about dialog.
  QTest::mouseClick(Child<QWidget>(dialog, "Btn_3"), Qt::LeftButton);
  EXPECT_TRUE(launcher.opened.empty());
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_TRUE(OpenInfoDialogs().empty());
}

TEST_F(AboutDialogTest, EscapeDoesNotCloseIt) {
  InfoFormFreeware* dialog = Open();
  ASSERT_NE(dialog, nullptr);
  // The key goes to the first button, because it holds the focus.
  QTest::keyClick(Child<QWidget>(dialog, "Btn_0"), Qt::Key_Escape);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(desktop->InfoDialog(), dialog);
}

TEST_F(AboutDialogTest, ClosingUnloadsItAndTheNextOpeningLoadsItAgain) {
  // Ten seconds before New Year, so that a dialog loaded after the clock moves on shows the new
  // year.
  clock.now = DateTime{2026, 12, 31, 23, 59, 50};
  SetScreen(screen, 800, 600, 15);
  InfoFormFreeware* dialog = Open();
  ASSERT_NE(dialog, nullptr);
  EXPECT_NE(dialog->LabelText().find("2026"), std::string::npos);
  // An 800 x 600 screen at 15 twips per pixel centres the dialog at (87, 88).
  EXPECT_EQ(dialog->pos(), QPoint(87, 88));

  // New Year and a smaller screen while it is open: the open dialog keeps what it loaded.
  clock.now = DateTime{2027, 1, 1, 0, 0, 5};
  SetScreen(screen, 640, 480, 15);
  EXPECT_EQ(Open(), dialog);
  EXPECT_NE(dialog->LabelText().find("2026"), std::string::npos);
  EXPECT_EQ(dialog->pos(), QPoint(87, 88));

  // Closed (by the close box, before its widget is gone) and opened again: loaded anew.
  dialog->close();
  // Open must build a new dialog, although the closed one still exists. The new dialog reads the
  // new year and the 640 x 480 screen, which puts it at the top left.
  InfoFormFreeware* again = Open();
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(again->isVisible());
  EXPECT_NE(again->LabelText().find("2027"), std::string::npos) << again->LabelText();
  EXPECT_EQ(again->LabelText().find("2026"), std::string::npos);
  EXPECT_EQ(again->pos(), QPoint(0, 0));
  // After the deferred deletes the old widget is gone, and only the current dialog stays visible.
  test::RunDeferredDeletes();
  EXPECT_EQ(OpenInfoDialogs(), std::vector<InfoFormFreeware*>{desktop->InfoDialog()});
}

TEST_F(AboutDialogTest, HidingOrUnloadingTheMainWindowLeavesItOpenAndTheProgramEndsWithIt) {
  ProgramLifetime lifetime(window);
  window.Show();
  InfoFormFreeware* dialog = Open();
  ASSERT_NE(dialog, nullptr);

  window.Hide();
  EXPECT_TRUE(dialog->isVisible());
  window.Unload();
  ASSERT_TRUE(window.IsUnloaded());
  // Lets the queued events from the unload run before the dialog and the lifetime are checked.
  QCoreApplication::processEvents();
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_FALSE(lifetime.Ended());

  QTest::mouseClick(Child<QWidget>(dialog, "Btn_3"), Qt::LeftButton);
  // Closing the dialog, the last open window, ends the program. RunUntil processes events until
  // that happens or gives up.
  EXPECT_TRUE(test::RunUntil([&] { return lifetime.Ended(); }));
}

}  // namespace
}  // namespace zk::qt
