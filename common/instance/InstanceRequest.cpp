/*
 * Builds and reads the one-line messages between a later start and the running instance. Requests
 * are "show\n" or "play " plus the path's file-system bytes plus a newline. Answers are fixed
 * lines or "not played: " plus a reason. Building and parsing a play request check the same rule,
 * so any parsed request can be sent again.
 */
#include "instance/InstanceRequest.h"

#include <QFile>

namespace corvane {

namespace {

constexpr char kShow[] = "show\n";
constexpr char kPlay[] = "play ";
constexpr char kNotPlayed[] = "not played: ";

// sizeof kPlay is 6 (it counts the NUL), so a path may have at most 4106 bytes. The whole line, 5
// + path + 1, then fits kMaxLineBytes (4112).
bool sendable(const QByteArray& path) {
  return path.startsWith('/') && !path.contains('\n') && !path.contains('\0') &&
         path.size() + qsizetype(sizeof kPlay) <= InstanceRequest::kMaxLineBytes;
}

}  // namespace

std::optional<InstanceRequest> InstanceRequest::play(const QString& absolutePath) {
  if (!sendable(QFile::encodeName(absolutePath))) return std::nullopt;
  InstanceRequest request;
  request.kind = Kind::play;
  request.clip = absolutePath;
  return request;
}

QByteArray InstanceRequest::line() const {
  if (kind == Kind::show) return kShow;
  return kPlay + QFile::encodeName(clip) + '\n';
}

std::optional<InstanceRequest> InstanceRequest::parse(const QByteArray& line) {
  if (line == kShow) return show();
  if (!line.startsWith(kPlay) || !line.endsWith('\n')) return std::nullopt;
  // Skips the 5 bytes of "play " and drops the newline.
  QByteArray path = line.mid(qsizetype(sizeof kPlay) - 1).chopped(1);
  if (!sendable(path)) return std::nullopt;
  return play(QFile::decodeName(path));
}

QByteArray InstanceRequest::notPlayedAnswer(const QString& reason) {
  // Newlines become spaces so the answer stays one line. The reason is cut to 4112 - 13 = 4099
  // bytes, keeping the line within the limit.
  QByteArray text = reason.toUtf8().replace('\n', ' ');
  return kNotPlayed + text.left(kMaxLineBytes - qsizetype(sizeof kNotPlayed)) + '\n';
}

std::optional<InstanceRequest::Answer> InstanceRequest::parseAnswer(const QByteArray& line) {
  Answer answer;
  if (line == shownAnswer()) {
    answer.shown = true;
  } else if (line == playingAnswer()) {
    answer.shown = answer.playing = true;
  } else if (line.startsWith(kNotPlayed) && line.endsWith('\n')) {
    answer.shown = true;
    answer.notPlayed = QString::fromUtf8(line.mid(qsizetype(sizeof kNotPlayed) - 1).chopped(1));
    // An empty reason still sets notPlayed, since a non-empty notPlayed is what marks the clip as
    // not played.
    if (answer.notPlayed.isEmpty()) answer.notPlayed = QStringLiteral("no reason given");
  } else {
    return std::nullopt;
  }
  return answer;
}

}  // namespace corvane
