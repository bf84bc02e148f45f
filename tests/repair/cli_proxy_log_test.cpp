// krdn-repair-cli through a real proxy (tinyproxy on a loopback port of the test's own),
// by the usual variables and by --proxy, for http and for https through a CONNECT
// tunnel, a no_proxy host going direct; and the run's log: the file --log names, the
// user's log folder by default, where it is when a run fails, no password in it.
#include <regex>

#include "tests/repair/cli_fixture.h"
#include "tests/support/local_servers.h"
#include "tests/support/test_certificates.h"
#include "tests/support/tinyproxy.h"

namespace krdn::testing {
namespace {

class CliProxyAndLog : public Cli {
 protected:
  void SetUp() override {
    Cli::SetUp();
    // Only the proxy a test names, and the logs in a folder of the test's.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                             "no_proxy", "NO_PROXY"}) {
      env_changes[name] = std::nullopt;
    }
    env_changes["XDG_STATE_HOME"] = (work / "state").string();
    AddClientFile("VoLauncher.exe", PatternBytes(5000, 51));
    AddClientFile("data/b.pak", PatternBytes(9000, 52));
    Publish("2.0.1", 0, 4096);
  }

  fs::path LogFolder() const { return work / "state/krdn-repair/logs"; }

  // The proxy's requests that contain `part`.
  static std::size_t Asked(const Tinyproxy& proxy, const std::string& part) {
    std::size_t count = 0;
    for (const std::string& request : proxy.Requests()) count += request.find(part) != std::string::npos ? 1 : 0;
    return count;
  }

