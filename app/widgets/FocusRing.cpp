#include "widgets/FocusRing.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>

#include "dispatch/SyncAnnotation.h"
#include "widgets/CustomButton.h"
#include "widgets/CustomSwitch.h"

namespace corvane {

namespace {

constexpr int kMargin = FocusRing::kGap + FocusRing::kWidth;

QRect around(QWidget* target, QWidget* host) {
  return QRect(target->mapTo(host, QPoint(0, 0)), target->size())
      .adjusted(-kMargin, -kMargin, kMargin, kMargin);
}

double cornerRadiusOf(QWidget* target) {
  if (auto* button = qobject_cast<CustomButton*>(target)) return button->cornerRadius();
  if (qobject_cast<CustomSwitch*>(target)) return target->height() / 2.0;
  return 3.0;
}

}  // namespace

FocusRing::FocusRing(QWidget* root) : QWidget(root), root_(root) {
  setObjectName(QStringLiteral("FocusRing"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  hide();
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { follow(now); });
  // Where the input comes from is seen before the widget it goes to acts on it.
  qApp->installEventFilter(this);
  follow(QApplication::focusWidget());
}

FocusRing::~FocusRing() { unwatch(); }

QColor FocusRing::color() { return QColor(0xEE, 0xEE, 0xEE); }

QColor FocusRing::edgeColor() { return QColor(0, 0, 0, 160); }

void FocusRing::unwatch() { watched_.clear(); }

bool FocusRing::isWatched(QObject* object) const {
  // The control and the containers up to the root: where it moves, shows or hides.
  for (const QPointer<QWidget>& w : watched_)
    if (w == object) return true;
  return false;
}

void FocusRing::follow(QWidget* focused) {
  unwatch();
  const bool control =
      focused && root_ && root_->isAncestorOf(focused) && (focused->focusPolicy() & Qt::TabFocus);
  target_ = control ? focused : nullptr;
  if (!target_) {
    // Back home while no control is outlined: a container that goes away never takes it along.
    hide();
    if (root_ && parentWidget() != root_) setParent(root_);
    return;
  }
  for (QWidget* w = target_; w && w != root_; w = w->parentWidget()) watched_.push_back(w);
  // The control the keyboard reaches in a scrolled view (a short screen's board) is scrolled
  // into view, with room for its outline.
  if (keyboard_)
    for (QWidget* w = target_->parentWidget(); w && w != root_; w = w->parentWidget())
      if (auto* area = qobject_cast<QScrollArea*>(w))
        area->ensureWidgetVisible(target_, kMargin + 4, kMargin + 4);
  place();
}

void FocusRing::place() {
  if (!target_ || !root_ || !target_->isVisible() || !keyboard_) {
    hide();
    return;
  }
  // The nearest container with room around the control; a scrolled board's own widget at most,
  // whose view clips it as it clips the control.
  QWidget* host = target_->parentWidget();
  while (host && host != root_ && !host->rect().contains(around(target_, host))) {
    QWidget* up = host->parentWidget();
    if (!up || qobject_cast<QAbstractScrollArea*>(up->parentWidget())) break;
    host = up;
  }
  if (!host) return;
  if (parentWidget() != host) setParent(host);
  setGeometry(around(target_, host));
  radius_ = cornerRadiusOf(target_);
  raise();
  show();
  update();
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
  // Every event of the program passes here, the tasks other threads post included.
  platform::SyncAnnotation::acquire(event);
  switch (event->type()) {
    case QEvent::KeyPress: {
      // A modifier alone (the Ctrl of a Ctrl+click) does not lead.
      const int key = static_cast<QKeyEvent*>(event)->key();
      const bool modifier = key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt ||
                            key == Qt::Key_Meta || key == Qt::Key_AltGr;
      if (!modifier && !keyboard_) {
        keyboard_ = true;
        place();
      }
      return false;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      if (keyboard_) {
        keyboard_ = false;
        hide();
      }
      return false;
    case QEvent::Show:
      // A window that opens outlines the control it starts on, whatever led before it opened.
      if (root_ && watched == root_->window()) keyboard_ = true;
      if (isWatched(watched)) place();
      break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Hide:
      if (isWatched(watched)) place();
      break;
    case QEvent::ParentChange:
      if (QWidget* now = target_; now && isWatched(watched)) follow(now);
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

void FocusRing::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(Qt::NoBrush);
  // A line `width` wide, `inset` in from the outline's outer edge, rounded as the control is
  // at that distance from it.
  auto line = [&](double inset, double width, const QColor& colour) {
    const double half = width / 2.0;
    const double in = inset + half;
    const double radius = radius_ + kMargin - in;
    p.setPen(QPen(colour, width));
    p.drawRoundedRect(QRectF(rect()).adjusted(in, in, -in, -in), radius, radius);
  };
  // Within the gap, a dark edge on either side of the light band.
  const double edge = kGap / 2.0;
  line(0, edge, edgeColor());
  line(edge, kWidth, color());
  line(edge + kWidth, edge, edgeColor());
}

}  // namespace corvane
