// The real `hostorix --headless` probes the port its host entry names, over IPv4 and IPv6,
// and logs the host as it was written; a malformed entry is named and never probed.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <string>
#include <vector>

#include "Sandbox.h"

namespace hostorix::test {
namespace {

TEST(HostorixHostEntryTest, ListenersOnOtherPortsAreProbedOverIpv4AndIpv6AndLoggedAsWritten) {
  const struct {
    const char* address;
    const char* entry;  // %1: the port
  } cases[] = {{"127.0.0.1", "127.0.0.1:%1"}, {"::1", "[::1]:%1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    Listener listener;
    ASSERT_TRUE(listener.Listen(QHostAddress(QLatin1String(c.address))))
        << listener.Error().toStdString();
    ASSERT_NE(listener.Port(), 80);
    const std::string entry = QString::fromLatin1(c.entry).arg(listener.Port()).toStdString();
    Sandbox sandbox;
    ASSERT_TRUE(sandbox.Valid());
    // No test hook: the port comes from the entry alone.
    HostorixRun run(sandbox,
                    {"--headless", "--interval=10", "--host", QString::fromStdString(entry)},
                    sandbox.Environment());
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(run.WaitForLine("OK: " + entry + " ist online."))
        << run.out.toStdString() << run.err.toStdString();
    ASSERT_TRUE(run.Terminate());
    EXPECT_EQ(run.ExitCode(), 0) << run.err.toStdString();
    EXPECT_GE(listener.accepted, 1);
    EXPECT_TRUE(IniLines(sandbox.SettingsFile()).contains(QByteArray("Server=") + entry.c_str()))
        << IniLines(sandbox.SettingsFile()).join('|').toStdString();
  }
}

TEST(HostorixHostEntryTest, AStoredMalformedEntryIsNamedInTheStatusAndNotProbed) {
  Sandbox sandbox;
  ASSERT_TRUE(sandbox.Valid());
  const QString ini = sandbox.SettingsFile();
  ASSERT_TRUE(QFileInfo(ini).dir().mkpath(QStringLiteral(".")));
  {
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Options]\nInterval=0\nServer=127.0.0.1:70000\n");
  }
  QProcessEnvironment env = sandbox.Environment();
  env.insert(QStringLiteral("HOSTORIX_TRACE"), QStringLiteral("1"));
  const std::string named =
      "Ung\u00FCltige Host-Angabe: 127.0.0.1:70000 \u2013 erwartet Name, Name:Port, IPv4[:Port] "
      "oder [IPv6][:Port]";
  HostorixRun run(sandbox, {"--headless"}, env);
  ASSERT_TRUE(run.Started());
  // Two intervals of ten ticks: named at each, logged once, never called.
  ASSERT_TRUE(run.WaitUntil([&] {
    int statuses = 0;
    for (const std::string& line : Lines(run.out)) {
      statuses += line.find("\tstatus\t" + named) != std::string::npos ? 1 : 0;
    }
    return statuses >= 2;
  })) << run.out.toStdString()
      << run.err.toStdString();
  ASSERT_TRUE(run.Terminate());
  EXPECT_EQ(run.ExitCode(), 0) << run.err.toStdString();
  int logged = 0;
  for (const std::string& line : Lines(run.out)) {
    EXPECT_EQ(line.find("\tstatus\tRufe "), std::string::npos) << line;
    EXPECT_EQ(line.find("ist nicht erreichbar"), std::string::npos) << line;
    logged += Stamped(line) && line.substr(20) == named ? 1 : 0;
  }
  EXPECT_EQ(logged, 1) << run.out.toStdString();
}

}  // namespace
}  // namespace hostorix::test
