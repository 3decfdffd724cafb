#include "LoopbackHttpServer.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>
#include <zlib.h>

#include <QCoreApplication>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <sstream>

#include "dispatch/Clock.h"
#include "dispatch/MainQueue.h"

namespace testsupport {

// Shared by the server and its pending clock callbacks, so it outlives the server; the mutex
// guards target and timers, and a null target makes any late callback do nothing.
struct LoopbackHttpServer::Trickles {
  std::mutex mutex;
  QObject* target = nullptr;  // the server's socket listener, while it lives
  std::vector<platform::Clock::TimerId> timers;
};

namespace {

// The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values.
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Strips spaces, tabs and CRs at both ends, so " Host \r" gives "Host"; a text of blanks only
// gives an empty string.
std::string trim(const std::string& text) {
  size_t start = text.find_first_not_of(" \t\r");
  size_t end = text.find_last_not_of(" \t\r");
  return start == std::string::npos ? std::string() : text.substr(start, end - start + 1);
}

const char* reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

}  // namespace

// Builds a body of `repeats` copies of `block` compressed, so a short reply can inflate to a large
// body; any encoding other than "gzip" gets the zlib wrapper, and the encoding name is sent as
// given.
LoopbackHttpServer::Reply LoopbackHttpServer::Reply::compressed(int status,
                                                                const std::string& block,
                                                                size_t repeats,
                                                                const std::string& encoding) {
  z_stream stream{};
  // 15 + 16: a gzip wrapper; 15 alone: the zlib wrapper HTTP's "deflate" means.
  const int windowBits = encoding == "gzip" ? 15 + 16 : 15;
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY);
  std::string out;
  char buffer[64 * 1024];
  // Each deflate call writes into the 64 KiB buffer; a buffer left full means more output may
  // wait, so it loops until some room stays free, by which point all given input has been taken.
  auto pump = [&](int flush) {
    do {
      stream.next_out = reinterpret_cast<Bytef*>(buffer);
      stream.avail_out = sizeof buffer;
      deflate(&stream, flush);
      out.append(buffer, sizeof buffer - stream.avail_out);
    } while (stream.avail_out == 0);
  };
  // The same block is fed once per repeat; with repeats 0 the body is only the empty stream's
  // wrapper.
  for (size_t i = 0; i < repeats; ++i) {
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(block.data()));
    stream.avail_in = uInt(block.size());
    pump(Z_NO_FLUSH);
  }
  // Z_FINISH flushes what deflate still holds and writes the trailer, again looping while output
  // fills the buffer.
  pump(Z_FINISH);
  deflateEnd(&stream);
  Reply reply;
  reply.status = status;
  reply.body = std::move(out);
  reply.headers.emplace_back("Content-Type", "application/json");
  reply.headers.emplace_back("Content-Encoding", encoding);
  return reply;
}

namespace {

// Both texts stay empty when the key or the certificate cannot be made.
struct SelfSigned {
  std::string certificate, key;  // PEM
};

// An EC key and a certificate for 127.0.0.1 signed by that key, valid for a day. Every server of
// the process gets a subject of its own and names its key: trusted certificates are looked up by
// subject, so a second server under the same name would be checked against the first one's key
// and refused as self-signed.
SelfSigned makeSelfSigned() {
  // Numbers the servers of this process; atomic so servers made on different threads still get
  // distinct subjects.
  static std::atomic<unsigned> made{0};
  SelfSigned out;
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  if (!key || !cert) return out;
  // Version field 2 means an X.509 v3 certificate, needed for the extensions added below.
  X509_set_version(cert, 2);
  // A random serial masked to 31 bits so it stays positive in a long.
  ASN1_INTEGER_set(X509_get_serialNumber(cert), long(std::random_device()() & 0x7fffffff));
  // Valid from an hour back, so a clock a little behind still accepts it.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  // For example "loopback server 4242-1", then "-2" for the next server of the same process.
  std::string unit = "loopback server " + std::to_string(::getpid()) + "-" + std::to_string(++made);
  X509_NAME_add_entry_by_txt(name, "OU", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(unit.c_str()), -1, -1, 0);
  // Issuer equal to subject makes the certificate self-signed.
  X509_set_issuer_name(cert, name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The certificate is its own issuer here, so the authority key identifier names its own key.
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  auto extend = [&](int nid, const char* value) {
    if (X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value)) {
      X509_add_ext(cert, extension, -1);
      X509_EXTENSION_free(extension);
    }
  };
  extend(NID_subject_alt_name, "IP:127.0.0.1");
  extend(NID_subject_key_identifier, "hash");
  extend(NID_authority_key_identifier, "keyid:always");
  X509_sign(cert, key, EVP_sha256());
  // The PEM text points into the memory BIO, so it is copied into a string before the BIO is
  // freed.
  auto pem = [](auto write) {
    BIO* bio = BIO_new(BIO_s_mem());
    write(bio);
    char* data = nullptr;
    long size = BIO_get_mem_data(bio, &data);
    std::string text(data, size_t(size));
    BIO_free(bio);
    return text;
  };
  out.certificate = pem([cert](BIO* bio) { PEM_write_bio_X509(bio, cert); });
  out.key = pem([key](BIO* bio) {
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  });
  X509_free(cert);
  EVP_PKEY_free(key);
  return out;
}

}  // namespace

