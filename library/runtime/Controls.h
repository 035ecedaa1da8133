#pragma once
// Models of the window controls that the logic owns. Setting a value by code raises the
// control's click or change event at once, inside the running handler, exactly when the
// value changes, as the window runtime does. The ui binds one widget to each model: a user's
// action calls the setter (which raises the event once), and every change of the model calls
// the model's view callback so that the widget shows it without raising the event again.
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace zk {

class Control {
 public:
  // Called after every change of the model's state; the ui refreshes its widget here.
  std::function<void()> onViewChanged;

  bool Visible() const { return visible_; }
  void SetVisible(bool v) { Set(visible_, v); }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool v) { Set(enabled_, v); }
  // A free text that the program keeps with the control; setting it raises nothing.
  std::string tag;
  std::string toolTip;

 protected:
  template <class T>
  bool Set(T& field, const T& value) {
    if (field == value) return false;
    field = value;
    Refresh();
    return true;
  }
  void Refresh() {
    if (onViewChanged) onViewChanged();
  }

 private:
  bool visible_ = true;
  bool enabled_ = true;
};

// Check box with the states 0 (cleared), 1 (ticked) and 2 (grey).
class CheckBox : public Control {
 public:
  explicit CheckBox(std::string caption = {}) : caption_(std::move(caption)) {}
  std::function<void()> onClick;

  int Value() const { return value_; }
  // Raises the click event when the state changes, by code as by the user.
  void SetValue(int value) {
    if (Set(value_, value) && onClick) onClick();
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
  std::function<void(int index)> onClick;

  int Count() const { return static_cast<int>(captions_.size()); }
  const std::string& Caption(int index) const { return captions_.at(static_cast<std::size_t>(index)); }
  int Selected() const { return selected_; }
  bool Value(int index) const { return selected_ == index; }
  // Selects an option; raises the click event of that option when the selection changes.
  void Select(int index) {
    if (index < 0 || index >= Count()) return;
    if (Set(selected_, index) && onClick) onClick(index);
  }

 private:
  std::vector<std::string> captions_;
  int selected_;
};

// Text field; its change event runs on every change of the text, also by code.
class TextBox : public Control {
 public:
  std::function<void()> onChange;
  bool masked = false;  // shown with "*" for every character

  const std::string& Text() const { return text_; }
  void SetText(const std::string& text) {
    if (Set(text_, text) && onChange) onChange();
  }

 private:
  std::string text_;
};

// Drop-down list with a selected position (-1: none).
class ListBox : public Control {
 public:
  std::function<void()> onClick;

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
    if (Set(selected_, index) && onClick) onClick();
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
  std::function<void()> onClick;
  const std::string& Caption() const { return caption_; }
  void Click() {
    if (onClick) onClick();
  }

 private:
  std::string caption_;
};

// Picture with a place and size in twips; a click raises its click event.
class Picture : public Control {
 public:
  std::function<void()> onClick;
  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetLeft(int v) { Set(left_, v); }
  void SetTop(int v) { Set(top_, v); }
  void SetWidth(int v) { Set(width_, v); }
  void SetHeight(int v) { Set(height_, v); }
  void Click() {
    if (onClick) onClick();
  }

 private:
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
};

// The one-second timer of a main window; the ui drives it and calls Fire on each interval.
class Timer {
 public:
  int interval = 1000;
  bool enabled = true;
  std::function<void()> onTick;
  void Fire() {
    if (enabled && onTick) onTick();
  }
};

}  // namespace zk
