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
  connect(signals_, &SignalPipe::received, this, [this] { EndSession(/*attended=*/false); });
}

SessionEnd::~SessionEnd() = default;

void SessionEnd::SetArmed(bool armed) {
  armed_ = armed;
  if (!armed_ || !pending_) return;
  pending_ = false;
  EndSession(pendingAttended_);
}

bool SessionEnd::EndSession(bool attended) {
  if (!armed_) {
    pending_ = true;
    pendingAttended_ = pendingAttended_ && attended;
    return false;
  }
  pendingAttended_ = true;
  emit sessionEndRequested();
  if (!mainWindow_.Sequence().EndSession(attended)) return false;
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
  const bool waiting = !armed_;
  const bool ended = EndSession(/*attended=*/true);
  if (mayAsk) manager.release();
  // A program that is still starting lets the logout go on and ends once it has started.
  if (!ended && !waiting) manager.cancel();
}
#endif

}  // namespace zk::qt