// An https server makes a fresh certificate and keeps its PEM for trustInThisProcess; clients are
// not asked for certificates.
LoopbackHttpServer::LoopbackHttpServer(Scheme scheme) : scheme_(scheme) {
  if (scheme == Scheme::https) {
    SelfSigned made = makeSelfSigned();
    certificatePem_ = made.certificate;
    auto* ssl = new QSslServer();
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(QSslCertificate(QByteArray::fromStdString(made.certificate)));
    configuration.setPrivateKey(
        QSslKey(QByteArray::fromStdString(made.key), QSsl::Ec, QSsl::Pem, QSsl::PrivateKey));
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    ssl->setSslConfiguration(configuration);
    server_ = ssl;
    // Handed over once the handshake is done.
    QObject::connect(ssl, &QTcpServer::pendingConnectionAvailable, ssl, [this] { onConnection(); });
  } else {
    server_ = new QTcpServer();
    QObject::connect(server_, &QTcpServer::newConnection, server_, [this] { onConnection(); });
  }
  // Port 0 lets the system pick a free port, which serverPort then reports for the URLs.
  server_->listen(QHostAddress::LocalHost, 0);
}

// Always the http scheme on this server's port, whatever scheme it was made with.
std::string LoopbackHttpServer::plainUrl() const {
  return "http://127.0.0.1:" + std::to_string(server_->serverPort());
}

// Adds this server's certificate to the process-wide default CA list; does nothing for a plain
// server, whose certificatePem_ is empty.
void LoopbackHttpServer::trustInThisProcess() const {
  if (certificatePem_.empty()) return;
  QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
  configuration.addCaCertificate(QSslCertificate(QByteArray::fromStdString(certificatePem_)));
  QSslConfiguration::setDefaultConfiguration(configuration);
}

// The target is cleared under the mutex before the timers are cancelled, so a timer already firing
// finds it null and posts nothing to a dying server.
LoopbackHttpServer::~LoopbackHttpServer() {
  if (trickles_) {
    std::vector<platform::Clock::TimerId> timers;
    {
      std::lock_guard lock(trickles_->mutex);
      trickles_->target = nullptr;
      timers.swap(trickles_->timers);
    }
    for (auto timer : timers) platform::Clock::shared().cancel(timer);
  }
  for (auto& [socket, buffer] : buffers_) {
    // Dropping the socket's signal connections first keeps its disconnected handler from erasing
    // from buffers_ during this loop.
    socket->disconnect();
    socket->abort();
    delete socket;
  }
  delete server_;
}

std::string LoopbackHttpServer::baseUrl() const {
  return std::string(scheme_ == Scheme::https ? "https" : "http") +
         "://127.0.0.1:" + std::to_string(server_->serverPort());
}

// A later call for the same method and path replaces the earlier reply.
void LoopbackHttpServer::route(const std::string& method, const std::string& path, Reply reply) {
  routes_[{method, path}] = std::move(reply);
}

void LoopbackHttpServer::serveFile(const std::string& path, std::string bytes,
                                   std::string contentType) {
  Reply reply;
  reply.body = std::move(bytes);
  reply.headers.emplace_back("Content-Type", std::move(contentType));
  routes_[{"GET", path}] = std::move(reply);
}

