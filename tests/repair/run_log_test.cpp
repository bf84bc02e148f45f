// The run's log: what a run writes into it (its status lines, each request, the retries,
// the end with the bytes), the folder that keeps the newest logs, and what never gets in.
#include <stdlib.h>

#include <algorithm>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "platform/io/state_folder.h"
#include "repair/run_log.h"
#include "tests/repair/engine_fixture.h"

namespace krdn::testing {
namespace {

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A line's time stamp ("+12.345 ") and what follows it; nothing when it has none.
std::optional<std::string> AfterStamp(const std::string& line) {
  const std::size_t point = line.find('.');
  if (line.empty() || line[0] != '+' || point == std::string::npos || point < 2 || line.size() < point + 5 ||
      line[point + 4] != ' ') {
    return std::nullopt;
  }
  const auto digits = [&](std::size_t from, std::size_t to) {
    return std::all_of(line.begin() + static_cast<long>(from), line.begin() + static_cast<long>(to),
                       [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!digits(1, point) || !digits(point + 1, point + 4)) return std::nullopt;
  return line.substr(point + 5);
}

// The lines of a kind ("status", "request", ...), each without its time stamp and kind.
std::vector<std::string> LinesOfKind(const std::string& log, const std::string& kind) {
  std::vector<std::string> out;
  for (const std::string& line : LinesOf(log)) {
    const std::optional<std::string> rest = AfterStamp(line);
    if (!rest || rest->rfind(kind, 0) != 0) continue;
    if (rest->size() == kind.size()) out.emplace_back();
    else if ((*rest)[kind.size()] == ' ') out.push_back(rest->substr(kind.size() + 1));
  }
  return out;
}

// The number of a "name=123" word of the line.
std::uint64_t Field(const std::string& line, const std::string& name) {
  const std::string words = " " + line;
  const std::size_t at = words.find(" " + name + "=");
  const std::size_t from = at + name.size() + 2;
  if (at == std::string::npos || from >= words.size() || words[from] < '0' || words[from] > '9') {
    ADD_FAILURE() << "no " << name << " in " << line;
    return 0;
  }
  return std::stoull(words.substr(from));
}

class RunLogOfARun : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    AddClientFile("VoLauncher.exe", PatternBytes(2500, 11));
    AddClientFile("data/a.bin", PatternBytes(3000, 12));
    Publish("1.9.3", 0, 1024);
    log = RunLog::Create(work / "run.log");
    ASSERT_TRUE(log);
    settings.log = log.get();
  }

  // The log as the run left it (flushed at its end, the rest when it is closed).
  std::string Written() {
    log.reset();
    return ReadText(work / "run.log");
  }

  std::unique_ptr<RunLog> log;
};

TEST_F(RunLogOfARun, HoldsTheStatusLinesEachRequestTheRetriesAndTheEndWithTheBytes) {
  InstallCopy();
  fs::remove(install / "data/a.bin");
  server->AddRule(fault::FaultRule{.path_prefix = "/krdn/barternsav", .fault = fault::Fault::kErrorPage, .times = 1,
                                   .status = 503});
  server->AddRule(fault::FaultRule{.path_prefix = "/krdn/repair/1.9.3/data/a.bin", .range = "bytes=1024-2047",
                                   .fault = fault::Fault::kResetMidBody, .times = 1});
  RunRepair();
  ASSERT_TRUE(Succeeded()) << platform::Utf16ToUtf8(FinalText());
  const std::string written = Written();

  // The status box's lines, each whole, its two halves joined.
  const std::vector<std::string> status = LinesOfKind(written, "status");
  std::string shown;
  for (const std::u16string& text : Appended()) shown += platform::Utf16ToUtf8(text);
  std::string expected;
  for (const std::string& line : status) expected += line + "\r\n";
  EXPECT_EQ(expected, shown) << written;
  EXPECT_NE(std::find(status.begin(), status.end(), "下载文件: \\data\\a.bin......成功"), status.end()) << written;

  // Every request the server saw, with its answer; the failed ones too.
  const std::vector<std::string> requests = LinesOfKind(written, "request");
  const std::string host = server->url();
  for (const auto& seen : server->requests()) {
    const std::string line_start = "GET " + host + platform::EscapeUrlPath(seen.path) + " ";
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(),
                            [&](const std::string& r) { return r.rfind(line_start, 0) == 0; }))
        << seen.path << " in " << written;
  }
  std::uint64_t body_bytes = 0;
  for (const std::string& request : requests) {
    EXPECT_EQ(request.rfind("GET " + host + "/krdn/", 0), 0u) << request;
    EXPECT_NE(request.find(" host=" + host + " "), std::string::npos) << request;
    EXPECT_NE(request.find(" time=" + std::to_string(Field(request, "time")) + "ms "), std::string::npos) << request;
    body_bytes += Field(request, "bytes");
  }
  const auto with = [&](const std::string& part) {
    return std::count_if(requests.begin(), requests.end(),
                         [&](const std::string& r) { return r.find(part) != std::string::npos; });
  };
  // The probe ends an error page at its status, before its body.
  EXPECT_EQ(with("/krdn/barternsav/360/tern.sav status=503 bytes=0 "), 1) << written;
  EXPECT_EQ(with("/krdn/barternsav/360/tern.sav status=200 bytes=256 "), 1) << written;
  EXPECT_EQ(with("/data/a.bin status=206 bytes=1024 "), 2) << "the first piece, the second again: " << written;
  EXPECT_EQ(with("/data/a.bin status=206 bytes=952 "), 1) << written;
  // The server resets the second piece after half of it: what arrived before the reset may be
  // dropped by the receiving side's kernel, so the log holds what the run really took, at most half.
  const auto failed = std::find_if(requests.begin(), requests.end(),
                                   [](const std::string& r) { return r.find(" failed error=") != std::string::npos; });
  ASSERT_NE(failed, requests.end()) << written;
  EXPECT_NE(failed->find("/data/a.bin status=206 bytes="), std::string::npos) << "the second, cut off: " << written;
  EXPECT_LE(Field(*failed, "bytes"), 512u) << written;
  EXPECT_EQ(with(" failed error="), 1) << written;
  EXPECT_EQ(with(" cancelled error=cancelled by the receiver"), 1) << "the error page: " << written;

