#pragma once

#include <QWidget>
#include <memory>
#include <optional>

#include "features/property_controls/property_test_fixture.h"
#include "support/selected_camera_stub.h"

namespace kvtest {

// The property fixture's container as the root, a stub of the selected camera, and a window
// for the views under test (deleted first at the end).
class PropertyWidgetFixture : public PropertyFixture {
 protected:
  void SetUp() override {
    PropertyFixture::SetUp();
    stub = std::make_unique<SelectedCameraStub>(*container);
    kv::ProviderContainer::setRoot(container.get());
  }
  void TearDown() override {
    delete window;
    pump(1);
    kv::ProviderContainer::setRoot(nullptr);
    stub.reset();
    PropertyFixture::TearDown();
  }
  // Makes `camera` (or none) the selected and the main camera.
  void select(std::optional<kv::CameraEntity> camera) {
    stub->select(camera);
    setMainCamera(camera);
  }

  std::unique_ptr<SelectedCameraStub> stub;
  QWidget* window = new QWidget();
};

}  // namespace kvtest