// Each socket is unparented, so the destructor deletes it explicitly; indexing buffers_ gives it
// an empty buffer and marks it live. The handlers use server_ as context, so deleting server_ ends
// them.
void LoopbackHttpServer::onConnection() {
  while (QTcpSocket* socket = server_->nextPendingConnection()) {
    socket->setParent(nullptr);
    buffers_[socket];
    QObject::connect(socket, &QTcpSocket::readyRead, server_,
                     [this, socket] { onReadable(socket); });
    QObject::connect(socket, &QTcpSocket::disconnected, server_, [this, socket] {
      buffers_.erase(socket);
      socket->deleteLater();
    });
  }
}

void LoopbackHttpServer::onReadable(QTcpSocket* socket) {
  auto it = buffers_.find(socket);
  if (it == buffers_.end()) return;
  std::string& buffer = it->second;
  // Bytes are appended, so a request split over several reads is parsed once complete.
  buffer += socket->readAll().toStdString();
  // Several requests may follow one another on a kept-alive connection.
  for (;;) {
    size_t headerEnd = buffer.find("\r\n\r\n");
    // No blank line yet: the header is incomplete, so it waits for more bytes.
    if (headerEnd == std::string::npos) return;
    std::istringstream head(buffer.substr(0, headerEnd));
    Request request;
    std::string line;
    std::getline(head, line);
    std::istringstream requestLine(line);
    std::string version;
    requestLine >> request.method >> request.target >> version;
    while (std::getline(head, line)) {
      size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      // The value as sent, trailing blanks included, so a test sees the exact bytes.
      std::string value = line.substr(colon + 1);
      if (!value.empty() && value.back() == '\r') value.pop_back();
      size_t start = value.find_first_not_of(" \t");
      // Names are trimmed and lowercased; a repeated header keeps its last value.
      request.headers[lower(trim(line.substr(0, colon)))] =
          start == std::string::npos ? std::string() : value.substr(start);
    }
    size_t length = 0;
    if (request.hasHeader("content-length")) length = std::stoul(request.header("content-length"));
    // The body is incomplete: with the header ending at 100 and Content-Length 20, it waits until
    // the buffer holds 124 bytes.
    if (buffer.size() < headerEnd + 4 + length) return;
    request.body = buffer.substr(headerEnd + 4, length);
    buffer.erase(0, headerEnd + 4 + length);
    size_t question = request.target.find('?');
    request.path = request.target.substr(0, question);
    request.query = question == std::string::npos ? "" : request.target.substr(question + 1);
    requests_.push_back(request);
    respond(socket, request);
    // respond may have dropped the socket (hangUp, garbage, truncated), and then the buffer
    // reference no longer holds.
    if (!buffers_.count(socket)) return;
  }
}

// A request with no route gets 404 with an empty body; hold sends nothing and leaves the
// connection open, hangUp resets it without a reply, garbage writes non-HTTP bytes then closes.
void LoopbackHttpServer::respond(QTcpSocket* socket, const Request& request) {
  Reply reply;
  reply.status = 404;
  auto it = routes_.find({request.method, request.path});
  if (it != routes_.end()) reply = it->second;
  using Behaviour = Reply::Behaviour;
  switch (reply.behaviour) {
    case Behaviour::hold:
      return;
    case Behaviour::hangUp:
      buffers_.erase(socket);
      socket->disconnect();
      socket->abort();
      socket->deleteLater();
      return;
    case Behaviour::garbage:
      socket->write("this is not HTTP at all\r\n\r\n");
      socket->flush();
      buffers_.erase(socket);
      socket->disconnect();
      socket->disconnectFromHost();
      socket->deleteLater();
      return;
    default:
      break;
  }
  std::string out =
      "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) + "\r\n";
  for (const auto& [name, value] : reply.headers) out += name + ": " + value + "\r\n";
  // The block is written again each time the socket reports bytes written, until the client goes.
  if (reply.behaviour == Behaviour::endless) {
    // The body ends only when the connection does.
    if (reply.announcedLength)
      out += "Content-Length: " + std::to_string(*reply.announcedLength) + "\r\n";
    out += "Connection: close\r\n\r\n";
    socket->write(out.data(), static_cast<qint64>(out.size()));
    // An empty body streams 64 KiB blocks of 'z'.
    std::string block = reply.body.empty() ? std::string(64 * 1024, 'z') : reply.body;
    QObject::connect(socket, &QTcpSocket::bytesWritten, server_,
                     [this, socket, block] { stream(socket, block); });
    // Over TLS the plain bytes leave at once; what waits is the encrypted side.
    if (auto* tls = qobject_cast<QSslSocket*>(socket))
      QObject::connect(tls, &QSslSocket::encryptedBytesWritten, server_,
                       [this, socket, block] { stream(socket, block); });
    stream(socket, block);
    return;
  }
  // Without announcedLength the header states the body's real size.
  uint64_t announced = reply.announcedLength.value_or(reply.body.size());
  if (reply.behaviour == Behaviour::trickle) {
    out += "Content-Length: " + std::to_string(announced) + "\r\n\r\n";
    socket->write(out.data(), static_cast<qint64>(out.size()));
    trickle(socket, std::make_shared<const std::string>(reply.body), 0, reply.trickleEvery);
    return;
  }
  // The header claims 100 bytes more than are sent before the close: a 20-byte body is announced
  // as 120.
  if (reply.behaviour == Behaviour::truncated) announced += 100;
  out += "Content-Length: " + std::to_string(announced) + "\r\n\r\n" + reply.body;
  socket->write(out.data(), static_cast<qint64>(out.size()));
  socket->flush();
  if (reply.behaviour == Behaviour::truncated) {
    buffers_.erase(socket);
    socket->disconnect();
    socket->disconnectFromHost();
    socket->deleteLater();
  }
}