  const std::vector<std::string> retries = LinesOfKind(written, "retry");
  ASSERT_EQ(retries.size(), 2u) << written;
  EXPECT_EQ(retries[0], "attempt=1 dialog=unstable-connection text=文件tern.sav下载失败");
  EXPECT_EQ(retries[1], "attempt=1 dialog=unstable-connection text=失败");

  EXPECT_EQ(LinesOfKind(written, "end"), std::vector<std::string>{"succeeded"});
  const std::vector<std::string> bytes = LinesOfKind(written, "bytes");
  ASSERT_EQ(bytes.size(), 1u) << written;
  EXPECT_EQ(Field(bytes[0], "downloaded"), body_bytes);
  EXPECT_EQ(Field(bytes[0], "reused"), 0u);
  EXPECT_EQ(LinesOfKind(LinesOf(written).back(), "bytes").size(), 1u) << "the bytes line is the last: " << written;
}

TEST_F(RunLogOfARun, AnEndedRunLogsItsFinalTextAndOneTheUserEndedSaysSo) {
  server->AddRule(fault::FaultRule{.path_prefix = "/krdn/repair/1.9.3/data/a.bin", .fault = fault::Fault::kWrongDigest});
  RunRepair();
  ASSERT_FALSE(Succeeded());
  EXPECT_EQ(LinesOfKind(Written(), "end"), std::vector<std::string>{"ended text=下载文件失败。"});

  log = RunLog::Create(work / "run.log");
  settings.log = log.get();
  server->AddRule(fault::FaultRule{.path_prefix = "/krdn/barternsav", .fault = fault::Fault::kRefuse});
  answer = [](const Note& note) {
    return note.kind == Kind::kQuestion && note.severity == kNetworkFailure ? RetryAnswer::kEndRun
                                                                              : RetryAnswer::kGoOn;
  };
  RunRepair();
  const std::string written = Written();
  EXPECT_EQ(LinesOfKind(written, "retry").size(), 3u) << written;
  EXPECT_EQ(LinesOfKind(written, "end"), std::vector<std::string>{"ended by the user at the network-failure dialog"});
  EXPECT_EQ(LinesOfKind(written, "bytes").size(), 1u) << written;
}

TEST_F(RunLogOfARun, NamesNoPasswordOfAHostOrAProxyAndNoKey) {
  settings.version_host = "http://player:hunter2@" + server->url().substr(7);
  settings.repair_host = settings.version_host;
  settings.proxy = "http://proxyuser:s3cret@127.0.0.1:9";
  settings.publisher_key = "-----BEGIN PUBLIC KEY-----\nMCowBQYDK2VwAyEAsecretkeymaterialxxxxxxxxxxxxxxxxxxxxxxxx=\n-----END PUBLIC KEY-----\n";
  settings.connect_timeout = std::chrono::milliseconds(2000);
  answer = [](const Note& note) { return note.kind == Kind::kQuestion ? RetryAnswer::kEndRun : RetryAnswer::kGoOn; };
  RunRepair();
  const std::string written = Written();
  for (const char* secret : {"hunter2", "player", "s3cret", "proxyuser", "secretkeymaterial", "BEGIN"}) {
    EXPECT_EQ(written.find(secret), std::string::npos) << secret << " in " << written;
  }
  EXPECT_NE(written.find("proxy http://127.0.0.1:9\n"), std::string::npos) << written;
  EXPECT_NE(written.find("hosts version=" + server->url() + " "), std::string::npos) << written;
  EXPECT_NE(written.find("releases=signed"), std::string::npos) << written;
  EXPECT_FALSE(LinesOfKind(written, "request").empty()) << "the refused request is there: " << written;
}

