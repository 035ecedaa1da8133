#pragma once
// A stand-in for the desktop's URL handler: an "xdg-open" in a folder of its own, to be put in
// front of the PATH. Every start writes "opened.<pid>" in the folder named by
// ZK_FAKE_HANDLER_DIR (the number of arguments, then each argument on a line of its own), waits
// until the test releases it (at most the test's patience), then writes "ended.<pid>". A
// launcher that waited for the handler would therefore be caught.
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <vector>

#include "TestSupport.h"

namespace zk::qt::test {

class FakeHandler {
 public:
  // Writes the script; Ok() tells whether that worked.
  FakeHandler() {
    if (!dir_.isValid() || !QDir().mkpath(BinDir())) return;
    QFile script(BinDir() + "/xdg-open");
    if (!script.open(QIODevice::WriteOnly)) return;
    script.write(kScript);
    script.close();
    ok_ = script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                QFileDevice::ExeOwner);
  }
  // Releases the handlers still waiting, and waits for them to end.
  ~FakeHandler() { ReleaseAndWait(); }
  FakeHandler(const FakeHandler&) = delete;
  FakeHandler& operator=(const FakeHandler&) = delete;

  bool Ok() const { return ok_; }
  QString Dir() const { return dir_.path(); }
  QString BinDir() const { return dir_.filePath("bin"); }
  // PATH with the handler's folder in front.
  QString Path() const { return BinDir() + ":" + qEnvironmentVariable("PATH"); }

  QStringList Files(const QString& pattern) const {
    return QDir(dir_.path()).entryList({pattern}, QDir::Files, QDir::Name);
  }
  // The arguments of each handler started so far, each list led by their number.
  std::vector<QStringList> Opened() const {
    std::vector<QStringList> all;
    for (const QString& name : Files("opened.*")) {
      QFile f(dir_.filePath(name));
      if (!f.open(QIODevice::ReadOnly)) continue;
      QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
      if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
      all.push_back(lines);
    }
    return all;
  }
  // How many started handlers have ended.
  int Ended() const { return static_cast<int>(Files("ended.*").size()); }

  // Lets every handler go and waits until all that started have ended; false when one hangs.
  bool ReleaseAndWait() {
    QFile release(dir_.filePath("release"));
    if (!release.open(QIODevice::WriteOnly)) return false;
    release.close();
    const int started = static_cast<int>(Files("opened.*").size());
    return RunUntil([&] { return Ended() == started; });
  }

 private:
  static constexpr char kScript[] = R"(#!/bin/sh
dir="$ZK_FAKE_HANDLER_DIR"
{ echo "$#"; for a in "$@"; do echo "$a"; done; } > "$dir/.opened.$$"
mv "$dir/.opened.$$" "$dir/opened.$$"
i=0
while [ ! -e "$dir/release" ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done
touch "$dir/ended.$$"
)";

  QTemporaryDir dir_;
  bool ok_ = false;
};

}  // namespace zk::qt::test