// Refills while fewer than four blocks wait in the socket, counting TLS's encrypted backlog too:
// with 64 KiB blocks it writes until 256 KiB are pending; a failed write stops it.
void LoopbackHttpServer::stream(QTcpSocket* socket, const std::string& block) {
  if (!buffers_.count(socket) || socket->state() != QAbstractSocket::ConnectedState) return;
  // A few blocks ahead of the client, no more: memory stays flat however long it runs.
  auto pending = [socket] {
    auto* tls = qobject_cast<QSslSocket*>(socket);
    return socket->bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0);
  };
  while (pending() < qint64(4 * block.size())) {
    if (socket->write(block.data(), static_cast<qint64>(block.size())) <= 0) return;
    streamedBytes_ += block.size();
  }
}

// Writes byte `next` now and schedules byte next+1 after `every`; it stops at the end of the body
// or once the socket is no longer live. Each timer id is kept until the destructor cancels them.
void LoopbackHttpServer::trickle(QTcpSocket* socket, std::shared_ptr<const std::string> body,
                                 size_t next, std::chrono::milliseconds every) {
  if (!buffers_.count(socket) || socket->state() != QAbstractSocket::ConnectedState) return;
  if (next >= body->size()) return;
  socket->write(body->data() + next, 1);
  ++streamedBytes_;
  if (!trickles_) {
    trickles_ = std::make_shared<Trickles>();
    trickles_->target = server_;
  }
  auto trickles = trickles_;
  platform::Clock& clock = platform::Clock::shared();
  // Held while scheduling, so a callback, which takes the same mutex, waits until its timer id is
  // stored.
  std::lock_guard lock(trickles->mutex);
  // The clock calls on a thread of its own: the next byte goes from the server's thread.
  trickles->timers.push_back(
      clock.callAt(clock.now() + every, [this, trickles, socket, body, next, every] {
        std::lock_guard lock(trickles->mutex);
        if (!trickles->target) return;
        QMetaObject::invokeMethod(
            trickles->target,
            [this, socket, body, next, every] { trickle(socket, body, next + 1, every); },
            Qt::QueuedConnection);
      }));
}

// Returns false once guardMs pass without done() turning true; each round runs Qt events for up to
// 5 ms, drains the main queue and yields.
bool LoopbackHttpServer::pumpUntil(const std::function<bool()>& done, int guardMs) {
  auto guard = std::chrono::steady_clock::now() + std::chrono::milliseconds(guardMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > guard) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    platform::MainQueue::shared().drain();
    QThread::yieldCurrentThread();
  }
  return true;
}

// Decodes an url-encoded form body; a repeated key keeps its last value.
std::map<std::string, std::string> LoopbackHttpServer::formFields(const std::string& body) {
  std::map<std::string, std::string> fields;
  QUrlQuery query(QString::fromStdString(body));
  for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded))
    fields[key.toStdString()] = value.toStdString();
  return fields;
}

}  // namespace testsupport