TEST(RunLogLines, JoinTheHalvesOfAStatusLineKeepControlsOutAndWriteTheEndOnce) {
  TempDir dir;
  {
    const std::unique_ptr<RunLog> log = RunLog::Create(dir / "a.log");
    ASSERT_TRUE(log);
    log->Status(u"校验文件: \\a.pak......");
    log->Status(u"成功\r\n第二\r\n第三");
    log->Failover("http://u:p@one:81/krdn/x", "http://two:82", "answered 200 to a Range request");
    log->OnRequestEnded({.url = "http://u:p@one:81/krdn/x\r\nforged line", .outcome = platform::HttpOutcome::kComplete,
                         .status = 200, .bytes = 5});
    log->Ended("succeeded");
    log->Ended("ended", u"again");
  }
  const std::string written = ReadText(dir / "a.log");
  EXPECT_EQ(LinesOfKind(written, "status"), (std::vector<std::string>{"校验文件: \\a.pak......成功", "第二", "第三"}));
  EXPECT_EQ(LinesOfKind(written, "failover"),
            std::vector<std::string>{"from=http://one:81 to=http://two:82 why=answered 200 to a Range request"});
  ASSERT_EQ(LinesOfKind(written, "request").size(), 1u) << written;
  EXPECT_EQ(LinesOfKind(written, "request")[0].rfind("GET http://one:81/krdn/x  forged line status=200 bytes=5 ", 0), 0u)
      << written;
  EXPECT_EQ(LinesOfKind(written, "end"), std::vector<std::string>{"succeeded"});
  EXPECT_EQ(LinesOfKind(written, "bytes"), std::vector<std::string>{"downloaded=5 reused=0"});
}

TEST(RunLogFolder, KeepsTheNewestTenLogsAndLeavesOtherFilesAlone) {
  TempDir dir;
  const fs::path folder = dir / "state/krdn-repair/logs";
  WriteFile(dir / "state/krdn-repair/logs/notes.txt", "mine");
  WriteFile(dir / "state/krdn-repair/logs/run-00000000-000000-000.log", "older than any");
  std::vector<fs::path> made;
  for (int i = 0; i < 12; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));  // runs a moment apart, as runs are
    const std::unique_ptr<RunLog> log = RunLog::CreateInFolder(folder);
    ASSERT_TRUE(log) << i;
    EXPECT_EQ(log->path().parent_path(), folder);
    made.push_back(log->path());
  }
  EXPECT_EQ(std::set<fs::path>(made.begin(), made.end()).size(), made.size()) << "a new name each time";
  std::set<fs::path> left;
  for (const auto& entry : fs::directory_iterator(folder)) left.insert(entry.path());
  std::set<fs::path> expected(made.end() - 10, made.end());
  expected.insert(folder / "notes.txt");
  EXPECT_EQ(left, expected);
}

TEST(RunLogFolder, ALogOfTheThousandthMillisecondIsNewerThanTheNineHundredNinetyNinth) {
  TempDir dir;
  const fs::path folder = dir / "logs";
  for (int ms = 990; ms <= 1000; ++ms) {
    WriteFile(folder / ("run-20000101-000000-" + std::to_string(ms) + ".log"), "a run of the same second");
  }
  const std::unique_ptr<RunLog> log = RunLog::CreateInFolder(folder);
  ASSERT_TRUE(log);
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(folder)) left.insert(entry.path().filename().string());
  EXPECT_EQ(left.size(), 10u);
  EXPECT_TRUE(left.contains("run-20000101-000000-1000.log"));
  EXPECT_FALSE(left.contains("run-20000101-000000-990.log"));
  EXPECT_FALSE(left.contains("run-20000101-000000-991.log"));
}

TEST(RunLogFolder, IsInTheXdgStateFolderElseUnderHomeAndALogThatCannotBeMadeIsNone) {
  TempDir dir;
  const char* home_before = getenv("HOME");
  const std::string home = home_before != nullptr ? home_before : "";
  setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
  EXPECT_EQ(DefaultRunLogFolder(), dir / "state/krdn-repair/logs");
  const std::unique_ptr<RunLog> log = OpenRunLog();
  ASSERT_TRUE(log);
  EXPECT_EQ(log->path().parent_path(), dir / "state/krdn-repair/logs");

  setenv("XDG_STATE_HOME", "relative/state", 1);  // not absolute: ignored
  setenv("HOME", (dir / "home").c_str(), 1);
  EXPECT_EQ(DefaultRunLogFolder(), dir / "home/.local/state/krdn-repair/logs");
  unsetenv("XDG_STATE_HOME");
  EXPECT_EQ(platform::UserStateFolder(), platform::Utf8ToUtf16((dir / "home/.local/state").string()));

  WriteFile(dir / "home/.local/state", "a file where the folder would be");
  EXPECT_EQ(OpenRunLog(), nullptr);
  EXPECT_EQ(OpenRunLog(dir / "no/such/folder/run.log"), nullptr);
  setenv("HOME", home.c_str(), 1);
}

}  // namespace
}  // namespace krdn::testing