  // What the proxy forwarded of a plain http run against the servers: every kind of request.
  void ExpectForwardedRun(const Tinyproxy& proxy, const LocalServers& servers) {
    const std::string version = "GET " + servers.version_host(), repair = "GET " + servers.repair_host();
    EXPECT_EQ(Asked(proxy, version + "/krdn/barternsav/360/tern.sav HTTP/1.1"), 1u) << ReadText(proxy.log_path());
    EXPECT_EQ(Asked(proxy, repair + "/krdn/repair/2.0.1/2.0.1_download.txt HTTP/1.1"), 1u);
    EXPECT_EQ(Asked(proxy, repair + "/krdn/repair/2.0.1/data/b.pak HTTP/1.1"), 3u) << "three pieces";
    EXPECT_EQ(Asked(proxy, repair + "/krdn/repair/Repair_Done.txt HTTP/1.1"), 1u);
  }
};

TEST_F(CliProxyAndLog, APlainHttpRunGoesThroughTheProxyTheVariableOrTheOptionNames) {
  LocalServers servers(root, work / "nginx");
  {
    Tinyproxy proxy(work / "proxy-variable");
    env_changes["http_proxy"] = proxy.url();
    const Finished run = RunCli(HostArgs(servers.version_host(), servers.repair_host()));
    ASSERT_EQ(run.exit_code, 0) << run.err;
    ExpectInstallMatchesClient();
    ExpectForwardedRun(proxy, servers);
    EXPECT_TRUE(run.err.empty()) << "a run that completes says nothing of its log: " << run.err;
  }
  env_changes["http_proxy"] = std::nullopt;
  fs::remove(install / "data/b.pak");
  Tinyproxy proxy(work / "proxy-option");
  const Finished run = RunCli(HostArgs(servers.version_host(), servers.repair_host(), {"--proxy", proxy.url()}));
  ASSERT_EQ(run.exit_code, 0) << run.err;
  ExpectInstallMatchesClient();
  ExpectForwardedRun(proxy, servers);
}

TEST_F(CliProxyAndLog, AnHttpsRunTunnelsThroughTheProxyWithConnect) {
  const TestAuthority authority(work / "pki", "proxied");
  const ServerCertificate issued = authority.Issue("server", "IP:127.0.0.1");
  LocalServers servers(root, work / "nginx",
                       "--tls-cert " + issued.certificate.string() + " --tls-key " + issued.key.string());
  ASSERT_EQ(servers.version_host().rfind("https://127.0.0.1:", 0), 0u);
  Tinyproxy proxy(work / "proxy");
  env_changes["https_proxy"] = proxy.url();
  const Finished run = RunCli(HostArgs(servers.version_host(), servers.repair_host(),
                                       {"--ca-file", authority.certificate().string()}));
  ASSERT_EQ(run.exit_code, 0) << run.err;
  ExpectInstallMatchesClient();
  const std::string authority_part = servers.version_host().substr(std::string("https://").size());
  EXPECT_GE(Asked(proxy, "CONNECT " + authority_part + " HTTP/1.1"), 1u) << ReadText(proxy.log_path());
  EXPECT_EQ(Asked(proxy, "GET "), 0u) << "the proxy sees no request inside the tunnel";
  EXPECT_NE(servers.StoppedLog().find("\"VoRepair_DONE\""), std::string::npos);
}

TEST_F(CliProxyAndLog, AHostThatNoProxyNamesGoesDirect) {
  LocalServers servers(root, work / "nginx");
  Tinyproxy proxy(work / "proxy");
  env_changes["http_proxy"] = proxy.url();
  env_changes["no_proxy"] = "localhost,127.0.0.1";
  const Finished run = RunCli(HostArgs(servers.version_host(), servers.repair_host()));
  ASSERT_EQ(run.exit_code, 0) << run.err;
  ExpectInstallMatchesClient();
  EXPECT_TRUE(proxy.Requests().empty()) << ReadText(proxy.log_path());
  EXPECT_NE(servers.StoppedLog().find("/krdn/barternsav/360/tern.sav"), std::string::npos) << "asked direct";
}

TEST_F(CliProxyAndLog, TheLogGoesToTheFileNamedAndNeverHoldsTheProxysPassword) {
  LocalServers servers(root, work / "nginx");
  Tinyproxy proxy(work / "proxy");
  const std::string with_password = "http://player:hunter2@127.0.0.1:" + std::to_string(proxy.port());
  const fs::path named = work / "logs of mine/run one.log";
  fs::create_directories(named.parent_path());
  const Finished run = RunCli(HostArgs(servers.version_host(), servers.repair_host(),
                                       {"--proxy", with_password, "--log", named.string()}));
  ASSERT_EQ(run.exit_code, 0) << run.err;
  ExpectForwardedRun(proxy, servers);
  const std::string log = ReadText(named);
  for (const std::string& part : std::vector<std::string>{
           " proxy http://127.0.0.1:" + std::to_string(proxy.port()) + "\n", " status 当前客户端版本号: 2.0.1\n",
           " request GET " + servers.version_host() + "/krdn/barternsav/360/tern.sav status=200 bytes=256 ",
           " host=" + servers.repair_host() + " complete\n", " end succeeded\n"}) {
    EXPECT_NE(log.find(part), std::string::npos) << part << " in " << log;
  }
  for (const std::string& text : {log, run.out, run.err}) {
    EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
    EXPECT_EQ(text.find("player"), std::string::npos) << text;
  }
  EXPECT_FALSE(fs::exists(LogFolder())) << "no log in the default folder besides";

  // A log that cannot be written: the run goes on without it and says so once.
  fs::remove(install / "data/b.pak");
  const Finished unlogged = RunCli(HostArgs(servers.version_host(), servers.repair_host(),
                                            {"--log", (work / "no such folder/x.log").string()}));
  EXPECT_EQ(unlogged.exit_code, 0) << unlogged.err;
  ExpectInstallMatchesClient();
  EXPECT_EQ(unlogged.err, "krdn-repair: no log of this run: cannot write in " + (work / "no such folder/x.log").string() + "\n");
}

TEST_F(CliProxyAndLog, ARunThatFailsSaysWhereItsLogIsInTheUsersLogFolder) {
  const Finished run = RunCli(HostArgs("http://127.0.0.1:9", "http://127.0.0.1:9", {"--give-up-after", "1", "--quiet"}));
  EXPECT_EQ(run.exit_code, 3) << run.err;
  std::smatch match;
  ASSERT_TRUE(std::regex_search(run.err, match, std::regex("krdn-repair-cli: the log of this run: (.*)\n$"))) << run.err;
  const fs::path path = match[1].str();
  EXPECT_EQ(path.parent_path(), LogFolder());
  EXPECT_TRUE(std::regex_match(path.filename().string(), std::regex("run-[0-9]{8}-[0-9]{6}-[0-9]{3}\\.log")))
      << path;
  const std::string log = ReadText(path);
  EXPECT_NE(log.find(" retry attempt=3 dialog=network-failure text=文件tern.sav下载失败\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" request GET http://127.0.0.1:9/krdn/barternsav/360/tern.sav status=0 bytes=0 "),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(" end ended by the user at the network-failure dialog\n"), std::string::npos) << log;
}

}  // namespace
}  // namespace krdn::testing
