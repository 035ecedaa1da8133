#pragma once
// Models of the window controls that the logic owns. Setting a value by code raises the
// control's click or change event at once, inside the running handler, exactly when the
// value changes, as the window runtime does. The ui binds one widget to each model: a user's
// action calls the setter (which raises the event once), and every change of what the widget
// shows raises the model's onViewChanged, so that the widget shows it without raising the
// event again.
//
// Every field a view shows changes only through a setter that raises onViewChanged. Events
// have any number of listeners (Event.h); the logic connects its handlers, the ui its widgets.
#include <string>
#include <utility>
#include <vector>

#include "Event.h"

namespace zk {

class Control {
 public:
  // Raised after every change of what the control shows; the ui refreshes its widget here.
  Event<> onViewChanged;

  bool Visible() const { return visible_; }
  void SetVisible(bool v) { Set(visible_, v); }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool v) { Set(enabled_, v); }
  const std::string& ToolTip() const { return toolTip_; }
  void SetToolTip(const std::string& tip) { Set(toolTip_, tip); }
  // A free text that the program keeps with the control; no view shows it, and setting it
  // raises nothing.
  std::string tag;

 protected:
  Control() = default;
  template <class T>
  bool Set(T& field, const T& value) {
    if (field == value) return false;
    field = value;
    Refresh();
    return true;
  }
  void Refresh() { onViewChanged.Raise(); }

 private:
  bool visible_ = true;
  bool enabled_ = true;
  std::string toolTip_;
};

// Check box with the states 0 (cleared), 1 (ticked) and 2 (grey).
class CheckBox : public Control {
 public:
  explicit CheckBox(std::string caption = {}) : caption_(std::move(caption)) {}
  Event<> onClick;

  int Value() const { return value_; }
  // Raises the click event when the state changes, by code as by the user.
  void SetValue(int value) {
    if (Set(value_, value)) onClick.Raise();
  }
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& c) { Set(caption_, c); }

 private:
  std::string caption_;
  int value_ = 0;
};

// A group of option buttons of which exactly one is selected.
class OptionGroup : public Control {
 public:
  explicit OptionGroup(std::vector<std::string> captions, int selected = 0)
      : captions_(std::move(captions)), selected_(selected) {}
  Event<int> onClick;  // with the index of the option selected

  int Count() const { return static_cast<int>(captions_.size()); }
  const std::string& Caption(int index) const {
    return captions_.at(static_cast<std::size_t>(index));
  }
  int Selected() const { return selected_; }
  bool Value(int index) const { return selected_ == index; }
  // Selects an option; raises the click event of that option when the selection changes.
  void Select(int index) {
    if (index < 0 || index >= Count()) return;
    if (Set(selected_, index)) onClick.Raise(index);
  }

 private:
  std::vector<std::string> captions_;
  int selected_;
};

// Text field; its change event runs on every change of the text, also by code.
class TextBox : public Control {
 public:
  Event<> onChange;

  const std::string& Text() const { return text_; }
  void SetText(const std::string& text) {
    if (Set(text_, text)) onChange.Raise();
  }
  // Shown with "*" for every character.
  bool Masked() const { return masked_; }
  void SetMasked(bool masked) { Set(masked_, masked); }

 private:
  std::string text_;
  bool masked_ = false;
};

// Drop-down list with a selected position (-1: none).
class ListBox : public Control {
 public:
  Event<> onClick;

  int ListCount() const { return static_cast<int>(items_.size()); }
  const std::string& List(int index) const { return items_.at(static_cast<std::size_t>(index)); }
  const std::vector<std::string>& Items() const { return items_; }
  void AddItem(const std::string& item) {
    items_.push_back(item);
    Refresh();
  }
  void Clear() {
    items_.clear();
    selected_ = -1;
    Refresh();
  }
  int ListIndex() const { return selected_; }
  // Selects a position; raises the click event when the selection changes.
  void SetListIndex(int index) {
    if (index < -1 || index >= ListCount()) return;
    if (Set(selected_, index)) onClick.Raise();
  }

 private:
  std::vector<std::string> items_;
  int selected_ = -1;
};

// Label or frame: a caption and nothing else.
class Label : public Control {
 public:
  explicit Label(std::string caption = {}) : caption_(std::move(caption)) {}
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& c) { Set(caption_, c); }

 private:
  std::string caption_;
};

// Command button or picture button.
class Button : public Control {
 public:
  explicit Button(std::string caption = {}) : caption_(std::move(caption)) {}
  Event<> onClick;
  const std::string& Caption() const { return caption_; }
  void Click() { onClick.Raise(); }

 private:
  std::string caption_;
};

// Picture with a place and size in twips; a click raises its click event.
class Picture : public Control {
 public:
  Event<> onClick;
  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetLeft(int v) { Set(left_, v); }
  void SetTop(int v) { Set(top_, v); }
  void SetWidth(int v) { Set(width_, v); }
  void SetHeight(int v) { Set(height_, v); }
  void Click() { onClick.Raise(); }

 private:
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
};

// The one-second timer of a main window; the ui drives it and calls Fire on each interval.
class Timer {
 public:
  Event<> onTick;
  // Raised when the interval changes; the ui's timer takes the new one.
  Event<> onViewChanged;

  int Interval() const { return interval_; }
  void SetInterval(int ms) {
    if (interval_ == ms) return;
    interval_ = ms;
    onViewChanged.Raise();
  }
  // A timer switched off lets its intervals pass without a tick.
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  // Raises the tick when the timer is on.
  void Fire() {
    if (!enabled_) return;
    ++fired_;
    onTick.Raise();
  }
  // The ticks raised so far.
  long Fired() const { return fired_; }

 private:
  int interval_ = 1000;
  bool enabled_ = true;
  long fired_ = 0;
};

}  // namespace zk
