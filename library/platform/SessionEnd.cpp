#include "SessionEnd.h"

#include <QApplication>
#include <QList>
#include <QPointer>
#include <QWidget>

#ifndef QT_NO_SESSIONMANAGER
#include <QSessionManager>
#endif

#include "FormWindow.h"
#include "ProgramLifetime.h"
#include "console/SignalPipe.h"

namespace zk::qt {

SessionEnd::SessionEnd(FormWindow& mainWindow, QObject* parent)
    : QObject(parent), mainWindow_(mainWindow) {
#ifndef QT_NO_SESSIONMANAGER
  connect(qApp, &QGuiApplication::commitDataRequest, this, &SessionEnd::OnCommitData,
          Qt::DirectConnection);
#endif
  signals_ = new SignalPipe(this);
  installed_ = signals_->Installed();
  connect(signals_, &SignalPipe::received, this, [this] { EndSession(); });
}

SessionEnd::~SessionEnd() = default;

bool SessionEnd::EndSession() {
  emit sessionEndRequested();
  if (!mainWindow_.IsUnloaded()) mainWindow_.RequestClose(kUnloadSessionEnd);
  if (!mainWindow_.IsUnloaded()) return false;
  // Closing one window may delete others (a dialog that owns a dialog): watch each.
  QList<QPointer<QWidget>> windows;
  for (QWidget* w : QApplication::topLevelWidgets()) windows.append(w);
  for (const QPointer<QWidget>& w : windows) {
    if (w && w != &mainWindow_ && IsOpenProgramWindow(w)) w->close();
  }
  return true;
}

#ifndef QT_NO_SESSIONMANAGER
void SessionEnd::OnCommitData(QSessionManager& manager) {
  const bool mayAsk = manager.allowsInteraction();
  const bool ended = EndSession();
  if (mayAsk) manager.release();
  if (!ended) manager.cancel();
}
#endif

}  // namespace zk::qt
