/*
 * Builds the uninstaller's one window as a stack of three pages and moves between them only
 * through setState, which the welcome and progress pages reach through their okAction callbacks.
 * Entering progress also starts that page's work, and the constructor's own setState shows welcome
 * first. A close from any path (the close button, Ctrl+W, Ctrl+Q, the theme's Close or Quit keys,
 * or Escape on the welcome page) ends up in closeEvent, which quits the whole application.
 */
#include "MainViewController.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QVBoxLayout>

#include "ProductInfo.h"

namespace uninstaller {

MainViewController::MainViewController(QWidget* parent) : QWidget(parent) {
  setWindowTitle(ProductInfo::productName() + " Uninstaller");
  setFixedSize(560, 380);
  pages_ = new QStackedWidget(this);
  welcomeView = new WelcomeController(pages_);
  progressView = new ProgressController(pages_);
  completeView = new CompleteController(pages_);
  pages_->addWidget(welcomeView);
  pages_->addWidget(progressView);
  pages_->addWidget(completeView);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages_);
  // Each callback moves to the next state; completeView is given no okAction here.
  welcomeView->okAction = [this] { setState(UninstallState::progress); };
  progressView->okAction = [this] { setState(UninstallState::complete); };
  setState(UninstallState::welcome);
  // Ctrl+W and Ctrl+Q end it as its close button does, on every page, as the program's other
  // windows take them (whatever the theme's key scheme binds besides).
  auto* close = new QAction(this);
  QList<QKeySequence> keys{QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence(Qt::CTRL | Qt::Key_Q)};
  // The theme's standard Close and Quit bindings are added after the fixed pair, skipping any
  // already listed, so a scheme that also binds Ctrl+W lists it once.
  for (auto standard : {QKeySequence::Close, QKeySequence::Quit})
    for (const QKeySequence& key : QKeySequence::keyBindings(standard))
      if (!keys.contains(key)) keys += key;
  close->setShortcuts(keys);
  // The keys work on the whole window, whichever page or child has the focus.
  close->setShortcutContext(Qt::WindowShortcut);
  connect(close, &QAction::triggered, this, &QWidget::close);
  addAction(close);
}

void MainViewController::setState(UninstallState state) {
  state_ = state;
  switch (state) {
    case UninstallState::welcome:
      pages_->setCurrentWidget(welcomeView);
      break;
    case UninstallState::progress:
      pages_->setCurrentWidget(progressView);
      // start is called each time progress is entered, not only the first time.
      progressView->start();
      break;
    case UninstallState::complete:
      pages_->setCurrentWidget(completeView);
      break;
  }
}

void MainViewController::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The page's action holds the focus from the start, never the box that widens what goes.
  if (state_ == UninstallState::welcome && !welcomeView->focusWidget())
    welcomeView->nextButton->setFocus(Qt::OtherFocusReason);
}

void MainViewController::keyPressEvent(QKeyEvent* event) {
  // Only a bare Escape: with Shift or another modifier it falls through to the base handler.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier &&
      state_ == UninstallState::welcome) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void MainViewController::closeEvent(QCloseEvent* event) {
  // Closing quits the whole application, whichever page is showing.
  event->accept();
  QApplication::quit();
}

}  // namespace uninstaller
