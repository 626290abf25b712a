#pragma once

// The "Developer Tool" section's panel: the register language's usage, the command input with
// Run and Clear, and the results of the last block with Copy and Clear Results.

#include <QWidget>
#include <memory>

#include "core/platform/state/provider.h"

class QFrame;
class QLabel;
class QPlainTextEdit;
class QScrollArea;

namespace kv {

class I2CController;
class ThemedTextButton;

class DeveloperToolContent : public QWidget {
  Q_OBJECT
 public:
  explicit DeveloperToolContent(QWidget* parent = nullptr);
  ~DeveloperToolContent() override;

  // The fixed texts of the usage box and of the input's hint.
  static QString usageText();
  static QString inputHint();

  QLabel* usageTitle() const { return usageTitle_; }
  QLabel* usageLabel() const { return usageLabel_; }
  QPlainTextEdit* input() const { return input_; }
  ThemedTextButton* runButton() const { return run_; }
  ThemedTextButton* clearButton() const { return clear_; }
  ThemedTextButton* copyButton() const { return copy_; }
  ThemedTextButton* clearResultsButton() const { return clearResults_; }
  QScrollArea* resultsBox() const { return resultsBox_; }
  QFrame* errorBlock() const { return errorBlock_; }
  QLabel* errorLabel() const { return errorLabel_; }
  QWidget* successBlock() const { return successBlock_; }
  QLabel* successLabel() const { return successLabel_; }
  QLabel* resultLabel() const { return resultLabel_; }
  QWidget* placeholder() const { return placeholder_; }
  // Lines the input shows now: 5 while empty (for the hint), else its lines within 3 to 5.
  int visibleInputLines() const { return visibleLines_; }

  // Run: starts the trimmed input unless it is empty or a block runs; not awaited.
  void run();
  // Copy: "Error: <error>" or the result lines to the clipboard, with a green snack bar.
  void copyResults();

 private:
  void refresh();
  void fitInput();
  QWidget* buildUsageBox();
  QWidget* buildInputRow();
  QWidget* buildResults();

  std::shared_ptr<I2CController> controller_;
  ProviderSubscription subscription_;
  int visibleLines_ = 0;

  QFrame* usageBox_ = nullptr;
  QLabel* usageTitle_ = nullptr;
  QLabel* usageLabel_ = nullptr;
  QPlainTextEdit* input_ = nullptr;
  ThemedTextButton* run_ = nullptr;
  ThemedTextButton* clear_ = nullptr;
  ThemedTextButton* copy_ = nullptr;
  ThemedTextButton* clearResults_ = nullptr;
  QScrollArea* resultsBox_ = nullptr;
  QFrame* errorBlock_ = nullptr;
  QLabel* errorLabel_ = nullptr;
  QWidget* successBlock_ = nullptr;
  QLabel* successLabel_ = nullptr;
  QLabel* resultLabel_ = nullptr;
  QWidget* placeholder_ = nullptr;
};

}  // namespace kv
