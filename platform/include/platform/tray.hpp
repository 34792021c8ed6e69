#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/image.hpp"

namespace platform {

class AppHandle;

struct MenuEntry {
  enum class Kind { Item, Separator };
  Kind kind = Kind::Item;
  std::string id;
  std::string label;
  bool enabled = true;

  static MenuEntry item(std::string id, std::string label, bool enabled = true) {
    return MenuEntry{Kind::Item, std::move(id), std::move(label), enabled};
  }
  static MenuEntry separator() { return MenuEntry{Kind::Separator, {}, {}, true}; }
};

struct TrayEvent {
  enum class Kind { Click, DoubleClick, Enter, Move, Leave };
  enum class Button { Left, Right, Middle };
  enum class ButtonState { Up, Down };
  Kind kind = Kind::Click;
  Button button = Button::Left;
  ButtonState state = ButtonState::Up;
};

struct TrayConfig {
  std::string id;
  std::vector<MenuEntry> menu;
  // When false the menu opens on a right click only.
  bool menu_on_left_click = true;
  std::function<void(const AppHandle&, const std::string& item_id)> on_menu_event;
  std::function<void(const AppHandle&, const TrayEvent&)> on_tray_event;
  // Whether some tray on the desktop shows the icon. Main thread: true as
  // soon as one does; false once if none does within a few seconds of
  // create_tray; afterwards again on every change.
  std::function<void(const AppHandle&, bool shown)> on_shown_changed;
  std::optional<Image> icon;
};

}  // namespace platform
