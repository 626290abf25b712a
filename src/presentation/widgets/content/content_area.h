#pragma once

// The home screen's body under the header: the grid on the Simulation tab, the section columns
// beside the preview on the Settings and Tools tabs, with the logo in the bottom right corner.

#include <QWidget>

#include "core/platform/state/provider.h"
#include "presentation/models/layout_models.h"

namespace kv {

class SettingsAndToolsContent;

// The logo of the logo holder's current choice; follows every change.
class LogoWidget : public QWidget {
  Q_OBJECT
 public:
  explicit LogoWidget(QWidget* parent = nullptr);
  ~LogoWidget() override;
  QWidget* logo() const { return logo_; }
  QSize sizeHint() const override;

 Q_SIGNALS:
  void logoChanged();

 private:
  void rebuild();
  QWidget* logo_ = nullptr;
  ProviderSubscription subscription_;
};

class ContentArea : public QWidget {
  Q_OBJECT
 public:
  explicit ContentArea(TabType tab, QWidget* parent = nullptr);

  TabType tab() const { return tab_; }
  // The home screen shows another tab.
  void setTab(TabType tab);

  SettingsAndToolsContent* settingsAndToolsContent() const { return settingsAndTools_; }
  // Made when the Simulation tab is first shown.
  QWidget* simulationContent() const { return simulation_; }
  LogoWidget* logoWidget() const { return logo_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void apply();
  void placeChildren();

  TabType tab_;
  SettingsAndToolsContent* settingsAndTools_ = nullptr;
  QWidget* simulation_ = nullptr;
  LogoWidget* logo_ = nullptr;
};

}  // namespace kv
