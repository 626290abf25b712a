#pragma once

#include <QFrame>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "presentation/theme/control_colors.h"

class QScrollArea;
class QSpacerItem;

namespace kv {

class ElidedLabel;
class SvgIcon;
class SvgLoadingIndicator;

// The child view of a menu item: a plain text, or a view of its own.
struct DropdownItemView {
  std::optional<QString> text{};                     // a plain text child
  std::function<QWidget*(QWidget* parent)> build{};  // any other child
  bool enabled = true;
  std::optional<QColor> textColor{};  // of a text child; default 0xFFB5CCD8
  std::optional<TextStyle> textStyle{};

  static DropdownItemView plain(QString text) { return {std::move(text), nullptr, true, std::nullopt, std::nullopt}; }
};

class DropdownMenu;

// The closed button, the hint and the open menu of ThemedDropdown; the values live in the
// typed subclass.
class ThemedDropdownBase : public QWidget {
  Q_OBJECT
 public:
  struct Look {
    std::optional<QString> hint;
    bool isLoading = false;
    bool isDisabled = false;
    std::optional<double> width;
    double height = 45;
    std::optional<double> maxHeight;  // default 4 x height
    // Room at the right end that the text leaves free, for a control laid over the dropdown
    // (the arrow keeps its place).
    double textEndInset = 0;
  };

  const Look& look() const { return look_; }
  bool isMenuOpen() const { return menuOpen_; }
  // Items are handed to the menu only while neither disabled nor loading.
  bool canOpen() const;
  // Whether a value is shown (else the hint).
  bool showsValue() const { return hasValue_; }
  // The text of the closed button: the value's display text, or the hint.
  QString shownText() const;
  bool showsLoadingMark() const;
  control_colors::ArrowLook arrow() const;
  double menuMaxHeight() const { return look_.maxHeight.value_or(4 * look_.height); }
  DropdownMenu* menu() const { return menu_; }

  // Opens the menu below the button when it can open.
  void openMenu();
  void closeMenu();

  QSize sizeHint() const override;

 Q_SIGNALS:
  void menuOpenChanged(bool open);

 protected:
  explicit ThemedDropdownBase(QWidget* parent);
  void applyLook(Look look);
  void applyEntries(std::vector<DropdownItemView> items, bool hasItems, bool hasValue, QString valueText,
                    bool hasOnChanged);
  // The user picked the item at `index` (the subclass calls onChanged).
  virtual void picked(int index) = 0;
  // The index of the item holding the value, or -1.
  virtual int currentIndex() const = 0;

  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  // Space, F4 and Alt+Down open the menu with the keyboard in it.
  void keyPressEvent(QKeyEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void refresh();
  void setMenuOpen(bool open);
  void showMenu(bool fromKeyboard);

  Look look_;
  std::vector<DropdownItemView> items_;
  bool hasItems_ = false;
  bool hasValue_ = false;
  bool hasOnChanged_ = false;
  QString valueText_;
  bool menuOpen_ = false;
  bool hovered_ = false;
  ThemeColors theme_;
  SvgLoadingIndicator* spinner_ = nullptr;
  ElidedLabel* label_ = nullptr;
  QSpacerItem* textEnd_ = nullptr;  // between the label and the arrow
  SvgIcon* arrowIcon_ = nullptr;
  QPointer<DropdownMenu> menu_;
};

// The open menu: a pop-up list of rows below the button.
class DropdownMenu : public QFrame {
  Q_OBJECT
 public:
  DropdownMenu(const std::vector<DropdownItemView>& items, double width, double itemHeight, double maxHeight,
               const ThemeColors& theme, QWidget* parent);
  int rowCount() const { return static_cast<int>(rows_.size()); }
  QWidget* row(int index) const { return rows_.at(static_cast<size_t>(index)); }
  QScrollArea* scrollArea() const { return scroll_; }
  // Puts the keyboard on the enabled row nearest `index` (forward), or on none.
  void highlightRow(int index);

 Q_SIGNALS:
  void rowPicked(int index);
  void closed();

 protected:
  void hideEvent(QHideEvent* event) override;
  // Up and Down move between the enabled rows, Enter and Space pick, Escape closes.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // The enabled row after `from` in `step` direction, or -1.
  int nextEnabledRow(int from, int step) const;
  void setHighlighted(int index);

  std::vector<QWidget*> rows_;
  int highlighted_ = -1;
  QScrollArea* scroll_ = nullptr;
};

// The text form of a value, for values that match no item or whose item has no text.
template <class T>
QString dropdownValueText(const T& value) {
  if constexpr (std::is_same_v<T, QString>) {
    return value;
  } else if constexpr (std::is_same_v<T, std::string>) {
    return QString::fromStdString(value);
  } else if constexpr (std::is_arithmetic_v<T>) {
    return QString::number(value);
  } else if constexpr (requires { value.toString(); }) {
    if constexpr (std::is_same_v<decltype(value.toString()), std::string>) {
      return QString::fromStdString(value.toString());
    } else {
      return value.toString();
    }
  } else {
    return QString();
  }
}

template <class T>
struct DropdownMenuItem {
  T value;
  DropdownItemView child;
  static DropdownMenuItem text(T value, QString text) { return {std::move(value), DropdownItemView::plain(text)}; }
};

// The application's dropdown over values of type T. Callers rebuild it in place with setConfig.
template <class T>
class ThemedDropdown : public ThemedDropdownBase {
 public:
  struct Config {
    std::optional<T> value{};
    std::optional<std::vector<DropdownMenuItem<T>>> items{};
    std::function<void(const T&)> onChanged{};
    std::optional<QString> hint{};
    bool isLoading = false;
    bool isDisabled = false;
    std::optional<double> width{};
    double height = 45;
    std::optional<double> maxHeight{};
    double textEndInset = 0;
  };

  explicit ThemedDropdown(Config config, QWidget* parent = nullptr) : ThemedDropdownBase(parent) {
    setConfig(std::move(config));
  }

  void setConfig(Config config) {
    config_ = std::move(config);
    applyLook({config_.hint, config_.isLoading, config_.isDisabled, config_.width, config_.height, config_.maxHeight,
               config_.textEndInset});
    std::vector<DropdownItemView> views;
    if (config_.items) {
      for (const auto& item : *config_.items) views.push_back(item.child);
    }
    applyEntries(std::move(views), config_.items.has_value(), config_.value.has_value(), displayText(config_.value),
                 static_cast<bool>(config_.onChanged));
  }
  const Config& config() const { return config_; }

  // The text shown for `value`: its item's plain text, else its own text form.
  QString displayText(const std::optional<T>& value) const {
    if (!value) return {};
    if (config_.items) {
      for (const auto& item : *config_.items) {
        if (item.value == *value) return item.child.text ? *item.child.text : dropdownValueText(*value);
      }
    }
    return dropdownValueText(*value);
  }

 protected:
  void picked(int index) override {
    if (!config_.items || config_.isDisabled || config_.isLoading || !config_.onChanged) return;
    if (index < 0 || index >= static_cast<int>(config_.items->size())) return;
    config_.onChanged((*config_.items)[static_cast<size_t>(index)].value);
  }
  int currentIndex() const override {
    if (!config_.items || !config_.value) return -1;
    for (size_t i = 0; i < config_.items->size(); ++i) {
      if ((*config_.items)[i].value == *config_.value) return static_cast<int>(i);
    }
    return -1;
  }

 private:
  Config config_;
};

}  // namespace kv
