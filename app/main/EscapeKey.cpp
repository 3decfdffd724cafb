/*
 * Escape's choice is a pure function, `decide`, over what is open: each registered popup's shown
 * state and stacking place, the preview's edit mode and the popped-out panel. `popups()` reads
 * those states from the live widgets each time. `press` runs the chosen close or cancel, and `top`
 * reuses the same decision to find the popup that holds the keys.
 */
#include "main/EscapeKey.h"

namespace corvane {

EscapeKey::Action EscapeKey::decide(const std::vector<Popup>& popups, EditMode mode,
                                    bool panelOpen) {
  // The highest open stackIndex wins; on a tie the first registered stays, since only a strictly
  // higher one replaces it. Example: {open,2}, {hidden,5}, {open,3} gives index 2.
  std::optional<size_t> top;
  for (size_t i = 0; i < popups.size(); ++i)
    if (popups[i].open && (!top || popups[i].stackIndex > popups[*top].stackIndex)) top = i;
  if (top) return {Action::Kind::closePopup, *top};
  if (mode != EditMode::none) return {Action::Kind::cancelEdit, 0};
  if (panelOpen) return {Action::Kind::closePanel, 0};
  return {};
}

void EscapeKey::add(QWidget* host, std::function<void()> cancel) {
  entries_.push_back({host, std::move(cancel)});
}

void EscapeKey::addPanel(QWidget* host, std::function<void()> close) {
  panel_ = {host, std::move(close)};
}

std::vector<EscapeKey::Popup> EscapeKey::popups() const {
  std::vector<Popup> popups;
  for (const Entry& e : entries_) {
    // A destroyed host counts as hidden; stackIndex is the host's place among its parent's
    // children, where later children paint above. A host without a parent gets 0.
    QWidget* parent = e.host ? e.host->parentWidget() : nullptr;
    popups.push_back({e.host && !e.host->isHidden(),
                      parent ? int(parent->children().indexOf(e.host.data())) : 0});
  }
  return popups;
}

QWidget* EscapeKey::top() const {
  // With EditMode::none and no panel, only an open popup can come out of the decision.
  const Action action = decide(popups(), EditMode::none);
  return action.kind == Action::Kind::closePopup ? entries_[action.popup].host.data() : nullptr;
}

bool EscapeKey::press(EditMode mode, const std::function<void()>& cancelEdit) const {
  // The panel counts as open only while its host still exists and shows.
  const Action action = decide(popups(), mode, panel_.host && !panel_.host->isHidden());
  switch (action.kind) {
    case Action::Kind::closePopup: {
      const Entry& e = entries_[action.popup];
      // Its Cancel may fade it out; a popup without one is simply hidden.
      if (e.cancel)
        e.cancel();
      else if (e.host)
        e.host->hide();
      return true;
    }
    case Action::Kind::cancelEdit:
      if (cancelEdit) cancelEdit();
      return true;
    case Action::Kind::closePanel:
      // The key counts as handled even when the panel has no close.
      if (panel_.cancel) panel_.cancel();
      return true;
    case Action::Kind::none:
      return false;
  }
  return false;
}

}  // namespace corvane
