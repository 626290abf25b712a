/*
 * Keeps two replaceable factory functions in one shared static object, and the create methods call
 * them or fall back to a plain empty widget.
 */
#include "presentation/widgets/content/content_view_factories.h"

#include <QWidget>

namespace kv {

namespace {

struct Factories {
  ContentViewFactories::Factory cameraPreview;
  ContentViewFactories::Factory simulation;
};

// Built on first use, so a factory can be set at any point of startup.
Factories& factories() {
  static Factories all;
  return all;
}

}  // namespace

void ContentViewFactories::setCameraPreview(Factory factory) { factories().cameraPreview = std::move(factory); }

QWidget* ContentViewFactories::createCameraPreview(QWidget* parent) {
  if (factories().cameraPreview) return factories().cameraPreview(parent);
  return new QWidget(parent);
}

void ContentViewFactories::setSimulationContent(Factory factory) { factories().simulation = std::move(factory); }

QWidget* ContentViewFactories::createSimulationContent(QWidget* parent) {
  if (factories().simulation) return factories().simulation(parent);
  return new QWidget(parent);
}

// Empties both factories; widgets they have already made are not touched.
void ContentViewFactories::reset() { factories() = Factories{}; }

}  // namespace kv
