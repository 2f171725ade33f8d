// The NOTIFY samples as shipped: the ntfy one against a small HTTP server
// of the test's own, the mail one against a sendmail stand-in that records
// what it was given, the JSON-lines one into its default file.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "e2e/run_tree.h"
#include "support/json_value.h"

namespace kelto::testing {
namespace {

std::string sample(const std::string& name) {
  return std::string(KELTO_SOURCE_DIR) + "/samples/notify/" + name;
}

// "VIP Caller!: John Doe" in base 64: the title and subject the samples
// send, as an RFC 2047 word.
constexpr char kEncodedTitle[] = "=?UTF-8?B?VklQIENhbGxlciE6IEpvaG4gRG9l?=";

// Takes one HTTP request on 127.0.0.1 and answers 200.
class OneRequestServer {
 public:
  OneRequestServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, so the kernel picks a free one and getsockname reads it back; runs side by
    // side do not collide.
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 1) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ADD_FAILURE() << "no server socket";
      return;
    }
    port_ = ntohs(address.sin_port);
    // Started last, once the socket is listening. A client that connects before the thread reaches
    // accept simply waits in the backlog. After a failed setup there is no thread, which is why
    // the joins test joinable().
    thread_ = std::thread([this] { serve(); });
  }
  // The shutdown wakes a thread still waiting for a connection, so the join need not last out the
  // 30 seconds. The socket is closed only after the join, while nothing uses its number any more.
  ~OneRequestServer() {
    ::shutdown(listener_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
  }
  int port() const { return port_; }
  // The request as it came: its head and its body. Call after the run.
  std::string request() {
    // The join is also what makes request_ readable here, as the thread writes it without a lock.
    // With no connection the text is empty.
    if (thread_.joinable()) thread_.join();
    return request_;
  }

 private:
  void serve() {
    pollfd wait = {listener_, POLLIN, 0};
    if (::poll(&wait, 1, 30000) != 1) return;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    char buffer[4096];
    size_t bodyAt = std::string::npos;
    size_t wanted = 0;
    for (;;) {
      pollfd in = {client, POLLIN, 0};
      if (::poll(&in, 1, 10000) != 1) break;
      const ssize_t got = ::read(client, buffer, sizeof buffer);
      if (got <= 0) break;
      request_.append(buffer, static_cast<size_t>(got));
      // A request may arrive in several pieces, so the end of the head is searched for in all that
      // has come so far, and its length is worked out once.
      if (bodyAt == std::string::npos &&
          (bodyAt = request_.find("\r\n\r\n")) != std::string::npos) {
        bodyAt += 4;
        const size_t field = request_.find("Content-Length: ");
        // A missing field gives npos, which is not below bodyAt, so the body then counts as empty;
        // a match inside the body is ruled out the same way. The 16 is the length of
        // "Content-Length: ".
        wanted = field < bodyAt ? std::strtoul(request_.c_str() + field + 16, nullptr, 10) : 0;
      }
      // The client keeps the connection open while it waits for the answer, so the end has to be
      // found by counting bytes, not by waiting for it to close.
      if (bodyAt != std::string::npos && request_.size() >= bodyAt + wanted) break;
    }
    const char answer[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
    [[maybe_unused]] ssize_t sent = ::write(client, answer, sizeof answer - 1);
    ::close(client);
  }

  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::string request_;
};

class SampleTree : public VipTree {
 public:
  explicit SampleTree(const std::string& script) {
    // The script is run from the source tree and not from a copy. Its path and "NOTIFY=" together
    // have to fit in the 255 characters of a KELTO.CFG line.
    tree().writeProgramConfig({"SYSOP=Sam Sysop", "BASETYPE=H", "BOARD=001",
                               "MSGBASE=C:\\MSGBASE\\", "NOTIFY=" + sample(script)});
  }
};

bool curlInstalled() { return std::system("command -v curl >/dev/null 2>&1") == 0; }

TEST(NotifySamples, NtfyPostsTheReportToTheTopic) {
  if (!curlInstalled()) GTEST_SKIP() << "curl is not installed: the ntfy sample is not run";
  SampleTree bbs("ntfy.sh");
  OneRequestServer server;
  fixtures::RunRequest request;
  request.env["NTFY_URL"] = "http://127.0.0.1:" + std::to_string(server.port()) + "/kelto";
  const fixtures::RunOutcome outcome = bbs.run(request);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.screen;
  // The run goes on after a failed NOTIFY command, so the exit code alone would not show that the
  // script worked.
  EXPECT_NE(outcome.screen.find("NOTIFY command run"), std::string::npos) << outcome.screen;

  const std::string got = server.request();
  EXPECT_EQ(got.rfind("POST /kelto HTTP/1.1\r\n", 0), 0u) << got;
  EXPECT_NE(got.find(std::string("\r\nTitle: ") + kEncodedTitle + "\r\n"), std::string::npos)
      << got;
  const std::string body = got.substr(got.find("\r\n\r\n") + 4);
  EXPECT_NE(body.find("Hello Sam Sysop,\nJohn Doe has called.\n"), std::string::npos) << body;
  EXPECT_NE(body.find("* Downloaded File(s):"), std::string::npos) << body;
}

TEST(NotifySamples, MailHandsOneMimeMailToSendmail) {
  SampleTree bbs("mail.sh");
  // The stand-in, first on PATH, keeps its arguments and the mail.
  bbs.tree().write("bin/sendmail",
                   "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$MAIL_RECORD.args\"\n"
                   "cat > \"$MAIL_RECORD.mail\"\n");
  ASSERT_EQ(::chmod((bbs.tree().root() + "bin/sendmail").c_str(), 0755), 0);
  fixtures::RunRequest request;
  request.env["PATH"] = bbs.tree().root() + "bin:" + std::getenv("PATH");
  request.env["MAIL_RECORD"] = bbs.tree().root() + "sent";
  const fixtures::RunOutcome outcome = bbs.run(request);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.screen;

  // `-t` has to be the only argument: it tells sendmail to take the recipients from the mail's own
  // To line.
  EXPECT_EQ(bbs.tree().read("sent.args"), "-t\n");
  const std::string mail = bbs.tree().read("sent.mail");
  const passwd* account = ::getpwuid(::geteuid());
  ASSERT_NE(account, nullptr);
  // The head keeps the newline of its last field but not the blank line, which the + 1 below
  // skips: in "A: b\n\nText" the head is 5 characters long and the body starts at 6.
  const std::string head = mail.substr(0, mail.find("\n\n") + 1);
  EXPECT_EQ(head, "To: " + std::string(account->pw_name) + "\nSubject: " + kEncodedTitle +
                      "\nMIME-Version: 1.0\nContent-Type: text/plain; charset=UTF-8\n"
                      "Content-Transfer-Encoding: 8bit\n");
  const std::string body = mail.substr(head.size() + 1);
  EXPECT_EQ(body.rfind("Hello Sam Sysop,\nJohn Doe has called.\n", 0), 0u) << body;
  EXPECT_NE(body.find("\u2550"), std::string::npos) << body;  // UTF-8, as the header says
}

TEST(NotifySamples, JsonLinesAppendsOneEventPerReport) {
  SampleTree bbs("jsonl.sh");
  EXPECT_EQ(bbs.run().exitCode, 0);
  // A new call is needed, as a second run on the same one would only say "Call already reported"
  // and add no event.
  bbs.writeCall("14:10:00");
  EXPECT_EQ(bbs.run().exitCode, 0);
  const std::vector<std::string> lines = linesOf(bbs.tree().read("kelto/kelto-events.jsonl"));
  // Two lines show that the second run added to the file and did not replace it. The numbers have
  // to go on from one run to the next, 1 and then 2.
  ASSERT_EQ(lines.size(), 2u);
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::optional<JsonValue> event = parseJson(lines[i]);
    ASSERT_TRUE(event) << lines[i];
    EXPECT_EQ((*event)["caller"].text, "John Doe");
    EXPECT_EQ((*event)["number"].number, static_cast<double>(i + 1));
  }
}

}  // namespace
}  // namespace kelto::testing
