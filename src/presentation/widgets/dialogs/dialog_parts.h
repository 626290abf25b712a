#pragma once

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "presentation/theme/control_colors.h"

class QLabel;
class QLineEdit;

namespace kv {

class FieldFrame;
class ThemedTextButton;

struct AddCameraDialogConstants {
  // "Failed to select camera: <error>".
  static QString getCameraSelectionErrorMessage(const QString& error);
};

// The error line of a dialog: nothing without a message, else a red box and 33 px below it.
class ErrorMessageSection : public QWidget {
  Q_OBJECT
 public:
  explicit ErrorMessageSection(std::optional<QString> errorMessage = std::nullopt, QWidget* parent = nullptr);
  void setErrorMessage(std::optional<QString> errorMessage);
  const std::optional<QString>& errorMessage() const { return message_; }
  QLabel* messageLabel() const { return label_; }

 private:
  std::optional<QString> message_;
  QWidget* box_ = nullptr;
  QWidget* spacer_ = nullptr;
  QLabel* label_ = nullptr;
};

// A path entry with a "Browse..." button that opens the in-application file picker.
class FileSelectorField : public QWidget {
  Q_OBJECT
 public:
  struct Config {
    std::optional<QString> initialPath = std::nullopt;
    std::function<void(std::optional<QString>)> onChanged = nullptr;
    bool enabled = true;
    QString hintText = "No file selected";
    std::vector<QString> allowedExtensions = {};
    QString dialogTitle = {};
    std::optional<double> width = std::nullopt;
  };

  explicit FileSelectorField(Config config, QWidget* parent = nullptr);

  // A parent rebuild: a different initial path replaces a differing text; enabling follows.
  void setInitialPath(std::optional<QString> initialPath);
  void setEnabledField(bool enabled);

  QString text() const;
  QLineEdit* lineEdit() const { return field_; }
  ThemedTextButton* browseButton() const { return browse_; }
  FieldFrame* frame() const { return frame_; }
  // Opens the picker at the start folder; used by the Browse button.
  void browse();

 private:
  void applyLook();
  // Opens the picker at the start folder for `text`.
  static QCoro::Task<> browseTask(QPointer<FileSelectorField> self, std::vector<QString> extensions, QString title,
                                  QString text);

  Config config_;
  ThemeColors theme_;
  ThemedTextButton* browse_ = nullptr;
  QLineEdit* field_ = nullptr;
  FieldFrame* frame_ = nullptr;
  bool focused_ = false;
  bool findingStart_ = false;  // a Browse looks for its start folder
};

// A selectable card with a radio mark, a label and optional content under it.
class RadioOptionCardBase : public QWidget {
  Q_OBJECT
 public:
  bool isSelected() const { return selected_; }
  control_colors::OptionCardLook look() const;
  QWidget* tapRow() const { return row_; }
  QLabel* label() const { return label_; }

 protected:
  RadioOptionCardBase(QString label, bool selected, QWidget* child, QWidget* parent);
  void setSelected(bool selected);
  virtual void chosen() = 0;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Space chooses the card.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void applyLabel();

  bool selected_;
  double progress_;  // 0 = not selected, 1 = selected; animated over 150 ms
  QVariantAnimation animation_;
  ThemeColors theme_;
  QWidget* row_ = nullptr;
  QWidget* mark_ = nullptr;
  QLabel* label_ = nullptr;
};

template <class T>
class RadioOptionCard : public RadioOptionCardBase {
 public:
  RadioOptionCard(QString label, T value, T groupValue, std::function<void(const T&)> onChanged,
                  QWidget* child = nullptr, QWidget* parent = nullptr)
      : RadioOptionCardBase(std::move(label), value == groupValue, child, parent),
        value_(std::move(value)),
        onChanged_(std::move(onChanged)) {}

  void setGroupValue(const T& groupValue) { setSelected(value_ == groupValue); }
  const T& value() const { return value_; }

 protected:
  void chosen() override {
    if (onChanged_) onChanged_(value_);
  }

 private:
  T value_;
  std::function<void(const T&)> onChanged_;
};

}  // namespace kv
