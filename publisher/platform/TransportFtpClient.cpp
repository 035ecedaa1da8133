/*
 * Routes every FTP step of the upload through a per-session client that a factory builds for the
 * login's transport. Open and Connect each drop any earlier client. Connect then builds the new
 * one, stores it under lock_, and opens and logs it in. After that, Forward passes each file step
 * to that client and copies its failure into lastFailure_. Abort may run on another thread: it
 * sets the atomic aborted_ flag and, under the same lock, aborts whatever client is current, so
 * Connect checks the flag again once its client is reachable.
 */
#include "TransportFtpClient.h"

#include <utility>

#include "CurlFtpClient.h"
#include "SftpClient.h"

namespace telvira {

TransportFtpClient::TransportFtpClient(ClientFactory makeClient)
    : makeClient_(std::move(makeClient)) {
  // An empty factory is replaced by the default one, so makeClient_ is always callable after
  // construction.
  if (!makeClient_) {
    makeClient_ = [](FtpTransport transport) -> std::unique_ptr<FtpClientPort> {
      // Only kSftp chooses SftpClient; every other transport value gets CurlFtpClient.
      if (transport == FtpTransport::kSftp) return std::make_unique<SftpClient>();
      return std::make_unique<CurlFtpClient>();
    };
  }
}

TransportFtpClient::~TransportFtpClient() = default;

// Records the failure and returns false, so each caller can fail in a single return statement.
bool TransportFtpClient::Fail(InetFailure failure) {
  lastFailure_ = failure;
  return false;
}

void TransportFtpClient::DropClient() {
  // The client is moved out under the lock and closed after the lock is released, so an Abort on
  // another thread never waits for the close and finds client_ already null.
  std::unique_ptr<FtpClientPort> old;
  {
    const std::lock_guard<std::mutex> lock(lock_);
    old = std::move(client_);
  }
  // Out of Abort's reach now; its session ends here (without waiting for a broken server).
  if (old) old->CloseInternet();
}

bool TransportFtpClient::Open(const std::string& agent) {
  if (aborted_.load()) return Fail(InetFailure::kCancelled);
  DropClient();
  agent_ = agent;
  opened_ = true;
  // A fresh session forgets the previous failure.
  lastFailure_ = InetFailure::kNone;
  return true;
}

bool TransportFtpClient::Connect(const FtpLogin& login) {
  if (aborted_.load()) return Fail(InetFailure::kCancelled);
  if (!opened_) return Fail(InetFailure::kInvalidHandle);
  DropClient();
  // The factory runs outside the lock; a null result is reported as kInternal and leaves client_
  // null.
  std::unique_ptr<FtpClientPort> fresh = makeClient_(login.transport);
  if (!fresh) return Fail(InetFailure::kInternal);
  FtpClientPort* client = fresh.get();
  {
    const std::lock_guard<std::mutex> lock(lock_);
    client_ = std::move(fresh);
    // An abort that came before the client could be reached: the client fails every step.
    if (aborted_.load()) client->Abort();
  }
  // Open, then Connect, on the transport's client; if either fails, that client's own LastFailure
  // becomes this client's.
  if (!client->Open(agent_) || !client->Connect(login)) return Fail(client->LastFailure());
  return true;
}

bool TransportFtpClient::Forward(const std::function<bool(FtpClientPort&)>& step) {
  if (aborted_.load()) return Fail(InetFailure::kCancelled);
  // client_ is null before the first Connect, after Open, and after a Connect whose factory
  // returned null.
  if (!client_) return Fail(InetFailure::kInvalidHandle);
  if (step(*client_)) return true;
  return Fail(client_->LastFailure());
}

bool TransportFtpClient::SetCurrentDirectory(const std::string& dir) {
  return Forward([&](FtpClientPort& c) { return c.SetCurrentDirectory(dir); });
}

bool TransportFtpClient::PutFile(const std::string& localFile, const std::string& remoteFile,
                                 bool binary) {
  return Forward([&](FtpClientPort& c) { return c.PutFile(localFile, remoteFile, binary); });
}

bool TransportFtpClient::RenameFile(const std::string& from, const std::string& to) {
  return Forward([&](FtpClientPort& c) { return c.RenameFile(from, to); });
}

bool TransportFtpClient::DeleteFile(const std::string& name) {
  return Forward([&](FtpClientPort& c) { return c.DeleteFile(name); });
}

void TransportFtpClient::CloseConnection() {
  // Only the transport client's connection closes; the client object stays, so LastResponseInfo
  // still answers.
  if (client_) client_->CloseConnection();
}

void TransportFtpClient::CloseInternet() {
  if (client_) client_->CloseInternet();
  // Until Open runs again, Connect fails with kInvalidHandle.
  opened_ = false;
}

void TransportFtpClient::Abort() {
  // The flag is set before the lock is taken, so a Connect that stores its client after this point
  // sees the flag and aborts the new client itself. Once set, it makes every later Open, Connect
  // and file step fail with kCancelled.
  aborted_.store(true);
  const std::lock_guard<std::mutex> lock(lock_);
  if (client_) client_->Abort();
}

InetFailure TransportFtpClient::LastFailure() const { return lastFailure_; }

std::string TransportFtpClient::LastResponseInfo() const {
  // Empty before the first Connect; the transport's client keeps its text after a close until Open
  // or Connect drops it.
  return client_ ? client_->LastResponseInfo() : std::string();
}

const std::string& TransportFtpClient::Agent() const { return agent_; }

std::unique_ptr<FtpClientPort> MakeTransportFtpClient() {
  return std::make_unique<TransportFtpClient>();
}

}  // namespace telvira
