// Hostorix: its first window. The close box hides it; the end of the session ends the program.
#include <QApplication>

#include "platform/FormWindow.h"
#include "platform/ProgramLifetime.h"
#include "platform/QtApplication.h"
#include "platform/SessionEnd.h"

namespace {

constexpr char kTitle[] = "Hostorix";

class MainEvents : public zk::FormEvents {
 public:
  void Attach(zk::WindowPort* window) { window_ = window; }
  void Form_Load() override { window_->SetCaption(kTitle); }
  void Form_QueryUnload(bool& cancel, int unloadMode) override {
    if (unloadMode == zk::kUnloadCloseBox) {
      cancel = true;
      window_->Hide();
    }
  }
  void Form_Unload() override {}

 private:
  zk::WindowPort* window_ = nullptr;
};

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  zk::qt::QtApplication application(kTitle, {1, 0, 11});
  zk::SetApp(&application);

  MainEvents events;
  zk::qt::FormWindow window(events);
  events.Attach(&window);
  zk::qt::ProgramLifetime lifetime(window);
  zk::qt::SessionEnd sessionEnd(window);

  window.Load();
  window.Show();
  const int code = lifetime.Run();
  zk::SetApp(nullptr);
  return code;
}
