#pragma once

// The root view: installs the root scope of the state store (with the service locator's
// overrides and the theme and logo holders made at start-up), applies the application-wide
// settings, and shows the start-up page; on embedded Linux inside the drawn window frame.

#include <QWidget>
#include <memory>
#include <vector>

#include "app/simulation_provider_initializer.h"
#include "core/di/injection_container.h"

namespace kv {

class LogoProvider;
class ProviderContainer;
class ThemeProvider;

class MyApp : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    std::vector<di::ProviderOverride> overrides;
    // Embedded Linux: every page inside the drawn window frame.
    bool wrapInWindowFrame = false;
    SimulationProviderInitializer::Hooks initializerHooks = SimulationProviderInitializer::defaultHooks();
  };
  // The options of the running build: the locator's overrides, the frame on embedded Linux.
  static Options defaultOptions();

  MyApp(std::shared_ptr<ThemeProvider> themeProvider, std::shared_ptr<LogoProvider> logoProvider,
        Options options = defaultOptions(), QWidget* parent = nullptr);
  ~MyApp() override;

  const std::shared_ptr<ThemeProvider>& themeProvider() const { return themeProvider_; }
  const std::shared_ptr<LogoProvider>& logoProvider() const { return logoProvider_; }
  ProviderContainer& container() const { return *container_; }
  SimulationProviderInitializer* initializer() const { return initializer_; }
  // The window frame on embedded Linux, else null.
  QWidget* windowFrame() const { return frame_; }

 private:
  std::shared_ptr<ThemeProvider> themeProvider_;
  std::shared_ptr<LogoProvider> logoProvider_;
  std::unique_ptr<ProviderContainer> container_;
  SimulationProviderInitializer* initializer_ = nullptr;
  QWidget* frame_ = nullptr;
};

}  // namespace kv
