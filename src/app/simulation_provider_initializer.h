#pragma once

// The root view's first page: a busy indicator that, after its first frame, creates the state
// holders that must exist before the home screen and then shows the home screen for good.

#include <QWidget>
#include <functional>

class QStackedLayout;

namespace kv {

class SimulationProviderInitializer : public QWidget {
  Q_OBJECT
 public:
  struct Hooks {
    // Reads the grid's state holder and the software-frame holder, in that order; may raise.
    std::function<void()> initializeProviders;
    // The page shown from then on (default: the home screen).
    std::function<QWidget*(QWidget* parent)> createHomeScreen;
  };

  // The hooks the application installs (empty until set).
  static Hooks& defaultHooks();

  explicit SimulationProviderInitializer(QWidget* parent = nullptr);
  explicit SimulationProviderInitializer(Hooks hooks, QWidget* parent = nullptr);

  bool isInitialized() const { return isInitialized_; }
  QWidget* busyPage() const { return busyPage_; }
  // Null until initialised.
  QWidget* homeScreen() const { return home_; }

 Q_SIGNALS:
  void initialized();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void onFirstFrame();

  Hooks hooks_;
  QStackedLayout* stack_ = nullptr;
  QWidget* busyPage_ = nullptr;
  QWidget* home_ = nullptr;
  bool isInitialized_ = false;
  bool firstFrameSeen_ = false;
};

}  // namespace kv
