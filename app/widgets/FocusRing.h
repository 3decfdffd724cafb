#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

namespace corvane {

// The keyboard focus made visible: a light outline a little outside whichever control inside
// the root holds the focus, edged with a thin dark line on both sides, so it reads beside a
// control's own lit border, on the dark board and on a window in the system's light colours
// alike. It lives in the nearest container with room around the control, above the
// control's siblings, follows the control as it moves, and never takes the pointer or the
// focus. A widget that takes no Tab focus (the window, the root itself) gets no outline. As the
// desktop's own toolkits do, it shows only while the keyboard leads: a press of a mouse button
// puts it away until the next key; a window that opens outlines the control it starts on. A
// control the keyboard reaches inside a scrolled view is scrolled into view.
class FocusRing : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kGap = 2;
  static constexpr int kWidth = 2;

  explicit FocusRing(QWidget* root);
  ~FocusRing() override;

  // The control the outline surrounds; none while nothing inside the root has the focus.
  QWidget* target() const { return target_; }
  // Whether the last input was a key rather than a press of a mouse button.
  bool keyboardLed() const { return keyboard_; }
  // The outline's light band, and its dark edges.
  static QColor color();
  static QColor edgeColor();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void follow(QWidget* focused);
  void place();
  void unwatch();
  bool isWatched(QObject* object) const;

  QPointer<QWidget> root_;
  QPointer<QWidget> target_;
  QList<QPointer<QWidget>> watched_;
  double radius_ = 0;
  bool keyboard_ = true;
};

}  // namespace corvane
