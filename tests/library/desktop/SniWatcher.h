#pragma once
// The StatusNotifierWatcher of the notification-area tests: the part of a desktop panel that
// StatusNotifierItems (Qt's tray icons on D-Bus) register with. It reports that a host (the
// panel) is there and tells about every item that registers.
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QStringList>

namespace zk::qt::test {

class StatusNotifierWatcher : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ RegisteredStatusNotifierItems)
  Q_PROPERTY(bool IsStatusNotifierHostRegistered READ IsStatusNotifierHostRegistered)
  Q_PROPERTY(int ProtocolVersion READ ProtocolVersion)

 public:
  QStringList RegisteredStatusNotifierItems() const { return items_; }
  bool IsStatusNotifierHostRegistered() const { return true; }
  int ProtocolVersion() const { return 0; }

 public slots:
  // service: a bus name (the item's object is then /StatusNotifierItem) or an object path on
  // the caller's connection. The item is "<bus name> <object path>".
  void RegisterStatusNotifierItem(const QString& service) {
    const QString sender = calledFromDBus() ? message().service() : QString();
    const QString item =
        service.startsWith('/') ? sender + " " + service : service + " /StatusNotifierItem";
    items_.append(item);
    emit StatusNotifierItemRegistered(item);
  }
  void RegisterStatusNotifierHost(const QString&) {}

 signals:
  void StatusNotifierItemRegistered(const QString& item);
  void StatusNotifierItemUnregistered(const QString& item);
  void StatusNotifierHostRegistered();

 private:
  QStringList items_;
};

}  // namespace zk::qt::test
