#pragma once
// The FTP client of the upload, realised with libcurl. One easy handle carries the whole
// session, so connecting, changing the directory and storing the file share one control
// connection, as the Internet functions' handles do. Errors are reported in the Internet
// functions' numbering (12007 name not resolved, 12029 no connection, 12002 time-out, 12003 the
// server refused, with its last reply), so the failure texts keep their shape.
#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "PublisherPorts.h"

namespace telvira {

class CurlFtpClient : public FtpClientPort {
 public:
  // Limits that keep a silent or stalling server from blocking the program. The whole session
  // (login, directory change, transfer) must end within totalMs; closing it waits at most one
  // more server reply. The defaults keep the whole upload within 60 s.
  struct Timeouts {
    long connectMs = 15000;     // building a connection (control and data)
    long responseSeconds = 15;  // waiting for one server reply
    long totalMs = 40000;       // everything from Connect to the end of PutFile
    long lowSpeedSeconds = 15;  // a data transfer that moves nothing for this long fails
  };

  CurlFtpClient();
  ~CurlFtpClient() override;
  CurlFtpClient(const CurlFtpClient&) = delete;
  CurlFtpClient& operator=(const CurlFtpClient&) = delete;

  void SetTimeouts(const Timeouts& t) { timeouts_ = t; }
  const Timeouts& GetTimeouts() const { return timeouts_; }

  bool Open(const std::string& agent) override;
  bool Connect(const std::string& server, int port, const std::string& user,
               const std::string& password, bool passive) override;
  bool SetCurrentDirectory(const std::string& dir) override;
  bool PutFile(const std::string& localFile, const std::string& remoteFile, bool binary) override;
  void CloseConnection() override;
  void CloseInternet() override;
  int LastError() const override { return lastError_; }
  std::string ErrorMessage(int number) const override;
  std::string LastResponseInfo() const override { return lastReply_; }

  // The agent name given to Open (FTP sends none; it is kept for the caller).
  const std::string& Agent() const { return agent_; }

  // Error numbers used besides the Internet functions' ones.
  static constexpr int kErrorFileNotFound = 2;       // local file missing
  static constexpr int kErrorAccessDenied = 5;       // local file not readable
  static constexpr int kErrorInvalidHandle = 6;      // step called out of order
  static constexpr int kErrorReadFault = 30;         // local file failed while being read
  static constexpr int kErrorInvalidParameter = 87;  // a field holds a line break, NUL or bad value
  static constexpr int kErrorTimeout = 12002;
  static constexpr int kErrorExtended = 12003;
  static constexpr int kErrorInternal = 12004;
  static constexpr int kErrorNameNotResolved = 12007;
  static constexpr int kErrorCannotConnect = 12029;
  static constexpr int kErrorConnectionAborted = 12030;

  // Whether a text may travel in an FTP command line: no CR, LF or NUL.
  static bool IsSafeCommandText(const std::string& text);

 private:
  friend size_t CurlFtpClientHeader(char* data, size_t size, size_t count, void* self);
  friend size_t CurlFtpClientRead(char* buffer, size_t size, size_t count, void* self);

  bool Fail(int number);
  bool Perform();
  void ApplySessionOptions(bool passive);
  void ResetHandle(bool reopen);
  int MapCurlError(int code) const;
  void TakeReplyLine(std::string line);
  std::string RemotePath(const std::string& file) const;
  size_t ReadUpload(char* buffer, size_t capacity);

  CURL* handle_ = nullptr;
  Timeouts timeouts_;
  std::string agent_;
  // Session: where and as whom we are logged in.
  bool connected_ = false;
  std::string baseUrl_;     // "ftp://host:port/"
  std::string currentDir_;  // the remote directory as given (empty: the login directory)
  std::chrono::steady_clock::time_point deadline_;
  // The upload in progress.
  struct Upload {
    std::FILE* file = nullptr;
    bool ascii = false;
    bool heldCr = false;  // a CR at the end of the last read, not yet known to start CR LF
    bool readError = false;
    std::vector<char> raw;
  } upload_;
  // The server's replies.
  int lastError_ = 0;
  std::vector<std::string> replyLines_;
  std::string replyCode_;
  bool replyOpen_ = false;
  std::string lastReply_;
};

}  // namespace telvira
